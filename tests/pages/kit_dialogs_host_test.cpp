// Banners and dialogs of code without a widget reach the window once the home page is up.
#include "tests/pages/home_fixture.h"

#include "app/services/dialogs.h"
#include "tests/support/run_task.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/text/text.h"

namespace orbelle::test {
namespace {

using KitDialogsHostTest = HomeFixture;

// Null unless the top route is an alert, so callers assert first. Each message opens a dialog of
// its own, which is why the lookup is repeated after every showMessage().
vessa::AlertDialog* openAlert(vessa::Navigator* root) {
    auto* route = dynamic_cast<vessa::AlertRoute*>(root->currentRoute());
    return route ? route->page()->findChild<vessa::AlertDialog*>() : nullptr;
}

TEST_F(KitDialogsHostTest, BannersShowAboveTheRootNavigatorAndMessagesAnswerWithTheButtonPressed) {
    open(QSize(390, 780));
    ASSERT_NE(dialogs().host(), nullptr) << "the home page installs the host";
    dialogs().showBanner("Saved", BannerLevel::success);
    // Looking up from the root navigator proves that the host lies above it, so banners are not
    // covered by its pages.
    auto* banners = vessa::BannerHost::maybeOf(root);
    ASSERT_NE(banners, nullptr);
    ASSERT_EQ(banners->entries().size(), 1u);
    EXPECT_EQ(banners->entries()[0].message.text, "Saved");
    EXPECT_EQ(banners->entries()[0].message.level, vessa::BannerLevel::success);

    // The three answers must stay distinct: confirming gives true, cancelling gives false, and
    // pressing outside gives no value at all.
    struct Case {
        const char* what;
        int button; // -1: a press on the scrim
        std::optional<bool> answer;
    };
    for (const Case& c :
         {Case{"confirm", 1, true}, Case{"cancel", 0, false}, Case{"outside", -1, std::nullopt}}) {
        SCOPED_TRACE(c.what);
        // The task stays unfinished while the dialog is open; its outcome is read only after the
        // dialog has been answered.
        auto outcome = start(dialogs().showMessage("Delete it?"));
        settle();
        vessa::AlertDialog* alert = openAlert(root);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Tip");
        if (c.button >= 0) {
            // Action 0 is cancel and action 1 is confirm.
            auto* button = alert->actions()->actionBox(c.button)->findChild<vessa::TextButton*>();
            ASSERT_NE(button, nullptr);
            QWidget* focusable = nullptr;
            // The key press has to go to the widget that takes the focus, which is a descendant of
            // the button. If several accept Tab focus, the last one found is used.
            for (QWidget* w : button->findChildren<QWidget*>())
                if (w->focusPolicy() & Qt::TabFocus) focusable = w;
            ASSERT_NE(focusable, nullptr);
            focusable->setFocus(Qt::TabFocusReason);
            QTest::keyClick(focusable, Qt::Key_Return);
        } else {
            // Beside the card, on the scrim (the deepest widget there, as a real press lands).
            QWidget* beside = alert->childAt(QPoint(10, 10));
            // childAt() gives null where no child covers the point; the press then goes to the
            // dialog itself.
            if (!beside) beside = alert;
            ::test::kitClick(beside, beside->mapFrom(alert, QPoint(10, 10)));
        }
        settle();
        ASSERT_TRUE(outcome->done());
        EXPECT_EQ(outcome->get(), c.answer);
        // The dialog's route must be gone, leaving just the home route, before the next case opens
        // another.
        EXPECT_EQ(root->history().size(), 1u);
    }
}

TEST_F(KitDialogsHostTest, AMessageShowsInTheDialogsMessageStyle) {
    open(QSize(390, 780));
    auto outcome = start(dialogs().showMessage("The key was copied."));
    settle();
    vessa::AlertDialog* alert = openAlert(root);
    ASSERT_NE(alert, nullptr);
    auto* message = alert->findChild<vessa::SelectableText*>();
    ASSERT_NE(message, nullptr);
    // Built before the dialog is placed, the message still reads the dialog's size and colour.
    const vessa::TextStyle wanted = vessa::DefaultTextStyle::of(message).style;
    const vessa::TextStyle shown = message->field()->effectiveStyle();
    EXPECT_EQ(shown.fontSize, wanted.fontSize);
    EXPECT_EQ(shown.color, wanted.color);
    // Popping the route with a value answers the message without a button, so the waiting task can
    // finish before the test ends.
    root->pop(QVariant(false));
    settle();
    EXPECT_TRUE(outcome->done());
}

} // namespace
} // namespace orbelle::test
