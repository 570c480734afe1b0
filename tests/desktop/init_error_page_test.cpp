// The start-up error screen in its own application: copy and its notice, the confirmation, what
// Clear data removes and keeps, a refused or failing clear, the locale, and the layout at the
// extremes. Kit motion runs on a manual frame clock, the notice's time on the fake clock.
#include "app/common/single_instance.h"
#include "app/init_error_page.h"
#include "app/l10n/app_localizations.h"
#include "app/services/dialogs.h"
#include "tests/desktop/startup_fixture.h"
#include "tests/support/path_task.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

#include <filesystem>

namespace orbelle::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A button whose label is not a Text gives an empty string, which then matches no expected label.
QString initErrorLabelOf(const vessa::LabelButton* button) {
    const auto* text = qobject_cast<const vessa::Text*>(button->label());
    return text ? text->text() : QString();
}

// Each test builds the page with open(), acts on it through its own buttons or the dialog's, and
// uses settle() to let the results show. Two clocks are in play: settle() moves the frame clock,
// while time on the fake clock passes just where a test advances it.
class InitErrorAppTest : public StartupFixture {
protected:
    // The page is destroyed first, while the base fixture's services and the frame clock it runs
    // on still exist.
    void TearDown() override {
        app.reset();
        StartupFixture::TearDown();
    }

    // The new page is built before the assignment destroys an old one, so a test that opens
    // several resets app between them. A null clearData is enough where the clear is never
    // confirmed.
    void open(InitErrorAction clearData, QSize size = QSize(680, 580), QString stack = "#0 orbelleMain") {
        app = std::make_unique<InitErrorApp>("Specified platform configuration is invalid", std::move(stack),
                                             std::move(clearData), [this]() -> QCoro::Task<void> {
                                                 ++exits;
                                                 co_return;
                                             });
        app->resize(size);
        app->show();
        settle();
    }
    // Lets the event loop, the kit's frames and the fake clock's due timers run.
    void settle(int rounds = 40) {
        // Each round moves kit motion on by 16 ms, so the default 40 rounds cover 640 ms of
        // animation. The fake clock advances by zero: timers already due fire, but the notice
        // grows no older.
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents();
            frames.advance(16ms);
            clock.advance(0ms);
        }
    }
    InitErrorScreen& screen() { return *app->screen(); }
    // The dialog on top of the root navigator, if any.
    vessa::AlertDialog* alert() const {
        // The cast gives null when the top route is something other than an alert, such as the
        // page itself, so alert() also tells whether a dialog is open.
        auto* route =
            dynamic_cast<vessa::AlertRoute*>(vessa::rootNavigatorKey().currentState()->currentRoute());
        return route ? route->page()->findChild<vessa::AlertDialog*>() : nullptr;
    }
    void pressAlertButton(const QString& label) {
        // A fatal assertion in a helper leaves just the helper, so the calling test goes on after
        // a failure here.
        ASSERT_NE(alert(), nullptr);
        for (vessa::TextButton* button : alert()->findChildren<vessa::TextButton*>())
            if (initErrorLabelOf(button) == label) {
                button->surface()->activate();
                settle();
                // Leaving at once matters: the press can close the dialog, and the pointers in the
                // list being walked may then be dangling.
                return;
            }
        FAIL() << "no button " << label.toStdString();
    }
    bool buttonsEnabled() {
        return screen().clearDataButton()->isActive() && screen().exitButton()->isActive() &&
               screen().copyButton()->isActive();
    }

    // Everything Clear data removes, and what it keeps.
    const std::vector<fs::path> cleared = {
        "database.sqlite", "database.sqlite-journal", "database.sqlite-wal", "database.sqlite-shm",
        "config.yaml",     "profiles/1.yaml",         "scripts/s.js",        "providers/rules/r.yaml"};
    // These lie in the same directory as the files above, so a clear that simply emptied the
    // directory would fail the test.
    const std::vector<fs::path> kept = {"Tervane.lock", "platform.json", "platform.accepted.json"};
    void writeDataDirectory() {
        // A stored version other than 0 lets a test see that the preferences were cleared too.
        waitTask(prefs->setVersion(3));
        for (const fs::path& file : cleared)
            writeFile(dataDir() / file, "x");
        for (const fs::path& file : kept)
            writeFile(dataDir() / file, "x");
    }
    std::string lockPath() const { return (dataDir() / "Tervane.lock").string(); }

    vessa::ManualFrameClock frames;
    // Dialogs of their own, so the screen's dialogs go over the real kit host it installs.
    ServiceScope ownDialogs{{dialogsService.overrideWithNew()}};
    std::unique_ptr<InitErrorApp> app;
    // Counts the calls of the page's own exit action. It hides the base fixture's exits, which is
    // a vector of process exit codes.
    int exits = 0;
};

// On the fake clock the copies come at 0 and 3000 ms. At 6900 ms the second is 3900 ms old, so the
// notice must still show; 100 ms later it reaches 4000 ms and starts to go. A timer left over from
// the first copy would have ended it at 4000 ms.
TEST_F(InitErrorAppTest, CopyingTwiceKeepsOneNoticeFourSecondsAfterTheSecondCopy) {
    open(nullptr);
    screen().pressCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "=== ERROR ===\nSpecified platform configuration is invalid"
              "\n\n=== STACK TRACE ===\n#0 orbelleMain");
    ASSERT_TRUE(screen().notice());
    EXPECT_EQ(screen().notice()->message, "Copied successfully");
    clock.advance(3000ms);
    screen().pressCopy();
    clock.advance(3900ms); // 6.9 s after the first copy
    EXPECT_EQ(screen().notice(), (InitErrorScreen::Notice{"Copied successfully", true}));
    // The second copy must reuse the pill, not stack another on top of it.
    EXPECT_EQ(screen().findChildren<QWidget*>("init-error-notice").size(), 1);
    settle();
    EXPECT_TRUE(screen().noticeView()->isVisible());
    clock.advance(100ms);
    // The text stays while the pill fades out over 200 ms.
    EXPECT_EQ(screen().notice(), (InitErrorScreen::Notice{"Copied successfully", false}));
    // Three frames are 48 ms, still inside the 200 ms fade; the 20 frames that follow bring it to
    // 368 ms, well past its end.
    settle(3);
    EXPECT_TRUE(screen().noticeView()->isVisible());
    settle(20);
    EXPECT_FALSE(screen().noticeView()->isVisible());
}

TEST_F(InitErrorAppTest, ClearDataAsksFirstAndCancelChangesNothing) {
    writeDataDirectory();
    SingleInstanceLock ours([path = lockPath()] { return pathTask(path); });
    open([&ours] { return clearAppDataUnlocked(ours); });
    screen().clearDataButton()->surface()->activate();
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Clear data");
    pressAlertButton("Cancel");
    settle(40);
    // One route left means the dialog was popped and just the page remains.
    EXPECT_EQ(vessa::rootNavigatorKey().currentState()->history().size(), 1u);
    for (const fs::path& file : cleared)
        EXPECT_TRUE(fs::exists(dataDir() / file)) << file;
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_FALSE(screen().notice());
    EXPECT_EQ(exits, 0);
}

TEST_F(InitErrorAppTest, ConfirmedClearRemovesTheLocalDataKeepsTheLockAndPlatformFilesThenExits) {
    writeDataDirectory();
    SingleInstanceLock ours([path = lockPath()] { return pathTask(path); });
    open([&ours] { return clearAppDataUnlocked(ours); });
    screen().pressClearData();
    settle();
    pressAlertButton("Confirm");
    // The clear works on real files, so the number of event loop turns it needs is not fixed and
    // the test waits for the outcome.
    ASSERT_TRUE(pumpUntil([&] { return exits == 1; }));
    for (const fs::path& file : cleared)
        EXPECT_FALSE(fs::exists(dataDir() / file)) << file;
    for (const char* folder : {"profiles", "scripts", "providers"})
        EXPECT_FALSE(fs::exists(dataDir() / folder)) << folder;
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(dataDir() / file)) << file;
    // A new Preferences object reads the file again; the fixture's prefs might answer from values
    // it already holds. The version 3 written earlier must now read as 0.
    EXPECT_EQ(waitTask(Preferences([path = (dataDir() / "shared_preferences.json").string()] {
                           return pathTask(path);
                       }).getVersion()),
              0);
    // The lock must still be held once the data is gone, so that no second instance can start
    // between the clear and the exit.
    EXPECT_TRUE(ours.isHeld());
    EXPECT_TRUE(screen().isBusy()); // the exit ends the process; nothing comes back
}

// Each case confirms a clear that ends in an error and expects the reason in the notice, the
// buttons active, no exit and all files in place.
TEST_F(InitErrorAppTest, AClearThatCannotGoOnEnablesTheButtonsAgainAndSaysWhy) {
    struct FailureCase {
        const char* name;
        std::function<QCoro::Task<void>(SingleInstanceLock&)> clear;
        std::string notice;
    };
    const std::vector<FailureCase> cases = {
        // flock locks of two descriptors conflict within one process too.
        {"another instance holds the lock",
         [](SingleInstanceLock& lock) { return clearAppDataUnlocked(lock); },
         "Couldn't clear the data: another instance of Orbelle VPN is running"},
        {"a deletion fails",
         [](SingleInstanceLock&) -> QCoro::Task<void> {
             // The expected text combines the prefix "Couldn't clear the data: " with this
             // exception's what(), whose wording and bracketed path come from the standard
             // library.
             throw fs::filesystem_error("cannot remove", "profiles",
                                        std::make_error_code(std::errc::permission_denied));
             // Never reached, but it makes the lambda a coroutine. The exception is then stored in
             // the task and thrown where that is awaited, not out of the call itself.
             co_return;
         },
         "Couldn't clear the data: filesystem error: cannot remove: Permission denied [profiles]"},
    };
    writeDataDirectory();
    // This lock is held through the whole loop. It decides the first case; the second throws
    // without looking at any lock.
    SingleInstanceLock other([path = lockPath()] { return pathTask(path); });
    ASSERT_TRUE(waitTask(other.acquire()));
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstanceLock ours([path = lockPath()] { return pathTask(path); });
        open([&ours, clear = c.clear] { return clear(ours); });
        screen().pressClearData();
        settle();
        pressAlertButton("Confirm");
        ASSERT_TRUE(pumpUntil([&] { return screen().notice().has_value(); }));
        EXPECT_EQ(screen().notice()->message.toStdString(), c.notice);
        EXPECT_TRUE(buttonsEnabled());
        EXPECT_FALSE(screen().isBusy());
        EXPECT_EQ(exits, 0);
        for (const fs::path& file : cleared)
            EXPECT_TRUE(fs::exists(dataDir() / file)) << file;
        // The page's action refers to this round's lock, so the page goes before the lock does and
        // before the next round opens another.
        app.reset();
    }
}

TEST_F(InitErrorAppTest, ExitDisablesClearDataAndExitAtOnce) {
    // Keeps the exit action suspended, so the busy state can be checked while the exit is still
    // under way.
    Completer<void> exiting;
    app = std::make_unique<InitErrorApp>("boom", "", nullptr,
                                         [&exiting]() -> QCoro::Task<void> { co_await exiting.future(); });
    app->show();
    settle(2);
    screen().exitButton()->surface()->activate();
    // Checked without a settle() in between: the buttons must be off by the time the press
    // returns, or a second press could slip in. Copy stays usable.
    EXPECT_TRUE(screen().isBusy());
    EXPECT_FALSE(screen().clearDataButton()->isActive());
    EXPECT_FALSE(screen().exitButton()->isActive());
    EXPECT_TRUE(screen().copyButton()->isActive());
    // Lets the waiting exit coroutine finish while the Completer it refers to still exists.
    exiting.complete();
    settle(2);
}

TEST_F(InitErrorAppTest, AGermanSystemLocaleReadsEnglish) {
    const QLocale before;
    // The default locale belongs to the whole process. It is German just while the page is built
    // and is put back before the first expectation, so a failure cannot leave it changed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    open(nullptr);
    QLocale::setDefault(before);
    EXPECT_EQ(screen().findChild<vessa::Text*>("init-error-title")->text(), "Startup failed");
    EXPECT_EQ(initErrorLabelOf(screen().clearDataButton()), "Clear data");
    EXPECT_EQ(initErrorLabelOf(screen().exitButton()), "Exit");
    AppLocalizations::load("en");
}

TEST_F(InitErrorAppTest, ALongStackScrollsWhileTheActionBarStaysAtTheBottom) {
    QString stack;
    // Both %1 take i and %2 takes an address in hexadecimal: for i = 1 the line is "#1 0x400010 in
    // frame_1()".
    for (int i = 0; i < 400; ++i)
        stack += QStringLiteral("#%1 0x%2 in frame_%1()\n").arg(i).arg(0x400000 + i * 16, 0, 16);
    open(nullptr, QSize(680, 580), stack);
    vessa::ScrollPosition* position = screen().contentView()->position();
    EXPECT_GT(position->maxScrollExtent(), 4000);
    const QRect bar = screen().actionBar()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so a bar that touches the lower edge
    // of a 580 high screen has bottom 579.
    EXPECT_EQ(bar.bottom(), screen().height() - 1);
    EXPECT_LE(screen().contentView()->geometry().bottom(), bar.top());
    position->jumpTo(position->maxScrollExtent());
    settle(5);
    // Scrolled to the very end, the bar must not have moved, which shows that it lies outside the
    // scrolled content.
    EXPECT_EQ(screen().actionBar()->geometry(), bar);
}

TEST_F(InitErrorAppTest, ANarrowWindowStacksTheActionsAlignedToTheEnd) {
    struct WidthCase {
        int width;
        bool oneRow;
    };
    for (const WidthCase c : {WidthCase{680, true}, WidthCase{240, false}}) {
        SCOPED_TRACE(c.width);
        open(nullptr, QSize(c.width, 580));
        std::vector<QRect> boxes;
        for (vessa::LabelButton* b :
             {screen().clearDataButton(), screen().copyButton(), screen().exitButton()}) {
            // The box measured is the ElasticPress around the button, not the button itself.
            // Mapping it to the screen puts all three in the same coordinates.
            QWidget* box = vessa::ElasticPress::maybeOf(b);
            boxes.push_back(QRect(box->mapTo(&screen(), QPoint(0, 0)), box->size()));
        }
        // The bar's content ends 16 from the window's edge.
        EXPECT_EQ(boxes[2].right(), c.width - 16 - 1);
        if (c.oneRow) {
            EXPECT_EQ(boxes[0].top(), boxes[2].top());
            // right() + 1 is the first column past the box, so this asks for a gap of exactly 8
            // between Copy and Exit.
            EXPECT_EQ(boxes[1].right() + 1 + 8, boxes[2].left());
        } else {
            // Stacked from top to bottom the order is Clear data, Copy, Exit. Each box shares its
            // right edge with Exit and ends 8 above the next.
            for (std::size_t i = 0; i + 1 < boxes.size(); ++i) {
                EXPECT_EQ(boxes[i].right(), boxes[2].right()) << i;
                EXPECT_EQ(boxes[i].bottom() + 1 + 8, boxes[i + 1].top()) << i;
            }
        }
        EXPECT_EQ(screen().actionBar()->geometry().bottom(), 580 - 1);
        app.reset();
    }
}

} // namespace
} // namespace orbelle::test
