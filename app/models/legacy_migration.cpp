/*
 * Converts a settings document of the older layout in one pass over its JSON: sections are renamed
 * first, then scripts, global rules and profiles get new numeric ids, and last the selected
 * profile is translated. One id table is shared by these steps, so their order matters: a
 * profile's script reference resolves because scripts were entered earlier, and the selected
 * profile because the profiles were. Script texts and profile files are written along the way,
 * while the rows collect in the result. The coroutine at the end looks up the home directory and
 * runs the pass on a worker.
 */
#include "app/models/legacy_migration.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/file_ops.h"
#include "app/common/print.h"
#include "app/common/snowflake.h"

#include <QCoroTask>
#include <qcoro/qcorofuture.h>

#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orbelle {
namespace {

// The file operations complete without suspending; run them to the end on this worker thread.
template <class T> T finishNow(QCoro::Task<T> task) {
    auto outcome = startSettled(std::move(task));
    // A task that is still pending is not waited for: it ends the migration with a logic_error.
    if (!outcome->done()) throw std::logic_error("a file operation of the migration did not finish");
    return outcome->take();
}

// A value that may be null or missing, else must have the wanted shape.
const Json* optionalOf(const Json& map, const char* key, bool (Json::*is)() const noexcept, const char* shape,
                       const std::string& where) {
    auto it = map.find(key);
    // Missing and null both give a null pointer, so callers test a single condition. Only a value
    // of another type throws, with its path: key "id" inside "rules[2]" is reported as
    // "rules[2].id".
    if (it == map.end() || it->is_null()) return nullptr;
    if (!((*it).*is)())
        throw JsonReadError(where.empty() ? key : where + "." + key, std::string("not a ") + shape);
    // The pointer leads into the caller's document and is usable only while that element stays in
    // place.
    return &*it;
}
const Json* optionalMap(const Json& map, const char* key, const std::string& where = {}) {
    return optionalOf(map, key, &Json::is_object, "map", where);
}
const Json* optionalList(const Json& map, const char* key, const std::string& where = {}) {
    return optionalOf(map, key, &Json::is_array, "list", where);
}
std::optional<std::string> optionalText(const Json& map, const char* key, const std::string& where) {
    const Json* v = optionalOf(map, key, &Json::is_string, "text", where);
    return v ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}
std::string requiredText(const Json& map, const char* key, const std::string& where) {
    auto v = optionalText(map, key, where);
    // Null counts as missing here, because optionalText returns nothing for both; an empty text
    // passes.
    if (!v) throw JsonReadError(where + "." + key, "required text is missing");
    return *v;
}
const Json& entryMap(const Json& entry, const std::string& where) {
    if (!entry.is_object()) throw JsonReadError(where, "not a map");
    return entry;
}

// Legacy ids are texts shared by every kind: one text, one new id.
class IdTable {
public:
    // The first call for a text draws a snowflake id and later calls return the stored one, so a
    // repeated legacy id maps to one number.
    std::int64_t newId(const std::string& legacy) {
        auto it = ids_.find(legacy);
        if (it != ids_.end()) return it->second;
        return ids_.emplace(legacy, snowflake().id()).first->second;
    }
    // Unlike newId, a lookup adds no entry, so a reference to something not converted so far comes
    // back empty.
    std::optional<std::int64_t> find(const std::string& legacy) const {
        auto it = ids_.find(legacy);
        return it == ids_.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }

private:
    std::map<std::string, std::int64_t> ids_;
};

Rule parseLegacyRule(const Json& entry, std::int64_t id, const std::string& where) {
    // A missing or null value is parsed as an empty text; a value that is not text throws.
    return Rule::parse(optionalText(entry, "value", where).value_or(std::string{}), id);
}

// The old id names the file: it must stay one plain name inside the profiles folder, also after
// following links.
std::optional<fs::path> confinedProfileFile(const fs::path& folder, const std::string& legacyId) {
    const fs::path name(legacyId + ".yaml");
    // Ids such as "a/b" or "../a" have a parent path and are refused. An embedded NUL is refused
    // because system calls end a path there, so the file opened would not be the one checked.
    if (legacyId.find('\0') != std::string::npos || name.is_absolute() || name.has_parent_path() ||
        name.filename() != name || name == "." || name == "..")
        return std::nullopt;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return std::nullopt;
    // weakly_canonical accepts a path whose last part does not exist, so a missing profile file
    // passes here and is left to the copy. A link leading elsewhere resolves to another parent
    // folder and is refused.
    const fs::path resolved = fs::weakly_canonical(folder / name, ec);
    if (ec || resolved.parent_path() != base) return std::nullopt;
    return folder / name;
}

} // namespace

// The document is taken by value because it is rewritten in place and then returned as configMap;
// keys not touched here pass through unchanged.
MigrationData migrateLegacyConfig(Json json, const fs::path& sourceHome, const fs::path& targetHome) {
    if (!json.is_object()) throw JsonReadError({}, "the legacy settings document is not a map");

    // 1. Access control moved into the VPN section, its switch into the section.
    if (optionalMap(json, "accessControl")) {
        json["accessControl"]["enable"] = json.value("isAccessControl", Json());
        if (optionalMap(json, "vpnProps")) json["vpnProps"]["accessControl"] = json["accessControl"];
    }
    // This also runs without a top-level accessControl: the section's own accessControl is then
    // used, or null.
    if (optionalMap(json, "vpnProps"))
        json["vpnProps"]["accessControlProps"] = json["vpnProps"].value("accessControl", Json());
    // 2-4. Renamed sections.
    json["davProps"] = json.value("dav", Json());
    Json app = optionalMap(json, "appSetting") ? json["appSetting"] : Json::object();
    app["restoreStrategy"] = app.value("recoveryStrategy", Json());
    json["appSettingProps"] = std::move(app);
    json["proxiesStyleProps"] = json.value("proxiesStyle", Json());

    IdTable ids;
    MigrationData out;

    // 6. Scripts: their texts go to files.
    Json scripts = optionalList(json, "scripts") ? json["scripts"] : Json::array();
    // The nested list is consulted only when the top-level one is missing, null or empty.
    if (scripts.empty())
        if (const Json* props = optionalMap(json, "scriptProps"))
            if (const Json* list = optionalList(*props, "scripts", "scriptProps")) scripts = *list;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const std::string where = "scripts[" + std::to_string(i) + "]";
        const Json& entry = entryMap(scripts[i], where);
        auto id = optionalText(entry, "id", where);
        auto content = optionalText(entry, "content", where);
        auto label = optionalText(entry, "label", where);
        // An incomplete script is skipped before newId, so it enters no id that a profile could
        // resolve.
        if (!id || !content || !label) continue;
        const std::int64_t n = ids.newId(*id);
        // The new id names the file: id 12 is written to scripts/12.js.
        const fs::path file = targetHome / "scripts" / (std::to_string(n) + ".js");
        finishNow(safeWriteAsString(file, *content));
        out.scripts.push_back(Script{n, *label, appClock().now(), std::nullopt, std::nullopt});
    }

    // 7. Global rules.
    if (optionalList(json, "rules")) {
        Json& rules = json["rules"];
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const std::string where = "rules[" + std::to_string(i) + "]";
            entryMap(rules[i], where);
            // Unlike a script or a profile, a rule without an id is not skipped but stops the
            // migration.
            const std::int64_t n = ids.newId(requiredText(rules[i], "id", where));
            rules[i]["id"] = n;
            out.rules.push_back(parseLegacyRule(rules[i], n, where));
        }
    }

    // 8. Profiles, with their own rules, switched-off rules and script.
    if (optionalList(json, "profiles")) {
        Json& profiles = json["profiles"];
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            const std::string where = "profiles[" + std::to_string(i) + "]";
            entryMap(profiles[i], where);
            // p refers into the document, so the edits below reach configMap as well as the
            // decoded row.
            Json& p = profiles[i];
            const auto old = optionalText(p, "id", where);
            if (!old) continue;
            const std::int64_t pid = ids.newId(*old);
            p["id"] = pid;

            if (const Json* ow = optionalMap(p, "overwrite", where)) {
                const std::string owWhere = where + ".overwrite";
                if (const Json* so = optionalMap(*ow, "standardOverwrite", owWhere)) {
                    const std::string soWhere = owWhere + ".standardOverwrite";
                    if (const Json* added = optionalList(*so, "addedRules", soWhere)) {
                        for (std::size_t r = 0; r < added->size(); ++r) {
                            const std::string rWhere = soWhere + ".addedRules[" + std::to_string(r) + "]";
                            const Json& entry = entryMap((*added)[r], rWhere);
                            const std::int64_t n = ids.newId(requiredText(entry, "id", rWhere));
                            Rule rule = parseLegacyRule(entry, n, rWhere);
                            rule.profileId = pid;
                            out.rules.push_back(std::move(rule));
                        }
                    }
                    // An id resolves when the table already holds it, as for global rules and
                    // rules added by this or an earlier profile. That is why addedRules is handled
                    // first; unknown and non-text entries are dropped.
                    if (const Json* disabled = optionalList(*so, "disabledRuleIds", soWhere))
                        for (const Json& d : *disabled)
                            if (d.is_string())
                                if (auto ruleId = ids.find(d.get<std::string>()))
                                    out.disabledRules.push_back(DisabledRule{pid, *ruleId});
                }
                if (const Json* sw = optionalMap(*ow, "scriptOverwrite", owWhere)) {
                    auto scriptId = optionalText(*sw, "scriptId", owWhere + ".scriptOverwrite");
                    std::optional<std::int64_t> mapped = scriptId ? ids.find(*scriptId) : std::nullopt;
                    // An unresolved script reference becomes null, so the old text id is not left
                    // for the decoder.
                    p["scriptId"] = mapped ? Json(*mapped) : Json();
                }
                // Only the exact text "script" selects the script; a missing or different type
                // gives "standard".
                p["extendType"] = ow->value("type", Json()) == Json("script") ? "script" : "standard";
            }
            const Json url = p.value("url", Json());
            p["type"] = url.is_string() && !url.get_ref<const std::string&>().empty() ? "url" : "file";

            // Reads under the old id and writes under the new one: "abc" with new id 7 copies
            // abc.yaml to 7.yaml. A refused name costs only the file, as the profile row is still
            // added below.
            if (auto source = confinedProfileFile(sourceHome / "profiles", *old)) {
                finishNow(safeCopy(*source, targetHome / "profiles" / (std::to_string(pid) + ".yaml")));
            } else {
                commonPrint().log("Legacy profile " + std::to_string(pid) +
                                      " names no file inside the profiles folder; its file was not copied",
                                  LogLevel::warning);
            }
            // Decoding comes after the id, scriptId, extendType and type were rewritten, because
            // it reads the same map.
            out.profiles.push_back(fromJson<Profile>(p));
        }
    }

    // 9. The selected profile under its new id.
    const Json current = json.value("currentProfileId", Json());
    std::optional<std::int64_t> currentId =
        current.is_string() ? ids.find(current.get<std::string>()) : std::nullopt;
    // A selection that is not text or has no entry in the table becomes null.
    json["currentProfileId"] = currentId ? Json(*currentId) : Json();

    out.configMap = std::move(json);
    return out;
}

namespace {

// Kept out of the coroutine body: GCC 12 mishandles init-captures inside coroutines.
QFuture<MigrationData> runMigration(Json json, fs::path home) {
    // The lambda is mutable so that the captured document can be moved on instead of copied. One
    // home serves as source and target, so new files appear beside the old ones.
    return runOnWorker<MigrationData>([json = std::move(json), home = std::move(home)]() mutable {
        return migrateLegacyConfig(std::move(json), home, home);
    });
}

} // namespace

QCoro::Task<MigrationData> oldToNowTask(Json json) {
    const fs::path home = co_await appPath().homeDirPath();
    co_return co_await runMigration(std::move(json), home);
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(MigrationData)
} // namespace orbelle
