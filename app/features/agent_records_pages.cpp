/*
 * Shows an agent's commissions, invitees and withdrawals as scrolling lists that load page by
 * page. A page constructor hands AgentPagedList a fetch function; load() calls it with the next
 * page number and a cancel token, the provider's notifier answers with typed records, and
 * listPage() wraps each record in a key and a function that builds its row later. A record first
 * becomes plain texts and tones, then widgets in agentRecordRow(). The fields page_, loaded_,
 * loading_ and error_ steer the footer, the empty state and further loading. A changed filter goes
 * through reload(), which must cancel the running request before it clears this state.
 */
#include "app/features/agent_records_pages.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/features/agent_widgets.h"
#include "app/features/platform_account_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_agent.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/named_box.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/deferred_push.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/vessa_list_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/null_status.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QVBoxLayout>

namespace orbelle {

namespace {

class AgentDataIllustration : public vessa::Illustration {
public:
    vessa::GlyphPtr glyph() const override { return AgentGlyphs::book(); }
};

// The list page: the bar, an optional header and the list filling the rest.
QWidget* listPageBody(QWidget* page, QWidget* header, AgentPagedList* list) {
    // The top margin is taken from the page, so the column starts below the space that
    // contentTopPadding() reserves there.
    auto [body, column] = layoutBox(nullptr, QMargins(0, int(vessa::contentTopPadding(page)), 0, 0), 0);
    if (header) {
        auto [row, rowLayout] = layoutBox<QHBoxLayout>(nullptr, QMargins(18, 6, 18, 4));
        // The same maximum width as a row's content in buildRow(), and the same side margins of 18
        // as the list's padding, so the filter and the rows keep one width limit.
        header->setMaximumWidth(560);
        rowLayout->addWidget(header);
        column->addWidget(row);
    }
    // The stretch factor gives the list the height the header leaves over.
    column->addWidget(list, 1);
    return body;
}

void fillListPage(QWidget* page, const char* key, const std::string& title, QWidget* header,
                  AgentPagedList* list) {
    page->setObjectName(key);
    fillPlatformPage(page, listPageBody(page, header, list), qs(title));
}

// Wraps records as list entries whose widgets are made later. The key identifies the row in the
// list's memo map and in its object name, so it has to be unique within a list: two records with
// one key would share one memo.
template <class Item, class Look> std::vector<AgentListItem> listItems(std::vector<Item> items, Look look) {
    std::vector<AgentListItem> out;
    for (Item& item : items) {
        // Filled before the record is moved into the closure below, since the record is not to be
        // read after that.
        std::string key;
        if constexpr (std::is_same_v<Item, PlatformAgentInvitee>)
            key = item.key;
        else
            key = std::to_string(item.id);
        // The closure owns its record and calls `look` at the moment the row is built, so the
        // texts come from the localizations current at that time and not from those at the time of
        // the answer.
        out.push_back({std::move(key), [item = std::move(item), look](const QWidget* context) {
                           return agentRecordRow(look(currentAppLocalizations(), item), context);
                       }});
    }
    return out;
}

// One page of records from the service, as the list's rows.
template <class Item, class Look>
QCoro::Task<AgentListPage> listPage(QCoro::Task<PlatformAgentPage<Item>> call, Look look) {
    // The call and `look` are taken by value because a coroutine outlives the expression that
    // started it; references to the caller's temporaries would dangle after the first wait. A
    // failed call is not caught here: its exception leaves through the task and is dealt with in
    // load().
    PlatformAgentPage<Item> answer = co_await std::move(call);
    co_return AgentListPage{listItems(std::move(answer.items), look), answer.total};
}

// Not a coroutine itself: the container is used at once to start the call, and the task returned
// no longer needs the pointer. The same holds for the two fetch functions below.
QCoro::Task<AgentListPage> fetchCommissions(ProviderContainer* container,
                                            std::optional<PlatformAgentCommissionStatus> status, int page,
                                            PlatformCancelToken cancel) {
    return listPage(container->notifier(platformAgentProvider).commissions(page, status, cancel),
                    &agentCommissionLook);
}

QCoro::Task<AgentListPage> fetchInvitees(ProviderContainer* container,
                                         std::optional<PlatformAgentInviteeStatus> status, int page,
                                         PlatformCancelToken cancel) {
    return listPage(container->notifier(platformAgentProvider).invitees(page, status, cancel),
                    &agentInviteeLook);
}

// Takes no status, as the withdrawals page has no filter.
QCoro::Task<AgentListPage> fetchWithdrawals(ProviderContainer* container, int page,
                                            PlatformCancelToken cancel) {
    return listPage(container->notifier(platformAgentProvider).withdrawals(page, cancel),
                    &agentWithdrawalLook);
}

// A status's words and tone, one row a status; an unlisted status is unknown and neutral.
template <class Status> struct StatusLook {
    Status status;
    // A pointer to the member function rather than a text, so that the tables can be constexpr and
    // the words are fetched in the current language at each look-up.
    std::string (AppLocalizations::*label)() const;
    AgentTone tone;
};

// Sets just the status text and its tone and leaves the rest of `look` alone, so it can run before
// or after the other fields are filled. The table size N is deduced from the array, so a new
// status needs one more row and no other change here.
template <class Status, std::size_t N>
void lookUpStatus(AgentRecordLook& look, const AppLocalizations& l10n, Status status,
                  const StatusLook<Status> (&rows)[N]) {
    for (const StatusLook<Status>& row : rows) {
        if (row.status == status) {
            look.status = (l10n.*row.label)();
            look.statusTone = row.tone;
            return;
        }
    }
    look.status = l10n.unknown();
    look.statusTone = AgentTone::neutral;
}

// The held status has a row here although the filter of the commissions page offers no segment for
// it; the unfiltered list can still need its words.
constexpr StatusLook<PlatformAgentCommissionStatus> kCommissionStatuses[] = {
    {PlatformAgentCommissionStatus::confirming, &AppLocalizations::agentCommissionConfirming,
     AgentTone::warning},
    {PlatformAgentCommissionStatus::settled, &AppLocalizations::agentCommissionSettled, AgentTone::success},
    {PlatformAgentCommissionStatus::reversed, &AppLocalizations::agentCommissionReversed, AgentTone::neutral},
    {PlatformAgentCommissionStatus::held, &AppLocalizations::agentCommissionHeld, AgentTone::error},
};
// As with commissions, held has words here but no segment in the page's filter.
constexpr StatusLook<PlatformAgentInviteeStatus> kInviteeStatuses[] = {
    {PlatformAgentInviteeStatus::unpaid, &AppLocalizations::agentInviteeUnpaid, AgentTone::neutral},
    {PlatformAgentInviteeStatus::paid, &AppLocalizations::agentInviteePaid, AgentTone::success},
    {PlatformAgentInviteeStatus::confirming, &AppLocalizations::agentInviteeConfirming, AgentTone::warning},
    {PlatformAgentInviteeStatus::held, &AppLocalizations::agentInviteeHeld, AgentTone::error},
};
constexpr StatusLook<PlatformAgentWithdrawalStatus> kWithdrawalStatuses[] = {
    {PlatformAgentWithdrawalStatus::pending, &AppLocalizations::agentWithdrawalPending, AgentTone::warning},
    {PlatformAgentWithdrawalStatus::approved, &AppLocalizations::agentWithdrawalApproved, AgentTone::accent},
    {PlatformAgentWithdrawalStatus::paid, &AppLocalizations::agentWithdrawalPaid, AgentTone::success},
    {PlatformAgentWithdrawalStatus::rejected, &AppLocalizations::agentWithdrawalRejected, AgentTone::error},
};

} // namespace

// ---- rows ----------------------------------------------------------------------------------------

AgentRecordLook agentCommissionLook(const AppLocalizations& l10n, const PlatformAgentCommission& item) {
    AgentRecordLook look;
    lookUpStatus(look, l10n, item.status, kCommissionStatuses);
    // Either sign of a reversal is enough: an amount below 0 or the reversed status. It selects
    // the icon and the subtitle, and it wins over the first-order test, so a reversed first order
    // shows the reversal glyph.
    const bool negative = item.amount < 0 || item.status == PlatformAgentCommissionStatus::reversed;
    const std::string rule = item.firstOrder() ? l10n.agentRuleFirst(agentRate(item.rate))
                                               : l10n.agentRuleLevel(agentRate(item.rate));
    if (negative) {
        look.glyph = AgentGlyphs::reversal(), look.iconTone = AgentTone::error;
    } else if (item.firstOrder()) {
        look.glyph = AgentGlyphs::firstOrder(), look.iconTone = AgentTone::accent;
    } else {
        look.glyph = AgentGlyphs::level(), look.iconTone = AgentTone::neutral;
    }
    look.title = item.emailMasked;
    look.subtitle =
        negative ? l10n.agentRuleReversal(agentDate(item.createdAt))
                 : l10n.agentCommissionLine(rule, agentCny(item.orderAmount), agentDate(item.createdAt));
    look.amount = agentCny(item.amount, true);
    // The tone follows the amount alone and not `negative`, so it matches the sign that agentCny()
    // writes: -500 reads −¥5.00 in the error tone, 500 reads +¥5.00 in neutral.
    look.amountTone = item.amount < 0 ? AgentTone::error : AgentTone::neutral;
    return look;
}

AgentRecordLook agentInviteeLook(const AppLocalizations& l10n, const PlatformAgentInvitee& item) {
    AgentRecordLook look;
    look.glyph = AgentGlyphs::person();
    look.title = item.emailMasked;
    // Two source values have their own words; anything else, an empty text included, reads as the
    // form.
    const std::string source = item.source == "agent_domain" ? l10n.agentSourceDomain()
                               : item.source == "link"       ? l10n.agentSourceLink()
                                                             : l10n.agentSourceForm();
    look.subtitle = l10n.agentInviteeLine(agentDate(item.registeredAt), source);
    look.detail = l10n.agentInviteePaidTotal(agentCny(item.paidTotal), agentCny(item.commissionTotal));
    // The row's main figure is the commission earned from this invitee, without a plus sign. What
    // the invitee paid appears in the detail line above.
    look.amount = agentCny(item.commissionTotal);
    lookUpStatus(look, l10n, item.status, kInviteeStatuses);
    return look;
}

AgentRecordLook agentWithdrawalLook(const AppLocalizations& l10n, const PlatformAgentWithdrawal& item) {
    AgentRecordLook look;
    // Has to come before the icon tone is set, because the icon copies the status tone: a paid
    // withdrawal gets both in success, a rejected one both in error.
    lookUpStatus(look, l10n, item.status, kWithdrawalStatuses);
    look.glyph = AgentGlyphs::wallet();
    look.iconTone = look.statusTone;
    look.title = agentCny(item.amount);
    look.subtitle = l10n.agentWithdrawalLine(agentDateTime(item.createdAt), agentShortAddress(item.address));
    std::vector<std::string> lines;
    // An identifier or reason that is present but empty is treated like a missing one, so no label
    // stands without its value.
    if (item.txid && !item.txid->empty()) lines.push_back(l10n.agentWithdrawalTxid(*item.txid));
    if (item.rejectReason && !item.rejectReason->empty())
        lines.push_back(l10n.agentWithdrawalRejectReason(*item.rejectReason));
    // At most two lines can have been collected, the transaction line first, and agentRecordRow()
    // allows a detail two lines. With none, the detail stays unset and the row leaves that text
    // out.
    if (!lines.empty()) look.detail = lines.size() == 1 ? lines[0] : lines[0] + "\n" + lines[1];
    // The payout is already a text and is shown as it came, with no grouping or rounding by
    // agentUsdt(). A dash stands in until there is one.
    look.amount = item.payoutUsdt ? *item.payoutUsdt + " USDT" : "—";
    return look;
}

QWidget* agentRecordRow(const AgentRecordLook& look, const QWidget* context) {
    vessa::Text* title = agentText(look.title, SimpleTextStyle::body, context);
    // A long title is cut with an ellipsis instead of wrapping, so it takes one line of the row.
    title->setMaxLines(1);
    title->setOverflow(vessa::TextOverflow::ellipsis);
    std::vector<QWidget*> texts{title, agentText(look.subtitle, SimpleTextStyle::caption, context, true)};
    if (look.detail) {
        vessa::Text* detail = agentText(*look.detail, SimpleTextStyle::caption, context, true);
        detail->setMaxLines(2);
        texts.push_back(detail);
    }
    vessa::Text* amount = agentText(look.amount, SimpleTextStyle::body, context, false, true,
                                    agentToneColor(look.amountTone, context));
    amount->setTextAlign(vessa::TextAlign::end);
    vessa::Text* status = agentText(look.status, SimpleTextStyle::caption, context, false, false,
                                    agentToneColor(look.statusTone, context));
    status->setTextAlign(vessa::TextAlign::end);
    QWidget* row = agentRow({agentGlyphWell(look.glyph, agentToneColor(look.iconTone, context), context),
                             agentColumn(texts, 1), agentColumn({amount, status}, 1)},
                            12, 1);
    vessa::Card* card = agentCardSurface(24, QMarginsF(14, 12, 14, 12));
    card->setContent(row);
    card->setObjectName("agent-record-row");
    // Joins the title and the amount, so a screen reader can announce, for a commission, the
    // masked address followed by +¥5.00.
    card->setAccessibleName(qs(look.title + " " + look.amount));
    return card;
}

// ---- the paged list ------------------------------------------------------------------------------

AgentPagedList::AgentPagedList(Fetch fetch, QString emptyText, QWidget* parent)
    : QWidget(parent), fetch_(std::move(fetch)), emptyText_(std::move(emptyText)) {
    setObjectName("agent-paged-list");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* arrival = new vessa::ArrivalCacheExtentBuilder(
        [this](QWidget*, std::optional<double> cacheExtent) { return makeList(cacheExtent); });
    auto* empty = new vessa::NullStatus(
        {.title = emptyText_, .illustration = std::make_shared<const AgentDataIllustration>()});
    empty->setObjectName("agent-list-empty");
    // Starts in the loading state, which showState() ends after the first answer. The switcher
    // then chooses between the empty status and the list that makeList() supplies.
    switcher_ = new vessa::NullStatusSwitcher({.loading = true, .emptyStatus = empty, .child = arrival});
    layout->addWidget(switcher_);
    // Rows take their colours when built.
    rebuildOnThemeChange(this, [this] {
        // The memos have to go before the rebuild; otherwise buildRow() would hand out the rows
        // made in the old colours.
        rows_.clear();
        if (list_) list_->rebuild();
    });
    // Last on purpose: the task may run on at once, and showState() needs the switcher to exist.
    loadMore();
}

AgentPagedList::~AgentPagedList() {
    // Ends a request still under way. load() also holds a guarded pointer, so it stops by itself
    // if it resumes after this object is gone.
    if (cancel_) cancel_->cancel();
}

QWidget* AgentPagedList::makeList(std::optional<double> cacheExtent) {
    // A new view builds its rows anew; the old view takes its own along.
    rows_.clear();
    // Counts the builds for the current view, so it starts over together with the memos.
    rowsBuilt_ = 0;
    vessa::VessaListArgs args;
    // No entries before the first answer, not even the footer. After it there is one more than
    // there are records: 20 records give 21 entries, and none give 1, the footer alone.
    args.itemCount = loaded_ ? int(items_.size()) + 1 : 0;
    args.itemBuilder = [this](QWidget* parent, int index) { return buildRow(parent, index); };
    args.spacing = 8;
    args.padding = QMarginsF(18, 8, 18, 24 + vessa::bottomInset(this));
    // Falls back to 250 when the arrival builder passes no extent of its own.
    args.cacheExtent = cacheExtent.value_or(250);
    auto* list = new vessa::VessaListView(args);
    list->setObjectName("agent-list");
    list_ = list;
    // Checked for null because the list may have no position to offer. Each move of the scroll
    // position then tests whether the next page is due.
    if (vessa::ScrollPosition* position = list->position())
        connect(position, &vessa::ScrollPosition::pixelsChanged, this, [this] { checkScroll(); });
    return list;
}

QWidget* AgentPagedList::buildRow(QWidget* parent, int index) {
    // The entry behind the last record is the footer. It has no memo, so it is built afresh
    // whenever the list asks for it.
    if (index >= int(items_.size())) {
        QWidget* footer = buildFooter();
        footer->setParent(parent);
        return footer;
    }
    const AgentListItem& item = items_[std::size_t(index)];
    // Looking up a key not seen before inserts an empty pointer, which the next line fills. The
    // map belongs to this object, so a memo stays when the list asks for its row again.
    std::unique_ptr<vessa::MemoBuilder>& memo = rows_[item.key];
    if (!memo) memo = std::make_unique<vessa::MemoBuilder>();
    QWidget* row = memo->build({}, [this, &item] {
        // Inside the builder so that a row handed out again from its memo is not counted.
        ++rowsBuilt_;
        auto [box, layout] = layoutBox<QHBoxLayout>(nullptr);
        QWidget* content = item.build(this);
        content->setMaximumWidth(560);
        layout->addWidget(content);
        box->setObjectName(qs("agent-row-" + item.key));
        // Kept while scrolled away, so a shown row is never built twice.
        return vessa::KeepScope::keep(box);
    });
    row->setParent(parent);
    return row;
}

QWidget* AgentPagedList::buildFooter() {
    auto [footer, layout] = namedBox(nullptr, "agent-list-footer", QMargins(0, 12, 0, 12), 10);
    // Must be set before refreshFooter(), which fills whatever footer_ points to and returns at
    // once when there is none.
    footer_ = footer;
    refreshFooter();
    return footer;
}

void AgentPagedList::refreshFooter() {
    if (!footer_) return;
    // Relies on namedBox() giving the footer a vertical layout; another layout type there would
    // make this cast invalid.
    auto* layout = static_cast<QVBoxLayout*>(footer_->layout());
    // takeAt() passes ownership of the layout item but not of the widget, so both are released.
    // The widget goes through deleteLater() because it may be the very button whose click led
    // here: its handler calls loadMore(), which refreshes the footer before the handler has
    // returned.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<AgentPagedList> self(this);
    // The guarded pointer makes a late click harmless once the list is gone.
    const auto more = [self] {
        if (self) self->loadMore();
    };
    // The order is the priority: a running request hides an earlier error, an error hides the
    // load-more button, and the closing text appears when nothing else applies.
    if (loading_) {
        layout->addWidget(new vessa::ActivityIndicator({.size = 20}), 0, Qt::AlignHCenter);
    } else if (error_) {
        auto* message = new InlineMessage(qs(*error_), vessa::BannerLevel::error);
        message->setObjectName("agent-list-error");
        layout->addWidget(message);
        QWidget* retry = simpleActionButton(qs(l10n.retry()), more, nullptr, false, false, footer_);
        retry->setObjectName("agent-list-retry");
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (hasMore()) {
        QWidget* button = simpleActionButton(qs(l10n.agentLoadMore()), more, nullptr, false, false, footer_);
        button->setObjectName("agent-load-more");
        layout->addWidget(button, 0, Qt::AlignHCenter);
    } else {
        vessa::Text* end = agentText(l10n.agentNoMore(), SimpleTextStyle::caption, this, true);
        end->setObjectName("agent-no-more");
        layout->addWidget(end, 0, Qt::AlignHCenter);
    }
    footer_->updateGeometry();
    // A spinner, a message with its button and a line of text differ in height, so the list has to
    // place its entries again.
    if (list_) list_->layoutRows();
}

vessa::VessaListView* AgentPagedList::listView() const {
    return list_;
}

void AgentPagedList::reload(Fetch fetch) {
    // The old request is cancelled before anything is cleared. When its answer still arrives,
    // load() sees its own token cancelled and leaves the new state untouched.
    if (cancel_) cancel_->cancel();
    cancel_.reset();
    fetch_ = std::move(fetch);
    items_.clear();
    rows_.clear();
    total_ = 0;
    page_ = 0;
    // Cleared by hand because a cancelled load() returns without doing so; if it stayed set, the
    // loadMore() at the end would do nothing.
    loading_ = false;
    loaded_ = false;
    error_.reset();
    // The list has to forget its entries along with items_, or it could ask for rows that are no
    // longer there.
    if (list_) list_->setItemCount(0);
    // With loaded_ false this switches back to the loading state and leaves the list's entries
    // alone.
    showState(0);
    loadMore();
}

void AgentPagedList::loadMore() {
    // Scrolling, the footer's buttons and the queued check can all ask at about the same time; one
    // request runs at a time, so no page is fetched twice.
    if (loading_) return;
    detachFor(this, load());
}

QCoro::Task<void> AgentPagedList::load() {
    if (loading_) co_return;
    QPointer<AgentPagedList> self(this);
    PlatformCancelToken cancel;
    // The copies have to share one state: reload() and the destructor cancel through cancel_, and
    // the test after the wait reads this local one. A later load() replaces cancel_, while this
    // call keeps its own token.
    cancel_ = cancel;
    // Page numbers start at 1. page_ advances on success alone, so a retry after a failed page 3
    // asks for page 3 again.
    const int next = page_ + 1;
    loading_ = true;
    error_.reset();
    // Before the first answer the list has no footer, and the switcher shows the loading state
    // instead.
    if (loaded_) refreshFooter();
    // A copy in the coroutine's frame, because reload() may replace fetch_ while this call is
    // waiting.
    const Fetch fetch = fetch_;
    QCoro::Task<AgentListPage> request = fetch(next, cancel);
    Settled<AgentListPage> answer = co_await settled(std::move(request));
    // The pointer is tested first, since no member may be touched once the object is gone. A
    // cancelled call must not write anything either: after reload() the fields belong to a newer
    // request.
    if (!self || cancel.isCancelled()) co_return;
    const int previous = int(items_.size());
    if (answer.value) {
        for (AgentListItem& item : answer.value->items)
            items_.push_back(std::move(item));
        // An empty page sets the total to the number of records held, whatever total came with it:
        // 20 records and an empty second page give 20, even if the service says 45.
        total_ = answer.value->items.empty() ? std::int64_t(items_.size()) : answer.value->total;
        page_ = next;
    } else {
        error_ = errorText(answer.error); // a service failure's own text is its message
    }
    // Set after a failure too, so that a failed first page leaves the loading state and shows the
    // footer with its message and retry button.
    loaded_ = true;
    loading_ = false;
    showState(previous);
}

void AgentPagedList::showState(int previousCount) {
    switcher_->setLoading(!loaded_);
    // An error with no records is not an empty list; without that test the empty status would
    // cover the message and the retry button.
    switcher_->setEmpty(loaded_ && items_.empty() && !error_ && !loading_);
    if (!list_) return;
    if (loaded_) {
        // The footer's place moves behind the new items: drop it, then count it again.
        list_->setItemCount(previousCount);
        // With 20 records and the footer the list had 21 entries; when 20 more arrive, the count
        // goes to 20 and then to 41, and entry 40 is the new footer. After a failure it goes to 20
        // and back to 21, which replaces the footer alone.
        list_->setItemCount(int(items_.size()) + 1);
        refreshFooter();
    }
    // The check is queued so that it runs after this call has returned and not in the middle of
    // the update. It is needed besides the scroll signal: a page too short to fill the view cannot
    // be scrolled, so the next one has to be requested from here.
    QPointer<AgentPagedList> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->checkScroll();
        },
        Qt::QueuedConnection);
}

void AgentPagedList::checkScroll() {
    // An error stops automatic loading, so a failing service is not asked again at each scroll
    // step; the retry button calls loadMore() directly and passes this by.
    if (!list_ || loading_ || error_ || !hasMore()) return;
    vessa::ScrollPosition* position = list_->position();
    // Before the first layout the position has no dimensions, and the distance to the end would
    // mean nothing.
    if (!position || !position->hasContentDimensions()) return;
    if (position->extentAfter() < kLoadMoreDistance) loadMore();
}

// ---- the pages -----------------------------------------------------------------------------------

namespace {

// A status filter over the list: the chosen status is sent, and a new choice starts the list over.
template <class Status, class FetchFor>
QWidget* statusFilter(const char* key, std::vector<std::pair<std::optional<Status>, QString>> segments,
                      AgentPagedList* list, FetchFor fetchFor) {
    using Value = std::optional<Status>;
    // The callback needs the control, which does not exist until the callback has been passed to
    // its constructor. The shared holder starts empty and is filled right after; being a guarded
    // pointer, it does not keep the control alive.
    auto control = std::make_shared<QPointer<SimpleSegmentedControl<Value>>>();
    QPointer<AgentPagedList> target(list);
    auto* filter = new SimpleSegmentedControl<Value>(std::move(segments), std::nullopt,
                                                     [control, target, fetchFor](const Value& value) {
                                                         // The control is told its new value here, and then
                                                         // the list starts again from page 1 with a fetch
                                                         // bound to that value.
                                                         if (*control) (*control)->setValue(value);
                                                         if (target) target->reload(fetchFor(value));
                                                     });
    *control = filter;
    filter->setObjectName(key);
    return filter;
}

// A page of a list under a status filter: all statuses first, then `segments`; `fetchPage` asks for
// one page of the chosen status.
template <class Status, class FetchPage>
AgentPagedList* filteredListPage(QWidget* page, const char* key, const std::string& title,
                                 const char* filterKey, const std::string& empty,
                                 std::vector<std::pair<std::optional<Status>, QString>> segments,
                                 FetchPage fetchPage) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const auto fetchFor = [fetchPage](std::optional<Status> status) -> AgentPagedList::Fetch {
        // The status is fixed in the closure, so later pages and retries ask for the same one
        // until reload() brings in another fetch.
        return [fetchPage, status](int number, PlatformCancelToken cancel) {
            return fetchPage(status, number, std::move(cancel));
        };
    };
    // The first request starts in this constructor, without a status. That matches the control,
    // which begins at nullopt, the value of the segment placed first below.
    auto* list = new AgentPagedList(fetchFor(std::nullopt), qs(empty));
    std::vector<std::pair<std::optional<Status>, QString>> all{{std::nullopt, qs(l10n.agentFilterAll())}};
    all.insert(all.end(), segments.begin(), segments.end());
    QWidget* filter = statusFilter<Status>(filterKey, std::move(all), list, fetchFor);
    fillListPage(page, key, title, filter, list);
    return list;
}

} // namespace

AgentCommissionsPage::AgentCommissionsPage(QWidget* parent) : AgentRecordsPage(parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    // Found through the parent and kept as a plain pointer in the fetch function, so the container
    // must outlive the page's requests.
    ProviderContainer* container = &containerOf(parent);
    list_ = filteredListPage<PlatformAgentCommissionStatus>(
        this, "agent-commissions-page", l10n.agentCommissions(), "agent-commission-filter",
        l10n.agentCommissionsEmpty(),
        {{PlatformAgentCommissionStatus::confirming, qs(l10n.agentCommissionConfirming())},
         {PlatformAgentCommissionStatus::settled, qs(l10n.agentCommissionSettled())},
         {PlatformAgentCommissionStatus::reversed, qs(l10n.agentCommissionReversed())}},
        [container](std::optional<PlatformAgentCommissionStatus> status, int page,
                    PlatformCancelToken cancel) {
            return fetchCommissions(container, status, page, std::move(cancel));
        });
}

AgentInviteesPage::AgentInviteesPage(QWidget* parent) : AgentRecordsPage(parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    ProviderContainer* container = &containerOf(parent);
    list_ = filteredListPage<PlatformAgentInviteeStatus>(
        this, "agent-invitees-page", l10n.agentInvitees(), "agent-invitee-filter", l10n.agentInviteesEmpty(),
        {{PlatformAgentInviteeStatus::paid, qs(l10n.agentInviteePaid())},
         {PlatformAgentInviteeStatus::confirming, qs(l10n.agentInviteeConfirming())},
         {PlatformAgentInviteeStatus::unpaid, qs(l10n.agentInviteeUnpaid())}},
        [container](std::optional<PlatformAgentInviteeStatus> status, int page, PlatformCancelToken cancel) {
            return fetchInvitees(container, status, page, std::move(cancel));
        });
}

AgentWithdrawalsPage::AgentWithdrawalsPage(QWidget* parent) : AgentRecordsPage(parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    ProviderContainer* container = &containerOf(parent);
    // Passes its fetch function straight to the list, since there is no status to bind and the
    // list is never restarted from here.
    list_ = new AgentPagedList(
        [container](int page, PlatformCancelToken cancel) {
            return fetchWithdrawals(container, page, std::move(cancel));
        },
        qs(l10n.agentWithdrawalsEmpty()));
    // The null header leaves out the filter row, so the list takes the full height below the top
    // padding.
    fillListPage(this, "agent-withdrawals-page", l10n.agentWithdrawals(), nullptr, list_);
}

} // namespace orbelle
