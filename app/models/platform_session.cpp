/*
 * Checks the service's sign-in, device-limit and heartbeat answers and keeps only the parts their
 * records hold. Members that are read but not stored still matter, because a bad one rejects the
 * answer before a record is returned. The session reader turns read errors into its one message,
 * while the other two let them through.
 */
#include "app/models/platform_session.h"

#include "app/common/errors.h"
#include "app/models/platform_fields.h"

namespace orbelle {

namespace {

constexpr std::string_view kBearer = "Bearer ";

PlatformAuthSession readSession(const Json& object) {
    const PlatformFields f(object);
    const Json& auth = f.at("auth_data");
    if (!auth.is_string()) throw FormatException("Invalid platform session");
    const auto& text = auth.get_ref<const std::string&>();
    // The prefix must match in case and include its space, and something must follow it: "Bearer "
    // alone has 7 characters and fails, "Bearer x" passes.
    if (!text.starts_with(kBearer) || text.size() <= kBearer.size())
        throw FormatException("Invalid platform session");
    if (const Json* summary = f.objectOrNone("device_summary"))
        (void)PlatformDeviceSummary::fromJson(*summary);
    f.requireNumber("device_id");
    f.requireNumber("expires_at");
    return {text};
}

} // namespace

PlatformAuthSession PlatformAuthSession::fromJson(const Json& object) {
    try {
        return readSession(object);
    } catch (const JsonReadError&) {
        // Only read errors need translating; the exceptions readSession throws itself already
        // carry this text.
        throw FormatException("Invalid platform session");
    }
}

PlatformLoginLimit PlatformLoginLimit::fromJson(const Json& object) {
    const PlatformFields f(object);
    PlatformLoginLimit limit;
    const Json& ticket = f.at("login_ticket");
    // The type test comes first because get_ref below needs a string. A number is thus a read
    // error naming the key, while null and empty text get the ticket's own message.
    if (!ticket.is_null() && !ticket.is_string()) rec::typeError("login_ticket", ticket, "String");
    if (ticket.is_null() || ticket.get_ref<const std::string&>().empty())
        throw FormatException("Invalid login ticket");
    limit.loginTicket = ticket.get<std::string>();
    limit.limit = f.integerOr("limit", 1);
    limit.used = f.integerOr("used", 0);
    f.requireNumber("remaining");
    f.requireNumber("ticket_expires_at");
    limit.deviceSummary = PlatformDeviceSummary::fromJson(object);
    // A copy: changing one list later does not change the other.
    limit.devices = limit.deviceSummary.devices;
    return limit;
}

PlatformHeartbeat PlatformHeartbeat::fromJson(const Json& object) {
    const PlatformFields f(object);
    if (const Json* plan = f.objectOrNone("subscription")) (void)PlatformDevicePlan::fromJson(*plan);
    f.requireNumber("server_time");
    f.requireNumber("heartbeat_seconds");
    return {};
}

ORBELLE_RECORD_CODEC(PlatformAuthSession)
ORBELLE_RECORD_CODEC(PlatformLoginLimit)
ORBELLE_RECORD_CODEC(PlatformHeartbeat)

} // namespace orbelle
