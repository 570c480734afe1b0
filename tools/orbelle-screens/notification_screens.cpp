// The notification centre empty, failed and with items, the detail page of one item, the Connect
// bar's bell, and the pop-up dialog in its normal and required modes.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/l10n/app_localizations.h"
#include "app/pages/platform_notification_pages.h"
#include "app/pages/platform_notification_popup.h"
#include "app/providers/platform_notifications.h"
#include "testing/screen_harness.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QCoreApplication>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// Draws the notification centre, a detail page, the bell and the pop-up dialog from one
// hand-written feed, and gathers them into a single sheet. Each shot creates its own ScreenHost
// and writes the notification state into that host's container before any page or dialog is built.
// The pages and the pop-up sit on a root navigator, while the bell is placed on the host directly.
// A fixed stretch of clock time then passes before the image is taken. The shots refer to feed
// items by id, so the ids in the feed and in the shots must change together.
PlatformNotificationItem galleryNotice(const char* id, const char* title, const char* summary, bool read) {
    PlatformNotificationItem item;
    item.id = id;
    item.title = title;
    item.summary = summary;
    item.read = read;
    // A constant rather than the current time, so all the notices share one publishing time that
    // does not change from run to run.
    item.publishedAt = fromEpochSeconds(1718000000);
    return item;
}

// Builds the three notices that the centre, detail and pop-up shots share. The detail shot looks
// up "m", and the pop-up shots look up "o" and "m".
PlatformNotificationState galleryFeed() {
    PlatformNotificationItem maintenance = galleryNotice(
        "m", "Scheduled maintenance tonight", "Lines in Tokyo restart between 02:00 and 02:20.", false);
    maintenance.source = PlatformNotificationSource::system;
    // Only this notice gets a popup setting here, and its mode is required, which is why its
    // pop-up shot is the one that cannot be dismissed.
    maintenance.popup = PlatformNotificationPopup{PlatformNotificationPopupMode::required, {}, {}};
    maintenance.contentText =
        "Lines in Tokyo restart between 02:00 and 02:20 local time. Connections move to "
        "Osaka while they do; nothing needs to be done on this device.";
    maintenance.action.type = "client";
    maintenance.action.route = "lines";
    maintenance.action.label = "See the lines";
    PlatformNotificationItem offer = galleryNotice(
        "o", "Half price on yearly plans", "This week only: every yearly plan at half the price.", false);
    offer.action.type = "store";
    offer.action.label = "View plans";
    PlatformNotificationItem welcome =
        galleryNotice("w", "Welcome to Orbelle", "Tap Connect on the first tab to start.", true);
    // The 2 is counted by hand: maintenance and offer are created with read false, welcome with
    // true. Adding an unread notice means raising it too.
    return {{maintenance, offer, welcome}, 2, false, std::nullopt};
}

// Moves the clock a fixed 4 × 400 = 1600 ms instead of waiting for it to fall idle, so it ends
// even if something animates forever. Events run before each step, so an animation they start is
// advanced by that step, and the last call handles what the final step queued.
void gallerySettle(::test::ScreenHost& host) {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        host.clock()->advance(400ms);
    }
    QCoreApplication::processEvents();
}

// A root navigator on the host whose home page `home` builds.
vessa::Navigator* galleryRoot(::test::ScreenHost& host, std::function<QWidget*(QWidget*)> home) {
    auto* root = new vessa::Navigator(host.host(), &vessa::rootNavigatorKey());
    (void)root->add(std::make_unique<vessa::HomeRoute>(std::move(home)));
    host.setContent(root);
    host.show();
    return root;
}

QImage centreShot(vessa::Brightness brightness, const PlatformNotificationState& state) {
    AppLocalizations::load("en");
    ::test::ScreenHost host(
        {.brightness = brightness, .size = QSize(390, 720), .overrides = std::vector<Override>{}});
    // Replaces the whole state, so the centre's three looks depend only on the argument: the feed,
    // a default state, or one with just an error set.
    host.container()->notifier(platformNotificationsProvider).setState(state);
    galleryRoot(host, [](QWidget* parent) { return new PlatformNotificationsPage(parent); });
    gallerySettle(host);
    return host.render();
}

QImage detailShot(vessa::Brightness brightness) {
    AppLocalizations::load("en");
    ::test::ScreenHost host(
        {.brightness = brightness, .size = QSize(390, 720), .overrides = std::vector<Override>{}});
    host.container()->notifier(platformNotificationsProvider).setState(galleryFeed());
    galleryRoot(host, [](QWidget* parent) { return new PlatformNotificationDetailPage("m", parent); });
    gallerySettle(host);
    return host.render();
}

QImage bellShot(vessa::Brightness brightness, std::int64_t unread) {
    AppLocalizations::load("en");
    ::test::ScreenHost host(
        {.brightness = brightness, .size = QSize(120, 80), .overrides = std::vector<Override>{}});
    // Only the count changes and the list of items is left alone, so 120 unread can be shown
    // without 120 notices.
    host.container()->notifier(platformNotificationsProvider).update([unread](PlatformNotificationState s) {
        s.unreadCount = unread;
        return s;
    });
    auto* bell = new PlatformNotificationBell(*host.container(), host.host());
    host.setContent(bell);
    host.show();
    gallerySettle(host);
    return host.render();
}

// The dismissible flag comes from the caller and is not derived from the notice's popup mode. The
// calls pair "o" with true and "m", the required one, with false, and that pairing has to be kept
// by hand.
QImage popupShot(vessa::Brightness brightness, const char* id, bool dismissible) {
    AppLocalizations::load("en");
    ::test::ScreenHost host(
        {.brightness = brightness, .size = QSize(390, 720), .overrides = std::vector<Override>{}});
    ProviderContainer& c = *host.container();
    c.notifier(platformNotificationsProvider).setState(galleryFeed());
    // The home page is a blank widget, there only to give the dialog a navigator to open on.
    vessa::Navigator* root = galleryRoot(host, [](QWidget* parent) { return new QWidget(parent); });
    // The root page settles before the dialog opens, and the second settle then gives the dialog's
    // own opening its 1600 ms.
    gallerySettle(host);
    (void)vessa::showFloatingDialog(new PlatformNotificationPopupDialog(c, id), root, dismissible);
    gallerySettle(host);
    return host.render();
}

const screens::RegisterScreen kNotifications("notifications", [](vessa::Brightness b) {
    PlatformNotificationState failed;
    failed.error = "Unable to contact the platform. Please try again.";
    std::vector<screens::SheetRow> rows{
        {"the centre",
         {{"with items", centreShot(b, galleryFeed())},
          {"empty", centreShot(b, {})},
          {"failed", centreShot(b, failed)}}},
        {"details and pop-ups",
         {{"detail page", detailShot(b)},
          {"pop-up", popupShot(b, "o", true)},
          {"required pop-up", popupShot(b, "m", false)}}},
        {"the bell",
         {{"none unread", bellShot(b, 0)}, {"3 unread", bellShot(b, 3)}, {"120 unread", bellShot(b, 120)}}},
    };
    return screens::renderSheet("Notifications", b, rows);
});

} // namespace
