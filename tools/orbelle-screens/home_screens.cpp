// The main window's content: the tab shell on a narrow window (dock and bottom bar), on a wide one
// with the sidebar, and the launch view with the step it runs.
#include "tools/orbelle-screens/screen_registry.h"

#include "testing/screen_harness.h"

#include "app/l10n/app_localizations.h"
#include "app/models/config.h"
#include "app/models/derived_state_app.h"
#include "app/pages/home_navigation.h"
#include "app/pages/home_page.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/provider.h"
#include "app/providers/state/view_state.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/overlays/navigator.h"

#include <QCoreApplication>

using namespace orbelle;

namespace {

// Describes one picture for renderHomeScreen; callers name only what differs from a running app on
// the Connect page with the dock. Designated initialisers must follow the order of declaration, so
// moving a field here breaks the calls below.
struct HomeScreenSetup {
    QSize size;
    bool floatingBar = true;
    PageLabel page = PageLabel::simpleConnection;
    bool launching = false;
    // An empty step is a state of its own: with launching set, it gives the picture taken before a
    // step is known. syncStep goes to the account state, separately from the launch step.
    std::optional<LaunchStep> launchStep = std::nullopt;
    std::optional<PlatformSyncStep> syncStep = std::nullopt;
};

// One picture of the home page on the root navigator, after its motion settled.
QImage renderHomeScreen(vessa::Brightness brightness, const HomeScreenSetup& setup) {
    AppLocalizations::load("en");
    std::vector<Override> overrides = buildAppStateOverrides(AppState{});
    for (Override& o : buildConfigOverrides(Config{}))
        overrides.push_back(o);
    overrides.push_back(homeNavigationRegistry());
    // Declared outside the inner block, so it outlives the host. HomePage holds a reference to it,
    // and the widgets must be gone before the container is.
    auto container = std::make_unique<ProviderContainer>(std::move(overrides));
    // This state is reached without the container and so is not renewed with it. It is assigned
    // for every picture, false included, or a launch picture would leave its value behind for the
    // next one.
    runState().isAttaching = setup.launching;
    container->notifier(appSettingProvider).update([&setup](AppSettingProps p) {
        p.floatingNavigationBar = setup.floatingBar;
        return p;
    });
    // The same size is given to the host below. The two must match, or a layout chosen from this
    // provider would not fit the window it is drawn in.
    container->notifier(viewSizeProvider).setState(QSizeF(setup.size));
    container->notifier(currentPageLabelProvider).toPage(setup.page);
    container->notifier(currentLaunchStepProvider).setState(setup.launchStep);
    PlatformAccountState account;
    account.step = setup.syncStep;
    container->notifier(platformAccountProvider).setState(account);
    // Kept outside the block so that the picture survives when the host is destroyed at its end.
    QImage image;
    {
        test::ScreenHost host({.brightness = brightness, .size = setup.size});
        auto* banners = new vessa::BannerHost();
        // The navigator is a child of the banner host and uses the shared root key, so anything
        // that looks up the root navigator by that key during the picture finds this one.
        auto* root = new vessa::Navigator(banners, &vessa::rootNavigatorKey());
        banners->setChild(root);
        // The page is built inside the themed window, as the application builds it.
        host.setContent(banners);
        host.show();
        ProviderContainer* ref = container.get();
        root->add(std::make_unique<vessa::BuilderPageRoute>(
            [ref](QWidget* parent) { return new HomePage(*ref, parent); }));
        // Each of the 90 rounds handles events, runs deferred deletes and then pumps one frame, so
        // layout caused by one frame is handled before the next is made.
        for (int i = 0; i < 90; ++i) {
            // Layout requests and deferred deletes, as the event loop would run them.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            host.clock()->pump();
        }
        image = host.render();
    }
    return image;
}

QImage renderHome(vessa::Brightness brightness) {
    const QSize narrow(390, 780), wide(1100, 720);
    std::vector<screens::SheetRow> rows;
    rows.push_back({QStringLiteral("narrow"),
                    {{QStringLiteral("dock, Connect"), renderHomeScreen(brightness, {.size = narrow})},
                     {QStringLiteral("dock, Me"),
                      renderHomeScreen(brightness, {.size = narrow, .page = PageLabel::simpleMe})},
                     {QStringLiteral("bottom bar, Connect"),
                      renderHomeScreen(brightness, {.size = narrow, .floatingBar = false})}}});
    // floatingBar is not given and keeps its default of true, so it is the 1100 × 720 size that
    // brings up the sidebar here.
    rows.push_back({QStringLiteral("wide"),
                    {{QStringLiteral("sidebar, Locations"),
                      renderHomeScreen(brightness, {.size = wide, .page = PageLabel::simpleLines})}}});
    return screens::renderSheet(QStringLiteral("Home page"), brightness, rows);
}

// The three cells follow a launch in order. All set launching, and the last one sets both the
// launch step and the sync step, since the account step is the one that shows a profile sync.
QImage renderLaunch(vessa::Brightness brightness) {
    const QSize narrow(390, 780);
    std::vector<screens::SheetRow> rows;
    rows.push_back(
        {QStringLiteral("launch steps"),
         {{QStringLiteral("no step yet"), renderHomeScreen(brightness, {.size = narrow, .launching = true})},
          {QStringLiteral("core"),
           renderHomeScreen(brightness, {.size = narrow, .launching = true, .launchStep = LaunchStep::core})},
          {QStringLiteral("account, profile sync"),
           renderHomeScreen(brightness, {.size = narrow,
                                         .launching = true,
                                         .launchStep = LaunchStep::account,
                                         .syncStep = PlatformSyncStep::profile})}}});
    return screens::renderSheet(QStringLiteral("Launch view"), brightness, rows);
}

const screens::RegisterScreen kHomeScreen("home-page", renderHome);
const screens::RegisterScreen kLaunchScreen("home-launch", renderLaunch);

} // namespace
