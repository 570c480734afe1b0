// The invitation screens driven as a user would: the page's tiers and copy buttons, the rules sheet,
// the Me banner behind sign-in, the poster's PNG, saving and sharing, and the records page's paging
// and rows. The service is a scripted reward source.
#include "app/features/invite_page.h"
#include "app/features/invite_poster.h"
#include "app/features/invite_records_page.h"
#include "app/features/invite_rules_sheet.h"
#include "app/features/platform_invite_widgets.h"
#include "app/features/platform_login_page.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_invite.h"
#include "app/services/picker.h"
#include "testing/screen_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/screen_turn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/measure.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/media_query.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMimeData>

#include <set>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// The common starting point. It is returned by value, so a test may alter its copy freely. Eight
// invited and five paid leave three who have not paid, and there is a bonus of 7 days to offer
// them.
PlatformInviteOverview pagesOverview() {
    PlatformInviteOverview o;
    o.enabled = true;
    o.code = "WREN42";
    o.link = "https://orbelle.example/?code=WREN42";
    // A period and the days it earns. The yearly rule's 30 days are the greatest reward, and they
    // are what the banner words as "1 month".
    o.rules = {{PlatformPlanPeriod::month, 3}, {PlatformPlanPeriod::year, 30}};
    o.inviteeBonusDays = 7;
    o.stats = {.invited = 8, .paid = 5, .grantedDays = 60, .pendingDays = 0};
    return o;
}

PlatformInviteRecord pagesRecord(int n, PlatformInviteRecordStatus status) {
    PlatformInviteRecord r;
    r.email = "friend" + std::to_string(n) + "@example.test";
    r.status = status;
    r.registeredAt = fromEpochSeconds(1767225600 + n * 3600);
    return r;
}

// The service as a script: the overview, and the records cut into pages of 20.
class ScriptedInviteSource : public PlatformInviteRewardSource {
public:
    PlatformInviteOverview answer = pagesOverview();
    // The records in the order the service would list them. Tests fill it before the page that
    // reads it is opened.
    std::vector<PlatformInviteRecord> held;
    // Holds a page number for each request, also for those that then fail, because records() notes
    // it before it throws. The retry test depends on that.
    std::vector<int> pagesAsked;
    // Read at the time of the call, as are answer and failingPages, so a test can change the
    // outcome between two attempts. The exception is thrown inside the coroutine and reaches
    // whoever awaits the task.
    bool overviewFails = false;
    std::set<int> failingPages;

    QCoro::Task<PlatformInviteOverview> overview() override {
        if (overviewFails) throw PlatformApiException("Try again later.");
        PlatformInviteOverview copy = answer; // a member handed to co_return is moved from
        co_return copy;
    }
    QCoro::Task<PlatformInviteRecordPage> records(int page, int size) override {
        pagesAsked.push_back(page);
        if (failingPages.contains(page)) throw PlatformApiException("Try again later.");
        PlatformInviteRecordPage out;
        out.total = std::int64_t(held.size());
        // Pages count from 1. With size 20, page 2 covers indices 20 to 39, and page 3 of 45
        // records holds just 40 to 44. A page past the end comes back empty, still with the full
        // total.
        for (std::size_t i = std::size_t((page - 1) * size); i < held.size() && i < std::size_t(page * size);
             ++i)
            out.items.push_back(held[i]);
        co_return out;
    }
};

// Never instantiated. It derives from PlatformAccount to gain access to the protected token_: a
// pointer to that member, formed through the derived class, can be applied to any PlatformAccount.
// That signs the real account in without a login request. The token is stored before the state is
// set, so whatever reacts to the new state already finds it.
struct InvitePagesAccount : PlatformAccount {
    static void signIn(PlatformAccount& account) {
        account.*(&InvitePagesAccount::token_) = std::string("Bearer pages");
        PlatformAccountState state;
        state.subscription = PlatformSubscription{};
        state.subscription->email = "reader@example.com";
        account.setState(state);
    }
};

class InvitePagesTest : public ::testing::Test {
protected:
    // English is loaded first because many expectations are literal English texts. The source is
    // the one override here, so the providers above it are the real ones.
    InvitePagesTest() {
        AppLocalizations::load("en");
        host_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{
            .size = QSize(420, 900),
            .overrides =
                std::vector<Override>{platformInviteRewardSourceProvider.overrideWithValue(source_)}});
        navigator_ = new vessa::Navigator(host_->host());
        navigator_->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            home_ = new QWidget(parent);
            return home_;
        }));
        host_->setContent(navigator_);
        host_->show();
        // Brings the invite provider to life while signed out, so that it is there to react when a
        // test signs in.
        container().read(platformInviteProvider);
        settle();
    }
    // The pages are taken down while host_, clock_ and source_ still exist, as members are
    // destroyed after this body. The turns at the end let deferred deletions run, and focus is
    // cleared beforehand so that no dying widget holds it.
    ~InvitePagesTest() override {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        delete navigator_;
        settle();
    }

    ProviderContainer& container() { return *host_->container(); }
    // Ends with a settle, so the overview fetch that follows the sign-in is over on return. A test
    // that wants this fetch to fail has to set overviewFails before the call.
    void signIn() {
        InvitePagesAccount::signIn(container().notifier(platformAccountProvider));
        settle();
    }
    void step() { test::screenTurn(*host_->clock(), clock_, 16ms); }
    // 40 turns of 16 ms are 640 ms on the fake clock.
    void settle(int turns = 40) {
        for (int i = 0; i < turns; ++i)
            step();
    }
    template <class T> T wait(QCoro::Task<T> task) {
        auto settled = startSettled(std::move(task));
        for (int i = 0; i < 400 && !settled->done(); ++i)
            step();
        return settled->take();
    }
    // Skips hidden widgets, so a page covered by another does not answer for it. Null means that
    // nothing of the name is visible, which many tests check for.
    template <class W = QWidget> W* find(const char* name) {
        for (W* w : host_->host()->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // qobject_cast accepts null, so a button that was not found counts as inactive.
    static bool active(QWidget* button) {
        auto* styled = qobject_cast<vessa::StyledButton*>(button);
        return styled && styled->isActive();
    }
    // Activates the surface without a mouse event, after checking that the button is enabled. To
    // reach code behind a disabled button, a test has to call the page's method instead.
    void press(QWidget* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(active(button)) << button->objectName().toStdString() << " is disabled";
        qobject_cast<vessa::StyledButton*>(button)->surface()->activate();
        step();
    }
    void press(const char* name) { press(find(name)); }
    // The route calls the builder, which stores the page in the local variable; it has run by the
    // time settle() returns. The result is null if no page was built, so most callers assert it
    // before use.
    template <class P> P* push(std::function<P*(QWidget*)> build) {
        P* page = nullptr;
        vessa::BaseNavigator::push(home_, [&page, build](QWidget* parent) {
            page = build(parent);
            return page;
        });
        settle();
        return page;
    }
    // Opening the page fetches the overview again, which is how tests get a changed
    // source_->answer on screen. The second settle leaves time for that answer and the layout it
    // causes.
    InvitePage* openPage() {
        InvitePage* page = push<InvitePage>([](QWidget* parent) { return new InvitePage(parent); });
        settle();
        return page;
    }

    test::FakeClock clock_;
    test::TestHome testHome_;
    test::RecordingDialogsHost dialogs_;
    // Created by its initialiser, so it is ready when the constructor hands it to the host's
    // overrides. Tests keep using this same object to change the script while pages are open.
    std::shared_ptr<ScriptedInviteSource> source_ = std::make_shared<ScriptedInviteSource>();
    std::unique_ptr<::test::ScreenHost> host_;
    vessa::Navigator* navigator_ = nullptr;
    QWidget* home_ = nullptr;
};

TEST(InviteWording, DurationsAreMonthsOnlyForWholeMultiplesOfThirtyDays) {
    AppLocalizations::load("en");
    const AppLocalizations& l10n = currentAppLocalizations();
    // 30 and 60 divide by 30 and become months, singular and plural. 31 and 45 must not be rounded
    // to a month, and 1 and 15 cover the two forms of the day.
    const struct {
        std::int64_t days;
        const char* text;
        const char* unit;
    } cases[] = {{30, "1 month", "month"}, {60, "2 months", "months"}, {45, "45 days", "days"},
                 {31, "31 days", "days"},  {1, "1 day", "day"},        {15, "15 days", "days"}};
    for (const auto& c : cases) {
        EXPECT_EQ(inviteDuration(l10n, c.days), c.text) << c.days;
        EXPECT_EQ(inviteDurationUnit(l10n, c.days), c.unit) << c.days;
    }
}

TEST(InviteWording, ShareTextShortLinkAndFileName) {
    AppLocalizations::load("en");
    const AppLocalizations& l10n = currentAppLocalizations();
    PlatformInviteOverview o = pagesOverview();
    EXPECT_EQ(inviteShareText(l10n, o),
              "I use Orbelle VPN. Sign up with my code WREN42 and your first order gets "
              "7 days extra: https://orbelle.example/?code=WREN42");
    // With no bonus the clause about the first order goes, while the code and the link stay.
    o.inviteeBonusDays = 0;
    EXPECT_EQ(inviteShareText(l10n, o),
              "I use Orbelle VPN. Sign up with my code WREN42: https://orbelle.example/?code=WREN42");

    // The scheme and the query are dropped, and so is a path that is a bare slash; a real path
    // such as /r/W stays. Text without a scheme is returned unchanged, and an empty link gives an
    // empty text.
    const std::pair<std::string, std::string> links[] = {
        {"https://orbelle.example/?code=W", "orbelle.example"},
        {"https://orbelle.example", "orbelle.example"},
        {"https://orbelle.example/r/W?x=1", "orbelle.example/r/W"},
        {"WREN42", "WREN42"},
        {"", ""}};
    for (const auto& [link, shown] : links)
        EXPECT_EQ(inviteShortLink(link), shown) << link;

    // Letters, digits, '-' and '_' are kept, and any other character becomes one underscore:
    // "../x" turns into "___x". The accented letter takes two bytes in UTF-8 and still gives a
    // single underscore, so the replacement goes by character, not by byte.
    const std::pair<std::string, std::string> names[] = {{"AB-c_9", "orbelle-invite-AB-c_9.png"},
                                                         {"../x", "orbelle-invite-___x.png"},
                                                         {"a/b\\c", "orbelle-invite-a_b_c.png"},
                                                         {"é", "orbelle-invite-_.png"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(invitePosterFileName(code), name) << code;
}

TEST(InviteWording, TheRulesEmphasiseTheFirstOccurrenceOfTheCode) {
    // The result is a start and a length: the first "AB" begins at index 6, after "enter ". The
    // second one is ignored.
    EXPECT_EQ(inviteCodeSpan("enter AB, then AB", "AB"), std::make_pair(6, 2));
    EXPECT_EQ(inviteCodeSpan("no code here", "AB"), std::nullopt);
    // An empty string is found at the start of any text, so an empty code needs its own answer:
    // nothing to emphasise.
    EXPECT_EQ(inviteCodeSpan("enter  at sign-up", ""), std::nullopt);
}

TEST(InviteWording, RecordAvatarsAndTimes) {
    // The last case is an "e" followed by a combining accent. Both code units belong to one
    // visible letter and must be taken together, or the avatar would lose the accent.
    const std::pair<QString, QString> letters[] = {
        {"maya@example.com", "M"},
        {"", "?"},
        {QString::fromUtf8("émile@x"), QString::fromUtf8("É")},
        {QString::fromUtf8("e\u0301mile@x"), QString::fromUtf8("E\u0301")}};
    for (const auto& [email, letter] : letters)
        EXPECT_EQ(inviteAvatarLetter(email), letter) << email.toStdString();

    // Builds the moment from local calendar time. The expected texts are local too, so they hold
    // in whatever time zone the test runs.
    auto local = [](int y, int m, int d, int h, int min) {
        return fromEpochSeconds(QDateTime(QDate(y, m, d), QTime(h, min)).toSecsSinceEpoch());
    };
    // The present is handed in, not read from a clock, so the outcome does not depend on the day
    // of the run. A date in the same year drops the year; the last minute of 2025 keeps it.
    const DateTime now = local(2026, 6, 15, 12, 0);
    EXPECT_EQ(inviteRecordTime(local(2026, 3, 4, 9, 5), now), "03-04 09:05");
    EXPECT_EQ(inviteRecordTime(local(2025, 12, 31, 23, 59), now), "2025-12-31 23:59");
    EXPECT_EQ(inviteRecordTime(std::nullopt, now), "");
}

TEST_F(InvitePagesTest, TiersComeInRowsOfThreeAndBestMarksOnlyTheFirstGreatest) {
    signIn();
    // Seven rules fill rows of 3, 3 and 1, with the greatest reward at index 6. In the second case
    // two rules share 30 days and the mark goes to the earlier, index 1. A single rule has nothing
    // to be compared with, so no tile is marked.
    const struct {
        std::vector<PlatformInviteRule> rules;
        std::vector<int> rows;
        std::optional<std::size_t> best;
    } cases[] = {
        {{{PlatformPlanPeriod::month, 1},
          {PlatformPlanPeriod::quarter, 2},
          {PlatformPlanPeriod::halfYear, 3},
          {PlatformPlanPeriod::year, 4},
          {PlatformPlanPeriod::twoYear, 5},
          {PlatformPlanPeriod::threeYear, 6},
          {PlatformPlanPeriod::month, 7}},
         {3, 3, 1},
         6},
        {{{PlatformPlanPeriod::month, 3}, {PlatformPlanPeriod::year, 30}, {PlatformPlanPeriod::twoYear, 30}},
         {3},
         1},
        {{{PlatformPlanPeriod::year, 30}}, {1}, std::nullopt},
    };
    for (const auto& c : cases) {
        source_->answer.rules = c.rules;
        InvitePage* page = openPage();
        ASSERT_NE(page, nullptr);
        std::vector<int> rows;
        std::vector<QWidget*> tiles;
        for (QWidget* row : page->findChildren<QWidget*>("invite-tier-row")) {
            int n = 0;
            // Only direct children are looked at. The mark inside a tile is called
            // "invite-tier-best" and would match the prefix too, so a search through all levels
            // would count it as a tile.
            for (QWidget* child : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->objectName().startsWith("invite-tier-")) {
                    ++n;
                    tiles.push_back(child);
                }
            rows.push_back(n);
            // One height for the whole row.
            for (QWidget* child : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                EXPECT_EQ(child->height(), row->height());
        }
        EXPECT_EQ(rows, c.rows);
        ASSERT_EQ(tiles.size(), c.rules.size());
        // An optional without a value equals no index, so in the case with no best tile this
        // expects the mark to be absent from each one.
        for (std::size_t i = 0; i < tiles.size(); ++i)
            EXPECT_EQ(tiles[i]->findChild<QWidget*>("invite-tier-best") != nullptr, c.best == i) << i;
        navigator_->pop();
        settle();
    }
}

TEST_F(InvitePagesTest, CopyButtonsNeedTheirTextAndEveryCopyEndsWithTheBanner) {
    signIn();
    // Without a link the poster is disabled along with both link buttons, while the code can still
    // be copied. The second half turns it round: no code, but a working link.
    source_->answer.link.clear();
    InvitePage* page = openPage();
    ASSERT_NE(page, nullptr);
    for (const char* key : {"invite-copy-link", "invite-copy-link-inline", "invite-poster"})
        EXPECT_FALSE(active(find(key))) << key;
    EXPECT_TRUE(active(find("invite-copy-code")));
    press("invite-copy-code");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "WREN42");
    ASSERT_EQ(dialogs_.banners.size(), 1u);
    EXPECT_EQ(dialogs_.banners[0].message, "Copied successfully");
    navigator_->pop();
    settle();

    source_->answer = pagesOverview();
    source_->answer.code.clear();
    openPage();
    EXPECT_FALSE(active(find("invite-copy-code")));
    press("invite-copy-link");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://orbelle.example/?code=WREN42");
    // The recorder keeps banners across both halves, so two stands for one banner per copy.
    EXPECT_EQ(dialogs_.banners.size(), 2u);
}

TEST_F(InvitePagesTest, WithoutABonusTheGiftLineAndTheBonusNoteGo) {
    signIn();
    for (std::int64_t bonus : {7, 0}) {
        source_->answer.inviteeBonusDays = bonus;
        openPage();
        EXPECT_EQ(find("invite-gift-line") != nullptr, bonus > 0);
        navigator_->pop();
        settle();
        // The sheet is given its overview directly and does not ask the source, so the bonus has
        // to be set here a second time.
        PlatformInviteOverview o = pagesOverview();
        o.inviteeBonusDays = bonus;
        InviteRulesSheet* sheet =
            push<InviteRulesSheet>([o](QWidget* p) { return new InviteRulesSheet(o, p); });
        const int notes = bonus > 0 ? 5 : 4;
        // The notes are numbered without a gap. With no bonus, its note is left out and the others
        // move up, so number 5 is the one that disappears and number 1 has a different text, which
        // the check below confirms.
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("invite-rule-note-%1").arg(n)) != nullptr,
                      n <= notes);
        const QString first =
            sheet->findChild<QWidget*>("invite-rule-note-1")->findChild<vessa::Text*>()->text();
        EXPECT_EQ(first.startsWith("Your friend’s first order"), bonus > 0) << first.toStdString();
        navigator_->pop();
        settle();
    }
}

TEST_F(InvitePagesTest, AFailedFirstFetchShowsItsTextWithRetry) {
    // Set before signIn, whose fetch is the first one. No overview has been loaded at this point,
    // so the page has just the error to show: the exception's message and a retry button in place
    // of the rules.
    source_->overviewFails = true;
    signIn();
    openPage();
    auto* notice = find<vessa::Text>("invite-notice-text");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "Try again later.");
    EXPECT_EQ(find("invite-rules"), nullptr);
    source_->overviewFails = false;
    press("invite-retry");
    settle();
    EXPECT_EQ(find("invite-notice"), nullptr);
    EXPECT_NE(find("invite-rules"), nullptr);
}

TEST_F(InvitePagesTest, TheRulesConfirmOpensThePosterAndDismissingDoesNot) {
    signIn();
    InvitePage* page = openPage();
    ASSERT_NE(page, nullptr);
    // Opened by method the first time and by button the second. Popping the sheet stands for
    // dismissing it and must lead nowhere; the confirm button must close the sheet and open the
    // poster.
    page->openRules();
    settle();
    ASSERT_NE(find("invite-rules-sheet"), nullptr);
    navigator_->pop();
    settle();
    EXPECT_EQ(find("invite-rules-sheet"), nullptr);
    EXPECT_EQ(find("invite-poster-page"), nullptr);

    press("invite-rules");
    settle();
    press("invite-rules-confirm");
    settle();
    EXPECT_EQ(find("invite-rules-sheet"), nullptr);
    EXPECT_NE(find("invite-poster-page"), nullptr);
}

TEST_F(InvitePagesTest, TheBannerClosesForGoodAndASignedOutTapGoesThroughSignIn) {
    PlatformInviteOverview o = pagesOverview();
    // Placed on the home widget while signed out, as the tap has to be tried in both states.
    // Cancelling the sign-in must not open the invite page; after signing in, the same button
    // opens it directly.
    auto* banner = new InviteBanner(o, home_);
    banner->show();
    settle();
    EXPECT_EQ(banner->subtitle(), "A friend buys a yearly plan, you get 1 month");
    press(find("me-invite-banner-action"));
    settle();
    EXPECT_NE(host_->host()->findChild<PlatformLoginPage*>(), nullptr);
    EXPECT_EQ(find("invite-page"), nullptr);
    navigator_->pop(); // sign-in cancelled
    settle();
    EXPECT_EQ(find("invite-page"), nullptr);

    signIn();
    press(find("me-invite-banner-action"));
    settle();
    EXPECT_NE(find("invite-page"), nullptr);
    navigator_->pop();
    settle();

    // Watched, as the Me page watches it, so that the settings stay.
    Subscription settings =
        container().listen(appSettingProvider, [](const AppSettingProps*, const AppSettingProps&) {});
    press(banner->closeButton());
    EXPECT_TRUE(container().read(appSettingProvider).inviteBannerDismissed);

    // With no rules there is no best reward to name, so the subtitle falls back to the general
    // sentence.
    o.rules.clear();
    InviteBanner plain(o);
    EXPECT_EQ(plain.subtitle(), QString::fromStdString(currentAppLocalizations().inviteHeroSubtitle()));
}

TEST_F(InvitePagesTest, ThePosterIsNineHundredByFifteenHundredAtAnyWindowAndTextSize) {
    // Filled by the first combination of width and scale; the others are compared with it. This
    // checks that the height stays equal without fixing a number that depends on the font.
    std::optional<int> headlineHeight;
    for (int width : {400, 1200})
        for (double scale : {1.0, 1.4}) {
            ::test::ScreenHost host({.size = QSize(width, 900), .overrides = std::vector<Override>{}});
            vessa::MediaQueryData media = vessa::MediaQuery::of(host.host());
            media.textScaleFactor = scale;
            host.setMediaQuery(media);
            // The scale is given to the media query and to the text measurement alike, so the page
            // around the poster really is laid out at 1.4. The scope is a child of the host's
            // widget and is deleted with it.
            new vessa::MeasureScope(vessa::Measure::of(host.host(), scale), host.host());
            auto* page = new InvitePosterPage(pagesOverview(), host.host());
            host.setContent(page);
            host.show();
            host.clock()->pump();
            const std::optional<QByteArray> png = page->poster()->renderPng();
            ASSERT_TRUE(png.has_value());
            QImage image;
            ASSERT_TRUE(image.loadFromData(*png, "PNG"));
            EXPECT_EQ(image.size(), QSize(900, 1500)) << width << " " << scale;
            // The poster's text ignores the text scale.
            auto* headline = page->poster()->findChild<vessa::Text*>("invite-poster-headline");
            ASSERT_NE(headline, nullptr);
            if (!headlineHeight) headlineHeight = headline->height();
            EXPECT_EQ(headline->height(), *headlineHeight) << width << " " << scale;
        }
}

TEST_F(InvitePagesTest, ShareLeavesTheTextAndThePictureOnTheClipboard) {
    auto* page = push<InvitePosterPage>([](QWidget* p) { return new InvitePosterPage(pagesOverview(), p); });
    ASSERT_NE(page, nullptr);
    press("invite-poster-share");
    settle();
    // The clipboard owns this object, and it is valid until the contents change. Both forms are
    // read from the one object, which shows that the picture did not replace the text.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), inviteShareText(currentAppLocalizations(), pagesOverview()));
    QImage image;
    ASSERT_TRUE(image.loadFromData(data->data("image/png"), "PNG"));
    EXPECT_EQ(image.size(), QSize(900, 1500));
    ASSERT_FALSE(dialogs_.banners.empty());
    EXPECT_EQ(dialogs_.banners.back().message, "Copied successfully");
}

TEST_F(InvitePagesTest, SaveUsesTheCleanedNameAndOneActionRunsAtATime) {
    test::TempDir dir;
    const Picker::PickSaveLocation original = Picker::pickSaveLocation;
    std::vector<QString> suggested;
    // While a gate is set, the picker waits on it, which holds a save open for as long as the test
    // needs. With none, the picker answers at once.
    std::optional<Completer<void>> gate;
    std::optional<QUrl> answer;
    // The lambda is a coroutine, so its captures live in the function object and not in the
    // coroutine's frame. That object has to stay in Picker::pickSaveLocation until the last save
    // has ended, which is why it is restored at the very end.
    Picker::pickSaveLocation = [&](QString path) -> QCoro::Task<std::optional<QUrl>> {
        suggested.push_back(path);
        if (gate) {
            const SharedFuture<void> open = gate->future();
            co_await open;
        }
        co_return answer;
    };
    PlatformInviteOverview o = pagesOverview();
    // The six characters of "../../" become six underscores and the slash before "x" a seventh:
    // "______etc_x". The code cannot lead the suggested path into another folder.
    o.code = "../../etc/x";
    auto* page = push<InvitePosterPage>([o](QWidget* p) { return new InvitePosterPage(o, p); });
    ASSERT_NE(page, nullptr);

    // Cancelled: nothing shows.
    press("invite-poster-save");
    settle();
    ASSERT_EQ(suggested.size(), 1u);
    EXPECT_TRUE(suggested[0].endsWith("/orbelle-invite-______etc_x.png")) << suggested[0].toStdString();
    EXPECT_TRUE(dialogs_.banners.empty());

    // Saved while a second tap arrives: only the save runs.
    const QString target = dir.qpath() + "/poster.png";
    answer = QUrl::fromLocalFile(target);
    gate.emplace();
    // A marker: if the copy ran in spite of the save, the clipboard would hold the code instead.
    QGuiApplication::clipboard()->setText("before");
    press("invite-poster-save");
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(active(find("invite-poster-copy-code")));
    // Called directly, since press() refuses a disabled button. The page must turn the action down
    // by itself while busy, not just grey out its button.
    page->copyCode();
    gate->complete();
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(active(find("invite-poster-copy-code")));
    ASSERT_EQ(dialogs_.banners.size(), 1u);
    EXPECT_EQ(dialogs_.banners[0].message, "Image saved");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The first bytes of the PNG signature. The hexadecimal escape ends by itself before the "P",
    // which is not a hexadecimal digit.
    EXPECT_TRUE(saved.readAll().startsWith("\x89PNG"));
    Picker::pickSaveLocation = original;
}

class InviteRecordsPageTest : public InvitePagesTest {
protected:
    // The defaults meet the conditions for the remind card: three invited friends have not paid,
    // and there is a bonus to offer. Tests that want it gone pass other values.
    InviteRecordsPage* openRecords(PlatformInviteStats stats = {.invited = 8, .paid = 5},
                                   std::int64_t bonus = 7) {
        signIn();
        return push<InviteRecordsPage>(
            [stats, bonus](QWidget* p) { return new InviteRecordsPage(stats, bonus, nullptr, p); });
    }
    std::vector<QString> shownEmails(QWidget* page) {
        // Takes visible rows alone, so a row hidden by the filter does not count as shown.
        std::vector<QString> out;
        for (auto* t : page->findChildren<vessa::Text*>("invite-record-email"))
            if (t->isVisible()) out.push_back(t->text());
        return out;
    }
};

TEST_F(InviteRecordsPageTest, CreditedKeepsPagingUntilAMatchOrTheEnd) {
    for (bool matchOnPageTwo : {true, false}) {
        source_->held.clear();
        source_->pagesAsked.clear();
        // With pages of 20, record 25 is the fifth on page 2. The first page holds no match in
        // either round, so the filter has to go on loading by itself.
        for (int n = 1; n <= 45; ++n)
            source_->held.push_back(pagesRecord(n, matchOnPageTwo && n == 25
                                                       ? PlatformInviteRecordStatus::rewarded
                                                       : PlatformInviteRecordStatus::registered));
        InviteRecordsPage* page = openRecords();
        ASSERT_NE(page, nullptr);
        settle();
        EXPECT_EQ(source_->pagesAsked, std::vector<int>{1});
        page->setFilter(PlatformInviteRecordFilter::rewarded);
        settle(120);
        if (matchOnPageTwo) {
            // The match came with page 2; a short list that shows its last row may page on.
            ASSERT_GE(source_->pagesAsked.size(), 2u);
            EXPECT_EQ(source_->pagesAsked[1], 2);
            EXPECT_EQ(shownEmails(page), std::vector<QString>{"friend25@example.test"});
            EXPECT_EQ(find("invite-records-empty"), nullptr);
        } else {
            // 45 records end with page 3. The paging has to stop there, and only then may the page
            // say that nothing matches.
            EXPECT_EQ(source_->pagesAsked, (std::vector<int>{1, 2, 3}));
            auto* empty = find<vessa::Text>("invite-records-empty");
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(empty->text(), "No matching invitations");
        }
        EXPECT_EQ(find("invite-records-loading"), nullptr);
        navigator_->pop();
        settle();
    }
}

TEST_F(InviteRecordsPageTest, RowsShowTheAvatarAndTheRemindCardOnlyWhenItCanHelp) {
    PlatformInviteRecord blank = pagesRecord(1, PlatformInviteRecordStatus::registered);
    blank.email.clear();
    // One record without an e-mail, which gives the avatar no letter to show and so the question
    // mark.
    source_->held = {blank};
    InviteRecordsPage* page = openRecords();
    ASSERT_NE(page, nullptr);
    auto* avatar = find<vessa::Text>("invite-record-avatar");
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->text(), "?");
    EXPECT_NE(find("invite-remind-card"), nullptr);
    navigator_->pop();
    settle();

    // In the first case all five invited have paid, so no one is left to remind; in the second
    // there is no bonus to remind them of. The unpaid record is still held, so the card follows
    // the numbers passed in and not the rows.
    const struct {
        PlatformInviteStats stats;
        std::int64_t bonus;
    } none[] = {{{.invited = 5, .paid = 5}, 7}, {{.invited = 8, .paid = 5}, 0}};
    for (const auto& c : none) {
        openRecords(c.stats, c.bonus);
        EXPECT_EQ(find("invite-remind-card"), nullptr);
        navigator_->pop();
        settle();
    }
}

TEST_F(InviteRecordsPageTest, RetryStartsOverWithNothingLoadedAndElseAsksForTheNextPage) {
    // 25 records make two pages, so there is a second page that can fail after the first has
    // loaded.
    for (int n = 1; n <= 25; ++n)
        source_->held.push_back(pagesRecord(n, PlatformInviteRecordStatus::registered));
    source_->failingPages = {1};
    openRecords();
    ASSERT_NE(find("invite-records-error"), nullptr);
    // Changed before the retry, so that page 1 succeeds this time and the next failure falls on
    // page 2.
    source_->failingPages = {2};
    InviteRecordsPage* page = host_->host()->findChild<InviteRecordsPage*>();
    ASSERT_NE(page, nullptr);
    press("invite-records-retry");
    settle();
    EXPECT_EQ(source_->pagesAsked, (std::vector<int>{1, 1}));
    // Scrolled to the end, page 2 is due; it fails in turn.
    vessa::ScrollPosition* position = page->scrollView()->position();
    position->jumpTo(position->maxScrollExtent());
    settle();
    EXPECT_EQ(source_->pagesAsked, (std::vector<int>{1, 1, 2}));
    ASSERT_NE(find("invite-records-retry"), nullptr);
    // With page 1 loaded, this retry must ask for page 2 alone. The list ends 1, 1, 2, 2: starting
    // over would have added another 1.
    source_->failingPages.clear();
    press("invite-records-retry");
    settle();
    EXPECT_EQ(source_->pagesAsked, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(find("invite-records-error"), nullptr);
}

TEST_F(InviteRecordsPageTest, NoRecordsAtAllSaysSo) {
    InviteRecordsPage* page = openRecords();
    ASSERT_NE(page, nullptr);
    // held is empty and no filter is set, so the text invites the user to send the link. The
    // wording for a filter without matches is a different one.
    auto* empty = find<vessa::Text>("invite-records-empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "No invitations yet. Send your link to a friend.");
}

} // namespace
} // namespace orbelle
