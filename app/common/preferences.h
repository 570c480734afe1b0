// Typed access to the key/value preferences store, and the store itself: one JSON object in
// "shared_preferences.json" in the data directory, rewritten atomically (mode 0600) on every change.
// A store file that cannot be read or is not a JSON object leaves the store unopened for the rest of
// the process: reads give nothing, writes are skipped, isInit() is false and the file is left as it is,
// so the start-up can offer to delete it.
#pragma once

#include "app/common/async_utils.h"
#include "app/common/json.h"
#include "app/common/serial_scheduler.h"
#include "app/common/service.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

using Json = nlohmann::ordered_json;

// The system DNS servers to restore on a network service.
struct SystemDnsRecord {
    std::string service;
    std::vector<std::string> servers;
    bool operator==(const SystemDnsRecord&) const = default;

    Json toJson() const;
    // None unless a map with a non-empty text "service" and a list "servers" (non-text entries dropped).
    static std::optional<SystemDnsRecord> fromJson(const Json& json);
};
std::string toString(const SystemDnsRecord& record); // "SystemDnsRecord(Wi-Fi, [1.1.1.1])"

class SharedPreferencesStore : public std::enable_shared_from_this<SharedPreferencesStore> {
public:
    // A missing file is an empty store. Throws when the file cannot be read or holds no JSON object.
    static std::shared_ptr<SharedPreferencesStore> open(const std::string& path);

    const std::string& path() const { return path_; }
    bool containsKey(const std::string& key) const { return values_.contains(key); }
    std::vector<std::string> keys() const;
    std::optional<Json> get(const std::string& key) const;
    // None when absent or of another type.
    std::optional<std::string> getString(const std::string& key) const;
    std::optional<std::int64_t> getInt(const std::string& key) const;
    std::optional<bool> getBool(const std::string& key) const;
    std::optional<double> getDouble(const std::string& key) const;
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const;

    // Each completes once the file holds the change; a failed write is passed on.
    QCoro::Task<void> set(std::string key, Json value);
    QCoro::Task<void> setString(std::string key, std::string value);
    QCoro::Task<void> setInt(std::string key, std::int64_t value);
    QCoro::Task<void> setBool(std::string key, bool value);
    QCoro::Task<void> setDouble(std::string key, double value);
    QCoro::Task<void> setStringList(std::string key, std::vector<std::string> value);
    QCoro::Task<void> remove(std::string key);
    QCoro::Task<void> clear();

private:
    SharedPreferencesStore(std::string path, Json values)
        : path_(std::move(path)), values_(std::move(values)) {}
    QCoro::Task<void> persist();
    QCoro::Task<void> writeIfChanged();

    std::string path_;
    Json values_;
    std::uint64_t generation_ = 0; // bumped by every change
    std::uint64_t saved_ = 0;      // the generation the file holds
    SerialTaskScheduler writes_;
};

class Preferences {
public:
    using PathResolver = std::function<QCoro::Task<std::string>()>;

    // resolvePath gives the store file; by default the path service's sharedPreferencesPath.
    explicit Preferences(PathResolver resolvePath = {});
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    QCoro::Task<bool> isInit();
    // The opened store, for the keys other modules keep there; null when it did not open.
    QCoro::Task<std::shared_ptr<SharedPreferencesStore>> store();

    // False when the store is not open; a failed write is passed on.
    QCoro::Task<bool> saveConfig(Json config);
    template <class C>
    requires requires(const C& c) {
        { toJson(c) } -> std::convertible_to<Json>;
    }
    QCoro::Task<bool> saveConfig(const C& config) { return saveConfig(Json(toJson(config))); }
    QCoro::Task<std::optional<Json>> getConfigMap();
    QCoro::Task<std::optional<Json>> getClashConfigMap();
    QCoro::Task<void> clearClashConfig();
    QCoro::Task<int> getVersion();
    QCoro::Task<void> setVersion(int version);
    QCoro::Task<int> getUpgradeVersion();
    QCoro::Task<void> setUpgradeVersion(int version);
    QCoro::Task<void> saveSystemDnsRecord(SystemDnsRecord record);
    QCoro::Task<std::optional<SystemDnsRecord>> getSystemDnsRecord();
    QCoro::Task<void> clearSystemDnsRecord();
    QCoro::Task<std::optional<std::string>> getAppliedConfigMd5();
    QCoro::Task<void> clearPreferences();

private:
    QCoro::Task<std::optional<Json>> readObject(std::string key, std::string label);
    QCoro::Task<int> readCount(std::string key); // 0 when absent or not open
    QCoro::Task<void> writeCount(std::string key, int value);

    ResolveOnce<std::shared_ptr<SharedPreferencesStore>> store_;
};

// The preferences; a test overrides preferencesService with its own.
extern const Service<Preferences> preferencesService;
Preferences& preferences();

} // namespace orbelle
