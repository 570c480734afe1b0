/*
 * Lets someone blocked by a full device quota pick devices to sign out, then signs this one in.
 * The function rebuild copies the account state into shown_, busy_ and error_ and draws the body
 * from those copies; the account listener compares new state with them to decide whether a redraw
 * is needed. Ticks live in selected_, outside the widgets, so they outlast a redraw. Submitting
 * hands them to replaceDevices on the account and then reads the account again: a token means
 * success, and a changed login ticket starts the choice over.
 */
#include "app/features/platform_device_limit_panel.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_stores.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/rounded_fill.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace orbelle {

std::int64_t platformLimitNeed(const PlatformLoginLimit& limit) {
    if (limit.deviceSummary.unlimited) return 0;
    // The extra 1 is the device now signing in. With 3 used of 3 the result is 1, with 5 of 3 it
    // is 3, and with 2 of 3 it is 0. A limit below zero, say -1 with 2 used, gives 4 and is cut to
    // 3.
    return std::clamp<std::int64_t>(limit.used + 1 - limit.limit, 0, limit.used + 1);
}

std::string platformLimitDeviceSubtitle(const PlatformDevice& device) {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<std::string> parts;
    for (std::string part :
         {device.osVersion, device.online() ? l10n.platformDeviceOnline() : l10n.platformDeviceOffline()}) {
        // A device without a version shows its online state alone, with no stray separator,
        // because empty parts never reach the join below.
        if (!part.empty() && std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(part);
    }
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : " · ") + part;
    return joined;
}

namespace {

// A rounded raised surface behind its children.
RoundedFill* limitSurface(double radius, QWidget* parent) {
    return new RoundedFill(
        radius, [](const QWidget* w) { return vessa::colorScheme(w).surfaceContainerHigh; }, parent);
}

} // namespace

PlatformLoginLimitPanel::PlatformLoginLimitPanel(ProviderContainer& container, PlatformLoginLimit limit,
                                                 std::function<void()> onBack,
                                                 std::function<void()> onSuccess, QWidget* parent)
    : QWidget(parent), container_(container), opened_(std::move(limit)), onBack_(std::move(onBack)),
      onSuccess_(std::move(onSuccess)) {
    setObjectName("platform-login-limit");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    listenFor(this, subscriptions_, container_, platformAccountProvider,
              [](PlatformLoginLimitPanel& panel, const PlatformAccountState& state) {
                  // A redraw needs a difference in something drawn here. A limit that has gone
                  // from the state is not one, since shown_ keeps the last limit seen.
                  const bool changed = state.busy != panel.busy_ || state.error() != panel.error_ ||
                                       (state.loginLimit && state.loginLimit != panel.shown_);
                  if (changed) panel.rebuild();
              });
    listenFor(this, subscriptions_, container_, platformInstallationFieldsProvider,
              &PlatformLoginLimitPanel::rebuild);
    // The first draw also fills shown_, busy_ and error_, which the account listener compares
    // against.
    rebuild();
}

// Gives the newest limit taken from the account state, or the one passed at opening until the
// state has held one. Nothing here empties shown_, so the device list stays drawn after the state
// drops its limit.
const PlatformLoginLimit& PlatformLoginLimitPanel::current() const {
    return shown_ ? *shown_ : opened_;
}

// Finds the rows by object name in the present body, so the name must stay the same as the one
// rebuild sets. Ask again after a redraw, which makes new rows.
std::vector<ListItem*> PlatformLoginLimitPanel::rows() const {
    std::vector<ListItem*> found;
    if (body_)
        for (ListItem* row : body_->findChildren<ListItem*>("platform-limit-device"))
            found.push_back(row);
    return found;
}

// Adding an id twice or removing one that is not there leaves selected_ as it was. That keeps it
// free of duplicates, so its size can be compared with the number of devices needed. The redraw
// then brings the ticks and the submit button into line.
void PlatformLoginLimitPanel::setSelected(std::int64_t id, bool on) {
    auto it = std::find(selected_.begin(), selected_.end(), id);
    if (on && it == selected_.end()) selected_.push_back(id);
    if (!on && it != selected_.end()) selected_.erase(it);
    rebuild();
}

void PlatformLoginLimitPanel::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const PlatformAccountState& state = container_.read(platformAccountProvider);
    if (state.loginLimit) shown_ = state.loginLimit;
    busy_ = state.busy;
    error_ = state.error();
    const PlatformLoginLimit& limit = current();
    const std::int64_t need = platformLimitNeed(limit);

    // Everything below takes body_ as its parent, so the body has to be renewed before the first
    // widget is made.
    QVBoxLayout* column = renewPlatformBody(this, body_, 16);

    auto* title =
        new PlatformAuthText(qs(need > 0 ? l10n.platformLimitFull() : l10n.platformLimitAvailable()),
                             vessa::AppTextStyle::title3, body_, true);
    title->setObjectName("platform-limit-title");
    column->addWidget(title);
    column->addWidget(new PlatformAuthText(qs(limit.deviceSummary.unlimited
                                                  ? l10n.platformDeviceUnlimitedHint()
                                                  : l10n.platformDeviceQuotaUsage(limit.used, limit.limit)),
                                           vessa::AppTextStyle::footnote, body_, false, true));
    auto* hint = new PlatformAuthText(
        qs(need > 0 ? l10n.platformLimitHint(limit.limit, need) : l10n.platformLimitHintReady()),
        vessa::AppTextStyle::footnote, body_, false, true);
    hint->setObjectName("platform-limit-hint");
    column->addWidget(hint);

    const AsyncValue<Json>& fields = container_.read(platformInstallationFieldsProvider);
    if (const Json* values = fields.valueOrNull(); values && values->is_object()) {
        // The key is read as Json first and as text only once it is known to be a string, so a
        // number or null ends up as empty text.
        const std::string model =
            values->value("model", Json("")).is_string() ? values->value("model", "") : "";
        const std::string os =
            values->value("os_version", Json("")).is_string() ? values->value("os_version", "") : "";
        auto* card = limitSurface(16, body_);
        card->setObjectName("platform-limit-this-device");
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* glyph = new vessa::GlyphIcon(PlatformAuthGlyphs::desktop(), card);
        glyph->setIconSize(22);
        row->addWidget(glyph);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new PlatformAuthText(qs(model), vessa::AppTextStyle::body, card, true);
        name->setMaxLines(1);
        name->setOverflow(vessa::TextOverflow::ellipsis);
        texts->addWidget(name);
        texts->addWidget(new PlatformAuthText(qs(os.empty() ? l10n.platformLimitThisDevice(model) : os),
                                              vessa::AppTextStyle::caption1, card, false, true));
        row->addLayout(texts, 1);
        column->addWidget(card);
    }

    if (error_) {
        auto* message = new InlineMessage(qs(*error_), vessa::BannerLevel::error, body_);
        message->setObjectName("platform-limit-error");
        column->addWidget(message);
    }

    if (!limit.devices.empty()) {
        column->addWidget(new PlatformAuthText(qs(l10n.platformLimitSelect()), vessa::AppTextStyle::footnote,
                                               body_, false, true));
        auto* card = limitSurface(20, body_);
        auto* list = new QVBoxLayout(card);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        bool first = true;
        for (const PlatformDevice& device : limit.devices) {
            if (!first) {
                // The rule goes in front of each row but the first: three devices get two rules
                // and none at the card's edges.
                list->addWidget(
                    createPlatformRule(vessa::Theme::of(this).colorScheme().outlineVariant, card));
            }
            first = false;
            // The new row gets its tick from selected_, as the old checkbox and its state belong
            // to the body just replaced.
            const bool on = std::find(selected_.begin(), selected_.end(), device.id) != selected_.end();
            auto* icon = new vessa::GlyphIcon(device.desktop() ? PlatformAuthGlyphs::desktop()
                                                               : PlatformAuthGlyphs::device());
            icon->setIconSize(22);
            auto* rowTitle =
                new vessa::Text(qs(device.model.empty() ? l10n.platformDeviceCurrent() : device.model));
            rowTitle->setMaxLines(1);
            rowTitle->setOverflow(vessa::TextOverflow::ellipsis);
            auto* subtitle = new vessa::Text(qs(platformLimitDeviceSubtitle(device)));
            // The id is copied because device refers into shown_ or opened_, and either may be
            // assigned anew before the row is clicked.
            const std::int64_t id = device.id;
            QPointer<PlatformLoginLimitPanel> self(this);
            std::function<void(bool)> change;
            // While a request runs the callback stays empty, so a click cannot change the choice
            // that was sent.
            if (!busy_)
                change = [self, id](bool value) {
                    if (self) self->setSelected(id, value);
                };
            auto* row = ListItem::checkbox({.leading = icon, .title = rowTitle, .subtitle = subtitle}, on,
                                           std::move(change), card);
            row->setObjectName("platform-limit-device");
            list->addWidget(row);
        }
        column->addWidget(card);
    }

    // With a need of 2, one tick leaves the button off and two or more turn it on. A need of 0
    // passes with nothing ticked, which is how a slot freed meanwhile is used.
    const bool enabled = !busy_ && std::int64_t(selected_.size()) >= need;
    QPointer<PlatformLoginLimitPanel> self(this);
    submit_ = new vessa::FilledButton(qs(busy_      ? l10n.platformLimitBusy()
                                         : need > 0 ? l10n.platformLimitSubmit()
                                                    : l10n.platformLimitSubmitIdle()),
                                      enabled ? std::function<void()>([self] {
                                          if (self) self->submit();
                                      })
                                              : nullptr,
                                      platformAuthButtonStyle(this), nullptr, body_);
    submit_->setObjectName("platform-limit-submit");
    submit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(submit_);
    back_ =
        new vessa::TextButton(qs(l10n.platformLimitBack()), busy_ ? nullptr : std::function<void()>([self] {
                                  if (self && self->onBack_) self->onBack_();
                              }),
                              std::nullopt, nullptr, body_);
    back_->setObjectName("platform-limit-back");
    column->addWidget(back_, 0, Qt::AlignHCenter);
}

// The count and busy checks sit on the button made in rebuild, so a caller coming another way has
// to make them first.
void PlatformLoginLimitPanel::submit() {
    detachFor(this, runSubmit());
}

// Awaits the account, then judges the outcome by its state rather than by a return value. The
// shared pointer keeps the account alive during the wait, and self tells afterwards whether the
// panel still exists.
QCoro::Task<void> PlatformLoginLimitPanel::runSubmit() {
    QPointer<PlatformLoginLimitPanel> self(this);
    std::shared_ptr<PlatformAccount> account = container_.notifierPtr(platformAccountProvider);
    const std::string ticket = opened_.loginTicket;
    co_await account->replaceDevices(selected_);
    if (!self) co_return;
    if (account->token()) {
        // The callback may take this panel down, so nothing of it is touched afterwards.
        if (onSuccess_) onSuccess_();
        co_return;
    }
    const std::optional<PlatformLoginLimit>& now = account->state().loginLimit;
    // A new ticket comes with a new device list: the earlier ticks may name devices gone from it.
    if (now && now->loginTicket != ticket) {
        // If the panel opened with ticket A and the state now holds B, the ticks go and opened_
        // takes B, so the next submit is compared with B. With A still in place, the ticks stay
        // for another try.
        selected_.clear();
        opened_ = *now;
    }
    rebuild();
}

} // namespace orbelle
