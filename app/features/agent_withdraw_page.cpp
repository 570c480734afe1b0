/*
 * Lets an agent withdraw a CNY balance as USDT to a TRON address, with errors and an estimate that
 * follow the typing. show() builds the page from the agent overview and runs again when the
 * overview or the theme changes; it ends in refreshForm(), which fills the parts that depend on
 * the input and also runs alone after an edit. The text controllers belong to the page, not to the
 * fields, so typed text outlives a rebuild. ready() repeats the field checks without their
 * patience for unfinished input, and runSubmit() passes the request to AgentForm::send(), which
 * redraws the form as busy while it runs.
 */
#include "app/features/agent_withdraw_page.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/features/agent_records_pages.h"
#include "app/features/agent_widgets.h"
#include "app/features/platform_account_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_agent.h"
#include "app/services/dialogs.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/scaffold.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QFrame>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// Whitespace anywhere in the new text refuses the whole edit and keeps the old value, so a pasted
// text with a blank in it changes nothing.
vessa::TextInputFormatter addressFormatter() {
    return [](const vessa::TextEditingValue& oldValue, const vessa::TextEditingValue& newValue) {
        for (const QChar c : newValue.text)
            if (c.isSpace()) return oldValue;
        return newValue;
    };
}

vessa::InputDecoration fieldDecoration(const QString& hint, std::optional<QString> prefix) {
    vessa::InputDecoration decoration;
    decoration.hintText = hint;
    decoration.prefixText = std::move(prefix);
    decoration.filled = true;
    decoration.contentPadding = QMarginsF(14, 12, 14, 12);
    decoration.border = vessa::AppInputBorder(vessa::BorderSide::none(), vessa::BorderRadius::circular(16));
    return decoration;
}

// refreshForm() calls this after each edit, so the decoration is set only when the error text
// really changed. An empty error clears the message, and a null field is skipped. The field must
// already have a decoration, as the two built in show() do.
void setError(vessa::TextField* field, std::optional<std::string> error) {
    if (!field) return;
    vessa::InputDecoration decoration = *field->decoration();
    decoration.errorText = error ? std::optional(qs(*error)) : std::nullopt;
    if (decoration != *field->decoration()) field->setDecoration(decoration);
}

} // namespace

// Cuts a new text down to its allowed start instead of refusing the edit: "12.345" becomes
// "12.34", "1234567890" becomes "123456789" and "abc" becomes empty. Both parts of the pattern are
// optional, so it matches any text, at worst with nothing, and ".5" passes without an integer
// digit.
vessa::TextInputFormatter agentAmountFormatter() {
    return [](const vessa::TextEditingValue& oldValue, const vessa::TextEditingValue& newValue) {
        // What matches at the start is kept: up to 9 integer digits and 2 decimals.
        static const QRegularExpression pattern("^\\d{0,9}(\\.\\d{0,2})?");
        // A move of the cursor or selection alone leaves the text equal and passes through.
        if (newValue.text == oldValue.text) return newValue;
        const QString text = pattern.match(newValue.text).captured(0);
        if (text == newValue.text) return newValue;
        const int end = int(text.size());
        // The cut can leave the cursor past the end, so both selection ends are pulled back: with
        // "12.345" and the cursor at 6, the text becomes "12.34" and the cursor goes to 5.
        return vessa::TextEditingValue{
            text,
            {std::min(newValue.selection.baseOffset, end), std::min(newValue.selection.extentOffset, end)}};
    };
}

// A missing, zero or negative amount gives dashes, as does a rule the estimate throws on. A fee of
// 0 is shown as the `waived` text, any other fee with a minus sign in front. The inactive-address
// fee comes straight from the rule and doesn't depend on the amount.
AgentEstimateTexts agentEstimateTexts(std::optional<std::int64_t> cents,
                                      const PlatformAgentWithdrawRule& rule, const std::string& waived) {
    const AgentEstimateTexts none{"—", "—", "—", "—"};
    if (!cents || *cents <= 0) return none;
    try {
        const PlatformAgentWithdrawEstimate estimate = estimateAgentWithdrawal(*cents, rule);
        return {agentUsdt(estimate.grossUsdtCents) + " USDT",
                estimate.feeUsdtCents == 0 ? waived : "\u2212" + agentUsdt(estimate.feeUsdtCents) + " USDT",
                agentUsdt(estimate.netUsdtCents) + " USDT", rule.inactiveAddressFeeUsdt};
    } catch (...) {
        // A rule the service sent malformed, or a zero rate: no figure rather than a wrong one.
        return none;
    }
}

AgentWithdrawPage::AgentWithdrawPage(QWidget* parent) : AgentForm(parent), container_(containerOf(parent)) {
    setObjectName("agent-withdraw-page");
    amount_ = new vessa::TextEditingController(QString(), this);
    address_ = new vessa::TextEditingController(QString(), this);
    // scaffold_ and both controllers have to exist before the first show(), which reads the
    // scaffold's params and hands the controllers to the fields. The empty widget is only a
    // placeholder until show() sets a body.
    scaffold_ = fillPlatformPage(this, new QWidget, qs(currentAppLocalizations().agentWithdraw()));
    show();
    rebuildOnThemeChange(this, [this] { show(); });
    // Only the overview is selected from the agent state, so a change elsewhere in that state
    // doesn't rebuild the page.
    subscriptions_.add(
        container_.listen(select(platformAgentProvider, &PlatformAgentState::overview),
                          [this](const auto*, const std::optional<PlatformAgentOverview>&) { show(); }));
    // An edit goes to refreshForm() and not to show(), so the field being typed in is kept and not
    // built anew under the cursor.
    connect(amount_, &vessa::TextEditingController::changed, this, [this] { refreshForm(); });
    connect(address_, &vessa::TextEditingController::changed, this, [this] { refreshForm(); });
}

AgentWithdrawPage::~AgentWithdrawPage() = default;

std::optional<PlatformAgentOverview> AgentWithdrawPage::overview() const {
    return container_.read(platformAgentProvider).overview;
}

std::optional<std::int64_t> AgentWithdrawPage::amountCents() const {
    return parseAgentYuan(amount_->text().toStdString());
}

// Without an overview there are no limits to check against, so there is no error. An empty field
// stays quiet until a submission was tried; after that it is checked like any other input. The
// check is the one ready() makes, so the hint and the decision to submit agree.
std::optional<std::string> AgentWithdrawPage::amountError() const {
    const std::optional<PlatformAgentOverview> o = overview();
    if (!o || (!tried_ && amount_->text().isEmpty())) return std::nullopt;
    // An overview may come without a balance, which counts as 0 available here, in show() and in
    // ready().
    const std::int64_t available = o->balance ? o->balance->available : 0;
    const std::int64_t minimum = o->rules.withdraw.minAmount;
    const std::optional<PlatformAgentWithdrawIssue> issue =
        agentWithdrawIssue(amountCents(), available, minimum);
    if (!issue) return std::nullopt;
    return agentWithdrawIssueText(currentAppLocalizations(), *issue, minimum);
}

std::optional<std::string> AgentWithdrawPage::addressError() const {
    const std::string address = trim(address_->text().toStdString());
    // An invalid address shorter than 34 is taken as still being typed: 20 characters show no
    // error, while 34 that fail the check do. Once a submission was tried, any invalid address is
    // reported, an empty one included.
    if (isTronAddress(address) || (!tried_ && address.size() < 34)) return std::nullopt;
    return currentAppLocalizations().agentWithdrawAddressInvalid();
}

void AgentWithdrawPage::show() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const std::optional<PlatformAgentOverview> o = overview();
    // Starting from the current params keeps what show() doesn't set, such as the title. The
    // header actions are cleared because one is appended below, and each rebuild would otherwise
    // add another.
    ScaffoldParams params = scaffold_->params();
    params.actionWidgets.clear();
    // The widgets of the last build are about to be replaced, so the pointers to them are dropped
    // first. Without an overview they stay null, and refreshForm() tells from estimate_ that there
    // is no form to update.
    amountField_ = nullptr;
    addressField_ = nullptr;
    estimate_ = messages_ = submitHolder_ = nullptr;
    if (!o) {
        params.body = new SimplePageBody({new InlineMessage(qs(l10n.loading()), vessa::BannerLevel::error)});
        scaffold_->setParams(std::move(params));
        return;
    }
    QPointer<AgentWithdrawPage> self(this);
    params.actionWidgets.push_back(agentHeaderAction(
        qs(l10n.agentWithdrawRecords()),
        [self] {
            if (self)
                vessa::BaseNavigator::push(self,
                                           [](QWidget* parent) { return new AgentWithdrawalsPage(parent); });
        },
        "agent-withdraw-records"));
    const PlatformAgentRules& rules = o->rules;
    const std::int64_t available = o->balance ? o->balance->available : 0;
    vessa::Text* amountText = agentText(agentCny(available), SimpleTextStyle::title, this, false, true);
    amountText->setObjectName("agent-withdraw-available");
    QWidget* balance = agentCard({agentRow(
        {agentColumn(
             {agentText(l10n.agentAvailableBalance(), SimpleTextStyle::caption, this, true), amountText}, 2),
         new AgentBadge(QStringLiteral("USDT · TRC20"), AgentTone::accent)},
        10, 0)});

    amountField_ = new vessa::TextField(
        {.controller = amount_,
         .decoration = fieldDecoration(qs(l10n.agentWithdrawAmountPlaceholder()), QStringLiteral("¥ ")),
         .inputFormatters = {agentAmountFormatter()},
         .accessibleName = qs(l10n.agentWithdrawAmountLabel())});
    amountField_->setObjectName("agent-withdraw-amount");
    QWidget* amount = agentColumn(
        {agentText(l10n.agentWithdrawAmountLabel(), SimpleTextStyle::caption, this, true), amountField_,
         agentText(l10n.agentWithdrawAmountHint(agentCny(rules.withdraw.minAmount),
                                                agentCny(rules.withdraw.freeFeeAmount)),
                   SimpleTextStyle::caption, this, true)},
        6);
    // A TRON address in its usual text form has 34 characters, so longer input is cut there;
    // addressError() waits for the same length.
    addressField_ =
        new vessa::TextField({.controller = address_,
                              .decoration = fieldDecoration(QStringLiteral("T…"), std::nullopt),
                              .inputFormatters = {addressFormatter(), vessa::lengthLimitingFormatter(34)},
                              .accessibleName = qs(l10n.agentWithdrawAddressLabel())});
    addressField_->setObjectName("agent-withdraw-address");
    QWidget* address = agentColumn(
        {agentText(l10n.agentWithdrawAddressLabel(), SimpleTextStyle::caption, this, true), addressField_,
         agentText(l10n.agentWithdrawAddressHint(), SimpleTextStyle::caption, this, true)},
        6);
    // These three start empty and are filled by refreshForm(), which can then renew their contents
    // without touching the fields.
    estimate_ = agentCard({}, 8);
    messages_ = agentColumn({}, 8);
    submitHolder_ = new QWidget;
    new QVBoxLayout(submitHolder_);
    submitHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    params.body = agentPageBody({balance, amount, address, estimate_, messages_}, submitHolder_);
    scaffold_->setParams(std::move(params));
    refreshForm();
}

// Brings errors, estimate, failure message and button in line with the current input and state. It
// can run before an overview has arrived, through an edit or a state change, and then does
// nothing.
void AgentWithdrawPage::refreshForm() {
    const std::optional<PlatformAgentOverview> o = overview();
    if (!o || !estimate_) return;
    const AppLocalizations& l10n = currentAppLocalizations();
    setError(amountField_, amountError());
    setError(addressField_, addressError());

    const PlatformAgentWithdrawRule& rule = o->rules.withdraw;
    const AgentEstimateTexts texts = agentEstimateTexts(amountCents(), rule, l10n.agentWithdrawFeeWaived());
    // The cast relies on show() having made estimate_ with agentCard(), whose result is a card.
    auto* card = static_cast<vessa::Card*>(estimate_);
    // One estimate row: the label takes the free width, so the value sits at the end. `strong`
    // marks the payout, in the larger role and the success colour.
    const auto line = [this](const std::string& label, const std::string& value, const char* key,
                             bool strong) {
        vessa::Text* shown = strong ? agentText(value, SimpleTextStyle::account, this, false, true,
                                                vessa::success(vessa::colorScheme(this)))
                                    : agentText(value, SimpleTextStyle::body, this);
        shown->setObjectName(key);
        shown->setTextAlign(vessa::TextAlign::end);
        return agentRow({agentText(label, SimpleTextStyle::body, this, !strong, strong), shown}, 8, 0);
    };
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1").arg(vessa::colorScheme(this).outlineVariant.name()));
    vessa::Text* note =
        agentText(l10n.agentWithdrawInactiveNote(texts.inactiveFee), SimpleTextStyle::caption, this, true);
    note->setObjectName("agent-estimate-inactive");
    card->setContent(agentColumn(
        {line(l10n.agentWithdrawConversion(rule.cnyPerUsdt), texts.gross, "agent-estimate-gross", false),
         line(l10n.agentWithdrawFee(), texts.fee, "agent-estimate-fee", false), divider,
         line(l10n.agentWithdrawPayout(), texts.payout, "agent-estimate-payout", true), note},
        8));

    clearAgentLayout(messages_->layout());
    if (error_) {
        auto* message = new InlineMessage(qs(*error_), vessa::BannerLevel::error);
        message->setObjectName("agent-withdraw-error");
        messages_->layout()->addWidget(message);
    }
    messages_->setVisible(error_.has_value());

    // A press on this button leads back here through send(), so the button can be replaced during
    // its own press. That works because clearAgentLayout() lets the old widgets go only on the
    // next turn.
    clearAgentLayout(submitHolder_->layout());
    QPointer<AgentWithdrawPage> self(this);
    std::function<void()> onSubmit;
    // An incomplete form doesn't disable the button: pressing it is what brings out the hints for
    // fields left empty or unfinished. Only a running submission or an agent who isn't active
    // does.
    const bool enabled = !submitting_ && o->status == PlatformAgentStatus::active;
    if (enabled)
        onSubmit = [self] {
            if (self) detachFor(self.data(), self->submit());
        };
    QWidget* button =
        simpleActionButton(qs(l10n.agentWithdrawSubmit()), onSubmit, nullptr, true, submitting_, this);
    button->setObjectName("agent-withdraw-submit");
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    button->setEnabled(enabled);
    submitHolder_->layout()->addWidget(button);
}

// Unlike the error texts, this ignores tried_, so input that is merely unfinished is not ready
// either. The overview is tested first because the amount check reads its rules.
bool AgentWithdrawPage::ready() const {
    const std::optional<PlatformAgentOverview> o = overview();
    const std::optional<std::int64_t> cents = amountCents();
    const std::string address = trim(address_->text().toStdString());
    return o &&
           !agentWithdrawIssue(cents, o->balance ? o->balance->available : 0, o->rules.withdraw.minAmount) &&
           isTronAddress(address);
}

// The input is read when send() makes the call, which happens before its first suspension, so the
// plain `this` is still valid there. The address is trimmed just as in ready(), so what was
// checked is what is sent.
QCoro::Task<void> AgentWithdrawPage::runSubmit() {
    return send<PlatformAgentWithdrawal>(
        [this] {
            const std::string address = trim(address_->text().toStdString());
            return container_.notifier(platformAgentProvider).withdraw(address, amountCents().value_or(0));
        },
        [] { return qs(currentAppLocalizations().agentWithdrawSubmitted()); });
}

} // namespace orbelle
