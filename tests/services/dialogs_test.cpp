/*
 * Drives the dialog service against a recording host that stores what it is asked to show and
 * replies from prepared answers. Each test sets the answers, runs the dialog task to its end, then
 * reads the recorded messages, banners and contexts. The texts compared are the English ones, so
 * the fixture loads that language before each test. Opening links goes one step further, from the
 * question through a replaceable launcher to an error banner when the link cannot be opened.
 */
#include "app/l10n/app_localizations.h"
#include "app/services/dialogs.h"
#include "tests/support/capture_log.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/run_task.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::runTask;

struct DialogsTest : ::testing::Test {
    void SetUp() override { AppLocalizations::load("en"); }
    test::RecordingDialogsHost host; // a scope with dialogs of its own
    test::CaptureLog log;
};

TEST_F(DialogsTest, BannersAreLoggedAndShownOnlyWithAMountedHost) {
    // An empty text is dropped before it reaches either the log or the host.
    dialogs().showBanner("");
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(host.banners.empty());

    dialogs().showBanner("Saved", BannerLevel::success);
    ASSERT_EQ(host.banners.size(), 1u);
    EXPECT_EQ(host.banners[0].message, "Saved");
    EXPECT_EQ(host.banners[0].level, BannerLevel::success);
    EXPECT_TRUE(log.contains("[APP] " + std::string("banner: Saved")));

    // The host is still set but reports itself as not mounted, so the count of banners stays at
    // one while the log goes on.
    host.isMounted = false;
    dialogs().showBanner("Later");
    EXPECT_EQ(host.banners.size(), 1u);
    EXPECT_TRUE(log.contains("[APP] " + std::string("banner: Later"))); // logged all the same
}

TEST_F(DialogsTest, MessageDialogTextsAndAnswers) {
    // Used up from the front, one for each message: true for the first call, false for the second,
    // none for the third.
    host.answers = {true, false, std::nullopt};
    EXPECT_EQ(runTask(dialogs().showMessage("Delete it?")), true);
    const MessageDialogSpec& plain = host.messages[0];
    EXPECT_EQ(plain.title, "Tip");
    // The cancelling action comes first and the confirming one second; the tests further down rely
    // on these positions.
    ASSERT_EQ(plain.actions.size(), 2u);
    EXPECT_EQ(plain.actions[0].label, "Cancel");
    EXPECT_FALSE(plain.actions[0].result);
    EXPECT_EQ(plain.actions[1].label, "Confirm");
    EXPECT_TRUE(plain.actions[1].result);
    EXPECT_TRUE(plain.dismissible);

    // The given labels replace the defaults while the order stays, so Keep is still the action
    // that answers false.
    EXPECT_EQ(
        runTask(dialogs().showMessage(
            "x", {.title = "Remove", .confirmText = "Remove", .cancelText = "Keep", .destructive = true})),
        false);
    const MessageDialogSpec& custom = host.messages[1];
    EXPECT_EQ(custom.title, "Remove");
    EXPECT_EQ(custom.actions[0].label, "Keep");
    EXPECT_EQ(custom.actions[1].label, "Remove");
    EXPECT_TRUE(custom.destructive);

    // A tap outside answers none, not false.
    EXPECT_EQ(runTask(dialogs().showMessage("x")), std::nullopt);
}

TEST_F(DialogsTest, AlertHasOneButtonAndCanRefuseDismissal) {
    // Without a title the alert falls back to the same default as a message; the last argument
    // turns off dismissal, which is allowed when it is left out.
    runTask(dialogs().showAlert("Broken", std::nullopt, false));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "Tip");
    ASSERT_EQ(host.messages[0].actions.size(), 1u);
    EXPECT_EQ(host.messages[0].actions[0].label, "Confirm");
    EXPECT_FALSE(host.messages[0].dismissible);
    runTask(dialogs().showAlert("Broken", QString("Oops")));
    EXPECT_EQ(host.messages[1].title, "Oops");
    EXPECT_TRUE(host.messages[1].dismissible);
}

TEST_F(DialogsTest, DialogsOpenInTheFocusedSheetOrTheGivenContext) {
    QWidget sheet, given;
    host.focusedSheet = &sheet;
    runTask(dialogs().showAlert("x"));
    // There is one answer for two dialogs: the first call takes the 7 and the second finds
    // nothing, which reads as dismissed.
    host.floatingAnswers = {QVariant(7)};
    EXPECT_EQ(runTask(dialogs().showCommonDialog<int>(new QWidget, &given)), 7);
    EXPECT_EQ(runTask(dialogs().showCommonDialog<int>(new QWidget)), std::nullopt); // dismissed
    // One context per dialog in call order: a given context wins over the focused sheet, which
    // serves when none is given.
    EXPECT_EQ(host.contexts, (std::vector<QWidget*>{&sheet, &given, &sheet}));
}

TEST_F(DialogsTest, WithoutAHostNothingIsShown) {
    dialogs().setHost(nullptr);
    EXPECT_EQ(runTask(dialogs().showMessage("x")), std::nullopt);
    EXPECT_EQ(runTask(dialogs().showCommonDialog<int>(new QWidget)), std::nullopt);
    dialogs().setHost(&host);
    // Looked at after the host is back, so a message held over from the time without one would
    // show up here.
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DialogsTest, OpenUrlAsksAndHandsOnlyWebLinksToTheBrowser) {
    std::vector<QUrl> launched;
    bool launcherAnswer = true;
    // Holds the locals by reference, so clearing the list or changing the answer later takes
    // effect without setting the launcher again.
    dialogs().setUrlLauncher([&](const QUrl& url) {
        launched.push_back(url);
        return launcherAnswer;
    });
    const QString failed = "Unable to contact the platform. Please try again.";

    // Neither a dismissal nor a refusal is an error, so no banner may follow and nothing is
    // launched.
    host.answers = {std::nullopt, false}; // dismissed, then cancelled
    runTask(dialogs().openUrl("https://example.com/a"));
    runTask(dialogs().openUrl("https://example.com/a"));
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(host.banners.empty());
    EXPECT_EQ(host.messages[0].title, "External link");
    EXPECT_EQ(host.messages[0].message, "https://example.com/a");
    EXPECT_EQ(host.messages[0].actions[1].label, "Go");

    struct Case {
        QString url;
        bool launches;
    };
    // A link needs a web scheme and also a host: the last address has the right scheme but names
    // no host, so it is turned down like the foreign schemes.
    for (const Case& c : {Case{"https://example.com/a", true}, Case{"http://example.com", true},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                          Case{"clash://install-config?url=x", false}, Case{"http://", false}}) {
        host.banners.clear();
        launched.clear();
        // Consent is ready in every turn, so a link that is not launched was held back by its
        // address and not by the user's answer.
        host.answers = {true};
        runTask(dialogs().openUrl(c.url));
        EXPECT_EQ(launched.size(), c.launches ? 1u : 0u) << c.url.toStdString();
        ASSERT_EQ(host.banners.size(), c.launches ? 0u : 1u) << c.url.toStdString();
        if (!c.launches) {
            EXPECT_EQ(host.banners[0].message, failed);
        }
    }

    // The address is fine this time; a launcher that returns false leads to an error banner as
    // well.
    launcherAnswer = false; // the browser refused
    host.banners.clear();
    host.answers = {true};
    runTask(dialogs().openUrl("https://example.com"));
    ASSERT_EQ(host.banners.size(), 1u);
    EXPECT_EQ(host.banners[0].level, BannerLevel::error);
}

} // namespace
} // namespace orbelle
