/*
 * Keeps preference values in memory and mirrors them to one JSON file, with typed accessors on
 * top. An accessor first awaits the store; a failed open arrives as a null pointer, which it turns
 * into an empty result or a skipped write. A change updates the in-memory object and its
 * generation first and then queues a write, so readers see it before the file does. The configs
 * and the DNS record are JSON text inside a JSON string, so reading them parses a second time.
 */
#include "app/common/preferences.h"

#include "app/common/app_path.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace orbelle {
namespace {

// These strings are keys in files already on disk: renaming one makes the value saved under the
// old name unreachable.
constexpr const char* kConfig = "config";
constexpr const char* kClashConfig = "clash_config";
constexpr const char* kVersion = "version";
constexpr const char* kUpgradeVersion = "upgradeVersion";
constexpr const char* kSystemDnsRecord = "system_dns_record";
constexpr const char* kAppliedConfigMd5 = "applied_config_md5";

// An array, a number or null may parse well and is still refused, so callers can rely on having an
// object.
Json parseObject(const std::string& text) {
    Json json = parseBoundedJson(text);
    if (!json.is_object())
        throw std::runtime_error(std::string("expected a JSON object, got ") + json.type_name());
    return json;
}

QCoro::Task<std::string> defaultPreferencesPath() {
    co_return co_await appPath().sharedPreferencesPath();
}

QCoro::Task<std::shared_ptr<SharedPreferencesStore>> openStore(Preferences::PathResolver resolvePath) {
    // The lambda borrows resolvePath from this coroutine's frame and is itself a named local. Its
    // task uses the capture after suspending, so both must live until the await below has
    // finished.
    auto open = [&resolvePath]() -> QCoro::Task<std::shared_ptr<SharedPreferencesStore>> {
        const std::string path = co_await resolvePath();
        co_return SharedPreferencesStore::open(path);
    };
    // A failure in the path lookup or in open() arrives here as a value in error instead of
    // leaving the coroutine as an exception.
    Settled<std::shared_ptr<SharedPreferencesStore>> opened = co_await settled(open());
    // Not open: the start-up sees isInit() false and offers to delete the file.
    if (opened.error) co_return std::shared_ptr<SharedPreferencesStore>();
    co_return opened.take();
}

} // namespace

Json SystemDnsRecord::toJson() const {
    return Json{{"service", service}, {"servers", servers}};
}

// An empty server list still makes a record: {"service": "Wi-Fi", "servers": [5]} gives Wi-Fi with
// no servers, not none.
std::optional<SystemDnsRecord> SystemDnsRecord::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto service = json.find("service");
    auto servers = json.find("servers");
    // The type check has to come before get_ref, which throws when the value is not a string.
    if (service == json.end() || !service->is_string() || service->get_ref<const std::string&>().empty())
        return std::nullopt;
    if (servers == json.end() || !servers->is_array()) return std::nullopt;
    SystemDnsRecord record{service->get<std::string>(), {}};
    for (const auto& s : *servers)
        if (s.is_string()) record.servers.push_back(s.get<std::string>());
    return record;
}

std::string toString(const SystemDnsRecord& record) {
    std::string servers;
    for (const auto& s : record.servers)
        servers += (servers.empty() ? "" : ", ") + s;
    return "SystemDnsRecord(" + record.service + ", [" + servers + "])";
}

// ---- the store ----

std::shared_ptr<SharedPreferencesStore> SharedPreferencesStore::open(const std::string& path) {
    removeStaleAtomicTempFiles(path);
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present and is refused
    // below rather than taken for an empty store.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        // exists() is also false when the status could not be read. Only a missing file may become
        // an empty store; another error, such as a directory that may not be searched, is thrown.
        if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("stat", path, ec);
        // The constructor is private, so make_shared cannot be used. Both counters start at zero,
        // so opening alone writes nothing.
        return std::shared_ptr<SharedPreferencesStore>(new SharedPreferencesStore(path, Json::object()));
    }
    // This check follows links: a link to a regular file is accepted, a directory is not.
    if (!fs::is_regular_file(path)) throw std::runtime_error(path + " is not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fs::filesystem_error("open", path, std::error_code(errno, std::generic_category()));
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) throw fs::filesystem_error("read", path, std::error_code(errno, std::generic_category()));
    return std::shared_ptr<SharedPreferencesStore>(new SharedPreferencesStore(path, parseObject(text.str())));
}

std::vector<std::string> SharedPreferencesStore::keys() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : values_.items())
        out.push_back(key);
    return out;
}

// Gives a detached copy: editing it changes nothing in the store until it is passed to set().
std::optional<Json> SharedPreferencesStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> SharedPreferencesStore::getString(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The stored number must be an integer: 3 is returned, while 3.0 is a floating-point value in JSON
// and gives none.
std::optional<std::int64_t> SharedPreferencesStore::getInt(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

std::optional<bool> SharedPreferencesStore::getBool(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Accepts integers too, so a stored 3 reads as 3.0.
std::optional<double> SharedPreferencesStore::getDouble(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// One non-text element makes the whole list count as absent, where SystemDnsRecord::fromJson()
// would drop just that element. An empty array gives an empty list.
std::optional<std::vector<std::string>> SharedPreferencesStore::getStringList(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : *it) {
        if (!v.is_string()) return std::nullopt;
        out.push_back(v.get<std::string>());
    }
    return out;
}

// A plain function that hands back persist()'s task, so the value and the generation change during
// the call itself. Setting an equal value still counts as a change, and a failed write does not
// undo the change in memory.
QCoro::Task<void> SharedPreferencesStore::set(std::string key, Json value) {
    values_[key] = std::move(value);
    ++generation_;
    return persist();
}

QCoro::Task<void> SharedPreferencesStore::setString(std::string key, std::string value) {
    return set(std::move(key), Json(std::move(value)));
}
QCoro::Task<void> SharedPreferencesStore::setInt(std::string key, std::int64_t value) {
    return set(std::move(key), Json(value));
}
QCoro::Task<void> SharedPreferencesStore::setBool(std::string key, bool value) {
    return set(std::move(key), Json(value));
}
QCoro::Task<void> SharedPreferencesStore::setDouble(std::string key, double value) {
    return set(std::move(key), Json(value));
}
QCoro::Task<void> SharedPreferencesStore::setStringList(std::string key, std::vector<std::string> value) {
    return set(std::move(key), Json(std::move(value)));
}

// An absent key leaves the generation alone but still goes through persist(), so the task also
// covers an earlier change that has not reached the file.
QCoro::Task<void> SharedPreferencesStore::remove(std::string key) {
    if (values_.erase(key) > 0) ++generation_;
    return persist();
}

QCoro::Task<void> SharedPreferencesStore::clear() {
    // Tested before the reset below, after which the old content could no longer be seen.
    if (!values_.empty()) ++generation_;
    values_ = Json::object();
    return persist();
}

QCoro::Task<void> SharedPreferencesStore::persist() {
    // The queued write can outlast the caller's pointer, so the lambda holds its own reference to
    // the store.
    auto self = shared_from_this();
    // Writes queue up; a write that finds the file already current does nothing. (The lambda is
    // named: GCC 12 destroys a capturing lambda written inside a co_await expression twice.)
    std::function<QCoro::Task<void>()> write = [self] { return self->writeIfChanged(); };
    co_await writes_.run<void>(std::move(write));
}

// Joins changes together. If two set() calls arrive while generation 1 is being written,
// generation_ becomes 3; the next queued write saves both and sets saved_ to 3, and the last one
// finds 3 >= 3 and returns.
QCoro::Task<void> SharedPreferencesStore::writeIfChanged() {
    if (saved_ >= generation_) co_return;
    // Noted together with the dump, before suspending: a change made during the write is not in
    // this text and must not be marked as saved.
    const std::uint64_t generation = generation_;
    co_await writeAsStringAtomically(path_, values_.dump());
    // Not reached when the write throws. saved_ then stays behind, and the next persist() tries
    // again.
    if (generation > saved_) saved_ = generation;
}

// ---- typed access ----

Preferences::Preferences(PathResolver resolvePath)
    : store_([resolve = resolvePath ? std::move(resolvePath) : PathResolver(defaultPreferencesPath)] {
          // resolve is never empty here, because an empty resolvePath was replaced by the default.
          // openStore() takes it by value, so its coroutine owns a copy.
          return openStore(resolve);
      }) {}

QCoro::Task<std::shared_ptr<SharedPreferencesStore>> Preferences::store() {
    return store_.value();
}

QCoro::Task<bool> Preferences::isInit() {
    auto store = co_await store_.value();
    co_return store != nullptr;
}

QCoro::Task<bool> Preferences::saveConfig(Json config) {
    auto store = co_await store_.value();
    if (!store) co_return false;
    // Stored as dumped text rather than a nested object, because readObject() accepts nothing but
    // a string.
    co_await store->setString(kConfig, config.dump());
    co_return true;
}

// An absent key gives none silently; a value of the wrong type or form gives none with a warning.
// key and label are taken by value because the callers pass temporaries that would be gone after a
// suspension.
QCoro::Task<std::optional<Json>> Preferences::readObject(std::string key, std::string label) {
    auto store = co_await store_.value();
    if (!store) co_return std::nullopt;
    std::optional<Json> value = store->get(key);
    if (!value) co_return std::nullopt;
    try {
        // Thrown only to reach the handler below, so a wrong type is logged in the same way as a
        // parse failure.
        if (!value->is_string())
            throw std::runtime_error(std::string("expected a text, got ") + value->type_name());
        co_return parseObject(value->get<std::string>());
    } catch (const std::exception& e) {
        commonPrint().log(label + " error " + compactError(e), LogLevel::warning);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> Preferences::getConfigMap() {
    return readObject(kConfig, "getConfigMap");
}

QCoro::Task<std::optional<Json>> Preferences::getClashConfigMap() {
    return readObject(kClashConfig, "getClashConfigMap");
}

QCoro::Task<void> Preferences::clearClashConfig() {
    auto store = co_await store_.value();
    if (!store) co_return;
    // A failed write ends up in the log and not with the caller, unlike in clearSystemDnsRecord().
    // The key is gone from memory either way.
    const std::exception_ptr error = (co_await settled(store->remove(kClashConfig))).error;
    if (error) commonPrint().log("clearClashConfig error " + compactError(error), LogLevel::warning);
}

// A stored value that is not an integer also counts as 0, since getInt() gives none for it.
QCoro::Task<int> Preferences::readCount(std::string key) {
    auto store = co_await store_.value();
    co_return store ? static_cast<int>(store->getInt(key).value_or(0)) : 0;
}

// Completes normally when the store is not open, so the caller cannot tell that nothing was saved.
QCoro::Task<void> Preferences::writeCount(std::string key, int value) {
    auto store = co_await store_.value();
    if (store) co_await store->setInt(key, value);
}

QCoro::Task<int> Preferences::getVersion() {
    return readCount(kVersion);
}
QCoro::Task<void> Preferences::setVersion(int version) {
    return writeCount(kVersion, version);
}
QCoro::Task<int> Preferences::getUpgradeVersion() {
    return readCount(kUpgradeVersion);
}
QCoro::Task<void> Preferences::setUpgradeVersion(int version) {
    return writeCount(kUpgradeVersion, version);
}

QCoro::Task<void> Preferences::saveSystemDnsRecord(SystemDnsRecord record) {
    auto store = co_await store_.value();
    if (store) co_await store->setString(kSystemDnsRecord, record.toJson().dump());
}

QCoro::Task<std::optional<SystemDnsRecord>> Preferences::getSystemDnsRecord() {
    auto store = co_await store_.value();
    if (!store) co_return std::nullopt;
    std::optional<std::string> text = store->getString(kSystemDnsRecord);
    // Looked up only when there is no text, to tell a value of the wrong type, which is logged,
    // from an absent key, which is not.
    std::optional<Json> other = text ? std::nullopt : store->get(kSystemDnsRecord);
    if (!text && !other) co_return std::nullopt;
    try {
        if (!text) throw std::runtime_error(std::string("expected a text, got ") + other->type_name());
        std::optional<SystemDnsRecord> record = SystemDnsRecord::fromJson(parseBoundedJson(*text));
        // fromJson() gives no reason for refusing, so the message carries the whole text.
        if (!record) throw std::runtime_error("not a system DNS record: " + *text);
        co_return record;
    } catch (const std::exception& e) {
        commonPrint().log("getSystemDnsRecord error " + compactError(e), LogLevel::warning);
    }
    co_return std::nullopt;
}

QCoro::Task<void> Preferences::clearSystemDnsRecord() {
    auto store = co_await store_.value();
    if (store) co_await store->remove(kSystemDnsRecord);
}

// The text is returned as stored, with no check of its form; another JSON type reads as none.
QCoro::Task<std::optional<std::string>> Preferences::getAppliedConfigMd5() {
    auto store = co_await store_.value();
    if (!store) co_return std::nullopt;
    co_return store->getString(kAppliedConfigMd5);
}

// Drops every key, including those other modules keep through store(). The file itself stays and
// is rewritten as an empty object if anything was stored.
QCoro::Task<void> Preferences::clearPreferences() {
    auto store = co_await store_.value();
    if (store) co_await store->clear();
}

const Service<Preferences> preferencesService{"preferences", [] { return keptForever(new Preferences()); }};

Preferences& preferences() {
    return preferencesService.get();
}

} // namespace orbelle
