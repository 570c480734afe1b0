/*
 * Converts a profile's overrides to and from JSON through the record codec compiled at the end,
 * and folds the application's TUN settings into a profile's own by merging both as JSON maps.
 */
#include "app/models/profile_overrides.h"

#include "app/models/tolerant_decode.h"

namespace orbelle {

ProfileOverrides ProfileOverrides::fromJson(const Json& json) {
    return orbelle::fromJson<ProfileOverrides>(json);
}

ProfileOverrides ProfileOverrides::safeFromJson(const Json& json) {
    return decodeSalvaging<ProfileOverrides>("profile overrides", json);
}

Json ProfileOverrides::toJson() const {
    return orbelle::toJson(*this);
}

ProfileOverrides ProfileOverrides::overAppTun(const ProfileTun& appTun,
                                              const KeySet<TunOverrideKey>& appKeys) const {
    const Json profileMap = orbelle::toJson(tun);
    Json merged = orbelle::toJson(appTun);
    // Only keys the profile pins replace the app's values: with appKeys {A} and tunOverrideKeys
    // {B}, B comes from the profile, the other TUN values from appTun, and the result's keys are
    // {A, B}.
    for (TunOverrideKey key : tunOverrideKeys) {
        const std::string wire(enumWire(key));
        merged[wire] = profileMap[wire];
    }
    ProfileOverrides out = *this;
    out.tun = orbelle::fromJson<ProfileTun>(merged);
    KeySet<TunOverrideKey> keys = appKeys;
    for (TunOverrideKey key : tunOverrideKeys)
        keys.insert(key);
    out.tunOverrideKeys = keys;
    return out;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(ProfileOverrides)
} // namespace orbelle
