/*
 * Checks the form rows and the settings toggle as laid out widgets on a test host. Rows are placed
 * at a fixed width and settled on the frame clock before their geometry, colours and input are
 * examined. The toggle tests tie a row to a boolean selected from a small settings record, and
 * tell apart what the row asks for, what the container holds and what the switch shows.
 */
#include "app/l10n/app_localizations.h"
#include "app/widgets/config_toggle_item.h"
#include "app/widgets/form_rows.h"
#include "app/widgets/list_item.h"
#include "testing/screen_harness.h"
#include "tests/support/kit_testing.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/controls/tooltip_text.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbelle;

namespace {

// Steps frames until the clock is idle, at most 200 of them, then delivers the events that those
// frames queued.
void formRowsSettle(test::ScreenHost& host) {
    for (int i = 0; i < 200 && (host.clock()->hasTickers() || host.clock()->postFrameCallbackCount()); ++i)
        host.clock()->pump();
    QCoreApplication::sendPostedEvents();
}

// A form row laid out `width` wide on the host.
FormRow* formRowOn(test::ScreenHost& host, FormRow* row, int width = 360) {
    // setParent() hides a widget, so the row has to be shown again afterwards. The host becomes
    // the owner of the row.
    row->setParent(host.host());
    row->setGeometry(0, 40, width, row->heightForWidth(width));
    row->show();
    formRowsSettle(host);
    return row;
}

} // namespace

TEST(FormRowTest, ALongLabelIsCutAtHalfTheRowLessEightAndOffersItsTextShortOnesDoNot) {
    test::ScreenHost host;
    host.show();
    const QString longLabel = "The address of the outbound proxy server for every connection";
    FormRow* shortRow =
        formRowOn(host, new FormRow("Host", new FormRowTextField({.hint = QString("example.com")})));
    FormRow* longRow = formRowOn(host, new FormRow(longLabel, new FormRowTextField({})));
    for (FormRow* row : {shortRow, longRow}) {
        const bool cut = row == longRow;
        SCOPED_TRACE(cut ? "long" : "short");
        // The label's room is measured on the row's content width.
        const double contentWidth = row->label()->parentWidget()->width();
        // The half pixel allows for a whole-number widget width against a limit computed as a
        // double.
        EXPECT_LE(row->label()->width(), FormRow::labelMaxWidth(contentWidth) + 0.5);
        EXPECT_EQ(row->label()->isCut(), cut);
        // The tooltip's message is filled only for a cut label; a label that fits leaves it empty
        // and so offers nothing on hover.
        EXPECT_EQ(row->label()->params().message.isEmpty(), !cut);
        if (cut) {
            EXPECT_EQ(row->label()->params().message, longLabel);
        }
        // The field takes what the label leaves, 16 apart, as tall as a list row.
        const QWidget* box = row->fieldBox();
        // QRect::right() is the last pixel inside, left + width - 1. Adding 1 gives the label's
        // outer edge, and 16 more the start of the field. For the same reason the box must end at
        // content width - 1.
        EXPECT_EQ(box->geometry().left(), row->label()->geometry().right() + 1 + 16);
        EXPECT_EQ(box->geometry().right(), int(contentWidth) - 1);
        EXPECT_EQ(box->height(), 56);
        EXPECT_EQ(row->field()->width(), box->width());
    }
    auto* field = static_cast<FormRowTextField*>(shortRow->field());
    EXPECT_TRUE(field->textField()->lineEdit()->alignment() & Qt::AlignRight);
    EXPECT_EQ(shortRow->height(), 56);
}

TEST(FormRowTest, AnErrorRowIsFilledWithTheErrorContainerColour) {
    test::ScreenHost host;
    host.show();
    FormRow* row = formRowOn(host, new FormRow("Port", new FormRowTextField({}), true));
    vessa::Card* card = row->item()->card();
    EXPECT_EQ(card->config().fill, host.colorScheme().errorContainer);
    // Goes from error to none and back, so the fill has to follow the setter both ways and not
    // just the constructor argument. Each change is settled before the colour is read.
    row->setHasError(false);
    formRowsSettle(host);
    EXPECT_NE(card->config().fill, host.colorScheme().errorContainer);
    row->setHasError(true);
    formRowsSettle(host);
    EXPECT_EQ(card->config().fill, host.colorScheme().errorContainer);
}

TEST(FormRowTest, ReturnRunsOnSubmittedInThePlainAndTheSecretField) {
    test::ScreenHost host;
    host.show();
    std::vector<QString> submitted;
    // Both fields get a copy of this lambda, and both copies write to the one list, so the final
    // comparison checks the order as well as the texts.
    auto record = [&submitted](const QString& text) { submitted.push_back(text); };
    auto* plain = new FormRowTextField({.onSubmitted = record});
    auto* secret = new FormRowSecretTextField({.onSubmitted = record});
    formRowOn(host, new FormRow("User", plain));
    formRowOn(host, new FormRow("Password", secret));
    QLineEdit* plainEdit = plain->textField()->lineEdit();
    // The secret field wraps another field, so its line edit lies one step deeper than that of the
    // plain one.
    QLineEdit* secretEdit = secret->textField()->textField()->lineEdit();
    QTest::keyClicks(plainEdit, "alice");
    QTest::keyClick(plainEdit, Qt::Key_Return);
    QTest::keyClicks(secretEdit, "s3cret");
    QTest::keyClick(secretEdit, Qt::Key_Return);
    EXPECT_EQ(submitted, (std::vector<QString>{"alice", "s3cret"}));
}

TEST(FormRowTest, TheSecretFieldStartsHiddenAndTheEyeSwitchesEchoGlyphAndTooltip) {
    test::ScreenHost host;
    host.show();
    auto* secret = new FormRowSecretTextField({});
    formRowOn(host, new FormRow("Password", secret));
    QLineEdit* edit = secret->textField()->textField()->lineEdit();
    vessa::IconButton* eye = secret->eyeButton();
    // The hints that must hold in both states; ImhHiddenText is checked apart, as it changes with
    // the eye.
    const Qt::InputMethodHints always =
        Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    struct Look {
        QLineEdit::EchoMode echo;
        vessa::GlyphPtr glyph;
        const char* tooltip;
        bool hidden;
    };
    const Look hiddenLook{QLineEdit::Password, secretFieldEyeGlyph(), "Show password", true};
    const Look shownLook{QLineEdit::Normal, secretFieldEyeSlashGlyph(), "Hide password", false};
    // Each pass checks the current look and then presses the eye, which prepares the next pass.
    // The third pass shows that a second press hides the text again.
    for (const Look& look : {hiddenLook, shownLook, hiddenLook}) {
        SCOPED_TRACE(look.tooltip);
        EXPECT_EQ(secret->isObscured(), look.hidden);
        EXPECT_EQ(edit->echoMode(), look.echo);
        EXPECT_EQ(eye->shownGlyph(), look.glyph);
        EXPECT_EQ(eye->accessibleName(), look.tooltip);
        const auto* tooltip = eye->findChild<vessa::Tooltip*>();
        ASSERT_NE(tooltip, nullptr);
        EXPECT_EQ(tooltip->params().message, look.tooltip);
        // Never learnt or suggested, also while shown.
        EXPECT_EQ(edit->inputMethodHints() & always, always);
        EXPECT_EQ(bool(edit->inputMethodHints() & Qt::ImhHiddenText), look.hidden);
        test::kitClick(eye->surface(), eye->surface()->rect().center());
        formRowsSettle(host);
    }
}

// ---- the settings toggle ----

namespace {

// Two fields, so that a change to one the toggle does not watch can be told from a change to the
// one it does.
struct ToggleTestSettings {
    bool autoLaunch = false;
    int port = 7890;
    bool operator==(const ToggleTestSettings&) const = default;
};

const orbelle::StateProvider<ToggleTestSettings> toggleTestSettingsProvider{
    "toggleTestSettingsProvider", orbelle::Lifetime::keepAlive,
    [](orbelle::Ref&) { return ToggleTestSettings{}; }};

} // namespace

TEST(ConfigToggleItemTest, FollowsItsBooleanRebuildsOnlyForItAndNeverWritesIt) {
    test::ScreenHost host({.overrides = std::vector<orbelle::Override>{}});
    host.show();
    orbelle::ProviderContainer& container = *host.container();
    std::vector<bool> asked;
    // The item watches only the selected autoLaunch value. Its onChanged records what is asked for
    // and writes nothing back, which is what the checks after the tap rely on.
    auto* item = new ConfigToggleItem(
        container,
        {.provider = configBool(select(toggleTestSettingsProvider, &ToggleTestSettings::autoLaunch)),
         .titleBuilder = [](const AppLocalizations&) { return std::string("Launch at login"); },
         .onChanged =
             [&asked](QWidget* context, bool v) {
                 EXPECT_NE(context, nullptr);
                 asked.push_back(v);
             }});
    auto* section = vessa::generateGroup({item});
    section->setParent(host.host());
    section->setGeometry(0, 40, 360, section->sizeHint().height());
    section->show();
    formRowsSettle(host);
    ASSERT_NE(item->item()->switchControl(), nullptr);
    EXPECT_FALSE(item->item()->switchControl()->value());
    // The count after the first build is the baseline for the two updates below.
    EXPECT_EQ(item->buildCount(), 1);
    // No subtitle builder, no subtitle line.
    EXPECT_EQ(item->item()->listRow()->slot(vessa::ListRowSlot::subtitle), nullptr);
    EXPECT_EQ(qobject_cast<vessa::Text*>(item->item()->listRow()->slot(vessa::ListRowSlot::title))->text(),
              "Launch at login");

    // A tap asks the owner; the container keeps its value.
    vessa::Switch* toggle = item->item()->switchControl();
    test::kitClick(toggle, toggle->rect().center());
    formRowsSettle(host);
    // The callback gets the wanted value, true, and not the current one. As nobody writes it to
    // the provider, both the record and the switch stay false.
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(container.read(toggleTestSettingsProvider).autoLaunch);
    EXPECT_FALSE(toggle->value());

    // Another field of the record changes: nothing to rebuild.
    container.notifier(toggleTestSettingsProvider).update([](ToggleTestSettings s) {
        // The updater receives the record by value and returns the changed copy as the new state.
        s.port = 1080;
        return s;
    });
    EXPECT_EQ(item->buildCount(), 1);
    // The boolean changes: the switch follows.
    container.notifier(toggleTestSettingsProvider).update([](ToggleTestSettings s) {
        s.autoLaunch = true;
        return s;
    });
    // Read straight after the update, without a frame in between: the item has to rebuild and move
    // its switch within the update call.
    EXPECT_EQ(item->buildCount(), 2);
    EXPECT_TRUE(item->value());
    EXPECT_TRUE(toggle->value());
    // Still the single request from the tap. A switch moved by the state must not call onChanged,
    // or a change made elsewhere would come back as a request from the user.
    EXPECT_EQ(asked.size(), 1u);
}

TEST(ConfigToggleItemTest, OutsideAnyCatalogueScopeTheTitleComesFromTheLoadedCatalogue) {
    // The program's pages stand in no catalogue scope of their own: the row must still be titled.
    AppLocalizations::load("en");
    test::ScreenHost host({.overrides = std::vector<orbelle::Override>{}});
    // A window of its own, outside the host's widget tree. It is declared after the host, so it
    // and the item it owns are destroyed while the host's container still exists.
    QWidget window;
    auto* item = new ConfigToggleItem(
        *host.container(),
        {.provider = configBool(select(toggleTestSettingsProvider, &ToggleTestSettings::autoLaunch)),
         .titleBuilder = [](const AppLocalizations& l10n) { return l10n.autoLaunch(); },
         .onChanged = {}},
        &window);
    window.show();
    QCoreApplication::processEvents();
    auto* title = qobject_cast<vessa::Text*>(item->item()->listRow()->slot(vessa::ListRowSlot::title));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), currentAppLocalizations().autoLaunch());
    // Two empty strings would pass the comparison above, so the title must also hold some text.
    EXPECT_FALSE(title->text().isEmpty());
}
