/*
 * Points a profile's file-backed providers at digest-named files in that profile's folder and
 * refuses a path that runs through a link. confineProviders does both for each entry and queues
 * pairs of old and new paths in pendingMoves_. Nothing on disk changes until applyPendingMoves is
 * called, which renames the queued files.
 */
#include "app/pipeline/provider_files.h"

#include "app/common/json.h"
#include "app/common/string_utils.h"

#include <system_error>

namespace fs = std::filesystem;

namespace orbelle {

ProviderFiles::ProviderFiles(std::string profilesPath, std::int64_t profileId)
    : profilesPath_(std::move(profilesPath)), profileId_(profileId) {
    // Links in the profiles path itself are accepted and resolved here; only what lies below is
    // checked later. weakly_canonical allows a missing tail, and if it fails the plain absolute
    // path is used.
    std::error_code ec;
    resolvedRoot_ = fs::weakly_canonical(profilesPath_, ec);
    if (ec) resolvedRoot_ = fs::absolute(profilesPath_, ec).lexically_normal();
}

fs::path ProviderFiles::folderOf(std::string_view kind) const {
    return profilesPath_ / "providers" / std::to_string(profileId_) / std::string(kind);
}

std::string ProviderFiles::getProvidersFilePathInner(std::string_view kind, std::string_view fileKey) const {
    return (folderOf(kind) / toMd5(fileKey)).string();
}

void ProviderFiles::ensureInsideFolder(const fs::path& file, std::string_view kind,
                                       const std::string& name) const {
    // Nothing below the profiles folder may be a link, dangling ones included: the core writes to
    // this path and would follow it.
    fs::path at = resolvedRoot_;
    for (const std::string& part : {std::string("providers"), std::to_string(profileId_), std::string(kind),
                                    file.filename().string()}) {
        at /= part;
        std::error_code ec;
        // symlink_status looks at the entry itself; status would follow a link and never report
        // one.
        const auto type = fs::symlink_status(at, ec).type();
        if (type == fs::file_type::symlink)
            throw ProviderPathException("Provider \"" + name +
                                        "\" has a file outside its folder: " + file.string());
        // Below a missing part nothing can exist, so the walk may end early.
        if (type == fs::file_type::not_found || ec) return;
    }
}

void ProviderFiles::confineProviders(Json& config, const char* sectionKey, const char* kind) {
    auto section = config.find(sectionKey);
    if (section == config.end() || !section->is_object()) return;
    for (auto& [name, entry] : section->items()) {
        if (!entry.is_object()) continue;
        // An inline provider carries its payload in the configuration and needs no file.
        if (auto type = entry.find("type"); type != entry.end() && *type == "inline") continue;
        auto url = entry.find("url");
        const bool hasUrl =
            url != entry.end() && url->is_string() && !url->get_ref<const std::string&>().empty();
        // A provider "ads" with url U gets the key "ads@U", so two names sharing a url have
        // separate files; without a url the key is "rules/ads". The older file was keyed by the
        // url alone.
        const std::string fileKey =
            hasUrl ? name + "@" + url->get<std::string>() : std::string(kind) + "/" + name;
        const std::string path = getProvidersFilePathInner(kind, fileKey);
        ensureInsideFolder(path, kind, name);
        if (hasUrl)
            pendingMoves_.emplace_back(getProvidersFilePathInner(kind, url->get<std::string>()), path);
        entry["path"] = path;
    }
}

void ProviderFiles::injectUnconfinedProviders(Json& config, const char* sectionKey, const Json& injected) {
    if (!injected.is_object() || injected.empty()) return;
    // Injected {a, b} and profile {b, c} give a, the profile's b, then c.
    Json merged = injected;
    if (auto section = config.find(sectionKey); section != config.end() && section->is_object())
        for (auto& [name, entry] : section->items())
            merged[name] = std::move(entry);
    config[sectionKey] = std::move(merged);
}

void ProviderFiles::applyPendingMoves() {
    // Providers that share a url also share the old file: the first rename takes it and the next
    // finds nothing to move.
    for (const auto& [legacy, current] : pendingMoves_)
        migrateLegacyProviderFile(legacy, current);
    pendingMoves_.clear();
}

void migrateLegacyProviderFile(const std::string& legacyPath, const std::string& currentPath) noexcept {
    try {
        if (legacyPath == currentPath) return;
        std::error_code ec;
        // An existing file must not be touched, and a POSIX rename would silently replace it.
        if (fs::exists(currentPath, ec)) return;
        // A link would carry the core's writes somewhere else; only plain files move.
        if (!fs::is_regular_file(fs::symlink_status(legacyPath, ec))) return;
        fs::create_directories(fs::path(currentPath).parent_path(), ec);
        if (ec) return;
        fs::rename(legacyPath, currentPath, ec);
    } catch (...) {
        // Moving an old file is a courtesy; the provider downloads again without it.
    }
}

} // namespace orbelle
