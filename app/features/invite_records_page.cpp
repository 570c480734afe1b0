/*
 * Shows a page of invitation records that fills itself from a paged provider. The constructor
 * stacks a header, a rows box and a footer box in one scroll view, then listens to the provider. A
 * change of state runs rebuild(), which adds rows for the records not scanned yet and remakes the
 * footer. Rebuilding and scrolling both lead to reachedEnd(), which waits for the frame to finish,
 * lets pageDue() decide and then calls loadMore(), whose new state comes back through the
 * listener. builtFilter_, scanned_ and shownRows_ describe the rows that stand and must be reset
 * together.
 */
#include "app/features/invite_records_page.h"

#include "app/common/clock.h"
#include "app/common/string_utils.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_invite_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/named_box.h"
#include "app/widgets/rounded_fill.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// Tells the page whenever the rows move, so that the next page comes as the end nears.
class RecordsScroll : public vessa::ScrollView {
public:
    explicit RecordsScroll(std::function<void()> onMoved) : onMoved_(std::move(onMoved)) {}

protected:
    // The base class moves first, so that the callback judges the position after the move and not
    // the one before it.
    void applyPixels(double pixels) override {
        vessa::ScrollView::applyPixels(pixels);
        if (onMoved_) onMoved_();
    }

private:
    std::function<void()> onMoved_;
};

// Has the shape of a fill callback, so it can be handed to RoundedFill as it is and take its
// colour from the widget it is given.
QColor raisedOf(const QWidget* w) {
    return vessa::colorOf(vessa::raisedSurfaceLevel(w), vessa::colorScheme(w));
}

QWidget* statusChip(PlatformInviteRecordStatus status, QWidget* parent) {
    const std::string text = label(status);
    auto* chip = new RoundedFill(
        -1,
        [status](const QWidget* w) {
            // A registered chip takes the raised level worked out for its own widget, in place of
            // the fixed block level that inviteStatusColors() would give.
            if (status == PlatformInviteRecordStatus::registered) return raisedOf(w);
            return inviteStatusColors(status, vessa::colorScheme(w)).first;
        },
        parent);
    chip->setObjectName("invite-record-status");
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 2, 8, 2);
    vessa::TextStyle style = simpleTextStyle(SimpleTextStyle::badge, parent);
    style.color = inviteStatusColors(status, vessa::colorScheme(parent)).second;
    row->addWidget(inviteText(qs(text), style, chip, 1));
    // Maximum makes the size hint the upper limit of the width, so the chip hugs its label instead
    // of stretching across the column.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

} // namespace

// Cuts at a grapheme boundary and not after one QChar, so a surrogate pair or a letter with a
// combining accent stays whole. For example "anna@..." gives "A".
QString inviteAvatarLetter(const QString& email) {
    if (email.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, email);
    const qsizetype end = graphemes.toNextBoundary();
    // toNextBoundary() gives -1 when it finds no boundary; the whole string is then used instead
    // of a negative length.
    return email.left(end > 0 ? end : email.size()).toUpper();
}

// Both times are turned to local time before their years are compared, so the turn of the year
// falls at the reader's own midnight. With `now` on 1 January 2024, a record of the evening before
// gives "2023-12-31 23:30", while one from the same year gives only "01-01 08:00".
QString inviteRecordTime(const std::optional<DateTime>& time, DateTime now) {
    if (!time) return QString();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(toEpochSeconds(*time)).toLocalTime();
    const QDateTime current = QDateTime::fromSecsSinceEpoch(toEpochSeconds(now)).toLocalTime();
    const QString monthDay = at.toString("MM-dd HH:mm");
    if (at.date().year() == current.date().year()) return monthDay;
    return QString::number(at.date().year()) + "-" + monthDay;
}

std::pair<QColor, QColor> inviteStatusColors(PlatformInviteRecordStatus status,
                                             const vessa::ColorScheme& scheme) {
    switch (status) {
    case PlatformInviteRecordStatus::registered:
        return {vessa::colorOf(vessa::SurfaceLevel::block, scheme), scheme.onSurface};
    case PlatformInviteRecordStatus::rewarded:
        return {vessa::successContainer(scheme), vessa::onSuccessContainer(scheme)};
    case PlatformInviteRecordStatus::pending:
        return {vessa::warningContainer(scheme), vessa::onWarningContainer(scheme)};
    case PlatformInviteRecordStatus::revoked:
        return {scheme.errorContainer, scheme.onErrorContainer};
    }
    // The switch has no default, which lets a compiler warn when a status is added without
    // colours. This return serves a value that matches none of the cases.
    return {scheme.surface, scheme.onSurface};
}

// The stats and bonus days are copied, so the totals in the header stay as they were when the page
// opened, while the rows follow the provider. container_ is held by reference, so the container
// has to outlive the page.
InviteRecordsPage::InviteRecordsPage(const PlatformInviteStats& stats, std::int64_t inviteeBonusDays,
                                     std::function<void(QWidget*)> onInvite, QWidget* parent)
    : QWidget(parent), container_(containerOf(parent)), stats_(stats), bonusDays_(inviteeBonusDays),
      onInvite_(std::move(onInvite)) {
    setObjectName("invite-records-page");
    // Built under the page from the start, so that everything takes the page's theme.
    scroll_ = new RecordsScroll([this] { checkEnd(); });
    scroll_->setParent(this);
    scroll_->setObjectName("invite-records-scroll");
    auto* content = new QWidget(scroll_);
    auto* column = new QVBoxLayout(content);
    // The insets of the app bar and the bottom edge are added to the page's own spacing and
    // rounded, because layout margins are whole numbers: an inset of 56.4 gives round(62.4) = 62
    // at the top.
    column->setContentsMargins(18, int(std::round(vessa::appBarInset(this) + 6)), 18,
                               int(std::round(vessa::bottomInset(this) + 32)));
    column->setSpacing(14);
    column->addWidget(buildHeader(content));
    // Rows and footer have boxes of their own because the footer is emptied on every rebuild,
    // while the rows mostly stay. Both boxes must keep a QVBoxLayout, since the rebuild methods
    // cast to it without a check.
    rows_ = namedBox(content, "invite-records-rows", {}, 8).widget;
    column->addWidget(rows_);
    footer_ = namedBox(content, "invite-records-footer", {}, 14).widget;
    column->addWidget(footer_);
    // Takes up the spare height, so that a short list stays at the top.
    column->addStretch(1);
    scroll_->setContent(content);

    fillPlatformPage(this, scroll_, qs(currentAppLocalizations().inviteRecords()));

    // Watching keeps the records alive for as long as the page stands.
    subscriptions_.add(container_.listen(
        platformInviteRecordsProvider,
        [this](const PlatformInviteRecordsState*, const PlatformInviteRecordsState&) { rebuild(); }));
    // Builds at once from the state the provider holds now, without waiting for a change. It has
    // to come after rows_, footer_ and scroll_ are set, as the rebuild uses them.
    rebuild();
}

InviteRecordsPage::~InviteRecordsPage() = default;

// Filters the records already loaded and does not itself start the list afresh from the provider.
// rebuild() sees that builtFilter_ differs and makes the rows anew; if none match and more records
// exist, the paging goes on by itself.
void InviteRecordsPage::setFilter(PlatformInviteRecordFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    rebuild();
}

// Runs once, from the constructor. Nothing in it is refreshed later, apart from what the filter
// control does for itself.
QWidget* InviteRecordsPage::buildHeader(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [header, layout] = layoutBox(parent, {}, 14);

    auto [summary, summaryLayout] = namedBox(header, "invite-records-summary", {}, 14);
    auto* totals = new QVBoxLayout;
    totals->setSpacing(2);
    totals->addWidget(inviteText(qs(l10n.inviteRecordsTotal()),
                                 simpleTextStyle(SimpleTextStyle::caption, this, true), summary));
    totals->addWidget(
        new InviteDurationText(stats_.grantedDays, simpleTextStyle(SimpleTextStyle::value, this, false, true),
                               simpleTextStyle(SimpleTextStyle::body, this, false, true), summary));
    summaryLayout->addLayout(totals);
    auto* blocks = new QHBoxLayout;
    blocks->setSpacing(8);
    // Held at zero in case the two counts disagree: 5 invited and 2 paid give 3, while 5 invited
    // and 6 paid give 0 and not -1.
    const std::int64_t awaiting = std::max<std::int64_t>(0, stats_.invited - stats_.paid);
    const std::pair<std::int64_t, std::string> counts[] = {{stats_.invited, l10n.inviteStatInvited()},
                                                           {stats_.paid, l10n.inviteStatPaid()},
                                                           {awaiting, l10n.inviteStatAwaiting()}};
    for (const auto& [count, caption] : counts) {
        auto* block = new RoundedFill(8, raisedOf, summary);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(10, 8, 10, 8);
        blockLayout->setSpacing(2);
        blockLayout->addWidget(inviteText(
            QString::number(count), simpleTextStyle(SimpleTextStyle::title, this, false, true), block, 1));
        blockLayout->addWidget(
            inviteText(qs(caption), simpleTextStyle(SimpleTextStyle::caption, this, true), block, 2));
        // The same stretch for each block shares the width evenly, whatever the length of its
        // number or caption.
        blocks->addWidget(block, 1);
    }
    summaryLayout->addLayout(blocks);
    layout->addWidget(inviteCard(summary, QMarginsF(18, 18, 18, 18), 24, header));

    // The guard turns null when the page is destroyed, so a choice that arrives after that is
    // dropped.
    QPointer<InviteRecordsPage> self(this);
    // The registered filter borrows the wording of the awaiting count, so that the segment and the
    // summary block read alike.
    auto* filter = new SimpleSegmentedControl<PlatformInviteRecordFilter>(
        {{PlatformInviteRecordFilter::all, qs(l10n.inviteFilterAll())},
         {PlatformInviteRecordFilter::rewarded, qs(l10n.inviteFilterRewarded())},
         {PlatformInviteRecordFilter::registered, qs(l10n.inviteStatAwaiting())}},
        filter_, [self](const PlatformInviteRecordFilter& value) {
            if (!self) return;
            self->setFilter(value);
        });
    filter->setObjectName("invite-records-filter");
    layout->addWidget(filter);
    return header;
}

// Makes one card from the avatar, the address with its subtitle, and the amount above the status
// chip. The caller puts the card in the layout and counts it.
QWidget* InviteRecordsPage::buildRow(const PlatformInviteRecord& record) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [content, row] = layoutBox<QHBoxLayout>(rows_, {}, 12);

    auto* avatar = new RoundedFill(-1, raisedOf, content);
    avatar->setFixedSize(40, 40);
    auto* avatarLayout = new QVBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    vessa::Text* letter = inviteText(inviteAvatarLetter(qs(record.email)),
                                     simpleTextStyle(SimpleTextStyle::account, this, false, true), avatar, 1);
    letter->setObjectName("invite-record-avatar");
    letter->setTextAlign(vessa::TextAlign::center);
    avatarLayout->addWidget(letter, 0, Qt::AlignCenter);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(2);
    vessa::Text* email =
        inviteText(qs(record.email), simpleTextStyle(SimpleTextStyle::body, this), content, 1);
    email->setObjectName("invite-record-email");
    middle->addWidget(email);
    const DateTime now = appClock().now();
    std::string subtitle;
    // The "bought" wording needs both a period and a status other than registered, so a revoked
    // record with a period gets it too. Its time is rewardedAt, or registeredAt when there is no
    // reward time. A missing time gives an empty string inside the sentence.
    if (record.period && record.status != PlatformInviteRecordStatus::registered)
        subtitle = l10n.inviteRecordBought(
            inviteLabel(*record.period),
            inviteRecordTime(record.rewardedAt ? record.rewardedAt : record.registeredAt, now).toStdString());
    else
        subtitle = l10n.inviteRecordRegistered(inviteRecordTime(record.registeredAt, now).toStdString());
    vessa::Text* sub =
        inviteText(qs(subtitle), simpleTextStyle(SimpleTextStyle::caption, this, true), content, 2);
    sub->setObjectName("invite-record-subtitle");
    middle->addWidget(sub);
    // The middle column alone stretches, so it gets the width that the avatar and the trailing
    // column leave over.
    row->addLayout(middle, 1);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(4);
    const bool rewarded = record.status == PlatformInviteRecordStatus::rewarded;
    vessa::TextStyle amountStyle = simpleTextStyle(SimpleTextStyle::body, this, !rewarded, true);
    if (rewarded) amountStyle.color = vessa::success(vessa::colorScheme(this));
    // A count of zero or less shows a dash, so "+" stands only before a real gain.
    vessa::Text* amount =
        inviteText(record.days > 0 ? "+" + qs(inviteDuration(l10n, record.days)) : QStringLiteral("—"),
                   amountStyle, content, 1);
    amount->setObjectName("invite-record-amount");
    amount->setTextAlign(vessa::TextAlign::end);
    trailing->addWidget(amount, 0, Qt::AlignRight);
    trailing->addWidget(statusChip(record.status, content), 0, Qt::AlignRight);
    row->addLayout(trailing);

    vessa::Card* card = inviteCard(content, QMarginsF(16, 14, 16, 14), 20, rows_);
    card->setObjectName("invite-record-row");
    return card;
}

// Works by adding. With 20 records scanned and 40 now loaded, only indexes 20 to 39 are looked at
// and the earlier cards stay as they are. This relies on loaded records keeping their place and
// content while the list grows.
void InviteRecordsPage::rebuild() {
    const PlatformInviteRecordsState& state = container_.read(platformInviteRecordsProvider);
    auto* rowsLayout = static_cast<QVBoxLayout*>(rows_->layout());
    // Starts over when the filter changed or the list became shorter than what was scanned, as
    // after a reload. builtFilter_ is empty at first, so the first run comes through here too,
    // with nothing to remove.
    if (builtFilter_ != filter_ || state.records.size() < scanned_) {
        while (QLayoutItem* item = rowsLayout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                // deleteLater() waits for the event loop, so hiding takes the old card off the
                // screen now. takeAt() hands over only the layout item, which is why the item and
                // its widget are freed separately.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        builtFilter_ = filter_;
        scanned_ = 0;
        shownRows_ = 0;
    }
    // scanned_ counts every record looked at and shownRows_ only those that match: 20 records with
    // 3 matches leave 20 and 3. Were skipped records not counted, the next rebuild would start at
    // the wrong index and repeat rows.
    for (; scanned_ < state.records.size(); ++scanned_) {
        const PlatformInviteRecord& record = state.records[scanned_];
        if (!matches(filter_, record)) continue;
        QWidget* row = buildRow(record);
        row->setParent(rows_);
        rowsLayout->addWidget(row);
        // A widget made under a parent that is already visible starts hidden, so it is shown
        // explicitly.
        row->show();
        ++shownRows_;
    }
    const bool shownEmpty = shownRows_ == 0;
    // Nothing matches yet but more exist: keep paging, one page per frame, until one does.
    const bool needsMore = shownEmpty && state.hasMore() && !state.error;
    rebuildFooter(state, needsMore, shownEmpty);
    // Asks without waiting for a scroll, because a page too short to fill the view gives no
    // movement that could bring the next one. pageDue() still decides once the rows are laid out.
    if (!state.loading && state.hasMore() && !state.error) reachedEnd();
}

// Remakes the whole footer. At most one of spinner, error and empty message appears, tested in
// that order, and the reminder card can stand below any of them.
void InviteRecordsPage::rebuildFooter(const PlatformInviteRecordsState& state, bool needsMore,
                                      bool shownEmpty) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* layout = static_cast<QVBoxLayout*>(footer_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The retry button lives in this footer, and its own click can change the state and
            // lead here. Deleting later keeps the button alive until its handler has returned.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<InviteRecordsPage> self(this);
    // needsMore keeps the spinner up between two pages while nothing matches, so the empty message
    // does not flash before the search is done.
    if (state.loading || needsMore) {
        auto* spinner = new vessa::ActivityIndicator({}, footer_);
        spinner->setObjectName("invite-records-loading");
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (state.error) {
        vessa::Text* text =
            inviteText(qs(*state.error), simpleTextStyle(SimpleTextStyle::caption, this, true), footer_);
        text->setObjectName("invite-records-error");
        text->setTextAlign(vessa::TextAlign::center);
        layout->addWidget(text);
        // Fixed when the button is made. With nothing loaded, retry calls refresh(); otherwise
        // loadMore() asks again for the page that failed and the rows stay.
        const bool nothingLoaded = state.records.empty();
        auto* retry = new vessa::TextButton(qs(l10n.retry()), [self, nothingLoaded] {
            if (!self) return;
            PlatformInviteRecords& records = self->container_.notifier(platformInviteRecordsProvider);
            detachFor(self.data(), nothingLoaded ? records.refresh() : records.loadMore());
        });
        retry->setObjectName("invite-records-retry");
        retry->setParent(footer_);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (shownEmpty) {
        // Reached only when nothing is loading, failed or left to fetch. The wording tells apart a
        // list with no records at all and one where the filter hides them.
        vessa::Text* text = inviteText(
            qs(state.records.empty() ? l10n.inviteRecordsEmpty() : l10n.inviteRecordsFilteredEmpty()),
            simpleTextStyle(SimpleTextStyle::body, this, true), footer_);
        text->setObjectName("invite-records-empty");
        text->setTextAlign(vessa::TextAlign::center);
        layout->addWidget(text);
    }
    // Needs both someone who has not paid and a bonus to offer: 5 invited, 2 paid and 7 bonus days
    // make a reminder about 3 friends and 7 days.
    if (stats_.invited > stats_.paid && bonusDays_ > 0) {
        auto [content, row] = layoutBox<QHBoxLayout>(footer_, {}, 12);
        row->addWidget(new InviteArt(kInviteWaveAsset, QSize(42, 45), content), 0, Qt::AlignVCenter);
        row->addWidget(
            inviteText(qs(l10n.inviteRemind(stats_.invited - stats_.paid, inviteDuration(l10n, bonusDays_))),
                       simpleTextStyle(SimpleTextStyle::caption, this), content),
            1, Qt::AlignVCenter);
        auto* remind = new vessa::FilledButton(qs(l10n.inviteRemindAction()), [self] {
            if (self && self->onInvite_) self->onInvite_(self);
        });
        remind->setObjectName("invite-remind");
        remind->setParent(content);
        row->addWidget(remind, 0, Qt::AlignVCenter);
        vessa::Card* card = inviteCard(content, QMarginsF(12, 10, 14, 10), 20, footer_);
        card->setObjectName("invite-remind-card");
        layout->addWidget(card);
    }
}

// An error stops the automatic paging until retry; without that test a failing request would be
// sent again after each rebuild.
bool InviteRecordsPage::pageDue() const {
    const PlatformInviteRecordsState& state = container_.read(platformInviteRecordsProvider);
    if (!state.hasMore() || state.loading || state.error) return false;
    // Nothing matches yet but more exist: keep paging until something does.
    if (shownRows_ == 0) return true;
    // Else once the last rows come near the view.
    vessa::ScrollPosition* position = scroll_->position();
    // A view that has not been measured yet counts as near the end. After that the limit is 200
    // left below the view: 150 asks for a page, 250 does not.
    return !position || !position->hasContentDimensions() || position->extentAfter() <= 200;
}

// Runs on every scroll movement, so it tests first and schedules a callback only when a page looks
// due.
void InviteRecordsPage::checkEnd() {
    if (pageDue()) reachedEnd();
}

void InviteRecordsPage::reachedEnd() {
    // One page per frame, judged after the frame has laid the rows out.
    if (endAsked_) return;
    // Holds until the callback runs, so any number of scroll moves and rebuilds within one frame
    // lead to a single request.
    endAsked_ = true;
    QPointer<InviteRecordsPage> self(this);
    vessa::FrameClock::instance().addPostFrameCallback([self] {
        if (!self) return;
        // Cleared before loadMore(), so that a rebuild set off by that call can already ask for
        // the next frame.
        self->endAsked_ = false;
        // Tested again because the state, the filter or the layout may have changed since the
        // callback was asked for.
        if (self->pageDue())
            detachFor(self.data(), self->container_.notifier(platformInviteRecordsProvider).loadMore());
    });
}

} // namespace orbelle
