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

#include <QCoreApplication>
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
    // The values sit on the edges: 0 is the last failure, 1 the first success, 599 the last
    // success and 600 the first warning. A missing delay has no colour at all, unlike a failed
    // one.
    const std::vector<Case> cases = {{std::nullopt, std::nullopt},
                                     {-1, scheme.error},
                                     {0, scheme.error},
                                     {1, vessa::success(scheme)},
                                     {599, vessa::success(scheme)},
                                     {600, vessa::warning(scheme)},
                                     {5000, vessa::warning(scheme)}};
    // In the failure output -999 stands for a missing delay, as -1 is a case of its own.
    for (const Case& c : cases)
        EXPECT_EQ(delayColor(scheme, c.delay), c.color) << c.delay.value_or(-999);
}

TEST(SimpleViewTest, UpdateTimesReadTodayOrTheDate) {
    // The time zone belongs to the whole process, so it is saved here and put back at the end for
    // the tests that follow.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "UTC");
    // Makes the C library read TZ again; a changed variable alone need not reach its local time
    // functions.
    tzset();
    const AppLocalizations l10n = AppLocalizations::load("en");
    // 2024-01-01 12:00 UTC.
    test::FakeClock clock(test::FakeClock::SystemTime{std::chrono::milliseconds{1704110400000}});
    const auto at = [](long long ms) { return DateTime{std::chrono::milliseconds{ms}}; };
    // The time is 10,500,000 ms before the fake noon, which is 2 hours 55 minutes, so 09:05 on the
    // same day.
    EXPECT_EQ(simpleUpdateTime(at(1704099900000), l10n), l10n.simpleTodayAt("09:05")); // 09:05 today
    // One day of 86,400,000 ms earlier crosses into the previous year, and the full date is
    // written out.
    EXPECT_EQ(simpleUpdateTime(at(1704099900000 - 86400000), l10n), "2023-12-31 09:05");
    // A null array means that TZ was not set, which differs from set but empty, so the two are
    // restored differently.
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
    // Positions run evenly from -1 to 1: index 2 of 3 gives -1 + 2 * 2 / 2 = 1.
    EXPECT_DOUBLE_EQ(control->shownAlignment(), 1.0); // the end
    EXPECT_DOUBLE_EQ(SimpleSegmentedControlBase::pillAlignment(0, 3), -1.0);
    // A single segment is centred; spreading over count - 1 steps would divide by zero here.
    EXPECT_DOUBLE_EQ(SimpleSegmentedControlBase::pillAlignment(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(SimpleSegmentedControlBase::heightFor(1.0), 52);
    // Doubling the argument adds only 12 to the height, so the control does not grow in
    // proportion.
    EXPECT_DOUBLE_EQ(SimpleSegmentedControlBase::heightFor(2.0), 64);
    control->segment(2)->activate(); // the selected one: nothing
    control->segment(0)->activate();
    host.clock()->advance(std::chrono::milliseconds(400));
    // The callback gets the segment's value, 1, and not its index, 0. The tap on the selected
    // segment added nothing.
    EXPECT_EQ(changes, std::vector<int>{1});

    // No segment carries 9, so there is no selected index, yet all three segments stay active.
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
    // The host is never shown in this test, so isVisible() would be false regardless.
    // isVisibleTo() asks only whether the glyph is hidden within the icon.
    EXPECT_TRUE(missing->findChild<vessa::GlyphIcon*>()->isVisibleTo(missing));
    auto* outside = new SimpleIcon(glyph, false, QString("../x"), host.host());
    EXPECT_FALSE(outside->showsFlag());
    // The build copies the flags beside the program, named in upper case.
    if (!QFile::exists(simpleFlagPath("JP"))) GTEST_SKIP() << "no flags were installed for the build";
    // Given in lower case while the file is in upper case, so on a case-sensitive file system the
    // flag is found only if the code is converted first.
    auto* japan = new SimpleIcon(glyph, false, QString("jp"), host.host());
    EXPECT_TRUE(japan->showsFlag());
    EXPECT_FALSE(japan->findChild<vessa::GlyphIcon*>()->isVisibleTo(japan));
}

// Blocks of a fixed height, so that the body's placement is all that is measured.
std::vector<QWidget*> pageBodyBlocks(int count) {
    std::vector<QWidget*> blocks;
    for (int i = 0; i < count; ++i) {
        auto* block = new QWidget;
        block->setFixedHeight(100);
        blocks.push_back(block);
    }
    return blocks;
}

TEST(SimpleViewTest, APlatformBodySplitsIntoHalvesOnlyWhenWideWithMoreThanOneBlock) {
    struct Case {
        QSize window;
        int blocks;
        bool wide;
        bool halves;
    };
    for (const Case& c : {Case{{390, 844}, 2, false, false}, Case{{1200, 800}, 2, true, true},
                          Case{{1200, 800}, 1, true, false}, Case{{1200, 800}, 3, true, true}}) {
        ::test::ScreenHost host({.size = c.window});
        std::vector<QWidget*> blocks = pageBodyBlocks(c.blocks);
        auto* body = new SimplePageBody(blocks, true, std::nullopt, host.host());
        host.setContent(body);
        host.show();
        QCoreApplication::processEvents();
        const std::string label = std::to_string(c.window.width()) + "/" + std::to_string(c.blocks);
        EXPECT_EQ(body->isWide(), c.wide) << label;
        // The expected layout, worked out by hand. At 1200 wide the frame is 1064, the inner width
        // 1000 and the left edge 68 + 32 = 100. At 390 the frame is the window, the inner width
        // 358 and the left edge 16.
        const int frame = std::min(c.window.width(), 1064);
        const int side = c.wide ? 32 : 16;
        const int inner = frame - 2 * side;
        const QRect first = blocks[0]->geometry();
        EXPECT_EQ(first.left(), (c.window.width() - frame) / 2 + side) << label;
        // A single block on a wide page keeps the full 1000, as there is nothing to set beside it.
        if (!c.halves) {
            EXPECT_EQ(first.width(), inner) << label;
            if (c.blocks > 1) {
                // QRect::bottom() is the last row inside the rectangle, so 1 is added before the
                // gap of 14.
                EXPECT_EQ(blocks[1]->geometry().top(), first.bottom() + 1 + 14) << label;
            }
            continue;
        }
        // Two halves with 24 between them: (1000 - 24) / 2 = 488. The second runs from 612 to
        // 1099, the last column of the inner width.
        const int half = (inner - 24) / 2;
        EXPECT_EQ(first.width(), half) << label;
        EXPECT_EQ(blocks[1]->geometry().width(), half) << label;
        EXPECT_EQ(blocks[1]->geometry().top(), first.top()) << label;
        EXPECT_EQ(blocks[1]->geometry().right(), first.left() + inner - 1) << label;
        // With three blocks the third starts below the second, with the same gap of 14.
        if (c.blocks > 2) {
            EXPECT_EQ(blocks[2]->geometry().top(), blocks[1]->geometry().bottom() + 1 + 14);
        }
    }
}

TEST(SimpleViewTest, APlainBodyIsOneCentredColumnAndWideBlocksReplaceTheNarrowOnes) {
    ::test::ScreenHost host({.size = QSize(1200, 800)});
    std::vector<QWidget*> blocks = pageBodyBlocks(2);
    auto* plain = new SimplePageBody(blocks, false, std::nullopt, host.host());
    host.setContent(plain);
    host.show();
    QCoreApplication::processEvents();
    // Without the platform flag the body is not wide even at 1200; it stays one column of 560,
    // starting at 320.
    EXPECT_FALSE(plain->isWide());
    EXPECT_EQ(blocks[0]->geometry(), QRect((1200 - 560) / 2, blocks[0]->y(), 560, 100));
    EXPECT_EQ(blocks[1]->y(), blocks[0]->y() + 100 + 14);

    std::vector<QWidget*> narrow = pageBodyBlocks(1);
    std::vector<QWidget*> wide = pageBodyBlocks(1);
    auto* platform = new SimplePageBody(narrow, true, wide, host.host());
    host.setContent(platform);
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->shownChildren(), wide);
    EXPECT_TRUE(wide[0]->isVisible());
    EXPECT_FALSE(narrow[0]->isVisible());
    // Narrowing the same body must swap the sets in place. The hidden narrow block is shown again,
    // so the set not in use has to be kept and not deleted.
    platform->resize(500, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->shownChildren(), narrow);
    EXPECT_TRUE(narrow[0]->isVisible());
    EXPECT_FALSE(wide[0]->isVisible());
}

TEST(SimpleViewTest, OnlySelectorsAndComputedGroupsTakeAChoice) {
    AppLocalizations::load("en");
    test::RecordingDialogsHost dialogs;
    ProviderContainer container;
    // Neither type takes a choice by hand, so each call ends in one warning, two in all.
    for (GroupType type : {GroupType::Relay, GroupType::LoadBalance}) {
        selectGroupProxy(container, "Chain", type, "Tokyo 01");
    }
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(dialogs.banners.size(), 2u);
    EXPECT_EQ(dialogs.banners[0].message.toStdString(), currentAppLocalizations().notSelectedTip());
    EXPECT_EQ(dialogs.banners[0].level, BannerLevel::warning);
}

} // namespace
} // namespace orbelle
