// The sign-in records of the service's answers: the session, the device-limit answer of a sign-in
// and the heartbeat answer. Their text forms never show a token or a ticket ("***").
#pragma once

#include "app/models/platform_device.h"
#include "app/models/record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbelle {

struct PlatformAuthSession {
    // The whole "Authorization" value, "Bearer " and the token: what the account state keeps.
    std::string authData;
    bool operator==(const PlatformAuthSession&) const = default;

    // Checks the device summary, device id and expiry it does not keep as well; any failure is
    // FormatException("Invalid platform session").
    static PlatformAuthSession fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAuthSession, ORBELLE_FIELD(authData).key("auth_data").secret())
template <>
struct JsonCodec<PlatformAuthSession> : OwnReaderCodec<PlatformAuthSession, &PlatformAuthSession::fromJson> {
};

// The "data" of a sign-in refused for want of a free device slot: the signed-in devices and the
// ticket that completes the sign-in once some of them are signed out.
struct PlatformLoginLimit {
    std::string loginTicket;
    std::int64_t limit = 1;
    std::int64_t used = 0;
    PlatformDeviceSummary deviceSummary; // read from the same object
    std::vector<PlatformDevice> devices;
    bool operator==(const PlatformLoginLimit&) const = default;

    // FormatException("Invalid login ticket") without a non-empty ticket.
    static PlatformLoginLimit fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformLoginLimit, ORBELLE_FIELD(loginTicket).key("login_ticket").secret(),
               ORBELLE_FIELD(limit), ORBELLE_FIELD(used), ORBELLE_FIELD(deviceSummary).key("device_summary"),
               ORBELLE_FIELD(devices))
template <>
struct JsonCodec<PlatformLoginLimit> : OwnReaderCodec<PlatformLoginLimit, &PlatformLoginLimit::fromJson> {};

// The heartbeat's answer keeps nothing; reading it checks the members' types.
struct PlatformHeartbeat {
    bool operator==(const PlatformHeartbeat&) const = default;

    static PlatformHeartbeat fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformHeartbeat)
template <>
struct JsonCodec<PlatformHeartbeat> : OwnReaderCodec<PlatformHeartbeat, &PlatformHeartbeat::fromJson> {};

} // namespace orbelle
