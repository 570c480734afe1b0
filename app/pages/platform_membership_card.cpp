/*
 * Shows the account's membership as cards that are built anew from the provider's current state
 * and swapped for the old ones. A provider change queues a rebuild, which wraps the state in a
 * presentation, picks the content by status and puts it on a fresh surface. The helpers at the top
 * turn byte counts and seconds into the shares, colours and texts of those cards. Sync progress
 * and the reset countdown keep themselves current between rebuilds, one by listening to the sync
 * step, the other by a timer that it starts again every second.
 */
#include "app/pages/platform_membership_card.h"

#include "app/common/clock.h"
#include "app/common/date_time.h"
#include "app/features/platform_account_glyphs.h"
#include "app/features/platform_account_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/models/traffic_show.h"
#include "app/pages/home_page.h"
#include "app/pages/platform_membership_action.h"
#include "app/pages/simple_lines_view.h"
#include "app/providers/platform_account.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/named_box.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/rounded_fill.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/widget_swap.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/divider.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orbelle {

// Without a subscription, or with a negative count in it, the result keeps its defaults and
// hasTraffic stays unset, which leaves out the usage bar. The used share is clamped: 30 up and 50
// down of 100 give 0.8, while 70 up and 50 down give 1.0 and not 1.2.
PlatformMembershipFigures platformMembershipFigures(const SimpleAccountPresentation& account) {
    PlatformMembershipFigures f;
    const std::optional<PlatformSubscription>& s = account.state().subscription;
    if (!s || s->u < 0 || s->d < 0 || s->transferEnable < 0) return f;
    f.hasTraffic = true;
    f.upload = s->u;
    f.download = s->d;
    f.total = s->transferEnable;
    // Guards the divisions below. With a quota of zero the traffic still counts as known, but both
    // shares keep their defaults.
    if (f.total <= 0) return f;
    f.remainingShare = double(account.remaining()) / double(f.total);
    f.usedShare = std::clamp(double(f.upload + f.download) / double(f.total), 0.0, 1.0);
    return f;
}

// A small rest must not round down to nothing: 0.004 gives the "less than one" text, while exactly
// 0 gives 0 percent. From 0.01 on the share is rounded to the nearest percent, so 0.996 reads as
// 100.
std::string platformRemainingShareText(double share) {
    const AppLocalizations& l10n = currentAppLocalizations();
    if (share > 0 && share < 0.01) return l10n.simpleRemainingLessOne();
    return l10n.simpleRemainingPercent(static_cast<std::int64_t>(std::lround(share * 100)));
}

// The status comes before the share, so an expired account gets the error colour however little it
// has used. Otherwise the warning colour starts at 0.8 inclusive: 80 of 100 is a warning, 79 of
// 100 still success.
QColor platformMembershipTone(const SimpleAccountPresentation& account, double usedShare,
                              const vessa::ColorScheme& scheme) {
    const SimpleAccountStatus status = account.status();
    if (status == SimpleAccountStatus::expired || status == SimpleAccountStatus::exhausted)
        return scheme.error;
    if (usedShare >= 0.8) return vessa::warning(scheme);
    return vessa::success(scheme);
}

// A time already past shows as 00:00:00. Hours are not split into days and may pass 24: 90061
// seconds give 25 hours, 1 minute and 1 second, so "25:01:01".
std::string platformCountdownText(std::int64_t secondsLeft) {
    const std::int64_t left = std::max<std::int64_t>(0, secondsLeft);
    // Even the largest 64-bit count has 16 digits of hours, which with minutes, seconds and the
    // end mark takes 23 characters.
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(left / 3600),
                  static_cast<long long>(left / 60 % 60), static_cast<long long>(left % 60));
    return text;
}

namespace {

SimpleAccountPresentation presentationOf(ProviderContainer& container) {
    PlatformAccount& account = container.notifier(platformAccountProvider);
    return SimpleAccountPresentation(account.state(), account.token().has_value());
}

vessa::Text* cardText(const std::string& text, SimpleTextStyle role, const QWidget* context,
                      bool muted = false, bool strong = false, int maxLines = 0) {
    return wrapPlatformText(simpleText(text, role, context, muted, strong), maxLines);
}

// Two children spread apart, centred across.
QWidget* metaRow(QWidget* leading, QWidget* trailing) {
    // Either child may be null and is then left out, which callers use when there is no action or
    // no sync time to show. The leading child takes the spare width, which pushes the trailing one
    // to the right edge.
    auto [row, h] = layoutBox<QHBoxLayout>(nullptr, {}, 12);
    if (leading) h->addWidget(leading, 1, Qt::AlignVCenter | Qt::AlignLeft);
    if (trailing) h->addWidget(trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
    return row;
}

QWidget* hbox(std::initializer_list<QWidget*> items, int spacing) {
    auto [box, h] = layoutBox<QHBoxLayout>(nullptr, {}, spacing);
    for (QWidget* item : items)
        h->addWidget(item, 0, Qt::AlignVCenter);
    return box;
}

std::string amountText(std::int64_t bytes) {
    const TrafficShow shown = traffic(double(bytes));
    return shown.value + " " + shown.unit;
}

} // namespace

// ---- sync progress --------------------------------------------------------------------------------

PlatformSyncProgress::PlatformSyncProgress(ProviderContainer& container, Qt::Alignment alignment,
                                           QWidget* parent)
    : QWidget(parent), alignment_(alignment) {
    setObjectName("platform-sync-progress");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->setAlignment(alignment);
    row->addWidget(new vessa::ActivityIndicator({.size = 18}));
    label_ = simpleText(std::string(), SimpleTextStyle::caption, this, true);
    // The label joins the row before the listener is set up, because showStep() may make it
    // visible, and showing a widget without a parent would open it as a window of its own.
    row->addWidget(label_);
    listenFor(this, subscriptions_, container, select(platformAccountProvider, &PlatformAccountState::step),
              &PlatformSyncProgress::showStep, true);
}

// With no step under way the label is hidden as well as emptied, which leaves the indicator alone
// in the row without the spacing for a second item.
void PlatformSyncProgress::showStep(std::optional<PlatformSyncStep> step) {
    label_->setText(step ? QString::fromStdString(label(*step)) : QString());
    label_->setVisible(step.has_value());
}

// ---- reset countdown ------------------------------------------------------------------------------

PlatformResetCountdown::PlatformResetCountdown(ProviderContainer& container, std::int64_t resetAt,
                                               QWidget* parent)
    : QWidget(parent), container_(container), resetAt_(resetAt) {
    setObjectName("platform-reset-countdown");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = simpleText(std::string(), SimpleTextStyle::caption, this);
    layout->addWidget(label_);
    // Sets the first text and starts the chain of timers, so the label must exist by now.
    tick();
}

PlatformResetCountdown::~PlatformResetCountdown() {
    if (timer_) appClock().cancelTimer(*timer_);
}

// The running timer is cancelled before tick() starts its own; otherwise two chains would go on
// side by side, and timer_ would know only the newer one.
void PlatformResetCountdown::setResetAt(std::int64_t resetAt) {
    resetAt_ = resetAt;
    if (timer_) appClock().cancelTimer(*timer_);
    timer_.reset();
    tick();
}

bool PlatformResetCountdown::event(QEvent* event) {
    // Built before it joins its screen: take that screen's colours once there.
    if (platformRestyleEvent(event)) restyle();
    return QWidget::event(event);
}

void PlatformResetCountdown::restyle() {
    // event() can already run while the constructor is still at work, before the label is made.
    if (!label_) return;
    // Tabular figures keep the digits from shifting each second.
    vessa::TextStyle style = simpleTextStyle(SimpleTextStyle::caption, this);
    style.fontFamily = QStringLiteral("monospace");
    label_->setStyle(style);
}

QString PlatformResetCountdown::text() const {
    return label_->text();
}

// Works out the time left from the clock on each call instead of counting down, so a late timer
// does not add up to a wrong display. resetAt_ has to be in whole seconds on the same epoch as
// appClock().
void PlatformResetCountdown::tick() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count();
    const std::int64_t left = resetAt_ - now;
    restyle();
    label_->setText(QString::fromStdString(platformCountdownText(left)));
    // Fetches the account once the reset is 30 seconds past, and once only for each reset time.
    // With resetAt_ at 1000, the text stays at 00:00:00 from 1000 on, the refresh goes out at
    // 1030, and at 1031 refreshedFor_ already equals resetAt_. A different time from setResetAt()
    // arms it again.
    if (left <= -30 && refreshedFor_ != resetAt_) {
        refreshedFor_ = resetAt_;
        std::shared_ptr<PlatformAccount> account = container_.notifierPtr(platformAccountProvider);
        detachFor(this, account->refresh());
    }
    // The clock holds the callback apart from the widget's lifetime, so the callback checks that
    // the widget is still there.
    QPointer<PlatformResetCountdown> self(this);
    timer_ = appClock().startTimer(std::chrono::seconds(1), [self] {
        if (!self) return;
        // This timer has fired, so its id is dropped before tick() stores the next one.
        self->timer_.reset();
        self->tick();
    });
}

// ---- membership card ------------------------------------------------------------------------------

PlatformMembershipCard::PlatformMembershipCard(ProviderContainer& container,
                                               PlatformMembershipCardOptions options, QWidget* parent)
    : QWidget(parent), container_(container), options_(options), rebuildSoon_(this, [this] { rebuild(); }) {
    setObjectName(options_.detailed ? "platform-membership-card-detailed" : "platform-membership-card");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The rebuild is put off. Run inside the notification, it would replace the children, among
    // them the action button whose press may have caused the change and may still be being
    // handled.
    listenFor(this, subscriptions_, container_, platformAccountProvider,
              [](PlatformMembershipCard& card) { card.rebuildSoon_.schedule(); });
    rebuild();
    // Colours such as the bar's tone and track are read while building, so a new theme needs a new
    // build.
    rebuildOnThemeChange(this, [this] { rebuild(); });
}

// The order of the cases matters. A guest on the detailed card gets the empty state even while the
// account is being restored; on the small card restoring comes first, and a guest is then handled
// by compact(). So detailed() meets neither a guest nor a restoring account.
void PlatformMembershipCard::rebuild() {
    // A rebuild still waiting would only repeat this one, which already reads the latest state.
    rebuildSoon_.cancel();
    const SimpleAccountPresentation account = presentationOf(container_);
    QWidget* content = nullptr;
    QMarginsF padding;
    if (options_.detailed && account.status() == SimpleAccountStatus::guest) {
        content = createSimpleAccountEmptyState(account, false, this, true, &container_);
        padding = QMarginsF(16, 16, 16, 16);
    } else if (account.state().restoring) {
        content = new PlatformSyncProgress(container_, Qt::AlignCenter);
        padding = QMarginsF(18, 17, 18, 17);
    } else if (!options_.detailed) {
        content = compact(account);
        padding = QMarginsF(18, 17, 18, 17);
    } else {
        content = detailed(account);
        const double p = options_.prominent ? 19 : 16;
        padding = QMarginsF(p, p, p, p);
    }
    vessa::Card* card = createPlatformCard(24, padding, content, this);
    card->setObjectName("platform-membership-surface");
    replaceInLayout(this, card_, card);
    // The new content can differ in height, so the surrounding layouts have to ask for the size
    // again.
    updateGeometry();
}

// Serves guests and signed-in accounts alike. A guest sees a welcome line where others see the
// heading of the current plan.
QWidget* PlatformMembershipCard::compact(const SimpleAccountPresentation& account) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const bool guest = account.status() == SimpleAccountStatus::guest;
    auto [box, column] = layoutBox(this, {}, 10);

    auto [names, namesColumn] = layoutBox(nullptr, {}, 2);
    namesColumn->addWidget(cardText(guest ? l10n.simpleWelcome() : l10n.platformCurrentPlan(),
                                    SimpleTextStyle::caption, this, true));
    vessa::Text* name = cardText(account.name(l10n), SimpleTextStyle::plan, this, false, true, 2);
    name->setObjectName("platform-membership-name");
    namesColumn->addWidget(name);
    auto* badge = new SimpleStatusBadge(QString::fromStdString(account.badge(l10n)), account.active());
    badge->setObjectName("platform-membership-badge");
    column->addWidget(metaRow(names, badge));

    std::vector<QWidget*> actions;
    // Without a token the membership action leads to the sign-in page and not to the store, so a
    // guest gets the store as a button of its own when the options ask for it.
    if (options_.showStoreEntry && guest) {
        QPointer<PlatformMembershipCard> self(this);
        auto* store = new vessa::TextButton(QString::fromStdString(l10n.simpleStore()), [self] {
            if (self) openSimpleStore(self, self->container_);
        });
        store->setObjectName("connection-store-entry");
        actions.push_back(store);
    }
    // Every status but paid gets the action, so the list ends up empty for a paid account alone.
    if (account.status() != SimpleAccountStatus::paid)
        actions.push_back(new PlatformMembershipAction(account, true));
    auto [actionBox, actionRow] = layoutBox<QHBoxLayout>(nullptr, {}, 4);
    for (QWidget* action : actions)
        actionRow->addWidget(action);
    vessa::Text* summary = cardText(account.summary(l10n), SimpleTextStyle::caption, this, true);
    summary->setObjectName("platform-membership-summary");
    column->addWidget(metaRow(summary, actions.empty() ? nullptr : actionBox));
    // The box was made without a parent and was not put in the row, so nothing else would delete
    // it.
    if (actions.empty()) delete actionBox;

    if (const std::optional<std::string> error = account.state().error()) {
        auto* message = new InlineMessage(QString::fromStdString(*error), vessa::BannerLevel::error);
        message->setObjectName("platform-membership-error");
        column->addWidget(message);
    }
    return box;
}

// The prominent form stacks everything in one column with the email and a large remaining figure;
// the other puts the same facts into shared rows. Both end with the action, also for a paid
// account, unlike compact().
QWidget* PlatformMembershipCard::detailed(const SimpleAccountPresentation& account) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const bool prominent = options_.prominent;
    const PlatformAccountState& state = account.state();
    const PlatformMembershipFigures figures = platformMembershipFigures(account);
    auto [box, column] = layoutBox(this, {}, prominent ? 10 : 8);

    auto* badge = new SimpleStatusBadge(QString::fromStdString(account.badge(l10n)), account.active());
    badge->setObjectName("platform-membership-badge");
    if (prominent) {
        column->addWidget(
            metaRow(cardText(l10n.platformAccount(), SimpleTextStyle::caption, this, true), badge));
        if (state.subscription) {
            vessa::Text* email = simpleText(state.subscription->email, SimpleTextStyle::account, this);
            email->setStyle(simpleTextStyle(SimpleTextStyle::account, this, false, false, 500));
            email->setObjectName("platform-membership-email");
            column->addWidget(email);
        }
        vessa::Text* name = cardText(account.name(l10n), SimpleTextStyle::title, this, false, true);
        name->setObjectName("platform-membership-name");
        column->addWidget(name);
    } else {
        auto [left, leftColumn] = layoutBox(nullptr, {}, 2);
        leftColumn->addWidget(cardText(l10n.simpleSubscription(), SimpleTextStyle::caption, this, true));
        vessa::Text* name = cardText(account.name(l10n), SimpleTextStyle::plan, this, false, true);
        name->setObjectName("platform-membership-name");
        leftColumn->addWidget(name);
        column->addWidget(metaRow(left, badge));
    }

    // Set on each detailed build, even when no bar is drawn; the other contents leave the last
    // value standing.
    tone_ = platformMembershipTone(account, figures.usedShare, vessa::colorScheme(this));
    // hasTraffic is set only when there is a subscription, so the subscription decides here. If
    // its counts are negative, the remaining line still shows, but the bar and the totals below do
    // not.
    if (account.hasPlan() && (figures.hasTraffic || state.subscription)) {
        const std::string remaining = amountText(account.remaining());
        std::string label = account.remainingLabel(l10n);
        // The prominent form leaves the amount out of the label because it shows it as a large
        // figure below.
        if (!prominent) label += " " + remaining;
        vessa::Text* share = cardText(platformRemainingShareText(figures.remainingShare),
                                      SimpleTextStyle::caption, this, true);
        share->setObjectName("platform-membership-share");
        column->addWidget(metaRow(cardText(label, SimpleTextStyle::caption, this, true), share));
        if (prominent) {
            const TrafficShow shown = account.remainingTraffic();
            vessa::Text* value = simpleText(shown.value, SimpleTextStyle::value, this, false, true);
            vessa::TextStyle valueStyle = simpleTextStyle(SimpleTextStyle::value, this, false, true);
            valueStyle.letterSpacing = -1;
            value->setStyle(valueStyle);
            QWidget* amount = hbox({value, simpleText(shown.unit, SimpleTextStyle::account, this)}, 4);
            amount->setObjectName("platform-membership-remaining");
            // Value and unit are two texts in different styles, so the box carries the whole
            // phrase for screen readers.
            amount->setAccessibleName(
                QString::fromStdString(l10n.simpleRemainingTraffic() + " " + shown.value + " " + shown.unit));
            column->addWidget(amount, 0, Qt::AlignLeft);
        }
        if (figures.hasTraffic) {
            // The bar grows with use although the line above tells what remains. At 80 of 100 used
            // it stands at 0.8 and takes the warning colour, unless the status already calls for
            // the error colour.
            auto* bar = new vessa::LinearProgressIndicator(
                {.value = figures.usedShare,
                 .trackColor = vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this)),
                 .color = tone_,
                 .height = prominent ? 8.0 : 6.0});
            bar->setObjectName("platform-membership-usage");
            bar->setAccessibleName(QString::fromStdString(l10n.usedTraffic()));
            column->addWidget(bar);
            // The text is not capped at the quota as the bar is: 120 used of 100 fills the bar and
            // still reads as 120.
            const std::int64_t used = std::max<std::int64_t>(0, figures.upload + figures.download);
            column->addWidget(metaRow(cardText(l10n.simpleUsedTraffic() + " " + amountText(used),
                                               SimpleTextStyle::caption, this, true),
                                      cardText(l10n.simpleTotalTraffic() + " " + amountText(figures.total),
                                               SimpleTextStyle::caption, this, true)));
        }
    }
    column->addWidget(new vessa::Divider(prominent ? 24 : 16));

    const std::optional<PlatformSubscription>& s = state.subscription;
    // A daily free plan shows when its traffic renews instead of when it expires. If the reset
    // time is not known, it falls back to the expiry row.
    if (account.freeDaily() && s && s->nextResetAt) {
        auto* countdown = new PlatformResetCountdown(container_, *s->nextResetAt, this);
        column->addWidget(
            metaRow(cardText(l10n.simpleResetCountdown(), SimpleTextStyle::caption, this, true), countdown));
    } else {
        vessa::Text* expiry = cardText(account.expiry(l10n), SimpleTextStyle::caption, this);
        expiry->setObjectName("platform-membership-expiry");
        column->addWidget(metaRow(cardText(l10n.expireTime(), SimpleTextStyle::caption, this, true), expiry));
    }
    // Each call makes a new widget, so it is called only where the line is placed, once per build.
    // It gives null for an account never synced: the prominent form checks for that, and metaRow()
    // skips it in the other.
    auto updatedAt = [&]() -> QWidget* {
        if (!state.syncedAt) return nullptr;
        auto* cloud = new vessa::GlyphIcon(PlatformAccountGlyphs::cloud());
        cloud->setIconSize(15);
        cloud->setColor(vessa::colorScheme(this).onSurfaceVariant);
        QWidget* line = hbox({cloud, cardText(l10n.simpleUpdatedAt(simpleUpdateTime(*state.syncedAt, l10n)),
                                              SimpleTextStyle::caption, this, true)},
                             6);
        line->setObjectName("platform-membership-updated");
        return line;
    };
    if (prominent)
        if (QWidget* line = updatedAt()) column->addWidget(line);
    // The message joins the figures and does not replace them, so the last known plan stays
    // readable after a failed sync.
    if (const std::optional<std::string> error = state.error()) {
        auto* message = new InlineMessage(QString::fromStdString(*error), vessa::BannerLevel::error);
        message->setObjectName("platform-membership-error");
        column->addWidget(message);
    }
    auto* action = new PlatformMembershipAction(account, false);
    if (prominent) {
        // Replaces the Maximum policy set by the action's constructor, which would keep it from
        // spanning the card.
        action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(action);
    } else {
        column->addWidget(metaRow(updatedAt(), action));
    }
    return box;
}

// ---- account card ---------------------------------------------------------------------------------

PlatformAccountCard::PlatformAccountCard(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("simple-account-card");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    listenFor(this, subscriptions_, container_, platformAccountProvider, [](PlatformAccountCard& card) {
        // Rebuilds on a later turn of the event loop, after the notification has returned. Each
        // change queues its own rebuild, and the timer drops the call if the card, its context
        // object, is gone by then.
        QPointer<PlatformAccountCard> self(&card);
        QTimer::singleShot(0, self, [self] {
            if (self) self->rebuild();
        });
    });
    rebuild();
    rebuildOnThemeChange(this, [this] { rebuild(); });
}

namespace {

// The brand mark on a round tile of the raised surface.
class AccountLogoTile : public QWidget {
public:
    AccountLogoTile() {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(7, 7, 7, 7);
        layout->addWidget(new BrandLogo(46));
        // The logo's 46 plus a margin of 7 on either side make 60, so a change to one of these
        // numbers needs the others changed too.
        setFixedSize(60, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The colour is looked up at each paint, so the tile keeps no colour of its own to go
        // stale.
        paintDisc(this, vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this)));
    }
};

} // namespace

void PlatformAccountCard::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const SimpleAccountPresentation account = presentationOf(container_);
    auto [box, row] = layoutBox<QHBoxLayout>(this, {}, 14);
    row->addWidget(new AccountLogoTile, 0, Qt::AlignVCenter);
    // Only the signed-in case sets the title again; without this the email would outlast a
    // sign-out.
    title_.clear();
    // Tested before signedIn(), so while the account is being restored neither a title nor the
    // action button appears.
    if (account.state().restoring) {
        row->addWidget(new PlatformSyncProgress(container_, Qt::AlignLeft | Qt::AlignVCenter), 1);
    } else if (account.signedIn()) {
        const std::optional<PlatformSubscription>& s = account.state().subscription;
        // Falls back to the brand name when the subscription is not loaded yet or carries an empty
        // email.
        const std::string title = s && !s->email.empty() ? s->email : l10n.brandName();
        title_ = QString::fromStdString(title);
        vessa::Text* text = cardText(title, SimpleTextStyle::body, this, false, true, 2);
        text->setObjectName("simple-account-card-title");
        row->addWidget(text, 1, Qt::AlignVCenter);
    } else {
        row->addWidget(new PlatformMembershipAction(account, true), 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    replaceInLayout(this, card_, createPlatformCard(24, QMarginsF(16, 10, 16, 10), box, nullptr));
}

} // namespace orbelle
