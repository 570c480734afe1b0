/*
 * Checks the error banner's animated height and the place where a form page puts its Save action.
 * The banner test steps the frame clock by hand and reads the height between frames. The form test
 * shows the same FormPage class once in a form sheet and once as a pushed page, lets the clock run
 * until it is idle after each, and then looks for Save in the foot or in the bar.
 */
#include "app/widgets/form_page.h"
#include "app/widgets/page_glyphs.h"

#include "testing/screen_harness.h"
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/press_surface.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/text/text.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// Presses reach a kit button through its press surface.
void formPagePress(QWidget* widget) {
    // Other widgets are no StyledButton, so the cast gives null and they take the click
    // themselves.
    auto* button = qobject_cast<vessa::StyledButton*>(widget);
    QWidget* target = button ? static_cast<QWidget*>(button->surface()) : widget;
    test::kitClick(target, target->rect().center());
}

// Delivers queued events and steps frames until the clock has neither tickers nor post-frame
// callbacks. Events go first, because their handlers may start new animations. After 400 rounds it
// returns anyway, so an endless animation cannot hang the test.
void formTestSettle(test::ScreenHost& host) {
    for (int i = 0; i < 400; ++i) {
        // Deferred deletions are asked for by type, because a plain sendPostedEvents() outside a
        // running event loop leaves them queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        if (!host.clock()->hasTickers() && !host.clock()->postFrameCallbackCount()) return;
        host.clock()->pump();
    }
}

} // namespace

TEST(ErrorBannerTest, TheHeightGrowsAndShrinksOverThreeHundredMillisecondsOnTheFrameClock) {
    test::ScreenHost host({.size = QSize(390, 600)});
    auto* banner = new ErrorBanner(std::nullopt, host.host());
    banner->setGeometry(0, 0, 390, 0);
    host.show();
    EXPECT_EQ(banner->currentHeight(), 0);
    EXPECT_EQ(banner->banner(), nullptr);

    banner->setMessage(QString("The port must be a number."));
    ASSERT_NE(banner->banner(), nullptr);
    // The full height is measured at 390, the width the banner was given, since the wrapping of
    // the text depends on it.
    const double full = banner->banner()->heightForWidth(390);
    // 24 above the card, 16 below it and 16 inside on each side around a line of text.
    EXPECT_GT(full, 24 + 16 + 32);
    // The card exists at once, but the banner's own height has not moved yet; only frames change
    // it.
    EXPECT_EQ(banner->currentHeight(), 0);
    // The run starts on the next frame.
    host.clock()->pump();
    host.clock()->advance(150ms);
    // Half of the 300 ms gives about half the height. The tolerance is there because the value
    // depends on where the last frame fell.
    EXPECT_NEAR(banner->currentHeight(), full / 2, full * 0.06);
    // 300 ms in 16-ms frames: the frame that reaches it.
    host.clock()->advance(150ms);
    host.clock()->pump();
    EXPECT_EQ(banner->currentHeight(), full);
    EXPECT_FALSE(host.clock()->hasTickers()) << "nothing runs once the height is reached";

    banner->setMessage(std::nullopt);
    EXPECT_EQ(banner->banner(), nullptr);
    // On clearing, the card goes at once while the height stays full until the frames bring it
    // down.
    EXPECT_EQ(banner->currentHeight(), full);
    host.clock()->pump();
    host.clock()->advance(300ms);
    host.clock()->pump();
    EXPECT_EQ(banner->currentHeight(), 0);
    // The size hint has to reach 0 as well, or a layout would keep room for an empty banner.
    EXPECT_EQ(banner->sizeHint().height(), 0);
}

TEST(FormPageTest, SaveIsTheFootButtonInAFormSheetAndTheLastBarActionOnAPage) {
    test::ScreenHost host({.size = QSize(900, 700)});
    auto* navigator = new vessa::Navigator;
    QWidget* home = nullptr;
    navigator->add(std::make_unique<vessa::HomeRoute>([&home](QWidget* parent) {
        // Set only when the route builds its page. showFormSheet below takes this widget as its
        // context, so the route must have been built by then.
        home = new QWidget(parent);
        return home;
    }));
    host.setContent(navigator);
    host.show();
    formTestSettle(host);
    int saves = 0;

    FormPage* sheet = nullptr;
    vessa::showFormSheet(home, [&](QWidget* parent) {
        sheet = new FormPage({.title = "Proxy chain",
                              .onSave = [&saves] { ++saves; },
                              .children = {new test::KitBox(QSize(300, 120))}},
                             parent);
        return static_cast<QWidget*>(sheet);
    });
    formTestSettle(host);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->foot(), nullptr);
    // The sheet is as tall as the form and the foot.
    EXPECT_GE(sheet->height(), sheet->foot()->height() + 120);
    auto* save = sheet->foot()->findChild<vessa::TextButton*>("scaffold-confirm");
    ASSERT_NE(save, nullptr);
    auto* label = qobject_cast<vessa::Text*>(save->label());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Save");
    formPagePress(save);
    // The counter is shared with the page below; this press on the sheet's button must raise it
    // exactly once.
    EXPECT_EQ(saves, 1);
    // No banner without an error, and its place takes no height.
    ASSERT_NE(sheet->errorBanner(), nullptr);
    EXPECT_EQ(sheet->errorBanner()->height(), 0);

    FormPage* page = nullptr;
    // The same title and action as in the sheet, now with an error from the start. On a card route
    // the form has no foot, and Save moves to the bar.
    navigator->push(std::make_unique<vessa::CardPageRoute>([&](QWidget* parent) {
        page = new FormPage(
            {.title = "Proxy chain", .onSave = [&saves] { ++saves; }, .error = QString("Bad")}, parent);
        return static_cast<QWidget*>(page);
    }));
    formTestSettle(host);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->foot(), nullptr);
    const auto buttons = page->bar()->findChildren<vessa::AppBarActionButton*>();
    ASSERT_FALSE(buttons.empty());
    // Save must be the last of the bar's actions, so only the final button is compared. The list
    // was found to be filled just before, which back() needs.
    const vessa::AppBarActionButton* last = buttons.back();
    EXPECT_EQ(last->data().glyph, PageGlyphs::check());
    EXPECT_EQ(last->data().tooltip, QString("Save"));
    // An error given at the start shows at once.
    EXPECT_GT(page->errorBanner()->height(), 0);
}
