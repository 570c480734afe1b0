/*
 * Checks how notification JSON becomes items with an optional pop-up and an action, and feeds made
 * of such items. Noticeable values are compared after fromJson, and the predicates built on them,
 * such as hasTrigger, shouldOfferPopup and isUrl, are tried with inputs on both sides of their
 * conditions. Words outside the known set fall back to a default, but a text or number of the
 * wrong type is an error, and an item without a usable id and title is refused. One refused item
 * fails the whole feed.
 */
#include "app/common/errors.h"
#include "app/models/platform_notification.h"
#include "tests/models/read_failure.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using Trigger = PlatformNotificationTrigger;

Json noticeJson(const char* text) {
    return Json::parse(text);
}

// An item with the required keys and `extra` merged over them.
Json noticeItem(const char* extra = "{}") {
    Json item = noticeJson(R"({"id": "n1", "title": "Maintenance"})");
    // The merge replaces top-level keys, so an extra "popup" or "action" stands whole; nested keys
    // are not combined.
    item.update(noticeJson(extra));
    return item;
}

std::string noticeFailure(const Json& item) {
    // The item is built by the caller, so only the record reader runs inside the lambda.
    return test::readFailure([&] { PlatformNotificationItem::fromJson(item); });
}

TEST(PlatformNotificationRecords, ItemsReadEachFieldByItsKind) {
    // Id and title alone make a valid item. Everything else has a default: an action of type
    // "none", which opens nothing, and no pop-up at all, so that nothing is offered and no trigger
    // matches.
    const auto plain = PlatformNotificationItem::fromJson(noticeItem());
    EXPECT_EQ(plain.source, PlatformNotificationSource::notice);
    EXPECT_EQ(plain.kind, "announcement");
    EXPECT_EQ(plain.severity, "info");
    EXPECT_EQ(plain.summary, "");
    EXPECT_EQ(plain.imageUrl, std::nullopt);
    EXPECT_EQ(toEpochSeconds(plain.publishedAt), 0); // the epoch: after every dated item
    EXPECT_EQ(plain.action, PlatformNotificationAction{});
    EXPECT_EQ(plain.action.type, "none");
    EXPECT_EQ(plain.popup, std::nullopt);
    EXPECT_FALSE(plain.shouldOfferPopup());
    EXPECT_FALSE(plain.hasTrigger(Trigger::launch));

    // Numbers are cut to whole ones, 1700000000.9 to 1700000000 and priority 5.5 to 5. A null url
    // reads the same as a missing one, while requires_login false is kept as a stated value.
    const auto full = PlatformNotificationItem::fromJson(noticeItem(R"({
        "source": "system", "kind": "system_message", "summary": "s", "content_text": "body",
        "image_url": "https://x.example/a.png", "severity": "warning", "published_at": 1700000000.9,
        "read": true, "acknowledged": 1, "updated_at": 1700000100, "priority": 5.5,
        "action": {"type": "client", "label": "Open", "route": "store", "url": null, "requires_login": false},
        "popup": {"mode": "required", "triggers": ["connect"], "frequency": "daily"}})"));
    EXPECT_EQ(full.source, PlatformNotificationSource::system);
    EXPECT_EQ(full.kind, "system_message");
    EXPECT_EQ(full.contentText, "body");
    EXPECT_EQ(full.imageUrl, "https://x.example/a.png");
    EXPECT_EQ(full.severity, "warning");
    EXPECT_EQ(toEpochSeconds(full.publishedAt), 1700000000);
    EXPECT_TRUE(full.read);
    EXPECT_FALSE(full.acknowledged); // the number 1 is no flag
    EXPECT_EQ(full.updatedAt, 1700000100);
    EXPECT_EQ(full.priority, 5);
    EXPECT_EQ(full.action, (PlatformNotificationAction{"client", "Open", "store", std::nullopt, false}));
    EXPECT_EQ(full.popup, (PlatformNotificationPopup{PlatformNotificationPopupMode::required,
                                                     {Trigger::connect},
                                                     PlatformNotificationPopupFrequency::daily}));
    EXPECT_TRUE(full.hasTrigger(Trigger::connect));
    EXPECT_FALSE(full.hasTrigger(Trigger::launch));
    EXPECT_TRUE(full.shouldOfferPopup());

    // Id and title share one "format" failure whether they are empty, null or of the wrong type.
    // Other fields give a "type" failure with their key, and one inside the action or the pop-up
    // fails the whole item as well.
    const std::pair<const char*, std::string> bad[] = {
        {R"({"id": 7})", "format: Invalid platform notification"},
        {R"({"id": ""})", "format: Invalid platform notification"},
        {R"({"id": null})", "format: Invalid platform notification"},
        {R"({"title": ""})", "format: Invalid platform notification"},
        {R"({"title": ["t"]})", "format: Invalid platform notification"},
        {R"({"summary": 3})", "type: summary: type 'int' is not a subtype of type 'String?'"},
        {R"({"published_at": "2024-01-01"})",
         "type: published_at: type 'String' is not a subtype of type 'num?'"},
        {R"({"priority": true})", "type: priority: type 'bool' is not a subtype of type 'num?'"},
        {R"({"action": {"label": 1}})", "type: label: type 'int' is not a subtype of type 'String?'"},
        {R"({"popup": {"triggers": "launch"}})",
         "type: triggers: type 'String' is not a subtype of type 'List<dynamic>?'"},
    };
    for (const auto& [extra, failure] : bad) {
        SCOPED_TRACE(extra);
        EXPECT_EQ(noticeFailure(noticeItem(extra)), failure);
    }
    // Values of another type where an object is expected simply mean none.
    const auto loose = PlatformNotificationItem::fromJson(noticeItem(R"({"action": "store", "popup": [1]})"));
    EXPECT_EQ(loose.action.type, "none");
    EXPECT_EQ(loose.popup, std::nullopt);
}

TEST(PlatformNotificationRecords, PopupEnumerationsAndTriggers) {
    struct Case {
        const char* popup;
        PlatformNotificationPopupMode mode;
        // A set, so the order in which the triggers were sent and any repeats have no effect on
        // the comparison.
        std::set<Trigger> triggers;
        PlatformNotificationPopupFrequency frequency;
    };
    using Mode = PlatformNotificationPopupMode;
    using Frequency = PlatformNotificationPopupFrequency;
    // Words must match exactly: "REQUIRED" falls back to normal, and "everyTrigger", the
    // enumerator's spelling and not the one used in JSON, falls back to once per device. In the
    // long trigger list the repeated "launch" counts once, and "startup", "Login", the number, the
    // null and the nested list are skipped, leaving launch and login.
    const Case cases[] = {
        {R"({"mode": "REQUIRED", "frequency": "every_trigger"})", Mode::normal, {}, Frequency::everyTrigger},
        {R"({"mode": "required", "frequency": "everyTrigger"})", Mode::required, {}, Frequency::onceDevice},
        {R"({"frequency": "Daily"})", Mode::normal, {}, Frequency::onceDevice},
        {R"({"frequency": "daily", "triggers": null})", Mode::normal, {}, Frequency::daily},
        {R"({"triggers": ["launch", "launch", "startup", 1, "Login", "login", null, ["connect"]]})",
         Mode::normal,
         {Trigger::launch, Trigger::login},
         Frequency::onceDevice},
        {R"({"triggers": ["connect", "launch", "login"]})",
         Mode::normal,
         {Trigger::launch, Trigger::login, Trigger::connect},
         Frequency::onceDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.popup);
        const auto popup = PlatformNotificationPopup::fromJson(noticeJson(c.popup));
        EXPECT_EQ(popup.mode, c.mode);
        EXPECT_EQ(popup.triggers, c.triggers);
        EXPECT_EQ(popup.frequency, c.frequency);
    }
    // An unknown word is tolerated but a wrong type is not: the mode must be a string and the
    // triggers a list, or the read throws.
    EXPECT_THROW(PlatformNotificationPopup::fromJson(noticeJson(R"({"mode": 1})")), JsonReadError);
    EXPECT_THROW(PlatformNotificationPopup::fromJson(noticeJson(R"({"triggers": {}})")), JsonReadError);
    EXPECT_EQ(platformNotificationTriggerFromWire("connect"), Trigger::connect);
    EXPECT_EQ(platformNotificationTriggerFromWire("Connect"), std::nullopt);

    // A pop-up without triggers never matches one.
    const auto silent = PlatformNotificationItem::fromJson(noticeItem(R"({"popup": {}})"));
    for (auto trigger : enumValues<Trigger>())
        EXPECT_FALSE(silent.hasTrigger(trigger));
    // shouldOfferPopup does not look at triggers. It says whether a pop-up may be offered, not at
    // which moment, so hasTrigger has to be asked separately.
    EXPECT_TRUE(silent.shouldOfferPopup());
}

TEST(PlatformNotificationRecords, PopupsAreOfferedByModeAndAcknowledgement) {
    // Acknowledging ends a required pop-up only; a normal one is still offered after being
    // acknowledged and read. Without a pop-up nothing is offered, whatever the flags say.
    const std::tuple<const char*, bool> cases[] = {
        {R"({"popup": {"mode": "required"}, "acknowledged": true})", false},
        {R"({"popup": {"mode": "required"}, "acknowledged": false})", true},
        {R"({"popup": {"mode": "normal"}, "acknowledged": true, "read": true})", true},
        {R"({"popup": {}, "read": true})", true},
        {R"({"acknowledged": false})", false},
    };
    for (const auto& [extra, offered] : cases) {
        SCOPED_TRACE(extra);
        EXPECT_EQ(PlatformNotificationItem::fromJson(noticeItem(extra)).shouldOfferPopup(), offered);
    }
    // Like the other flags, "read" needs JSON true; the number 1 leaves it false without failing
    // the item.
    EXPECT_FALSE(PlatformNotificationItem::fromJson(noticeItem(R"({"read": 1})")).read);
}

TEST(PlatformNotificationRecords, ActionsNameWhatTheyOpen) {
    struct Case {
        const char* action;
        // In the order of the predicates checked below: isClient, isWeb, isUrl and isStore. No row
        // expects more than one of them to hold.
        bool client, web, url, store;
    };
    const Case cases[] = {
        {R"({"type": "client", "route": "store"})", true, false, false, false},
        {R"({"type": "client", "route": ""})", false, false, false, false},
        {R"({"type": "client"})", false, false, false, false},
        {R"({"type": "web", "route": "tickets"})", false, true, false, false},
        {R"({"type": "web", "route": ""})", false, false, false, false},
        {R"({"type": "url", "url": "https://x.example/news"})", false, false, true, false},
        {R"({"type": "url", "url": "http://x.example/news"})", false, false, false, false},
        {R"({"type": "url", "url": "HTTPS://x.example/news"})", false, false, false, false},
        {R"({"type": "url"})", false, false, false, false},
        {R"({"type": "store"})", false, false, false, true},
        {R"({"type": "Store"})", false, false, false, false},
        {R"({})", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const auto action = PlatformNotificationAction::fromJson(noticeJson(c.action));
        EXPECT_EQ(action.isClient(), c.client);
        EXPECT_EQ(action.isWeb(), c.web);
        EXPECT_EQ(action.isUrl(), c.url);
        EXPECT_EQ(action.isStore(), c.store);
    }
    // Three outcomes are kept apart: true, false and not stated. The number 1 and the string
    // "true" count as not stated, so a caller can tell a service that said false from one that
    // gave no usable answer.
    const std::pair<const char*, std::optional<bool>> logins[] = {
        {R"({"requires_login": true})", true},
        {R"({"requires_login": false})", false},
        {R"({"requires_login": 1})", std::nullopt},
        {R"({"requires_login": "true"})", std::nullopt},
        {R"({})", std::nullopt}};
    for (const auto& [json, requiresLogin] : logins)
        EXPECT_EQ(PlatformNotificationAction::fromJson(noticeJson(json)).requiresLogin, requiresLogin)
            << json;
}

TEST(PlatformNotificationRecords, FeedsNeedAnItemListAndEveryItemGood) {
    Json feed = noticeJson(R"({"unread_count": 2.7, "server_time": 1700000000})");
    // The first item has the id "n1" from the helper; the second replaces it and must come out in
    // second place.
    feed["items"] = Json::array({noticeItem(), noticeItem(R"({"id": "n2", "priority": 3})")});
    const auto read = PlatformNotificationFeed::fromJson(feed);
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[1].id, "n2");
    // The count is read from the feed, 2.7 cut to 2, and not worked out from the items' read
    // flags.
    EXPECT_EQ(read.unreadCount, 2);
    EXPECT_EQ(read.serverTime, 1700000000);
    // An empty list is a good feed and equals a default one; it is the list itself that may not be
    // missing.
    EXPECT_EQ(PlatformNotificationFeed::fromJson(noticeJson(R"({"items": []})")), PlatformNotificationFeed{});

    for (const char* bad : {R"({})", R"({"items": null})", R"({"items": {"id": "n1"}})"}) {
        SCOPED_TRACE(bad);
        // A missing list, a null and a single object all give the same message, so the text is
        // checked along with the type.
        try {
            PlatformNotificationFeed::fromJson(noticeJson(bad));
            ADD_FAILURE() << "no error";
        } catch (const FormatException& e) {
            EXPECT_STREQ(e.what(), "Invalid platform notification feed");
        }
    }
    // Each bad feed starts from a copy of the good one, so the failure can only come from the one
    // change made to it. Here the added item has no title and is refused by the item reader.
    Json oneBad = feed;
    oneBad["items"].push_back(noticeJson(R"({"id": "n3"})"));
    EXPECT_THROW(PlatformNotificationFeed::fromJson(oneBad), FormatException);
    Json notObject = feed;
    // A string in place of an item is a type error and so throws JsonReadError, unlike the object
    // above that merely lacks a title.
    notObject["items"].push_back("n4");
    EXPECT_THROW(PlatformNotificationFeed::fromJson(notObject), JsonReadError);
    Json badCount = feed;
    // Both items are good here, yet a count sent as a string still fails the feed instead of
    // falling back to 0.
    badCount["unread_count"] = "2";
    EXPECT_THROW(PlatformNotificationFeed::fromJson(badCount), JsonReadError);
}

} // namespace
} // namespace orbelle
