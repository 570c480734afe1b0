// The invitation screens: the invitation page, its rules, the share poster as it is saved, the
// records page and the Me page's banner.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/features/invite_page.h"
#include "app/features/invite_poster.h"
#include "app/features/invite_records_page.h"
#include "app/features/invite_rules_sheet.h"
#include "app/features/platform_invite_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_invite.h"
#include "testing/screen_harness.h"

#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// The one set of invitation data behind these pictures. The reward source returns it, and the
// rules sheet, the records page, the banners and the posters also take it directly, so a change
// here shows in all of them.
PlatformInviteOverview galleryInviteOverview() {
    PlatformInviteOverview o;
    o.enabled = true;
    o.code = "WREN42";
    o.link = "https://orbelle.example/?code=WREN42";
    o.rules = {{PlatformPlanPeriod::month, 3},
               {PlatformPlanPeriod::quarter, 10},
               {PlatformPlanPeriod::halfYear, 21},
               {PlatformPlanPeriod::year, 45},
               {PlatformPlanPeriod::twoYear, 90}};
    o.inviteeBonusDays = 7;
    // Set by hand, not added up from galleryInviteRecords: the rewarded records there carry 3 + 45
    // = 48 days. Changing one does not update the other.
    o.stats = {.invited = 8, .paid = 5, .grantedDays = 60, .pendingDays = 3};
    return o;
}

// Five records that cover each status used here, an empty address and one with a non-ASCII letter.
// The two arrays run in parallel, so a new record needs an entry in both, a higher loop bound and
// a new total in GalleryInviteSource::records.
std::vector<PlatformInviteRecord> galleryInviteRecords() {
    // A fixed start keeps the dates in the pictures independent of the day they are made.
    const DateTime start = fromEpochSeconds(1766000000);
    std::vector<PlatformInviteRecord> records;
    const char* emails[] = {"maya.lindqvist@example.com", "jonas@example.org", "", "sam.okafor@example.net",
                            "émile@example.fr"};
    const PlatformInviteRecordStatus statuses[] = {
        PlatformInviteRecordStatus::rewarded, PlatformInviteRecordStatus::registered,
        PlatformInviteRecordStatus::pending, PlatformInviteRecordStatus::revoked,
        PlatformInviteRecordStatus::rewarded};
    for (int i = 0; i < 5; ++i) {
        PlatformInviteRecord r;
        r.email = emails[i];
        r.status = statuses[i];
        // Registrations lie 30 hours apart, so the last one is 4 × 30 = 120 hours, or five days,
        // after the first.
        r.registeredAt = start + std::chrono::hours(30 * i);
        // A person who has only registered has no plan and no reward, so period, days and
        // rewardedAt stay untouched for that record.
        if (r.status != PlatformInviteRecordStatus::registered) {
            r.period = i == 4 ? PlatformPlanPeriod::year : PlatformPlanPeriod::month;
            r.days = i == 4 ? 45 : 3;
            // Dereferences registeredAt, so it has to come after the assignment above.
            r.rewardedAt = *r.registeredAt + 2h;
        }
        records.push_back(r);
    }
    return records;
}

class GalleryInviteSource : public PlatformInviteRewardSource {
public:
    QCoro::Task<PlatformInviteOverview> overview() override { co_return galleryInviteOverview(); }
    // Both arguments are ignored: whatever is asked for, the answer is the same five records with
    // 5 beside them.
    QCoro::Task<PlatformInviteRecordPage> records(int, int) override {
        co_return PlatformInviteRecordPage{galleryInviteRecords(), 5};
    }
};

// Never instantiated. It derives from PlatformAccount only to reach its protected members from a
// static function.
struct GalleryInviteAccount : PlatformAccount {
    static void signIn(PlatformAccount& account) {
        // Naming the member through the derived class passes the access check, while the pointer
        // still belongs to the base and so works on a plain PlatformAccount. The token is set
        // before setState, so code that reacts to the new state already finds it.
        account.*(&GalleryInviteAccount::token_) = std::string("gallery");
        PlatformAccountState state;
        state.subscription = PlatformSubscription{};
        state.subscription->email = "reader@example.com";
        account.setState(state);
    }
};

enum class InviteFace { page, rules, records, banner };

// Advances the clock by 90 × 16 ms = 1.44 s. Deferred deletions are sent explicitly because
// processEvents can leave them waiting when no event loop is running.
void inviteSettle(test::ScreenHost& host) {
    for (int i = 0; i < 90; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        host.clock()->advance(16ms);
    }
}

QImage inviteShot(vessa::Brightness brightness, QSize size, InviteFace face) {
    // The language is loaded before any widget is built, so texts read in a constructor are
    // English too.
    AppLocalizations::load("en");
    test::ScreenHost host(
        {.brightness = brightness,
         .size = size,
         .overrides = std::vector<Override>{
             platformInviteRewardSourceProvider.overrideWithValue(std::make_shared<GalleryInviteSource>())}});
    ProviderContainer& c = *host.container();
    c.read(platformInviteProvider); // signing in then fetches the overview
    GalleryInviteAccount::signIn(c.notifier(platformAccountProvider));
    // Gives the overview fetch started by the sign-in a chance to finish before the screen is
    // created.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QWidget* screen = nullptr;
    switch (face) {
    case InviteFace::page:
        screen = new InvitePage(host.host());
        break;
    case InviteFace::rules:
        screen = new InviteRulesSheet(galleryInviteOverview(), host.host());
        break;
    case InviteFace::records: {
        const PlatformInviteOverview o = galleryInviteOverview();
        screen = new InviteRecordsPage(o.stats, o.inviteeBonusDays, nullptr, host.host());
        break;
    }
    case InviteFace::banner: {
        screen = new QWidget(host.host());
        auto* column = new QVBoxLayout(screen);
        column->setContentsMargins(18, 24, 18, 24);
        PlatformInviteOverview one = galleryInviteOverview();
        column->addWidget(new InviteBanner(one, screen));
        // The second banner gets the same overview without rules, which puts both forms of the
        // banner in one picture.
        one.rules.clear();
        column->addWidget(new InviteBanner(one, screen));
        column->addWidget(new InviteEntry(vessa::TextStyle{}, screen));
        column->addStretch(1);
        break;
    }
    }
    host.setContent(screen);
    host.show();
    inviteSettle(host);
    return host.render();
}

// Shows the file a user would save, not the page on screen: the poster is encoded as PNG and
// decoded again.
QImage posterShot(vessa::Brightness brightness, PlatformInviteOverview overview) {
    AppLocalizations::load("en");
    test::ScreenHost host(
        {.brightness = brightness, .size = QSize(390, 844), .overrides = std::vector<Override>{}});
    auto* page = new InvitePosterPage(overview, host.host());
    host.setContent(page);
    host.show();
    inviteSettle(host);
    const std::optional<QByteArray> png = page->poster()->renderPng();
    QImage image;
    // If no PNG was made, the image stays null, and so does the scaled result. A 900 × 1500 poster
    // comes out as 300 × 500.
    if (png) image.loadFromData(*png, "PNG");
    // The sheet shows it at a third of its pixels, as the poster's own size.
    return image.scaled(image.size() / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage renderInviteScreens(vessa::Brightness b) {
    const QSize narrow(390, 844);
    return screens::renderSheet(
        "Invitations", b,
        {{"390 × 844",
          {{"invite page", inviteShot(b, narrow, InviteFace::page)},
           {"rules sheet", inviteShot(b, narrow, InviteFace::rules)},
           {"records page", inviteShot(b, narrow, InviteFace::records)},
           {"Me banner and row", inviteShot(b, QSize(390, 320), InviteFace::banner)}}}});
}

QImage renderInvitePoster(vessa::Brightness b) {
    AppLocalizations::load("en");
    PlatformInviteOverview plain = galleryInviteOverview();
    // With no bonus days and a bare code as the link, this copy exercises the poster's two special
    // cases. The shared data is not changed.
    plain.inviteeBonusDays = 0;
    plain.link = "WREN42";
    std::vector<screens::SheetCell> cells{
        {"saved PNG (900 × 1500, shown at 1/3)", posterShot(b, galleryInviteOverview())},
        {"no bonus, a link without a host", posterShot(b, plain)}};
    AppLocalizations::load("en");
    test::ScreenHost host({.brightness = b, .size = QSize(390, 844), .overrides = std::vector<Override>{}});
    // The third cell is the page as seen on screen, so it is rendered by the host and does not go
    // through posterShot.
    auto* page = new InvitePosterPage(galleryInviteOverview(), host.host());
    host.setContent(page);
    host.show();
    inviteSettle(host);
    cells.push_back({"poster page", host.render()});
    return screens::renderSheet("Invitation poster", b, {{"poster", cells}});
}

const screens::RegisterScreen kInviteScreens("invite-screens", renderInviteScreens);
const screens::RegisterScreen kInvitePoster("invite-poster", renderInvitePoster);

} // namespace
