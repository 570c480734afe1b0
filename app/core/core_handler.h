// The typed facade of every core operation. Each operation is one invokeMethod of the subclass with
// its wire name and arguments; the call style decides what happens to the result and to failures:
//
//   command            the result is dropped, failures reach the caller
//   commandUnobserved  the result is dropped, failures are logged ("<wire name> failed: <error>")
//   query              a null result fails with "empty_result", anything else is decoded
//   find               a null result is none, anything else is decoded
//
// Shape mismatches of an answer fail with JsonReadError. Subclasses supply only invokeMethod.
#pragma once

#include "app/core/core_protocol.h"
#include "app/enum/enum.h"
#include "app/models/core_records.h"
#include "app/models/rpc_params.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle {

class CoreHandlerInterface {
public:
    static constexpr std::chrono::milliseconds kTestDelayTimeout{30'000};

    virtual ~CoreHandlerInterface() = default;
    // The method's result (null when it returns nothing); an absent time-out means the RPC client's
    // default. Failures (CoreMethodException, TimeoutException) propagate unchanged.
    virtual QCoro::Task<Json>
    invokeMethod(CoreMethod method, Json arguments = nullptr,
                 std::optional<std::chrono::milliseconds> timeout = std::nullopt) = 0;

    QCoro::Task<void> init(InitParams params);
    QCoro::Task<bool> isInit();
    QCoro::Task<void> setupConfig(SetupParams params);
    QCoro::Task<void> updateConfig(UpdateParams params);
    // None when the file is a valid configuration, otherwise the core's complaint.
    QCoro::Task<std::optional<std::string>> validateConfig(std::string path);
    // The decrypted configuration text.
    QCoro::Task<std::string> decryptConfig(std::string path, std::string ageSecretKey);
    QCoro::Task<Json> readConfig(std::string path);
    QCoro::Task<ProfileBase> getProfileBase(std::string path);
    QCoro::Task<void> clearEffect(std::int64_t profileId);
    QCoro::Task<ProxiesData> getProxies();
    QCoro::Task<ChangeProxyResult> changeProxy(ChangeProxyParams params);
    // Gives up after kTestDelayTimeout, whatever the client's default.
    QCoro::Task<Delay> testDelay(TestDelayParams params);
    // The proxies the core reads from the file, each a JSON object.
    QCoro::Task<std::vector<Json>> convertProxies(std::string path);
    QCoro::Task<std::vector<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(std::string name);
    QCoro::Task<void> updateExternalProvider(std::string name);
    QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>> compileRuleSet(std::string name,
                                                                                    std::string url);
    QCoro::Task<Traffic> getTraffic(bool onlyProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyProxy);
    // The operations with no arguments and no answer, each an entry X(member, method): commands, and
    // unobserved commands, which never fail.
#define ORBELLE_CORE_COMMANDS(X)                                                                             \
    X(closeConnections, connectionCloseAll)                                                                  \
    X(resetConnections, connectionReset)                                                                     \
    X(reportNetworkChange, networkChanged)                                                                   \
    X(startListener, listenerStart)                                                                          \
    X(stopListener, listenerStop)
#define ORBELLE_CORE_UNOBSERVED_COMMANDS(X)                                                                  \
    X(resetTraffic, trafficReset)                                                                            \
    X(startLog, logStart)                                                                                    \
    X(stopLog, logStop)
#define ORBELLE_DECLARE_CORE_COMMAND(member, method) QCoro::Task<void> member();
    ORBELLE_CORE_COMMANDS(ORBELLE_DECLARE_CORE_COMMAND)
    ORBELLE_CORE_UNOBSERVED_COMMANDS(ORBELLE_DECLARE_CORE_COMMAND)
#undef ORBELLE_DECLARE_CORE_COMMAND

private:
    using Timeout = std::optional<std::chrono::milliseconds>;

    QCoro::Task<Json> call(CoreMethod method, Json arguments = nullptr, Timeout timeout = std::nullopt);
    QCoro::Task<void> command(CoreMethod method, Json arguments = nullptr);
    QCoro::Task<void> commandUnobserved(CoreMethod method);
    QCoro::Task<Json> query(CoreMethod method, Json arguments = nullptr, Timeout timeout = std::nullopt);
    QCoro::Task<std::optional<Json>> find(CoreMethod method, Json arguments = nullptr);
};

} // namespace orbelle
