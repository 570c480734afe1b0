/*
 * Packs the parameters of each typed operation into JSON, sends them to the core and decodes the
 * answer into a typed value. An operation picks command, commandUnobserved, query or find, and all
 * four go through call, the one place that reaches the subclass's invokeMethod. The class keeps no
 * state between operations, so any order among them, such as init before the rest, is up to the
 * caller. Operations without arguments or answer are generated from the header's lists at the end.
 */
#include "app/core/core_handler.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"

namespace orbelle {
namespace {

// The double braces matter: they make the object {"path": ...}, while a single pair would make a
// two-element array. Building it in a function also keeps the initializer list out of the callers'
// co_await expressions, for the reason given in clearEffect.
Json pathArgument(std::string path) {
    return Json{{"path", std::move(path)}};
}
Json nameArgument(std::string name) {
    return Json{{"name", std::move(name)}};
}
Json onlyProxyArgument(bool onlyProxy) {
    return Json{{"only-proxy", onlyProxy}};
}

// A copy of a JSON object; anything else is a shape mismatch.
Json jsonObject(const Json& value) {
    if (!value.is_object()) rec::typeError(value, "Map");
    return value;
}

// A single element that is not an object rejects the whole answer. An empty array is valid and
// gives an empty vector, which the controller's validateProfile takes as "no proxies here".
std::vector<Json> jsonObjectList(const Json& value) {
    if (!value.is_array()) rec::typeError(value, "List");
    std::vector<Json> out;
    out.reserve(value.size());
    for (const Json& element : value)
        out.push_back(jsonObject(element));
    return out;
}

} // namespace

QCoro::Task<Json> CoreHandlerInterface::call(CoreMethod method, Json arguments, Timeout timeout) {
    // Holds the arguments by reference, which is valid because they live in this coroutine's frame
    // until the co_await below ends. They are moved out on the call, so send is good for one
    // invocation only.
    auto send = [this, method, &arguments, timeout] {
        return invokeMethod(method, std::move(arguments), timeout);
    };
    co_return co_await handleWatch(std::move(send));
}

// Takes no time-out, so every command runs under the client's default; one that needs its own
// limit needs a new parameter here.
QCoro::Task<void> CoreHandlerInterface::command(CoreMethod method, Json arguments) {
    co_await call(method, std::move(arguments));
}

QCoro::Task<void> CoreHandlerInterface::commandUnobserved(CoreMethod method) {
    // settled turns a thrown failure into outcome.error, so the caller carries on and cannot tell
    // that the command failed. The log level depends on the kind of error.
    const Settled<Json> outcome = co_await settled(call(method));
    if (outcome.error)
        commonPrint().log(std::string(wireName(method)) + " failed: " + compactError(outcome.error),
                          coreFailureLogLevel(outcome.error));
}

QCoro::Task<Json> CoreHandlerInterface::query(CoreMethod method, Json arguments, Timeout timeout) {
    Json result = co_await call(method, std::move(arguments), timeout);
    // Checked before any decoding, so a missing answer is reported as an empty result and not as a
    // shape mismatch. Only null counts: false, 0, "" and [] pass, which isInit relies on for a
    // plain "no".
    if (result.is_null())
        throw CoreMethodException(core_error::emptyResult,
                                  "Core answered " + std::string(wireName(method)) + " with nothing");
    co_return result;
}

QCoro::Task<std::optional<Json>> CoreHandlerInterface::find(CoreMethod method, Json arguments) {
    Json result = co_await call(method, std::move(arguments));
    if (result.is_null()) co_return std::nullopt;
    co_return std::optional<Json>(std::move(result));
}

QCoro::Task<void> CoreHandlerInterface::init(InitParams params) {
    co_await command(CoreMethod::coreInit, toJson(params));
}

QCoro::Task<bool> CoreHandlerInterface::isInit() {
    co_return fromJson<bool>(co_await query(CoreMethod::coreInitialized));
}

QCoro::Task<void> CoreHandlerInterface::setupConfig(SetupParams params) {
    co_await command(CoreMethod::configSetup, toJson(params));
}

QCoro::Task<void> CoreHandlerInterface::updateConfig(UpdateParams params) {
    co_await command(CoreMethod::configUpdate, toJson(params));
}

// Only a null answer means valid. Any text, even an empty one, comes back as a complaint, and an
// answer that is not text fails in fromJson.
QCoro::Task<std::optional<std::string>> CoreHandlerInterface::validateConfig(std::string path) {
    const std::optional<Json> complaint =
        co_await find(CoreMethod::configValidate, pathArgument(std::move(path)));
    if (!complaint) co_return std::nullopt;
    co_return fromJson<std::string>(*complaint);
}

// Returns the text only; validateProfile in the controller writes it back over the file.
QCoro::Task<std::string> CoreHandlerInterface::decryptConfig(std::string path, std::string ageSecretKey) {
    Json arguments{{"path", std::move(path)}, {"age-secret-key", std::move(ageSecretKey)}};
    co_return fromJson<std::string>(co_await query(CoreMethod::configDecrypt, std::move(arguments)));
}

QCoro::Task<Json> CoreHandlerInterface::readConfig(std::string path) {
    co_return jsonObject(co_await query(CoreMethod::configRead, pathArgument(std::move(path))));
}

QCoro::Task<ProfileBase> CoreHandlerInterface::getProfileBase(std::string path) {
    co_return fromJson<ProfileBase>(co_await query(CoreMethod::profileBase, pathArgument(std::move(path))));
}

QCoro::Task<void> CoreHandlerInterface::clearEffect(std::int64_t profileId) {
    // Initializer lists stay out of co_await expressions: GCC 12 miscompiles them there.
    Json arguments{{"profile-id", profileId}};
    co_await command(CoreMethod::profileClearEffect, std::move(arguments));
}

QCoro::Task<ProxiesData> CoreHandlerInterface::getProxies() {
    co_return fromJson<ProxiesData>(co_await query(CoreMethod::proxyList));
}

QCoro::Task<ChangeProxyResult> CoreHandlerInterface::changeProxy(ChangeProxyParams params) {
    co_return fromJson<ChangeProxyResult>(co_await query(CoreMethod::proxySelect, toJson(params)));
}

// The only operation here with its own time-out, 30 seconds.
QCoro::Task<Delay> CoreHandlerInterface::testDelay(TestDelayParams params) {
    co_return fromJson<Delay>(co_await query(CoreMethod::proxyTestDelay, toJson(params), kTestDelayTimeout));
}

QCoro::Task<std::vector<Json>> CoreHandlerInterface::convertProxies(std::string path) {
    co_return jsonObjectList(co_await query(CoreMethod::proxyConvert, pathArgument(std::move(path))));
}

QCoro::Task<std::vector<ExternalProvider>> CoreHandlerInterface::getExternalProviders() {
    co_return fromJson<std::vector<ExternalProvider>>(co_await query(CoreMethod::providerList));
}

// None stands for a null answer only; a failed call still throws.
QCoro::Task<std::optional<ExternalProvider>> CoreHandlerInterface::getExternalProvider(std::string name) {
    const std::optional<Json> provider =
        co_await find(CoreMethod::providerGet, nameArgument(std::move(name)));
    if (!provider) co_return std::nullopt;
    co_return fromJson<ExternalProvider>(*provider);
}

QCoro::Task<void> CoreHandlerInterface::updateExternalProvider(std::string name) {
    co_await command(CoreMethod::providerUpdate, nameArgument(std::move(name)));
}

QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>>
CoreHandlerInterface::compileRuleSet(std::string name, std::string url) {
    Json arguments{{"name", std::move(name)}, {"url", std::move(url)}};
    // The object check comes first because value() on anything else would throw the JSON library's
    // own type error instead of the JsonReadError callers expect.
    const Json answer = jsonObject(co_await query(CoreMethod::ruleSetCompile, std::move(arguments)));
    // A missing key reads as null and fails the lookup like an unknown name.
    const auto behavior = fromJson<RuleProviderBehavior>(answer.value("behavior", Json()));
    const auto format = fromJson<RuleProviderFormat>(answer.value("format", Json()));
    co_return std::make_pair(behavior, format);
}

QCoro::Task<Traffic> CoreHandlerInterface::getTraffic(bool onlyProxy) {
    co_return fromJson<Traffic>(co_await query(CoreMethod::trafficCurrent, onlyProxyArgument(onlyProxy)));
}

QCoro::Task<Traffic> CoreHandlerInterface::getTotalTraffic(bool onlyProxy) {
    co_return fromJson<Traffic>(co_await query(CoreMethod::trafficTotal, onlyProxyArgument(onlyProxy)));
}

// Entry X(stopLog, logStop) style lists drive this: X(startListener, listenerStart) becomes
// startListener(), which awaits command(CoreMethod::listenerStart).
#define ORBELLE_DEFINE_CORE_COMMAND(member, method)                                                          \
    QCoro::Task<void> CoreHandlerInterface::member() {                                                       \
        co_await command(CoreMethod::method);                                                                \
    }
// The header declares its members from the same lists, so a new entry there is both declared and
// defined. Moving an entry between the two lists keeps its signature but changes whether callers
// see its failures.
ORBELLE_CORE_COMMANDS(ORBELLE_DEFINE_CORE_COMMAND)
#undef ORBELLE_DEFINE_CORE_COMMAND

#define ORBELLE_DEFINE_CORE_UNOBSERVED_COMMAND(member, method)                                               \
    QCoro::Task<void> CoreHandlerInterface::member() {                                                       \
        co_await commandUnobserved(CoreMethod::method);                                                      \
    }
ORBELLE_CORE_UNOBSERVED_COMMANDS(ORBELLE_DEFINE_CORE_UNOBSERVED_COMMAND)
#undef ORBELLE_DEFINE_CORE_UNOBSERVED_COMMAND

} // namespace orbelle
