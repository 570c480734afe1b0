/*
 * Shows an agent's standing as a page drawn from one provider state: loading, an error with a
 * retry, or a view for the stage in the overview. The constructor draws the state already held,
 * then listens for later ones and queues a refresh; each state goes through show(), which replaces
 * the whole content and the header action. Button callbacks hold a QPointer to their page, since
 * they may run after it has gone. The sheet at the end shows a link as a QR code and saves it as
 * an image through two coroutines, with saving_ letting one save run at a time.
 */
#include "app/features/agent_center_page.h"

#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/features/agent_apply_page.h"
#include "app/features/agent_records_pages.h"
#include "app/features/agent_rules_page.h"
#include "app/features/agent_widgets.h"
#include "app/features/agent_withdraw_page.h"
#include "app/features/platform_account_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/platform_agent.h"
#include "app/services/dialogs.h"
#include "app/services/picker.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "app/widgets/qr_code_view.h"
#include "app/widgets/scaffold.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/shell/null_status.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"

#include <QMetaObject>
#include <QVBoxLayout>

#include <chrono>

namespace orbelle {

namespace {

template <class Page> void pushAgentPage(QWidget* context) {
    vessa::BaseNavigator::push(context, [](QWidget* parent) { return new Page(parent); });
}

// A named empty slug: GCC 12 warns of a destroyed `std::nullopt` temporary here (a false report).
const std::optional<std::string> kNoSlug;

// The slug is copied into the builder, so the builder doesn't depend on the caller's string still
// being there when it runs.
void pushApply(QWidget* context, const std::optional<std::string>& slug, bool changeDomain) {
    vessa::BaseNavigator::push(context, [slug, changeDomain](QWidget* parent) {
        return new AgentApplyPage(slug, changeDomain, parent);
    });
}

// Whole seconds since the epoch of the app's clock, to compare with the domain's
// changeAvailableAt. It reads appClock() and not the system clock directly, so a replaced clock
// also moves the domain card's dates.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count();
}

} // namespace

PlatformAgentCenterPage::PlatformAgentCenterPage(QWidget* parent)
    : QWidget(parent), container_(containerOf(parent)) {
    setObjectName("platform-agent-center-page");
    holder_ = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    switcher_ =
        new vessa::NullStatusSwitcher({.loading = true, .emptyStatus = new QWidget, .child = holder_});
    scaffold_ = fillPlatformPage(this, switcher_, qs(currentAppLocalizations().agentCenter()));
    // Must come after switcher_ and scaffold_ are set, since show() uses both. Drawing the held
    // state at once means a known overview appears without waiting for the refresh.
    show(container_.read(platformAgentProvider));
    // The callback captures a bare this, so the subscription must not outlive the page; the bag
    // holds it for that reason.
    subscriptions_.add(container_.listen(
        platformAgentProvider, [this](const PlatformAgentState*, const PlatformAgentState& s) { show(s); }));
    // Some colours are read once while the view is built, such as the primary colour of the
    // invitee count, so a theme change has to build the content again.
    rebuildOnThemeChange(this, [this] { show(container_.read(platformAgentProvider)); });
    // After the first frame, and only while the page is still there.
    QPointer<PlatformAgentCenterPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) detachFor(self.data(), self->container_.notifier(platformAgentProvider).refresh());
        },
        Qt::QueuedConnection);
}

PlatformAgentCenterPage::~PlatformAgentCenterPage() = default;

// Swaps the shown content; null leaves the holder empty. The old widget is deleted later from the
// event loop and not on the spot, because a rebuild may start in a click on a button inside it,
// which must survive until its handler returns.
void PlatformAgentCenterPage::setContent(QWidget* content) {
    if (content_) content_->deleteLater();
    content_ = content;
    if (content) holder_->layout()->addWidget(content);
}

// Draws a state by a fixed precedence: an overview wins over an error, and an error over loading.
// When a refresh fails while an earlier overview is still in the state, the stage view therefore
// stays and the error isn't shown.
void PlatformAgentCenterPage::show(const PlatformAgentState& state) {
    const AppLocalizations& l10n = currentAppLocalizations();
    ScaffoldParams params = scaffold_->params();
    params.body = nullptr;
    // The params are a copy of those in force, so without this each new state would add one more
    // header action beside the old ones.
    params.actionWidgets.clear();
    if (state.overview) {
        QPointer<PlatformAgentCenterPage> self(this);
        // The header holds a single action: the commissions when the overview has a ledger,
        // otherwise the rules.
        if (state.overview->hasLedger())
            params.actionWidgets.push_back(agentHeaderAction(
                qs(l10n.agentCommissions()),
                [self] {
                    if (self) pushAgentPage<AgentCommissionsPage>(self);
                },
                "agent-header-commissions"));
        else
            params.actionWidgets.push_back(agentHeaderAction(
                qs(l10n.agentRules()),
                [self] {
                    if (self) pushAgentPage<AgentRulesPage>(self);
                },
                "agent-header-rules"));
    }
    scaffold_->setParams(std::move(params));
    // True just while there is neither an overview nor an error, so a refresh over known data
    // doesn't hide that data behind the loading view.
    switcher_->setLoading(!state.overview && !state.error);
    if (state.overview) {
        // Follows what is on screen: the stage while a stage view is shown, and empty in the error
        // and loading branches.
        shownStage_ = state.overview->stage();
        setContent(stageView(*state.overview));
    } else if (state.error) {
        shownStage_.reset();
        setContent(errorView(state));
    } else {
        shownStage_.reset();
        setContent(nullptr);
    }
}

// Expects state.error to be set, as show() checks. During a retry the state can hold the error and
// loading together; the button then gets an empty callback and the loading flag, so a second press
// doesn't start another refresh.
QWidget* PlatformAgentCenterPage::errorView(const PlatformAgentState& state) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* message = new InlineMessage(qs(state.error.value_or(l10n.loading())), vessa::BannerLevel::error);
    message->setObjectName("agent-error");
    QPointer<PlatformAgentCenterPage> self(this);
    std::function<void()> retry;
    if (!state.loading)
        retry = [self] {
            if (self) detachFor(self.data(), self->container_.notifier(platformAgentProvider).refresh());
        };
    QWidget* button = simpleActionButton(qs(l10n.retry()), retry, nullptr, false, state.loading, this);
    button->setObjectName("agent-retry");
    auto* row = agentRow({button}, 0);
    // The stretch takes the spare width to the right, so the button stays at the start of the row.
    static_cast<QBoxLayout*>(row->layout())->addStretch(1);
    return new SimplePageBody({message, row});
}

QWidget* PlatformAgentCenterPage::ratesCard(const PlatformAgentOverview& overview) {
    const AppLocalizations& l10n = currentAppLocalizations();
    return agentCard({agentText(l10n.agentRates(), SimpleTextStyle::body, this, false, true),
                      agentRateTable(overview.rules, this),
                      agentText(l10n.agentRatesHint(), SimpleTextStyle::caption, this, true)});
}

// Passes no QR callback to the link actions, unlike domainCard(), which opens the QR sheet from
// there.
QWidget* PlatformAgentCenterPage::inviteCard(const std::string& url) {
    const AppLocalizations& l10n = currentAppLocalizations();
    return agentCard({agentText(l10n.agentInviteLink(), SimpleTextStyle::body, this, false, true),
                      agentLinkBox(url, AgentGlyphs::link(), this), agentLinkActions(url, nullptr, this)});
}

// Collects the cards for the stage in body and an optional button in trailing, then hands both to
// agentPageBody(). Cards that rest on optional data are added after a check here, because
// shortBalanceCard(), levelCard() and domainCard() dereference that data unchecked.
QWidget* PlatformAgentCenterPage::stageView(const PlatformAgentOverview& overview) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<PlatformAgentCenterPage> self(this);
    std::vector<QWidget*> body;
    QWidget* trailing = nullptr;
    const PlatformAgentEligibility& eligibility = overview.eligibility;
    switch (overview.stage()) {
    case PlatformAgentStage::ineligible: {
        // Two texts so that the figures can differ in style: with 3 paid invitees of 5 required,
        // "3" is set large in the primary colour and " / 5" muted beside it.
        auto* count = agentRow(
            {agentText(std::to_string(eligibility.paidInvitees), SimpleTextStyle::price, this, false, true,
                       vessa::colorScheme(this).primary),
             agentText(" / " + std::to_string(eligibility.required), SimpleTextStyle::plan, this, true)},
            0);
        // Takes the spare width, so the two texts stay next to each other and read as one figure.
        static_cast<QBoxLayout*>(count->layout())->addStretch(1);
        QWidget* card =
            agentCard({agentText(l10n.agentPaidInvitees(), SimpleTextStyle::caption, this, true), count,
                       agentProgress(eligibility.progress()),
                       agentText(l10n.agentEligibilityHint(eligibility.missing(), overview.rules.confirmDays),
                                 SimpleTextStyle::caption, this, true)});
        card->setObjectName("agent-eligibility");
        body = {card, ratesCard(overview)};
        if (overview.inviteUrl) body.push_back(inviteCard(*overview.inviteUrl));
        break;
    }
    case PlatformAgentStage::eligible: {
        QWidget* titles = agentColumn(
            {agentText(l10n.agentEligibleTitle(), SimpleTextStyle::body, this, false, true),
             agentText(l10n.agentPaidInviteesCount(eligibility.paidInvitees, eligibility.required),
                       SimpleTextStyle::caption, this, true)},
            2);
        QWidget* card = agentCard(
            {agentRow({titles, new AgentBadge(qs(l10n.agentEligibleBadge()), AgentTone::success)}, 10, 0)});
        card->setObjectName("agent-eligible");
        body = {card, ratesCard(overview)};
        if (overview.inviteUrl) body.push_back(inviteCard(*overview.inviteUrl));
        // A first application: no slug to start from, and changeDomain false.
        trailing = simpleActionButton(
            qs(l10n.agentApplyTitle()),
            [self] {
                if (self) pushApply(self, kNoSlug, false);
            },
            nullptr, true, false, this);
        trailing->setObjectName("agent-apply");
        break;
    }
    case PlatformAgentStage::pending: {
        std::vector<std::string> lines;
        // The first line depends on what is known: submission time, dot and host when submittedAt
        // is set, the host alone when it isn't, and no such line without an application. The hint
        // follows in each case.
        if (overview.application) {
            std::string line;
            if (overview.application->submittedAt)
                line = l10n.agentSubmittedAt(agentDateTime(*overview.application->submittedAt)) + " · ";
            lines.push_back(line + agentHostOf(overview.application->slug));
        }
        lines.push_back(l10n.agentPendingHint());
        body = {agentStatusCard(AgentGlyphs::clock(), AgentTone::accent, l10n.agentPendingTitle(), lines,
                                nullptr, this)};
        trailing = agentSupportButton(false, this);
        break;
    }
    case PlatformAgentStage::rejected: {
        // A missing note and one made up of blanks both end as an empty string here, so the reason
        // line falls back to the text for unknown and is never left bare.
        std::string note = overview.application && overview.application->reviewNote
                               ? trim(*overview.application->reviewNote)
                               : std::string();
        if (note.empty()) note = l10n.unknown();
        QWidget* action = nullptr;
        // A new application is offered just while the account is still eligible; otherwise action
        // stays null and the card has no button.
        if (eligibility.eligible) {
            std::optional<std::string> slug;
            // The form opens with the rejected slug, so the user can correct it and needn't type
            // it again. Without an application it stays empty.
            if (overview.application) slug = overview.application->slug;
            action = simpleActionButton(
                qs(l10n.agentReapply()),
                [self, slug] {
                    if (self) pushApply(self, slug, false);
                },
                nullptr, true, false, this);
            action->setObjectName("agent-reapply");
        }
        body = {agentStatusCard(AgentGlyphs::alert(), AgentTone::error, l10n.agentRejectedTitle(),
                                {l10n.agentRejectedReason(note)}, action, this)};
        trailing = agentSupportButton(false, this);
        break;
    }
    // The three stages share one layout and differ in the status card. Balance and ledger entries
    // follow whenever the overview has them, so the user can still look up earlier earnings.
    case PlatformAgentStage::suspended:
    case PlatformAgentStage::frozen:
    case PlatformAgentStage::revoked: {
        const PlatformAgentStage stage = overview.stage();
        if (stage == PlatformAgentStage::suspended)
            body.push_back(agentStatusCard(AgentGlyphs::alert(), AgentTone::warning,
                                           l10n.agentSuspendedTitle(), {l10n.agentSuspendedHint()}, nullptr,
                                           this));
        else if (stage == PlatformAgentStage::frozen)
            body.push_back(agentStatusCard(AgentGlyphs::lock(), AgentTone::error, l10n.agentFrozenTitle(),
                                           {l10n.agentFrozenHint()}, nullptr, this));
        else
            body.push_back(agentStatusCard(AgentGlyphs::info(), AgentTone::neutral, l10n.agentRevokedTitle(),
                                           {l10n.agentRevokedHint()}, nullptr, this));
        if (overview.balance) body.push_back(shortBalanceCard(overview));
        if (overview.hasLedger()) body.push_back(ledgerEntries(false));
        trailing = agentSupportButton(false, this);
        break;
    }
    // The balance card is shown even without a balance in the overview, as balanceCard() has its
    // own fallback; level and domain are left out when absent.
    case PlatformAgentStage::active:
        body.push_back(balanceCard(overview));
        if (overview.level) body.push_back(levelCard(overview));
        if (overview.domain) body.push_back(domainCard(overview));
        body.push_back(ledgerEntries(true));
        break;
    }
    QWidget* view = agentPageBody(std::move(body), trailing);
    view->setObjectName("agent-stage-" + QString::fromUtf8(enumName(overview.stage()).data()));
    return view;
}

// Precondition: overview.balance is set. Unlike balanceCard() it has no fallback, so callers must
// check first.
QWidget* PlatformAgentCenterPage::shortBalanceCard(const PlatformAgentOverview& overview) {
    const AppLocalizations& l10n = currentAppLocalizations();
    vessa::Text* amount =
        agentText(agentCny(overview.balance->available), SimpleTextStyle::value, this, false, true);
    amount->setObjectName("agent-available");
    return agentCard({agentText(l10n.agentAvailableBalance(), SimpleTextStyle::caption, this, true), amount});
}

QWidget* PlatformAgentCenterPage::balanceCard(const PlatformAgentOverview& overview) {
    const AppLocalizations& l10n = currentAppLocalizations();
    // Without a balance in the overview the card uses a default one, so the layout stays the same
    // and the code below needs no further checks.
    const PlatformAgentBalance balance = overview.balance.value_or(PlatformAgentBalance{});
    const AgentStatusBadgeLook badge = agentStatusBadge(l10n, overview);
    std::vector<QWidget*> children;
    children.push_back(
        agentRow({agentText(l10n.agentAvailableBalance(), SimpleTextStyle::caption, this, true),
                  new AgentBadge(qs(badge.label), badge.tone)},
                 8, 0));
    vessa::Text* amount = agentText(agentCny(balance.available), SimpleTextStyle::value, this, false, true);
    amount->setObjectName("agent-available");
    children.push_back(amount);
    QWidget* stats =
        agentRow({agentMiniStat(l10n.agentPendingConfirm(), agentCny(balance.pendingConfirm), this),
                  agentMiniStat(l10n.agentMonthCommission(), agentCny(balance.month), this)},
                 10);
    // Equal stretch factors share the row evenly between the two figures, however long either
    // amount is, as far as their minimum sizes allow.
    static_cast<QBoxLayout*>(stats->layout())->setStretch(0, 1);
    static_cast<QBoxLayout*>(stats->layout())->setStretch(1, 1);
    children.push_back(stats);
    // Shown just while an amount is on its way out; at zero the line is left out.
    if (balance.withdrawing > 0)
        children.push_back(agentText(l10n.agentWithdrawingAmount(agentCny(balance.withdrawing)),
                                     SimpleTextStyle::caption, this, true));
    // One answer drives three things: whether the button has a callback, whether it is enabled,
    // and whether the minimum amount is shown beneath it. Keep them on the same value, or the
    // button and its explanation can disagree.
    const bool enabled = agentCanWithdraw(overview);
    QPointer<PlatformAgentCenterPage> self(this);
    std::function<void()> open;
    if (enabled)
        open = [self] {
            if (self) pushAgentPage<AgentWithdrawPage>(self);
        };
    QWidget* withdraw = simpleActionButton(qs(l10n.agentWithdraw()), open, nullptr, true, false, this);
    withdraw->setObjectName("agent-withdraw");
    // Lets the button grow across the card while its vertical policy stays as it was.
    withdraw->setSizePolicy(QSizePolicy::Expanding, withdraw->sizePolicy().verticalPolicy());
    withdraw->setEnabled(enabled);
    children.push_back(withdraw);
    if (!enabled) {
        vessa::Text* minimum =
            agentText(l10n.agentWithdrawMinimum(agentCny(overview.rules.withdraw.minAmount)),
                      SimpleTextStyle::caption, this, true);
        minimum->setTextAlign(vessa::TextAlign::center);
        minimum->setObjectName("agent-withdraw-minimum");
        children.push_back(minimum);
    }
    return agentCard(children, 10);
}

// Precondition: overview.level is set, which stageView() checks. The progress bar, the rate cells
// and the caption are drawn from the same level, the last two together with the rules.
QWidget* PlatformAgentCenterPage::levelCard(const PlatformAgentOverview& overview) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const PlatformAgentLevel& level = *overview.level;
    QWidget* header =
        agentRow({agentText(l10n.agentLevelProgress(), SimpleTextStyle::body, this, false, true),
                  agentText(agentLevelCount(l10n, level), SimpleTextStyle::caption, this, true)},
                 8, 0);
    std::vector<QWidget*> cells;
    for (const AgentRateCellLook& cell : agentLevelCells(overview.rules, level))
        cells.push_back(agentRateCell(cell.rate, cell.label, cell.tone, this));
    QWidget* row = agentRow(cells, 6);
    // Gives each cell the same stretch, whatever number agentLevelCells() returns: four cells take
    // about a quarter of the width each, less the gaps of 6.
    for (int i = 0; i < row->layout()->count(); ++i)
        static_cast<QBoxLayout*>(row->layout())->setStretch(i, 1);
    vessa::Text* caption =
        agentText(agentLevelCaption(l10n, overview.rules, level), SimpleTextStyle::caption, this, true);
    caption->setObjectName("agent-level-caption");
    QWidget* card = agentCard({header, agentProgress(level.progress()), row, caption});
    card->setObjectName("agent-level");
    return card;
}

// Precondition: overview.domain is set, which stageView() checks. The callbacks below copy the
// strings they need, because they run long after the overview reference has ended.
QWidget* PlatformAgentCenterPage::domainCard(const PlatformAgentOverview& overview) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const PlatformAgentDomain& domain = *overview.domain;
    // The starting values are also the fallback: a status that is neither active nor suspended is
    // shown as provisioning.
    std::string badge = l10n.agentDomainProvisioning();
    AgentTone tone = AgentTone::accent;
    if (domain.status == PlatformAgentDomainStatus::active) {
        badge = l10n.agentDomainActive();
        tone = AgentTone::success;
    } else if (domain.status == PlatformAgentDomainStatus::suspended) {
        badge = l10n.agentDomainSuspended();
        tone = AgentTone::warning;
    }
    // The host is what the user reads in the box and on the sheet, while the full URL is what the
    // actions and the QR code use.
    const std::string host = domain.host();
    std::vector<QWidget*> children;
    children.push_back(agentRow({agentText(l10n.agentDomainTitle(), SimpleTextStyle::body, this, false, true),
                                 new AgentBadge(qs(badge), tone)},
                                8, 0));
    children.push_back(agentLinkBox(host, AgentGlyphs::link(), this));
    QPointer<PlatformAgentCenterPage> self(this);
    const std::string url = domain.url;
    children.push_back(agentLinkActions(
        url,
        [self, url, host] {
            if (self) showAgentQrSheet(self, url, host);
        },
        this));
    // Read once, so the note and the change button below judge the same moment even if a second
    // passes while the card is being built.
    const std::int64_t now = nowSeconds();
    vessa::Text* note = nullptr;
    // At most one note: a pending change comes before the date of the next one. The date is shown
    // only while it lies ahead: with now at 1000, a changeAvailableAt of 1600 gives a note, but
    // 1000 gives none.
    if (domain.pendingChange)
        note = agentText(l10n.agentDomainChangePending(agentHostOf(domain.pendingChange->slug)),
                         SimpleTextStyle::caption, this, true);
    else if (domain.changeAvailableAt && *domain.changeAvailableAt > now)
        note = agentText(l10n.agentDomainChangeAvailable(agentDate(*domain.changeAvailableAt)),
                         SimpleTextStyle::caption, this, true);
    if (note) {
        note->setObjectName("agent-domain-note");
        children.push_back(note);
    }
    if (overview.inviteUrl) {
        const std::string invite = *overview.inviteUrl;
        vessa::Text* backup = agentText(l10n.agentBackupLink(invite), SimpleTextStyle::caption, this, true);
        // Long links are cut off after two lines on screen; the copy button beside them still
        // copies the whole link, as it holds its own string.
        backup->setMaxLines(2);
        backup->setOverflow(vessa::TextOverflow::ellipsis);
        auto* copy = new vessa::TextButton(qs(l10n.copy()), [self, invite] {
            if (self) copyAgentText(self, invite);
        });
        children.push_back(agentRow({backup, copy}, 8, 0));
    }
    if (agentDomainChangeAllowed(domain, now)) {
        const std::string slug = domain.slug;
        // Opens the same form as an application, but with the current slug filled in and
        // changeDomain true.
        auto* change = new vessa::TextButton(qs(l10n.agentDomainChange()), [self, slug] {
            if (self) pushApply(self, slug, true);
        });
        change->setObjectName("agent-change-domain");
        auto* row = agentRow({change}, 0);
        static_cast<QBoxLayout*>(row->layout())->addStretch(1);
        children.push_back(row);
    }
    QWidget* card = agentCard(children);
    card->setObjectName("agent-domain");
    return card;
}

// Builds the list of record pages. The rules entry is optional: the active stage asks for it, the
// suspended, frozen and revoked ones don't.
QWidget* PlatformAgentCenterPage::ledgerEntries(bool withRules) {
    const AppLocalizations& l10n = currentAppLocalizations();
    // Makes one row; key becomes the row's object name. Capturing this is fine because the lambda
    // is called within this method only, and the page builders passed in capture nothing, so they
    // can be kept by the rows.
    const auto entry = [this](const char* key, const std::string& label, vessa::GlyphPtr glyph,
                              ListItemPageBuilder page) {
        auto* icon = new vessa::GlyphIcon(std::move(glyph));
        icon->setIconSize(20);
        ListItem* item = ListItem::open({.leading = icon,
                                         .title = agentText(label, SimpleTextStyle::body, this),
                                         .padding = QMarginsF(16, 0, 16, 0)},
                                        std::move(page));
        item->setObjectName(key);
        return static_cast<QWidget*>(item);
    };
    std::vector<QWidget*> rows{entry("agent-entry-commissions", l10n.agentCommissions(), AgentGlyphs::coins(),
                                     [](QWidget* parent) { return new AgentCommissionsPage(parent); }),
                               entry("agent-entry-invitees", l10n.agentInvitees(), AgentGlyphs::person(),
                                     [](QWidget* parent) { return new AgentInviteesPage(parent); }),
                               entry("agent-entry-withdrawals", l10n.agentWithdrawals(),
                                     AgentGlyphs::wallet(),
                                     [](QWidget* parent) { return new AgentWithdrawalsPage(parent); })};
    if (withRules)
        rows.push_back(entry("agent-entry-rules", l10n.agentRules(), AgentGlyphs::book(),
                             [](QWidget* parent) { return new AgentRulesPage(parent); }));
    return simpleSection(rows);
}

// ---- the QR sheet --------------------------------------------------------------------------------

AgentQrSheet::AgentQrSheet(std::string url, std::string host, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), host_(std::move(host)) {
    setObjectName("agent-qr-sheet");
    const AppLocalizations& l10n = currentAppLocalizations();
    // Encodes the full URL, while the text beneath shows the shorter host.
    auto* code = new QrCodeView(qs(url_), 220);
    code->setObjectName("agent-qr-code");
    vessa::Text* host_text = agentText(host_, SimpleTextStyle::body, this, true);
    host_text->setTextAlign(vessa::TextAlign::center);
    buttons_ = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons_);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(10);
    // Needs buttons_ and its layout in place, since it fills that layout; later calls refill the
    // same holder, so the rest of the sheet isn't rebuilt.
    showButtons();
    fillPlatformPage(this, new SimplePageBody({code, host_text, buttons_}), qs(l10n.agentQrTitle()));
}

// Replaces both buttons to match saving_. It runs once from the constructor and then at the start
// and end of each save.
void AgentQrSheet::showButtons() {
    const AppLocalizations& l10n = currentAppLocalizations();
    QLayout* layout = buttons_->layout();
    // takeAt() hands over the layout item but doesn't delete its widget, so both are released
    // here. The widget goes through deleteLater() because save() can call this from within the
    // click on the very button being removed.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    QPointer<AgentQrSheet> self(this);
    std::function<void()> onSave;
    // While a save runs the callback stays empty, so the button that shows the progress can't
    // start another one.
    if (!saving_)
        onSave = [self] {
            if (self) detachFor(self.data(), self->save());
        };
    QWidget* save = simpleActionButton(qs(l10n.agentQrSave()), onSave, nullptr, false, saving_, this);
    save->setObjectName("agent-qr-save");
    QWidget* share = simpleActionButton(
        qs(l10n.agentShare()),
        [self] {
            if (self) shareAgentText(self, self->url_);
        },
        AgentGlyphs::share(), false, false, this);
    share->setObjectName("agent-qr-share");
    // Equal stretch keeps the two buttons the same width, whatever their labels.
    static_cast<QBoxLayout*>(layout)->addWidget(save, 1);
    static_cast<QBoxLayout*>(layout)->addWidget(share, 1);
}

// Wraps runSave() with the state of the button: marks the save as running, waits for it to settle,
// reports a failure and puts the button back. The early return covers a second call that arrives
// while one is running.
QCoro::Task<void> AgentQrSheet::save() {
    if (saving_) co_return;
    saving_ = true;
    showButtons();
    QPointer<AgentQrSheet> self(this);
    QCoro::Task<void> run = runSave();
    // The outcome carries the error as a value, so the lines after it run on failure too;
    // otherwise an exception would skip them and leave saving_ set, with the button dead.
    Settled<void> outcome = co_await settled(std::move(run));
    if (outcome.error)
        dialogs().showBanner(qs(currentAppLocalizations().agentQrSaveFailed()), BannerLevel::error);
    // The sheet may have been closed during the wait, so members are touched only after this
    // check. The failure banner above needs no member and is shown either way.
    if (self) {
        saving_ = false;
        showButtons();
    }
}

// Makes the image, asks where to save it and announces success; errors are left to save(). url_
// and host_ are read before the wait, as the sheet may be gone afterwards.
QCoro::Task<void> AgentQrSheet::runSave() {
    QPointer<AgentQrSheet> self(this);
    const QByteArray bytes = agentQrPng(url_);
    // An empty image counts as a failure; the exception ends up in save(), which shows its own
    // banner text and not this message.
    if (bytes.isEmpty()) throw MessageException("QR code too long");
    QCoro::Task<std::optional<QUrl>> saving = picker().saveFile(agentQrFileName(host_), bytes);
    const std::optional<QUrl> where = co_await std::move(saving);
    // No location returned means no banner at all, neither success nor failure. The success banner
    // also needs the sheet to be still open.
    if (where && self)
        dialogs().showBanner(qs(currentAppLocalizations().agentQrSaved()), BannerLevel::success);
}

// The strings are copied into the builder, so the sheet doesn't depend on the caller's references.
void showAgentQrSheet(QWidget* context, const std::string& url, const std::string& host) {
    vessa::showSheet(context, [url, host](QWidget* parent) { return new AgentQrSheet(url, host, parent); });
}

} // namespace orbelle
