/*
 * Filters an untrusted-shape JSON list down to the links worth showing. Each element must pass
 * every check to be taken, and one that fails is skipped without affecting the rest; optional
 * texts fall back to defaults.
 */
#include "app/models/platform_about.h"

#include "app/common/utf8.h"
#include "app/models/platform_fields.h"

#include <algorithm>
#include <set>

namespace orbelle {

namespace {

// Counts elements examined, not accepted, so skipped ones use up the allowance too.
constexpr std::size_t kAboutChannelsLooked = 100;

// Points into object, so the result is valid just as long as that JSON is unchanged; a missing or
// non-text member gives null.
const std::string* aboutText(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

} // namespace

std::vector<PlatformAboutChannel> PlatformAboutChannel::parseList(const Json& value) {
    std::vector<PlatformAboutChannel> channels;
    if (!value.is_array()) return channels;
    std::set<std::string> taken;
    const std::size_t looked = std::min(value.size(), kAboutChannelsLooked);
    for (std::size_t i = 0; i < looked; ++i) {
        const Json& entry = value[i];
        if (!entry.is_object()) continue;
        const auto enabled = entry.find("enabled");
        if (enabled == entry.end() || !enabled->is_boolean() || !enabled->get<bool>()) continue;
        const std::string* id = aboutText(entry, "id");
        const std::string* title = aboutText(entry, "title");
        const std::string* url = aboutText(entry, "url");
        if (!id || id->empty() || !title || !url || !isPlatformWebUrl(*url, true)) continue;
        std::string shownTitle = trim(*title);
        // The id is claimed last, so a rejected entry does not block a later good one with the
        // same id.
        if (shownTitle.empty() || !taken.insert(*id).second) continue;
        const std::string* description = aboutText(entry, "description");
        const std::string* icon = aboutText(entry, "icon");
        channels.push_back({*id, std::move(shownTitle), *url, description ? *description : std::string(),
                            icon ? *icon : std::string("link")});
    }
    return channels;
}

ORBELLE_RECORD_CODEC(PlatformAboutChannel)

} // namespace orbelle
