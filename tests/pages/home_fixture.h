#pragma once
// A home page on the root navigator of a themed host, with a fake clock for its timers, a manual
// frame clock for its motion and a system action whose window close only records itself.
#include "testing/screen_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kit_testing.h"
#include "tests/support/temp_dir.h"

#include "app/common/clock.h"
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/l10n/app_localizations.h"
#include "app/models/config.h"
#include "app/models/derived_state_app.h"
#include "app/pages/home_navigation.h"
#include "app/pages/home_page.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/provider.h"
#include "app/providers/state/view_state.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orbelle::test {

// Window closes recorded in `calls`; settings saved to `prefs` and `secrets`, never the real ones.
inline std::vector<Override> homeOverrides(std::vector<std::string>* calls, Preferences* prefs,
                                           SecureStore* secrets) {
    std::vector<Override> overrides = buildAppStateOverrides(AppState{});
    for (Override& o : buildConfigOverrides(Config{}))
        overrides.push_back(o);
    auto services = std::make_shared<SystemActionServices>();
    services->systemBack = [calls]() -> QCoro::Task<void> {
        calls->push_back("system.back");
        co_return;
    };
    services->exitProcess = [calls](int) { calls->push_back("process.exit"); };
    services->preferences = prefs;
    services->secrets = secrets;
    overrides.push_back(systemActionServicesProvider.overrideWithValue(
        std::shared_ptr<const SystemActionServices>(std::move(services))));
    return overrides;
}

class HomeFixture : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::load("en"); }
    void TearDown() override {
        host.reset();
        container.reset();
    }

    // A window `size` wide and high with the home page as the root navigator's first page.
    void open(QSize size, bool floatingBar = true) {
        host = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{.size = size});
        std::vector<Override> overrides = homeOverrides(&calls, &prefs, &secrets);
        overrides.push_back(homeNavigationRegistry());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        container->notifier(appSettingProvider).update([floatingBar](AppSettingProps p) {
            p.floatingNavigationBar = floatingBar;
            p.minimizeOnExit = true; // a close hides the window instead of leaving
            return p;
        });
        container->notifier(viewSizeProvider).setState(QSizeF(size));
        auto* banners = new vessa::BannerHost();
        root = new vessa::Navigator(banners, &vessa::rootNavigatorKey());
        banners->setChild(root);
        host->setContent(banners);
        host->show();
        ProviderContainer* ref = container.get();
        root->add(std::make_unique<vessa::BuilderPageRoute>([this, ref](QWidget* parent) {
            home = new HomePage(*ref, parent);
            return home;
        }));
        settle();
    }

    void resizeView(QSize size) {
        container->notifier(viewSizeProvider).setState(QSizeF(size));
        settle();
    }

    void settle(int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            // The Connect mascot's loops never rest: still apart from them is settled.
            if (!frames()->hasEndingTickers() && frames()->postFrameCallbackCount() == 0) return;
            frames()->pump();
        }
    }
    vessa::ManualFrameClock* frames() const { return host->clock(); }
    HomePageView* view() const { return home->pageView(); }
    NavigationPage* tab(PageLabel label) const { return view()->pageOf(label); }
    PageLabel current() const { return container->read(currentPageLabelProvider); }
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    FakeClock clock;
    TempDir dir;
    Preferences prefs{[p = dir.file("shared_preferences.json").string()]() -> QCoro::Task<std::string> {
        co_return std::string(p);
    }};
    MemorySecureStore secrets;
    std::vector<std::string> calls;
    std::unique_ptr<::test::ScreenHost> host;
    std::unique_ptr<ProviderContainer> container;
    vessa::Navigator* root = nullptr;
    HomePage* home = nullptr;
};

} // namespace orbelle::test
