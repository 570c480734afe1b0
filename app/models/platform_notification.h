// The service's notification feed: its items, each with an optional pop-up rule (on which occasions
// it pops up, how often, whether it must be acknowledged) and an optional action.
//
// Each field reads by its kind: a text takes a JSON text, a number a JSON number (truncated), a flag
// is true only for JSON true; missing or null gives the default, another type fails the item.
// Unknown enumeration texts never fail: they map to the fallback, or a trigger is dropped.
#pragma once

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// The occasions a pop-up is checked at: the application started, a sign-in, a connection made.
ORBELLE_ENUM_CLASS(PlatformNotificationTrigger, launch, login, connect)
// The exact name, or none.
std::optional<PlatformNotificationTrigger> platformNotificationTriggerFromWire(std::string_view text);

ORBELLE_ENUM_CLASS(PlatformNotificationSource, notice, system)

ORBELLE_ENUM_CLASS(PlatformNotificationPopupMode, normal, required)

// Once on this device, at most once per calendar day, or every time its trigger fires.
enum class PlatformNotificationPopupFrequency { onceDevice, daily, everyTrigger };
ORBELLE_ENUM_WIRE(PlatformNotificationPopupFrequency,
                  {PlatformNotificationPopupFrequency::onceDevice, "onceDevice"},
                  {PlatformNotificationPopupFrequency::daily, "daily"},
                  {PlatformNotificationPopupFrequency::everyTrigger, "everyTrigger", "every_trigger"})

struct PlatformNotificationPopup {
    PlatformNotificationPopupMode mode = PlatformNotificationPopupMode::normal;
    std::set<PlatformNotificationTrigger> triggers;
    PlatformNotificationPopupFrequency frequency = PlatformNotificationPopupFrequency::onceDevice;
    bool operator==(const PlatformNotificationPopup&) const = default;

    static PlatformNotificationPopup fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformNotificationPopup, ORBELLE_FIELD(mode), ORBELLE_FIELD(triggers),
               ORBELLE_FIELD(frequency))
template <>
struct JsonCodec<PlatformNotificationPopup>
    : OwnReaderCodec<PlatformNotificationPopup, &PlatformNotificationPopup::fromJson> {};

// What tapping an item does: open a client screen ("client"), a page of the service's website
// ("web"), an https address ("url") or the store ("store"). The default is no action ("none").
struct PlatformNotificationAction {
    std::string type = "none";
    std::optional<std::string> label; // the button caption
    std::optional<std::string> route; // the client screen or website page
    std::optional<std::string> url;   // the address of a "url" action
    std::optional<bool> requiresLogin;
    bool operator==(const PlatformNotificationAction&) const = default;

    static PlatformNotificationAction fromJson(const Json& object);
    bool isClient() const;
    bool isWeb() const;
    bool isUrl() const; // https only: an unencrypted address is no action
    bool isStore() const { return type == "store"; }
};
ORBELLE_RECORD(PlatformNotificationAction, ORBELLE_FIELD(type), ORBELLE_FIELD(label), ORBELLE_FIELD(route),
               ORBELLE_FIELD(url), ORBELLE_FIELD(requiresLogin).key("requires_login"))
template <>
struct JsonCodec<PlatformNotificationAction>
    : OwnReaderCodec<PlatformNotificationAction, &PlatformNotificationAction::fromJson> {};

struct PlatformNotificationItem {
    std::string id;
    PlatformNotificationSource source = PlatformNotificationSource::notice;
    std::string kind = "announcement";
    std::string title;
    std::string summary;
    std::string contentText; // the full body
    std::optional<std::string> imageUrl;
    std::string severity = "info";
    DateTime publishedAt{};    // the epoch when the service gives none
    bool read = false;         // on the service
    bool acknowledged = false; // on the service
    PlatformNotificationAction action;
    std::optional<PlatformNotificationPopup> popup; // none: the item never pops up
    std::int64_t updatedAt = 0; // the service's last change: a changed item may pop up again
    std::int64_t priority = 0;  // higher pops up first
    bool operator==(const PlatformNotificationItem&) const = default;

    // FormatException("Invalid platform notification") without a non-empty text "id" or "title".
    static PlatformNotificationItem fromJson(const Json& object);
    bool hasTrigger(PlatformNotificationTrigger trigger) const;
    // A normal pop-up always; a required one only until it is acknowledged.
    bool shouldOfferPopup() const;
};
ORBELLE_RECORD(PlatformNotificationItem, ORBELLE_FIELD(id), ORBELLE_FIELD(source), ORBELLE_FIELD(kind),
               ORBELLE_FIELD(title), ORBELLE_FIELD(summary), ORBELLE_FIELD(contentText).key("content_text"),
               ORBELLE_FIELD(imageUrl).key("image_url"), ORBELLE_FIELD(severity),
               ORBELLE_FIELD(publishedAt).key("published_at"), ORBELLE_FIELD(read),
               ORBELLE_FIELD(acknowledged), ORBELLE_FIELD(action), ORBELLE_FIELD(popup),
               ORBELLE_FIELD(updatedAt).key("updated_at"), ORBELLE_FIELD(priority))
template <>
struct JsonCodec<PlatformNotificationItem>
    : OwnReaderCodec<PlatformNotificationItem, &PlatformNotificationItem::fromJson> {};

struct PlatformNotificationFeed {
    std::vector<PlatformNotificationItem> items;
    std::int64_t unreadCount = 0;
    std::int64_t serverTime = 0; // the service's clock, seconds
    bool operator==(const PlatformNotificationFeed&) const = default;

    // FormatException("Invalid platform notification feed") without an "items" list; one bad item
    // fails the feed.
    static PlatformNotificationFeed fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformNotificationFeed, ORBELLE_FIELD(items), ORBELLE_FIELD(unreadCount).key("unread_count"),
               ORBELLE_FIELD(serverTime).key("server_time"))
template <>
struct JsonCodec<PlatformNotificationFeed>
    : OwnReaderCodec<PlatformNotificationFeed, &PlatformNotificationFeed::fromJson> {};

} // namespace orbelle
