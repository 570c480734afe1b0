// The simple screens' shared pieces: delay colours, update times, the segmented selector, the icon
// tile's flags and the line selection's refusal.
#include "app/l10n/app_localizations.h"
#include "app/providers/provider.h"
#include "app/widgets/simple_view.h"
#include "testing/screen_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace orbelle {
namespace {

TEST(SimpleViewTest, EveryDelayOfZeroOrLessIsPaintedAsAFailure) {
    ::test::ScreenHost host;
    const vessa::ColorScheme& scheme = host.colorScheme();
    struct Case {
        std::optional<int> delay;
        std::optional<QColor> color;
    };
    const std::vector<Case> cases = {{std::nullopt, std::nullopt},
                                     {-1, scheme.error},
                                     {0, scheme.error},
                                     {1, vessa::success(scheme)},
                                     {599, vessa::success(scheme)},
                                     {600, vessa::warning(scheme)},
                                     {5000, vessa::warning(scheme)}};
    for (const Case& c : cases)
        EXPECT_EQ(delayColor(scheme, c.delay), c.color) << c.delay.value_or(-999);
}

TEST(SimpleViewTest, UpdateTimesReadTodayOrTheDate) {
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    const AppLocalizations l10n = AppLocalizations::load("en");
    // 2024-01-01 12:00 UTC.
    test::FakeClock clock(test::FakeClock::SystemTime{std::chrono::milliseconds{1704110400000}});
    const auto at = [](long long ms) { return DateTime{std::chrono::milliseconds{ms}}; };
    EXPECT_EQ(simpleUpdateTime(at(1704099900000), l10n), l10n.simpleTodayAt("09:05")); // 09:05 today
    EXPECT_EQ(simpleUpdateTime(at(1704099900000 - 86400000), l10n), "2023-12-31 09:05");
    savedTz.isNull() ? qunsetenv("TZ") : qputenv("TZ", savedTz);
    tzset();
}

TEST(SimpleViewTest, TheSegmentedPillFollowsTheValueAndAnUnknownValueDrawsNone) {
    ::test::ScreenHost host;
    std::vector<int> changes;
    auto* control = new SimpleSegmentedControl<int>(
        {{1, "One"}, {2, "Two"}, {3, "Three"}}, 3, [&](const int& v) { changes.push_back(v); }, host.host());
    control->resize(360, 52);
    EXPECT_EQ(control->selectedIndex(), 2);
    EXPECT_DOUBLE_EQ(control->shownAlignment(), 1.0); // the end
    EXPECT_DOUBLE_EQ(SimpleSegmentedControlBase::pillAlignment(0, 3), -1.0);
    EXPECT_DOUBLE_EQ(SimpleSegmentedControlBase::pillAlignment(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(SimpleSegmentedControlBase::heightFor(1.0), 52);
    EXPECT_DOUBLE_EQ(SimpleSegmentedControlBase::heightFor(2.0), 64);
    control->segment(2)->activate(); // the selected one: nothing
    control->segment(0)->activate();
    host.clock()->advance(std::chrono::milliseconds(400));
    EXPECT_EQ(changes, std::vector<int>{1});

    control->setValue(9);
    EXPECT_EQ(control->selectedIndex(), std::nullopt);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(control->segment(i)->isActive());
}

TEST(SimpleViewTest, AFlagWithoutAPictureShowsTheGlyph) {
    ::test::ScreenHost host;
    auto glyph = std::make_shared<vessa::Glyph>();
    auto* missing = new SimpleIcon(glyph, false, QString("QX"), host.host());
    EXPECT_FALSE(missing->showsFlag());
    EXPECT_TRUE(missing->findChild<vessa::GlyphIcon*>()->isVisibleTo(missing));
    auto* outside = new SimpleIcon(glyph, false, QString("../x"), host.host());
    EXPECT_FALSE(outside->showsFlag());
    // The build copies the flags beside the program, named in upper case.
    if (!QFile::exists(simpleFlagPath("JP"))) GTEST_SKIP() << "no flags were installed for the build";
    auto* japan = new SimpleIcon(glyph, false, QString("jp"), host.host());
    EXPECT_TRUE(japan->showsFlag());
    EXPECT_FALSE(japan->findChild<vessa::GlyphIcon*>()->isVisibleTo(japan));
}

TEST(SimpleViewTest, OnlySelectorsAndComputedGroupsTakeAChoice) {
    AppLocalizations::load("en");
    test::RecordingDialogsHost dialogs;
    ProviderContainer container;
    for (GroupType type : {GroupType::Relay, GroupType::LoadBalance}) {
        selectGroupProxy(container, "Chain", type, "Tokyo 01");
    }
    ASSERT_EQ(dialogs.banners.size(), 2u);
    EXPECT_EQ(dialogs.banners[0].message.toStdString(), currentAppLocalizations().notSelectedTip());
    EXPECT_EQ(dialogs.banners[0].level, BannerLevel::warning);
}

} // namespace
} // namespace orbelle
