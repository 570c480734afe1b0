/*
 * Reads the notification feed and decides what an item's action and popup allow. The feed reader
 * passes its list to platformObjectList, which calls the item reader, and that one reads the
 * nested action and popup when they are objects. Text and number helpers accept an absent member
 * but throw on a wrong type, so one bad item fails the whole feed. Unknown words, by contrast, are
 * skipped or fall back to a default. The small predicates work on the values already read and
 * touch no JSON.
 */
#include "app/models/platform_notification.h"

#include "app/common/errors.h"
#include "app/models/platform_fields.h"

namespace orbelle {

namespace {

// Expects an object; the readers call noticeRequireObject before their first lookup.
const Json& noticeMember(const Json& object, std::string_view key) {
    static const Json absent;
    auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

void noticeRequireObject(const Json& object) {
    if (!object.is_object()) rec::typeError({}, object, "Map<String, dynamic>");
}

// A text field: missing or null gives the default, another type fails.
std::optional<std::string> noticeText(const Json& object, std::string_view key) {
    const Json& v = noticeMember(object, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) rec::typeError(key, v, "String?");
    return v.get<std::string>();
}

// A number field, truncated toward zero.
std::int64_t noticeNumber(const Json& object, std::string_view key) {
    // Absent gives 0, but a number that cannot be truncated to a whole value fails rather than
    // becoming 0.
    const Json& v = noticeMember(object, key);
    if (v.is_null()) return 0;
    if (!v.is_number()) rec::typeError(key, v, "num?");
    auto whole = jsonTruncatedInt(v);
    if (!whole) rec::typeError(key, v, "int");
    return *whole;
}

bool noticeFlag(const Json& object, std::string_view key) {
    const Json& v = noticeMember(object, key);
    return v.is_boolean() && v.get<bool>();
}

// "id" and "title" must be texts with something in them.
std::string noticeRequiredText(const Json& object, std::string_view key) {
    // The type test comes first because get_ref throws its own error on a value that is no string.
    const Json& v = noticeMember(object, key);
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
        throw FormatException("Invalid platform notification");
    return v.get<std::string>();
}

bool noticeHasRoute(const std::optional<std::string>& route) {
    return route && !route->empty();
}

} // namespace

std::optional<PlatformNotificationTrigger> platformNotificationTriggerFromWire(std::string_view text) {
    return enumFromName<PlatformNotificationTrigger>(text);
}

PlatformNotificationPopup PlatformNotificationPopup::fromJson(const Json& object) {
    noticeRequireObject(object);
    PlatformNotificationPopup popup;
    // An absent mode compares unequal to the word, so it keeps the default just as an unknown one
    // does. A mode that is no text has already failed in noticeText.
    if (noticeText(object, "mode") == "required") popup.mode = PlatformNotificationPopupMode::required;
    const Json& triggers = noticeMember(object, "triggers");
    if (!triggers.is_null()) {
        if (!triggers.is_array()) rec::typeError("triggers", triggers, "List<dynamic>?");
        // Entries that are no text or name no known trigger are passed over, so the popup still
        // reads with the triggers that are understood. The set may end up empty, and then
        // hasTrigger is false for every trigger.
        for (const Json& entry : triggers)
            if (entry.is_string())
                if (auto trigger = platformNotificationTriggerFromWire(entry.get_ref<const std::string&>()))
                    popup.triggers.insert(*trigger);
    }
    // Two fallbacks apply: an absent frequency leaves the field's default, an unknown word gives
    // onceDevice.
    if (auto frequency = noticeText(object, "frequency"))
        popup.frequency = enumFromWire<PlatformNotificationPopupFrequency>(*frequency)
                              .value_or(PlatformNotificationPopupFrequency::onceDevice);
    return popup;
}

PlatformNotificationAction PlatformNotificationAction::fromJson(const Json& object) {
    noticeRequireObject(object);
    PlatformNotificationAction action;
    // With "none" as its type an action is neither client, web nor url, so all three predicates
    // below are false.
    action.type = noticeText(object, "type").value_or("none");
    action.label = noticeText(object, "label");
    action.route = noticeText(object, "route");
    action.url = noticeText(object, "url");
    // Anything but a JSON boolean leaves the default in place, so a missing member is not taken
    // for false.
    if (const Json& v = noticeMember(object, "requires_login"); v.is_boolean())
        action.requiresLogin = v.get<bool>();
    return action;
}

// The type alone is not enough: without a non-empty route there is nowhere to go, and the action
// does not count as a client one.
bool PlatformNotificationAction::isClient() const {
    return type == "client" && noticeHasRoute(route);
}

bool PlatformNotificationAction::isWeb() const {
    return type == "web" && noticeHasRoute(route);
}

bool PlatformNotificationAction::isUrl() const {
    return type == "url" && url && url->starts_with("https://");
}

PlatformNotificationItem PlatformNotificationItem::fromJson(const Json& object) {
    noticeRequireObject(object);
    PlatformNotificationItem item;
    item.id = noticeRequiredText(object, "id");
    if (noticeText(object, "source") == "system") item.source = PlatformNotificationSource::system;
    item.kind = noticeText(object, "kind").value_or("announcement");
    item.title = noticeRequiredText(object, "title");
    item.summary = noticeText(object, "summary").value_or(std::string());
    item.contentText = noticeText(object, "content_text").value_or(std::string());
    item.imageUrl = noticeText(object, "image_url");
    item.severity = noticeText(object, "severity").value_or("info");
    // A missing time reads as 0 and so becomes the epoch itself, not an empty value.
    item.publishedAt = fromEpochSeconds(noticeNumber(object, "published_at"));
    item.read = noticeFlag(object, "read");
    item.acknowledged = noticeFlag(object, "acknowledged");
    // An action or popup that is no object is ignored, but one that is an object must read without
    // error or the item fails.
    if (const Json& action = noticeMember(object, "action"); action.is_object())
        item.action = PlatformNotificationAction::fromJson(action);
    if (const Json& popup = noticeMember(object, "popup"); popup.is_object())
        item.popup = PlatformNotificationPopup::fromJson(popup);
    item.updatedAt = noticeNumber(object, "updated_at");
    item.priority = noticeNumber(object, "priority");
    return item;
}

// An item without a popup has no triggers.
bool PlatformNotificationItem::hasTrigger(PlatformNotificationTrigger trigger) const {
    return popup && popup->triggers.contains(trigger);
}

// A normal popup may be offered even after it was acknowledged; a required one stops once it is.
// Neither `read` nor the popup's frequency is looked at here, so a caller has to apply the
// frequency itself.
bool PlatformNotificationItem::shouldOfferPopup() const {
    if (!popup) return false;
    return popup->mode == PlatformNotificationPopupMode::normal || !acknowledged;
}

PlatformNotificationFeed PlatformNotificationFeed::fromJson(const Json& object) {
    noticeRequireObject(object);
    PlatformNotificationFeed feed;
    feed.items = platformObjectList<PlatformNotificationItem>(noticeMember(object, "items"), "items",
                                                              "Invalid platform notification feed");
    // The count is the service's own figure and is not checked against the items read above, so
    // the two may differ.
    feed.unreadCount = noticeNumber(object, "unread_count");
    feed.serverTime = noticeNumber(object, "server_time");
    return feed;
}

ORBELLE_RECORD_CODEC(PlatformNotificationPopup)
ORBELLE_RECORD_CODEC(PlatformNotificationAction)
ORBELLE_RECORD_CODEC(PlatformNotificationItem)
ORBELLE_RECORD_CODEC(PlatformNotificationFeed)

} // namespace orbelle
