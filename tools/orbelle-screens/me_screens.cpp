// The Me tab signed out and signed in, on a narrow and a wide window, and the About page with its
// official channels.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/l10n/app_localizations.h"
#include "app/models/platform_about.h"
#include "app/pages/simple_about_view.h"
#include "app/pages/simple_me_view.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_agent.h"
#include "app/providers/platform_devices.h"
#include "app/providers/platform_invite.h"
#include "app/providers/platform_notifications.h"
#include "app/providers/platform_public_config.h"
#include "testing/screen_harness.h"

#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// Renders the Me and About pages into gallery sheets, one registered callback per sheet, each
// taking the brightness to draw in. A shot loads the English strings, builds its own ScreenHost,
// puts fixed data into that host's providers, and only then creates the view, shows it, advances
// the host's clock and renders an image. The sheet callbacks collect those images into captioned
// rows. Seeding comes before the view is built, so a new state belongs between creating the host
// and creating the view.
struct GalleryMeAccount : PlatformAccount {
    static void signIn(PlatformAccount& account) {
        // Naming token_ through the derived struct meets C++'s rule for protected members, while
        // the resulting pointer still belongs to the base class. It therefore works on an account
        // that is not a GalleryMeAccount.
        account.*(&GalleryMeAccount::token_) = std::string("gallery");
        PlatformSubscription s;
        s.email = "reader@example.com";
        s.planId = 3;
        s.planName = "Pro";
        // 200 × 2^30 = 214,748,364,800, which does not fit in 32 bits, so the LL suffix has to
        // stay.
        s.transferEnable = 200LL << 30;
        s.subscribeUrl = "https://sub.example/s/gallery";
        PlatformAccountState state;
        state.subscription = s;
        state.profileId = 1;
        account.setState(state);
    }
};

QImage meShot(vessa::Brightness brightness, QSize size, bool signedIn) {
    AppLocalizations::load("en");
    ::test::ScreenHost host({.brightness = brightness, .size = size, .overrides = std::vector<Override>{}});
    ProviderContainer& c = *host.container();
    // A signed-out shot skips this whole block and shows the providers as a fresh container starts
    // them.
    if (signedIn) {
        GalleryMeAccount::signIn(c.notifier(platformAccountProvider));
        PlatformDeviceSummary devices;
        devices.used = 2;
        devices.limit = 5;
        // The updater receives the state by value and returns the changed copy, so fields it does
        // not touch keep what they had.
        c.notifier(platformDevicesProvider).update([&](PlatformDevicesState s) {
            s.summary = devices;
            return s;
        });
        c.notifier(platformNotificationsProvider).update([](PlatformNotificationState s) {
            s.unreadCount = 3;
            return s;
        });
    }
    auto* view = new SimpleMeView(c, host.host());
    host.setContent(view);
    host.show();
    // Pending events are handled before the clock moves, so that whatever showing the view has
    // queued is in place first. The second round handles what the 1200 ms step queued, before the
    // image is taken.
    QCoreApplication::processEvents();
    host.clock()->advance(1200ms);
    QCoreApplication::processEvents();
    return host.render();
}

QImage renderMeScreens(vessa::Brightness brightness, QSize size, const QString& title) {
    // A size of 390 by 1100 gives the caption "390 × 1100".
    const QString caption = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
    std::vector<screens::SheetRow> rows{
        {caption,
         {{"signed out", meShot(brightness, size, false)}, {"signed in", meShot(brightness, size, true)}}}};
    return screens::renderSheet(title, brightness, rows);
}

PlatformAboutChannel galleryChannel(const char* id, const char* title, const char* description,
                                    const char* icon) {
    PlatformAboutChannel channel;
    channel.id = id;
    channel.title = title;
    // The id doubles as the host name, so it must be spelled as a valid host label.
    channel.url = std::string("https://") + id + ".example";
    channel.description = description;
    channel.icon = icon;
    return channel;
}

// Takes the whole AsyncValue, so the same code draws loaded, failed and empty channels. The value
// goes in as a provider override when the host is created, before the page exists.
QImage aboutShot(vessa::Brightness brightness, AsyncValue<std::vector<PlatformAboutChannel>> channels) {
    AppLocalizations::load("en");
    // This state is not reached through the host, so unlike the override it is not tied to this
    // shot's container.
    globalState().setPackageInfo({"Orbelle VPN", "orbelle-vpn", "2.3.1", "45"});
    ::test::ScreenHost host({.brightness = brightness,
                             .size = QSize(390, 844),
                             .overrides = std::vector<Override>{
                                 platformAboutChannelsProvider.overrideWithValue(std::move(channels))}});
    auto* view = new AboutView(*host.container(), host.host());
    host.setContent(view);
    host.show();
    host.clock()->advance(1200ms);
    QCoreApplication::processEvents();
    return host.render();
}

const screens::RegisterScreen kMeNarrow("me-narrow", [](vessa::Brightness b) {
    return renderMeScreens(b, QSize(390, 1100), "Me tab, narrow");
});
const screens::RegisterScreen kMeWide("me-wide", [](vessa::Brightness b) {
    return renderMeScreens(b, QSize(1100, 900), "Me tab, wide");
});
const screens::RegisterScreen kAbout("about", [](vessa::Brightness b) {
    using Channels = AsyncValue<std::vector<PlatformAboutChannel>>;
    const Channels loaded =
        Channels::data({galleryChannel("site", "Website", "orbelle.example", "globe"),
                        galleryChannel("news", "Telegram", "Release notes and status", "telegram"),
                        galleryChannel("mail", "E-mail", "", "mail"),
                        galleryChannel("help", "Help centre", "Guides", "docs")});
    // A failure is an exception pointer inside the AsyncValue, while "no channels" is a successful
    // result holding an empty list, so the page has to tell the two apart.
    std::vector<screens::SheetRow> rows{
        {"390 × 844",
         {{"channels", aboutShot(b, loaded)},
          {"channels failed",
           aboutShot(b, Channels::error(std::make_exception_ptr(std::runtime_error("offline"))))},
          {"no channels", aboutShot(b, Channels::data({}))}}}};
    return screens::renderSheet("About", b, rows);
});

} // namespace
