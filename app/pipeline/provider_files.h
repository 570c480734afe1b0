// Where the core keeps the payload of a profile's file-backed providers: always a file of the
// application's own provider folder, named by a digest the profile cannot choose.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

using Json = nlohmann::ordered_json;

// A provider file that would lie outside its folder once links are resolved.
class ProviderPathException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Confinement for one profile: <profilesPath>/providers/<profileId>/<kind>/<md5 of the file key>.
class ProviderFiles {
public:
    ProviderFiles(std::string profilesPath, std::int64_t profileId);

    std::string getProvidersFilePathInner(std::string_view kind, std::string_view fileKey) const;

    // Rewrites the "path" of every file-backed provider under config[sectionKey]; kind is "proxies"
    // or "rules". Throws ProviderPathException when a path escapes its folder through a link.
    // Legacy files found on the way are only noted, see applyPendingMoves.
    void confineProviders(Json& config, const char* sectionKey, const char* kind);

    // The application's own providers first; a profile provider of the same name replaces the
    // definition in place, the profile's others follow. Injected definitions are taken as given.
    static void injectUnconfinedProviders(Json& config, const char* sectionKey, const Json& injected);

    // Moves the legacy files noted while confining. Called once the configuration is complete, so
    // a build that fails leaves the provider folder untouched.
    void applyPendingMoves();

private:
    std::filesystem::path folderOf(std::string_view kind) const;
    void ensureInsideFolder(const std::filesystem::path& file, std::string_view kind,
                            const std::string& name) const;

    std::filesystem::path profilesPath_;
    std::int64_t profileId_;
    std::filesystem::path resolvedRoot_; // profilesPath_ with its own links resolved
    std::vector<std::pair<std::string, std::string>> pendingMoves_;
};

// Moves the file an earlier version used to the current name: only when the paths differ, no
// current file exists and the legacy one does. Never throws; a failed move is ignored.
void migrateLegacyProviderFile(const std::string& legacyPath, const std::string& currentPath) noexcept;

} // namespace orbelle
