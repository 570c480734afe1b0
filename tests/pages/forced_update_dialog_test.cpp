// The dialog of a required update over a root navigator: nothing dismisses it, and its button shows
// the update's progress and failure.
#include "app/common/async_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/services/forced_update_dialog.h"
#include "testing/screen_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// Shows the dialog over a blank page in a root navigator. The update it starts is a future the
// test completes by hand, so the busy, failed and finished states can each be inspected.
class ForcedUpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded before the dialog is built, since the tests compare its English texts.
        AppLocalizations::load("en");
        root = new vessa::Navigator(host.host(), &vessa::rootNavigatorKey());
        // The blank page is the first route, so a history of two means the dialog is still open.
        root->add(
            std::make_unique<vessa::BuilderPageRoute>([](QWidget* parent) { return new QWidget(parent); }));
        host.setContent(root);
        host.show();
        dialog = new ForcedUpdateDialog(
            "v3.0.0\n\nA required fix.",
            [this]() -> QCoro::Task<void> {
                ++updates;
                co_await updating.future();
            },
            "Download");
        closed = std::make_unique<vessa::RouteFuture>(vessa::showFloatingDialog(dialog, root, false));
        settle();
    }
    // Runs pending events and 40 frames of 16 ms, 640 ms of frame time, so that transitions can
    // finish. The fake clock moves by 0 ms, which lets work that is already due run without time
    // passing for longer timers.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            QCoreApplication::processEvents();
            host.clock()->advance(16ms);
            clock.advance(0ms);
        }
    }
    QString buttonLabel() const { return qobject_cast<vessa::Text*>(dialog->button()->label())->text(); }

    test::FakeClock clock;
    ::test::ScreenHost host{{.size = QSize(480, 640)}};
    vessa::Navigator* root = nullptr;
    // Becomes null if the dialog is destroyed, so a test can check that it still exists before
    // using it.
    QPointer<ForcedUpdateDialog> dialog;
    std::unique_ptr<vessa::RouteFuture> closed;
    Completer<void> updating;
    int updates = 0;
};

TEST_F(ForcedUpdateDialogTest, EscapeTheBackKeyAndTheScrimLeaveItOpen) {
    ASSERT_EQ(root->history().size(), 2u);
    EXPECT_EQ(dialog->title(), "New version found");
    EXPECT_EQ(dialog->notes()->controller()->text(), "v3.0.0\n\nA required fix.");
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(vessa::rootMaybePop()); // the back key: handled, by staying
    settle();
    // childAt returns null where no child covers the point; the click then goes to the dialog
    // itself.
    QWidget* beside = dialog->childAt(QPoint(10, 10));
    ::test::kitClick(beside ? beside : dialog.data(), QPoint(10, 10));
    settle();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(root->history().size(), 2u);
    EXPECT_EQ(root->currentRoute()->isCurrent(), true);
}

TEST_F(ForcedUpdateDialogTest, TheButtonWaitsForTheUpdateAndAFailureOffersItAgain) {
    EXPECT_EQ(buttonLabel(), "Download");
    dialog->button()->surface()->activate();
    // Checked without settling: pressing the button calls the update at once, up to its wait on
    // the future.
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_EQ(buttonLabel(), "Downloading update");
    EXPECT_FALSE(dialog->button()->isActive());
    EXPECT_FALSE(dialog->failureText()->isVisible());
    // Fails the update that is waiting. The dialog shows a general message instead of this error's
    // text.
    updating.completeError(std::make_exception_ptr(std::runtime_error("no route to host")));
    settle();
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->hasFailed());
    EXPECT_TRUE(dialog->failureText()->isVisible());
    EXPECT_EQ(dialog->failureText()->text(), "Update failed");
    EXPECT_EQ(buttonLabel(), "Download");
    ASSERT_TRUE(dialog->button()->isActive());

    // A completer ends only once, so the second try needs a new one. It must be in place before
    // the button is pressed, because the callback takes its future from this member when it runs.
    updating = Completer<void>();
    dialog->button()->surface()->activate();
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(dialog->failureText()->isVisible()); // a new try clears the old failure
    updating.complete();
    settle();
    EXPECT_FALSE(dialog->hasFailed());
    EXPECT_TRUE(dialog->button()->isActive());
    EXPECT_EQ(root->history().size(), 2u); // it stays until the update ends the program
}

} // namespace
} // namespace orbelle
