/*
 * Runs the page where a user applies with a slug, a contact and an optional channel note or, with
 * changeDomain_ set, picks only a new slug. A slug edit starts a cycle: slugEdited drops the old
 * state, schedule waits, check asks the platform and stores the answer in slugState_. refreshForm
 * turns that state, with error_, tried_ and submitting_, into the hint, messages and button, so it
 * has to run after they change. buildForm creates the widgets refreshForm fills and must come
 * first. ready tells whether the form can be sent, and runSubmit builds the request.
 */
#include "app/features/agent_apply_page.h"

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/features/agent_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_agent.h"
#include "app/services/dialogs.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/scaffold.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// A filled field under its caption label.
QWidget* labelledField(const std::string& label, vessa::TextField* field, const QWidget* context) {
    return agentColumn({agentText(label, SimpleTextStyle::caption, context, true), field}, 6);
}

// Shared look of the page's text fields; an empty optional leaves hintText unset.
vessa::InputDecoration filledDecoration(std::optional<QString> hint) {
    vessa::InputDecoration decoration;
    decoration.hintText = std::move(hint);
    decoration.filled = true;
    decoration.contentPadding = QMarginsF(14, 12, 14, 12);
    decoration.border = vessa::AppInputBorder(vessa::BorderSide::none(), vessa::BorderRadius::circular(16));
    return decoration;
}

} // namespace

// An answer counts only for the slug it was asked about: a positive result for "luck" does not
// make "lucky" available.
bool AgentSlugState::available() const {
    return result && result->slug == slug && result->available && wellFormed();
}

// The order of the tests matters. Empty input shows nothing, a malformed slug is reported before
// any request state, and a running check hides whatever came before it.
AgentSlugHint agentSlugHint(const AppLocalizations& l10n, const AgentSlugState& state) {
    if (state.slug.empty()) return {};
    if (!state.wellFormed()) return {AgentSlugHintKind::error, l10n.agentSlugInvalid()};
    if (state.checking) return {AgentSlugHintKind::checking, l10n.agentSlugChecking()};
    if (state.available())
        return {AgentSlugHintKind::success, l10n.agentSlugAvailable(agentHostOf(state.slug))};
    // No usable answer for this slug, for instance before the first check: the empty hint is
    // returned rather than calling the slug unavailable.
    if (!state.result || state.result->slug != state.slug) return {};
    // A refusal without an issue is handled as unknown and ends at the general message below the
    // switch.
    switch (state.result->issue.value_or(PlatformAgentSlugIssue::unknown)) {
    case PlatformAgentSlugIssue::reserved:
        return {AgentSlugHintKind::error, l10n.agentSlugReserved()};
    case PlatformAgentSlugIssue::taken:
        return {AgentSlugHintKind::error, l10n.agentSlugTaken()};
    case PlatformAgentSlugIssue::cooldown:
        return {AgentSlugHintKind::error, l10n.agentSlugCooldown()};
    case PlatformAgentSlugIssue::invalid:
        return {AgentSlugHintKind::error, l10n.agentSlugInvalid()};
    case PlatformAgentSlugIssue::unknown:
        break;
    }
    return {AgentSlugHintKind::error, l10n.agentSlugUnavailable()};
}

// Builds the slug field's input rules: at most 20 characters, then the allowed set, then lower
// case. Applied in that order, "Lucky_1" becomes "lucky1".
std::vector<vessa::TextInputFormatter> agentSlugFormatters() {
    // Characters outside [a-zA-Z0-9-] are dropped, the selection moving with the text.
    const vessa::TextInputFormatter allowed = [](const vessa::TextEditingValue&,
                                                 const vessa::TextEditingValue& newValue) {
        const auto keep = [](QChar c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        };
        // Shifts a selection offset left by the number of dropped characters before it. In "a_b"
        // with the caret at 3, one character goes, so the caret lands at 2 in "ab". A negative
        // offset is passed through unchanged.
        const auto moved = [&](int offset) {
            if (offset < 0) return offset;
            int dropped = 0;
            for (int i = 0; i < offset && i < newValue.text.size(); ++i)
                if (!keep(newValue.text[i])) ++dropped;
            return offset - dropped;
        };
        QString text;
        for (const QChar c : newValue.text)
            if (keep(c)) text += c;
        return vessa::TextEditingValue{
            text, {moved(newValue.selection.baseOffset), moved(newValue.selection.extentOffset)}};
    };
    // Keeps the selection as it is, which holds because lowercasing the ASCII left by the previous
    // rule does not change the length. On arbitrary Unicode text the length could differ.
    const vessa::TextInputFormatter lower = [](const vessa::TextEditingValue&,
                                               const vessa::TextEditingValue& newValue) {
        return vessa::TextEditingValue{newValue.text.toLower(), newValue.selection};
    };
    return {vessa::lengthLimitingFormatter(20), allowed, lower};
}

AgentApplyPage::AgentApplyPage(std::optional<std::string> initialSlug, bool changeDomain, QWidget* parent)
    : AgentForm(parent), container_(containerOf(parent)), changeDomain_(changeDomain) {
    setObjectName("agent-apply-page");
    slug_ = new vessa::TextEditingController(qs(initialSlug.value_or(std::string())), this);
    contact_ = new vessa::TextEditingController(QString(), this);
    channel_ = new vessa::TextEditingController(QString(), this);
    // Set before buildForm, which reads it through refreshForm, and before the change handler is
    // connected, which compares new text with it.
    slugState_.slug = trim(slug_->text().toStdString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The empty body is a placeholder; buildForm replaces it through setParams.
    scaffold_ = new Scaffold(ScaffoldParams{.body = new QWidget}, this);
    layout->addWidget(scaffold_);
    buildForm();
    // The form's texts take their colours when built.
    rebuildOnThemeChange(this, [this] { buildForm(); });

    connect(slug_, &vessa::TextEditingController::changed, this, [this] {
        // Compares trimmed text, so a notification that leaves the slug the same keeps the current
        // result and any check in progress.
        if (trim(slug_->text().toStdString()) != slugState_.slug) slugEdited();
    });
    // The contact has no remote check; refreshing is enough to update its required-field error.
    connect(contact_, &vessa::TextEditingController::changed, this, [this] { refreshForm(); });
    // A prefilled slug is checked without waiting for an edit. When changing domain it is not, so
    // available() stays false until the user edits the slug and a check succeeds.
    if (!changeDomain_ && slugState_.wellFormed()) schedule(slugState_.slug);
}

// Runs again on each theme change. Typed text and check results survive because the controllers
// and slugState_ belong to the page, while the widgets and the member pointers to them are
// replaced.
void AgentApplyPage::buildForm() {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> children;
    const std::optional<PlatformAgentOverview> overview = container_.read(platformAgentProvider).overview;
    // The eligibility card needs overview data, so it is left out when none is present at build
    // time, and also when changing domain.
    if (!changeDomain_ && overview) {
        QWidget* titles =
            agentColumn({agentText(l10n.agentEligibleTitle(), SimpleTextStyle::body, this, false, true),
                         agentText(l10n.agentPaidInviteesCount(overview->eligibility.paidInvitees,
                                                               overview->eligibility.required),
                                   SimpleTextStyle::caption, this, true)},
                        2);
        children.push_back(agentCard(
            {agentRow({titles, new AgentBadge(qs(l10n.agentEligibleBadge()), AgentTone::success)}, 10, 0)}));
    }

    vessa::InputDecoration slugDecoration = filledDecoration(QStringLiteral("lucky"));
    // The explicit size means the conversion does not depend on a terminating null.
    slugDecoration.suffixText =
        "." + QString::fromUtf8(agentParentDomain().data(), qsizetype(agentParentDomain().size()));
    auto* slugField = new vessa::TextField({.controller = slug_,
                                            .decoration = slugDecoration,
                                            .inputFormatters = agentSlugFormatters(),
                                            .accessibleName = qs(l10n.agentSlugLabel())});
    slugField->setObjectName("agent-slug");
    // Left empty here; refreshForm fills it with a mark and a text. It is made a horizontal box
    // layout, which refreshForm's cast relies on.
    hintRow_ = new QWidget;
    auto* hintLayout = new QHBoxLayout(hintRow_);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(5);
    hintRow_->setObjectName("agent-slug-hint");
    std::vector<QWidget*> form{
        labelledField(l10n.agentSlugLabel(), slugField, this),
        agentColumn({hintRow_, agentText(l10n.agentSlugRule(), SimpleTextStyle::caption, this, true)}, 4)};
    // Changing domain sends only the slug, so the contact and channel fields are not created and
    // contactField_ is not assigned.
    if (!changeDomain_) {
        vessa::InputDecoration contactDecoration = filledDecoration(qs(l10n.agentContactHint()));
        contactField_ = new vessa::TextField({.controller = contact_,
                                              .decoration = contactDecoration,
                                              .inputFormatters = {vessa::lengthLimitingFormatter(120)},
                                              .accessibleName = qs(l10n.agentContactLabel())});
        contactField_->setObjectName("agent-contact");
        auto* channelField =
            new vessa::TextField({.controller = channel_,
                                  .decoration = filledDecoration(qs(l10n.agentChannelHint())),
                                  .maxLines = 4,
                                  .inputFormatters = {vessa::lengthLimitingFormatter(500)},
                                  .accessibleName = qs(l10n.agentChannelLabel())});
        channelField->setObjectName("agent-channel");
        form.push_back(labelledField(l10n.agentContactLabel(), contactField_, this));
        form.push_back(labelledField(l10n.agentChannelLabel(), channelField, this));
    }
    children.push_back(agentCard(form, 16));
    messages_ = agentColumn({}, 8);
    children.push_back(messages_);
    vessa::Text* caption =
        agentText(changeDomain_ ? l10n.agentDomainChangeHint() : l10n.agentApplyReviewHint(),
                  SimpleTextStyle::caption, this, true);
    caption->setContentsMargins(6, 0, 6, 0);
    children.push_back(caption);

    // A fixed holder lets refreshForm swap the button without rebuilding the page.
    submitHolder_ = new QWidget;
    auto* submitLayout = new QVBoxLayout(submitHolder_);
    submitLayout->setContentsMargins(0, 0, 0, 0);

    ScaffoldParams params;
    params.title = qs(changeDomain_ ? l10n.agentDomainChange() : l10n.agentApplyTitle());
    params.body = agentPageBody(std::move(children), submitHolder_);
    scaffold_->setParams(std::move(params));
    // Comes last because it uses the widgets created above and makes some of them visible. In Qt,
    // showing a widget that has no parent yet would open it as a separate window.
    refreshForm();
}

// Stops a pending timer and signals a running check, so neither carries on for a page that is
// gone.
AgentApplyPage::~AgentApplyPage() {
    cancelCheck();
}

// Covers both stages of a check: the delay before it and the request itself. Resetting
// checkCancel_ drops only the page's token; the coroutine in check holds its own copy and tests it
// when it resumes.
void AgentApplyPage::cancelCheck() {
    cancelAppTimer(timer_);
    if (checkCancel_) checkCancel_->cancel();
    checkCancel_.reset();
}

// Cancels first, so that an answer to the previous text cannot land on the new state. The error of
// an earlier submission is cleared too. A malformed slug starts no request and only gets its hint.
void AgentApplyPage::slugEdited() {
    const std::string slug = trim(slug_->text().toStdString());
    cancelCheck();
    error_.reset();
    slugState_ = {slug, false, std::nullopt};
    if (slugState_.wellFormed()) schedule(slug);
    refreshForm();
}

// Delays the request by kCheckDelay so that fast typing does not send one per keystroke;
// slugEdited cancels the earlier wait before calling this. The slug is captured by value because
// the timer fires after this call returns.
void AgentApplyPage::schedule(std::string slug) {
    startTimerFor(this, &AgentApplyPage::timer_, kCheckDelay,
                  [slug](AgentApplyPage& page) { detachFor(&page, page.check(slug)); });
}

// Takes the slug by value so that the coroutine keeps its own copy while suspended.
QCoro::Task<void> AgentApplyPage::check(std::string slug) {
    QPointer<AgentApplyPage> self(this);
    PlatformCancelToken cancel;
    // Stored before the request starts, so cancelCheck can reach it from the first moment.
    checkCancel_ = cancel;
    slugState_ = {slug, true, std::nullopt};
    refreshForm();
    QCoro::Task<PlatformAgentSlugCheck> request =
        container_.notifier(platformAgentProvider).checkSlug(slug, cancel);
    Settled<PlatformAgentSlugCheck> answer = co_await settled(std::move(request));
    // The page may have been destroyed or the slug edited during the wait. self is tested first
    // because slugState_ is a member and cannot be read once the page is gone.
    if (!self || cancel.isCancelled() || slugState_.slug != slug) co_return;
    // If the answer has no value, the hint disappears and the slug stays unavailable until an edit
    // starts another check.
    slugState_ = {slug, false, answer.value};
    refreshForm();
}

// The channel text is never required; a blank contact, including one of spaces only, blocks an
// application but not a domain change.
bool AgentApplyPage::ready() const {
    if (!slugState_.available()) return false;
    return changeDomain_ || !trim(contact_->text().toStdString()).empty();
}

// Redraws the changing parts from the current state. It empties each holder before filling it, so
// repeated calls do not pile up widgets.
void AgentApplyPage::refreshForm() {
    const AppLocalizations& l10n = currentAppLocalizations();
    clearAgentLayout(hintRow_->layout());
    const AgentSlugHint hint = agentSlugHint(l10n, slugState_);
    hintRow_->setVisible(hint.kind != AgentSlugHintKind::none);
    hintRow_->setAccessibleName(qs(hint.text));
    if (hint.kind != AgentSlugHintKind::none) {
        const vessa::ColorScheme& scheme = vessa::colorScheme(this);
        QColor color = scheme.onSurfaceVariant;
        QWidget* mark = nullptr;
        if (hint.kind == AgentSlugHintKind::checking) {
            mark = new vessa::ActivityIndicator({.size = 12});
        } else {
            const bool ok = hint.kind == AgentSlugHintKind::success;
            color = ok ? vessa::success(scheme) : scheme.error;
            auto* icon = new vessa::GlyphIcon(ok ? AgentGlyphs::check() : AgentGlyphs::alert());
            icon->setIconSize(13);
            icon->setColor(color);
            mark = icon;
        }
        hintRow_->layout()->addWidget(mark);
        // The cast gives access to the addWidget overload with a stretch factor; the factor 1 lets
        // the text take the width left by the mark.
        static_cast<QBoxLayout*>(hintRow_->layout())
            ->addWidget(agentText(hint.text, SimpleTextStyle::caption, this, false, false, color), 1);
    }
    if (contactField_) {
        vessa::InputDecoration decoration = *contactField_->decoration();
        const bool blank = trim(contact_->text().toStdString()).empty();
        // The error waits for tried_, so an untouched form does not open with a complaint, and it
        // goes away once the contact is not blank.
        decoration.errorText =
            tried_ && blank ? std::optional(qs(l10n.agentContactRequired())) : std::nullopt;
        // This runs on every contact edit, so the decoration is set only when it differs.
        if (decoration != *contactField_->decoration()) contactField_->setDecoration(decoration);
    }
    clearAgentLayout(messages_->layout());
    if (error_) {
        auto* message = new InlineMessage(qs(*error_), vessa::BannerLevel::error);
        message->setObjectName("agent-apply-error");
        messages_->layout()->addWidget(message);
    }
    // Independent of error_, so both messages can show together.
    if (tried_ && !slugState_.available()) {
        auto* message = new InlineMessage(qs(l10n.agentSlugNotReady()), vessa::BannerLevel::error);
        message->setObjectName("agent-slug-not-ready");
        messages_->layout()->addWidget(message);
    }
    messages_->setVisible(messages_->layout()->count() > 0);
    clearAgentLayout(submitHolder_->layout());
    QPointer<AgentApplyPage> self(this);
    std::function<void()> onSubmit;
    // Only a submission in progress withholds the callback, which prevents a second one. An
    // unready form still gets it. The callback holds a QPointer because the page could be gone
    // when it runs.
    if (!submitting_)
        onSubmit = [self] {
            if (self) detachFor(self.data(), self->submit());
        };
    QWidget* button =
        simpleActionButton(qs(changeDomain_ ? l10n.agentDomainChangeSubmit() : l10n.agentApplySubmit()),
                           onSubmit, nullptr, true, submitting_, this);
    button->setObjectName("agent-apply-submit");
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    submitHolder_->layout()->addWidget(button);
}

// Hands send the request and the success text. The slug comes from slugState_, the value the check
// was made for, not from the field again. apply takes channel, contact and slug in that order; all
// three are strings here, so a swap would be easy to miss.
QCoro::Task<void> AgentApplyPage::runSubmit() {
    return send<void>(
        [this] {
            const std::string slug = slugState_.slug;
            PlatformAgent& agent = container_.notifier(platformAgentProvider);
            return changeDomain_ ? agent.changeDomain(slug)
                                 : agent.apply(trim(channel_->text().toStdString()),
                                               trim(contact_->text().toStdString()), slug);
        },
        [this] {
            const AppLocalizations& l10n = currentAppLocalizations();
            return qs(changeDomain_ ? l10n.agentDomainChangeSubmitted() : l10n.agentApplied());
        });
}

} // namespace orbelle
