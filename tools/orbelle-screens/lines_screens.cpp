// The Locations screen as a user meets it: loading, signed out, the list on a narrow and a wide
// window, a search without results and a delay test running.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/l10n/app_localizations.h"
#include "app/models/group_building.h"
#include "app/pages/simple_lines_view.h"
#include "app/pages/tab_pages.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_lines.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/simple_groups.h"
#include "testing/lines_fixture.h"
#include "testing/screen_harness.h"

#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>
#include <QLineEdit>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// The states one picture can show. `linesShot` derives from them which providers are filled, so a
// new value has to be checked against each of its conditions.
enum class LinesShot { loading, guest, list, noResults, testing };

// Derives from the account class only to reach its protected parts. It works on an account that
// already exists and is not itself created here.
struct LinesGalleryAccount : PlatformAccount {
    static void signIn(PlatformAccount& account, bool busy) {
        // Naming the member through the derived class satisfies the access rule for protected
        // members. The resulting pointer still belongs to the base class, so it can be applied to
        // any PlatformAccount.
        account.*(&LinesGalleryAccount::token_) = std::string("gallery");
        PlatformSubscription s;
        s.email = "reader@example.com";
        s.planId = 3;
        s.planName = "Pro";
        // 200 x 2^30 is 214748364800, which does not fit in 32 bits, so the constant has to be a
        // long long before the shift.
        s.transferEnable = 200LL << 30;
        s.subscribeUrl = "https://sub.example/s/gallery";
        PlatformAccountState state;
        state.subscription = s;
        state.profileId = 1;
        state.busy = busy;
        account.setState(state);
    }
};

QImage linesShot(vessa::Brightness brightness, QSize size, LinesShot shot) {
    AppLocalizations::load("en");
    const GroupList groups = lines_fixture::linesGroups(24);
    // True for the list, the empty search and the running test. The loading and signed out
    // pictures get an empty group list and no current group.
    const bool hasGroup = shot != LinesShot::loading && shot != LinesShot::guest;
    // The overrides are passed to the host when it is constructed, so the page never reads the
    // real values of these providers.
    std::vector<Override> overrides = {
        coreStatusProvider.overrideWithValue(CoreStatus::connected),
        currentProfileIdProvider.overrideWithValue(std::optional<std::int64_t>(1)),
        groupsProvider.overrideWithValue(hasGroup ? groups : GroupList()),
        simpleCurrentGroupProvider.overrideWithValue(
            hasGroup ? std::optional<Group>(*groups.find(lines_fixture::kLinesGroup)) : std::nullopt),
    };
    ::test::ScreenHost host({.brightness = brightness, .size = size, .overrides = overrides});
    ProviderContainer& c = *host.container();
    c.notifier(initProvider).setState(shot != LinesShot::loading);
    // Loading still gets an account and a catalogue, but the account is busy and the groups are
    // missing. Only the signed out picture has neither.
    if (shot != LinesShot::guest) {
        LinesGalleryAccount::signIn(c.notifier(platformAccountProvider), shot == LinesShot::loading);
        c.notifier(platformLinesProvider).setState(lines_fixture::linesCatalog());
    }
    if (hasGroup) {
        // Results are stored together with the test URL, so the URL is read from the same provider
        // that resolves it for the group.
        const std::string url = c.read(realTestUrlProvider(groups.find(lines_fixture::kLinesGroup)->testUrl));
        std::vector<Delay> delays;
        for (int i = 0; i < 24; i += 2)
            delays.push_back({lines_fixture::lineName(i), url, std::int64_t(i == 6 ? -1 : 60 + i * 23)});
        c.notifier(delayDataSourceProvider).setDelays(delays);
    }
    if (shot == LinesShot::testing) {
        c.notifier(delayTestingGroupsProvider).start(lines_fixture::kLinesGroup);
        // Half way through: the lines without a result yet still wait or run.
        const std::string url = c.read(realTestUrlProvider(groups.find(lines_fixture::kLinesGroup)->testUrl));
        DelayTestMoves moves;
        for (int i = 8; i < 24; ++i) {
            moves.acquired.push_back(delayTestKey(url, lines_fixture::lineName(i)));
            if (i % 8 == 0) moves.started.push_back(moves.acquired.back());
        }
        c.notifier(pendingDelayTestsProvider).apply(moves);
    }
    // The page is created after all providers are filled, so its first build already shows the
    // wanted state.
    QWidget* page = createSimpleLinesView(c, host.host());
    host.setContent(page);
    host.show();
    // The search text is inserted through the field's own line edit once the page is shown, so the
    // page filters by its normal path.
    if (shot == LinesShot::noResults)
        if (auto* field = page->findChild<vessa::TextField*>("simple-line-search"))
            field->lineEdit()->insert("atlantis");
    // A fixed step is used and not a wait for rest, so every picture shows the same moment even if
    // something on the page keeps moving.
    host.clock()->advance(600ms);
    QCoreApplication::processEvents();
    return host.render();
}

// Ties `linesShot` to the shared sheet renderer, so the registrations below only choose a title, a
// size and the states.
QImage renderLinesSheet(vessa::Brightness b, const QString& title, QSize size,
                        const std::vector<std::pair<QString, LinesShot>>& shots) {
    return screens::renderShotSheet(b, title, size, shots, linesShot);
}

const screens::RegisterScreen kLinesStates("lines-states", [](vessa::Brightness b) {
    return renderLinesSheet(b, "Locations screen, states", QSize(390, 760),
                            {{"loading", LinesShot::loading},
                             {"signed out", LinesShot::guest},
                             {"no results", LinesShot::noResults},
                             {"delay test running", LinesShot::testing}});
});
// This sheet and the wide one show the same list state and differ only in window size, 390 x 844
// against 1100 x 760.
const screens::RegisterScreen kLinesNarrow("lines-narrow", [](vessa::Brightness b) {
    return renderLinesSheet(b, "Locations screen, narrow", QSize(390, 844), {{"list", LinesShot::list}});
});
const screens::RegisterScreen kLinesWide("lines-wide", [](vessa::Brightness b) {
    return renderLinesSheet(b, "Locations screen, wide", QSize(1100, 760), {{"list", LinesShot::list}});
});

} // namespace
