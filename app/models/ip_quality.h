// One report about the exit IP address from an outside IP-information service.
#pragma once

#include "app/enum/app_enum.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orbelle {

// Two reports compare equal only when every field matches, the source included, so the same
// address described by two services gives two unequal records.
struct IpQuality {
    std::string ip;
    IpQualitySource source = IpQualitySource::ipinfo;
    IpType type = IpType::residential;
    std::optional<std::string> organization;
    std::optional<std::int64_t> asn;
    bool isProxy = false;
    bool isVpn = false;
    bool isTor = false;
    bool isAbuser = false;
    bool operator==(const IpQuality&) const = default;
};
// Only the address, the source and the type are marked required; the other six fields are not.
ORBELLE_RECORD(IpQuality, ORBELLE_FIELD(ip).required(), ORBELLE_FIELD(source).required(),
               ORBELLE_FIELD(type).required(), ORBELLE_FIELD(organization), ORBELLE_FIELD(asn),
               ORBELLE_FIELD(isProxy), ORBELLE_FIELD(isVpn), ORBELLE_FIELD(isTor), ORBELLE_FIELD(isAbuser))

} // namespace orbelle
