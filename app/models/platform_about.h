// The service's official links (channels) shown on the About screen, read from the "about_channels"
// member of its public settings.
#pragma once

#include "app/models/record.h"

#include <string>
#include <vector>

namespace orbelle {

struct PlatformAboutChannel {
    std::string id;
    std::string title;
    std::string url; // as the service wrote it
    std::string description;
    std::string icon = "link";
    bool operator==(const PlatformAboutChannel&) const = default;

    // The enabled, well-formed channels among the first 100 elements of a list, the first of each id;
    // anything else gives none. Never fails.
    static std::vector<PlatformAboutChannel> parseList(const Json& value);
};
ORBELLE_RECORD(PlatformAboutChannel, ORBELLE_FIELD(id), ORBELLE_FIELD(title), ORBELLE_FIELD(url),
               ORBELLE_FIELD(description), ORBELLE_FIELD(icon))

} // namespace orbelle
