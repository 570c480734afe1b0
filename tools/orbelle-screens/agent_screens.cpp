// The agent programme: the centre at each stage, and the application form, a commission list and
// the withdrawal form of an active agent. The service is not reached: the account holds a token
// and the overview is set, so every page shows what it shows with that overview.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/common/async_utils.h"
#include "app/features/agent_apply_page.h"
#include "app/features/agent_center_page.h"
#include "app/features/agent_records_pages.h"
#include "app/features/agent_withdraw_page.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_agent.h"
#include "app/widgets/scaffold.h"
#include "testing/screen_harness.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/context.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {

using namespace orbelle;

// Signed in as far as the agent state can tell, without a session anywhere.
class GalleryAgentAccount : public PlatformAccount {
public:
    // agentShot installs this class through platformAccountFactoryService, so the container itself
    // creates the account. Setting the token in the constructor means it is there from the first
    // moment a provider can look at the account.
    GalleryAgentAccount() { token_ = "Bearer gallery"; }
};

// Only the platform id is filled in; the other settings and options keep their defaults. agentShot
// puts the result in place of the container's own API object.
std::shared_ptr<PlatformApi> agentGalleryApi() {
    auto config = std::make_shared<PlatformConfig>();
    config->platformId = "gallery";
    PlatformApiOptions options;
    options.config = config;
    return std::make_shared<PlatformApi>(std::move(options));
}

// Starts from an eligible user with an application on file, then lets the stage change only what
// differs. The ineligible and eligible stages remove the application and leave status at its
// default; the other six set a status.
PlatformAgentOverview galleryOverview(PlatformAgentStage stage) {
    PlatformAgentOverview o;
    // The flag is stored next to the numbers and not computed here, so they have to be kept in
    // step by hand: 12 against 10 goes with true, and 4 against 10 in the ineligible stage goes
    // with false.
    o.eligibility = {12, 10, true};
    o.inviteUrl = "https://www.orbelle.example/#/register?code=LUCKY8";
    o.rules.firstOrderRate = 30;
    o.rules.confirmDays = 7;
    o.rules.levels = {{1, 0, 20}, {2, 50, 25}, {3, 150, 30}};
    o.rules.withdraw = {10000, "7.20", 50000, "1", "1.5"};
    o.application = PlatformAgentApplication{"lucky", 1767225600, std::nullopt};
    // Shared by the active, suspended, frozen and revoked stages, so those four pictures show the
    // same money and differ by status. The earlier stages get no balance.
    const PlatformAgentBalance balance{128000, 20000, 3000, 4500};
    switch (stage) {
    case PlatformAgentStage::ineligible:
        o.eligibility = {4, 10, false};
        o.application.reset();
        break;
    case PlatformAgentStage::eligible:
        o.application.reset();
        break;
    case PlatformAgentStage::pending:
        o.status = PlatformAgentStatus::pending;
        break;
    case PlatformAgentStage::rejected:
        o.status = PlatformAgentStatus::rejected;
        // Dereferencing is valid because application was filled in above and this stage does not
        // reset it.
        o.application->reviewNote = "The channel could not be verified.";
        break;
    case PlatformAgentStage::suspended:
        o.status = PlatformAgentStatus::suspended;
        o.balance = balance;
        break;
    case PlatformAgentStage::frozen:
        o.status = PlatformAgentStatus::frozen;
        o.balance = balance;
        break;
    case PlatformAgentStage::revoked:
        o.status = PlatformAgentStatus::revoked;
        o.balance = balance;
        break;
    case PlatformAgentStage::active: {
        o.status = PlatformAgentStatus::active;
        o.balance = balance;
        // These values must agree with each other and with rules.levels above. 64 paid invitees
        // lie between the 50 of level 2 and the 150 of level 3, so the level is 2 at rate 25, and
        // 150 - 64 leaves 86 remaining.
        PlatformAgentLevel level;
        level.level = 2;
        level.rate = 25;
        level.paidInvitees = 64;
        level.nextLevel = 3;
        level.nextLevelMin = 150;
        level.remaining = 86;
        o.level = level;
        o.domain = PlatformAgentDomain{"lucky", "https://lucky.agent.orbelle.example",
                                       PlatformAgentDomainStatus::active, std::nullopt, std::nullopt};
        break;
    }
    }
    return o;
}

// Runs 120 rounds of 16 ms, which moves the host's clock on by 1920 ms in frame-sized steps.
// Deferred deletes need the explicit call, as processEvents leaves them alone outside an event
// loop.
void agentSettle(test::ScreenHost& host) {
    for (int i = 0; i < 120; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        host.clock()->advance(std::chrono::milliseconds(16));
    }
}

enum class AgentFace { centre, apply, records, withdraw };

// A commission list of the gallery's own, one page of twelve.
QWidget* galleryRecords(QWidget* parent) {
    // The page number and the cancel token are ignored, so any request gets the same twelve rows.
    // The lambda captures nothing, which matters for a coroutine: after it suspends it would read
    // captures from the closure object, and that may be gone by then.
    auto fetch = [](int, PlatformCancelToken) -> QCoro::Task<AgentListPage> {
        // An answer comes later, as the service's does: the rows are built in the page.
        co_await delay(std::chrono::milliseconds(0));
        AgentListPage page;
        for (int i = 0; i < 12; ++i) {
            PlatformAgentCommission item;
            item.id = i + 1;
            // Each row is 86400 seconds, one day, later than the row before it, so the list runs
            // from oldest to newest.
            item.createdAt = 1767225600 + i * 86400;
            item.emailMasked = "fr***" + std::to_string(i) + "@example.com";
            item.orderAmount = 3000 + i * 500;
            // The rule and the rate on the next line use the same test and must change together.
            // Rows 0, 4 and 8 are agent_first at 30, the rest agent_level at 25, matching the
            // first-order rate and the level 2 rate in galleryOverview.
            item.rule = i % 4 == 0 ? "agent_first" : "agent_level";
            item.rate = i % 4 == 0 ? 30 : 25;
            // Row 1 has an order of 3500 at 25, so 3500 × 25 / 100 = 875. Row 5 would come to 1375
            // but gets a fixed negative amount, so that the list also holds a reversed entry. The
            // cast makes the multiplication 64-bit before the integer division.
            item.amount = i == 5 ? -750 : item.orderAmount * std::int64_t(item.rate) / 100;
            // Row 5 has to be tested first, because 5 % 3 is 2 and it would otherwise count as
            // settled. Rows 0, 3, 6 and 9 are confirming.
            item.status = i == 5  ? PlatformAgentCommissionStatus::reversed
                          : i % 3 ? PlatformAgentCommissionStatus::settled
                                  : PlatformAgentCommissionStatus::confirming;
            // item is captured by value because it is local to this loop pass, while the list
            // calls the row builder afterwards with its own context widget.
            page.items.push_back({std::to_string(item.id), [item](const QWidget* context) {
                                      return agentRecordRow(
                                          agentCommissionLook(currentAppLocalizations(), item), context);
                                  }});
        }
        // Equal to the number of rows returned, so the first answer is already the whole list.
        page.total = 12;
        co_return page;
    };
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    ScaffoldParams params;
    params.title = QString::fromStdString(currentAppLocalizations().agentCommissions());
    // Below the bar, as the ledger pages place it.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The padding is asked of parent, which is already inside the host, since body has no parent
    // yet at this point.
    column->setContentsMargins(0, int(vessa::contentTopPadding(parent)), 0, 0);
    column->addWidget(
        new AgentPagedList(fetch, QString::fromStdString(currentAppLocalizations().agentCommissionsEmpty())));
    params.body = body;
    layout->addWidget(new Scaffold(std::move(params), page));
    return page;
}

// Draws one page for one stage in a host of its own. The language is loaded first because
// galleryRecords reads its title and empty text from the current localizations while it is being
// built.
QImage agentShot(vessa::Brightness brightness, QSize size, AgentFace face, PlatformAgentStage stage) {
    AppLocalizations::load("en");
    test::ScreenHost host(
        {.brightness = brightness,
         .size = size,
         .overrides = std::vector<Override>{platformApiProvider.overrideWithValue(agentGalleryApi()),
                                            platformAccountFactoryService.overrideWithValue([] {
                                                return std::shared_ptr<PlatformAccount>(
                                                    std::make_shared<GalleryAgentAccount>());
                                            })}});
    // Set before the page exists, so the page finds the wanted stage when it is first built and
    // not an empty state.
    host.container()->notifier(platformAgentProvider).setState({galleryOverview(stage), false, std::nullopt});
    QWidget* page = nullptr;
    switch (face) {
    case AgentFace::centre:
        page = new PlatformAgentCenterPage(host.host());
        break;
    case AgentFace::apply:
        page = new AgentApplyPage(std::nullopt, false, host.host());
        break;
    case AgentFace::records:
        page = galleryRecords(host.host());
        break;
    case AgentFace::withdraw:
        page = new AgentWithdrawPage(host.host());
        break;
    }
    host.setContent(page);
    host.show();
    agentSettle(host);
    // The refresh the page starts fails without a service; the overview stays as set.
    host.container()->notifier(platformAgentProvider).setState({galleryOverview(stage), false, std::nullopt});
    // A second round of settling is needed so that the page can rebuild from the overview just put
    // back; rendering at once could still show the failed refresh.
    agentSettle(host);
    return host.render();
}

QImage renderAgentCentre(vessa::Brightness brightness) {
    const QSize narrow(390, 844);
    using Stage = PlatformAgentStage;
    std::vector<screens::SheetRow> rows;
    // The lambda appends to rows, so the order of the two calls below is the order on the sheet.
    // Together they cover the eight stages that galleryOverview handles.
    const auto row = [&](const char* title, std::vector<std::pair<const char*, Stage>> stages) {
        screens::SheetRow r{title, {}};
        for (const auto& [caption, stage] : stages)
            r.cells.push_back({caption, agentShot(brightness, narrow, AgentFace::centre, stage)});
        rows.push_back(std::move(r));
    };
    row("before and during the application", {{"not yet eligible", Stage::ineligible},
                                              {"eligible", Stage::eligible},
                                              {"in review", Stage::pending},
                                              {"declined", Stage::rejected}});
    row("agents", {{"active", Stage::active},
                   {"paused", Stage::suspended},
                   {"frozen", Stage::frozen},
                   {"revoked", Stage::revoked}});
    return screens::renderSheet("Agent centre", brightness, rows);
}

QImage renderAgentForms(vessa::Brightness brightness) {
    const QSize narrow(390, 844);
    std::vector<screens::SheetRow> rows;
    // The stage has to suit the page. The application form is drawn as eligible, where
    // galleryOverview leaves no application on file, while the withdrawal form is drawn as active,
    // where there is a balance.
    rows.push_back(
        {"the application, the ledger and the withdrawal",
         {{"application", agentShot(brightness, narrow, AgentFace::apply, PlatformAgentStage::eligible)},
          {"commission list", agentShot(brightness, narrow, AgentFace::records, PlatformAgentStage::active)},
          {"withdrawal", agentShot(brightness, narrow, AgentFace::withdraw, PlatformAgentStage::active)}}});
    return screens::renderSheet("Agent forms", brightness, rows);
}

const screens::RegisterScreen kAgentCentre("agent-centre", renderAgentCentre);
const screens::RegisterScreen kAgentForms("agent-forms", renderAgentForms);

} // namespace
