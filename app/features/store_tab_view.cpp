/*
 * Draws the Store page and leads its taps on to the payment and orders pages. The outer view
 * listens to the providers and shows a message, an error with a retry button, a spinner or the
 * plan list; while there is data it hands the existing list new parameters instead of replacing
 * it. The list holds the user's choice, gets its content from storeTabModel and rebuilds its
 * widgets when the result differs. A tap changes the choice and schedules a rebuild, while a
 * purchase goes back up to the outer view, which signs the user in first if there is no token.
 */
#include "app/features/store_tab_view.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/common/task_guard.h"
#include "app/enum/state_enum.h"
#include "app/features/platform_login_page.h"
#include "app/features/store_orders_page.h"
#include "app/features/store_payment_page.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/providers/app.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/size_policy.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace orbelle {

const Provider<StoreCheckoutAccount> storeCheckoutAccountProvider{
    "storeCheckoutAccountProvider", Lifetime::autoDispose,
    [](Ref& ref) { return storeCheckoutAccountOf(watchSimpleAccount(ref)); }};

namespace {

// The limit includes the side padding: at a width of 1264 the margin is (1264 - 1064) / 2 = 100,
// each side is 32 + 100 = 132, and the content gets 1000.
constexpr double kStoreMaxWidth = 1064;

// A widget that takes the share of a row its stretch gives it, whatever its content asks for.
QWidget* storeShare(QWidget* child, int top = 0) {
    auto [box, column] = layoutBox(nullptr, QMargins(0, top, 0, 0), 0);
    column->addWidget(child);
    // Takes up the spare height, so the child stays at the top when the other share of the row is
    // taller.
    column->addStretch(1);
    box->setSizePolicy(heightForWidthPolicy(QSizePolicy::Ignored));
    return box;
}

// A clock: the orders are the purchase history.
vessa::GlyphPtr storeClockGlyph() {
    // Built on the first call and shared by later ones.
    static const vessa::GlyphPtr glyph = [] {
        auto g = std::make_shared<vessa::Glyph>();
        g->shapes = {std::make_shared<vessa::GlyphCircle>(vessa::GlyphRole::body, 12, 12, 8.5),
                     std::make_shared<vessa::GlyphPolyline>(
                         vessa::GlyphRole::detail,
                         std::vector<vessa::GlyphVertex>{{12, 7.4}, {12, 12}, {15.2, 14}}, false)};
        return vessa::GlyphPtr(g);
    }();
    return glyph;
}

// The body states, in the order they are checked.
enum class StoreBodyKind { notConfigured, data, error, loading };

} // namespace

// ---- placeholder ----

StorePlaceholder::StorePlaceholder(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName("store-placeholder");
    column_ = new QWidget();
    auto* layout = new QVBoxLayout(column_);
    layout->setSpacing(18);
    // The layout makes column_ the child's parent, so the child may arrive without one and is
    // deleted with the placeholder.
    layout->addWidget(child_);
    scroll_ = new vessa::ScrollView(vessa::Axis::vertical, this);
    scroll_->setContent(column_);
    place();
}

bool StorePlaceholder::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The insets that place() reads can change without a resize, so these events lay the page out
    // again as well.
    if (isPagePaddingEvent(event->type())) place();
    return handled;
}

void StorePlaceholder::resizeEvent(QResizeEvent*) {
    place();
}

void StorePlaceholder::place() {
    // No text scaling here: the message states follow the window alone.
    const bool compact = width() < 780;
    // Never negative: a window narrower than the limit just gets the plain side padding, 16 at a
    // width of 600.
    const int margin = std::max(0, int((width() - kStoreMaxWidth) / 2));
    const int side = (compact ? 16 : 32) + margin;
    column_->layout()->setContentsMargins(side, int(vessa::appBarInset(this) + (compact ? 6 : 18)), side,
                                          int(vessa::bottomInset(this) + 24));
    scroll_->setGeometry(rect());
}

// ---- plan list ----

StorePlanList::StorePlanList(StorePlanListParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName("store-plan-list");
    // Before the first build, so that the requested tier is already the one shown.
    takeRequest();
    rebuild();
    rebuildOnThemeChange(this, [this] { rebuild(); });
}

StorePlanList::~StorePlanList() = default;

void StorePlanList::setParams(StorePlanListParams params) {
    // The choice is not part of the parameters, so it outlives a plan reload; the next build
    // matches it against the new plans.
    params_ = std::move(params);
    takeRequest();
    rebuildSoon_.schedule();
}

void StorePlanList::takeRequest() {
    if (!params_.requestedPlanId) return;
    choice_ = adoptStoreRequest(choice_, params_.requestedPlanId);
    // The request is used up here, so that later rebuilds from the same parameters don't override
    // a tier the user taps afterwards.
    params_.requestedPlanId.reset();
    // Cleared once the frame that shows it is done, so a later visit starts from the user's choice.
    QPointer<StorePlanList> self(this);
    // Calling back at once would change the request provider while the outer view may still be
    // inside show(). The callback is looked up when the timer fires, so the newest parameters
    // supply it.
    QTimer::singleShot(0, this, [self] {
        if (self && self->params_.onRequestHandled) self->params_.onRequestHandled();
    });
}

void StorePlanList::select(StoreChoice choice) {
    if (choice == choice_) return;
    choice_ = std::move(choice);
    // Scheduled, not called: a rebuild deletes the very row or tier selector whose tap handler may
    // be running now.
    rebuildSoon_.schedule();
}

// Null when no row has the key. The pointer is good only until the next rebuild, which deletes the
// rows.
StorePeriodChoice* StorePlanList::offerRow(const QString& key) const {
    for (StorePeriodChoice* row : rows_)
        if (row->objectName() == key) return row;
    return nullptr;
}

// The period is passed separately because the traffic reset button buys the selected plan at a
// period other than the selected row's. Without a selected offer or a callback nothing happens.
void StorePlanList::buy(PlatformPlanPeriod period) {
    const StoreOffer* offer = model_.selectedOffer();
    if (!offer || !params_.onBuy) return;
    params_.onBuy(offer->plan, period);
}

bool StorePlanList::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (built_ && isPagePaddingEvent(event->type())) {
        // Crossing the compact limit changes which widgets exist and where they sit, so it needs a
        // rebuild. Otherwise only the margins move and the widgets can stay.
        if (isStoreCompact(width(), simpleTextScale(this)) != compact_)
            rebuild();
        else
            placeScrolled();
    }
    return handled;
}

void StorePlanList::resizeEvent(QResizeEvent*) {
    if (isStoreCompact(width(), simpleTextScale(this)) != compact_) {
        rebuild();
        // rebuild() has already set the geometry and the margins.
        return;
    }
    if (content_) content_->setGeometry(rect());
    placeScrolled();
}

void StorePlanList::rebuild(bool force) {
    // This build covers whatever a pending one was scheduled for.
    rebuildSoon_.cancel();
    StoreTabModel model = storeTabModel(params_.plans, choice_);
    const bool compact = isStoreCompact(width(), simpleTextScale(this));
    // A reload that brought the same plans leaves the page as it is.
    if (!force && built_ && model == model_ && compact == compact_ && params_.account == builtAccount_)
        return;
    built_ = true;
    model_ = std::move(model);
    compact_ = compact;
    builtAccount_ = params_.account;
    // A tap rebuilds the rows: the page stays where it was scrolled to.
    const double offset = scroll_ && scroll_->position() ? scroll_->position()->pixels() : 0;
    // The scroll view, the rows and the checkout all live inside content_ and die with it, so the
    // pointers to them are cleared before anything new is built. The scroll offset has to be read
    // before this.
    delete content_;
    content_ = nullptr;
    scroll_ = nullptr;
    scrolled_ = nullptr;
    checkout_ = nullptr;
    rows_.clear();

    content_ = new QWidget(this);
    auto* page = new QVBoxLayout(content_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    if (model_.offers.empty()) {
        auto* message =
            new InlineMessage(qs(currentAppLocalizations().storeNoPlans()), vessa::BannerLevel::error);
        message->setObjectName("store-no-plans");
        page->addWidget(new StorePlaceholder(message));
    } else {
        scroll_ = new vessa::ScrollView(vessa::Axis::vertical);
        scroll_->setObjectName("store-scroll");
        page->addWidget(scroll_, 1);
        // Also fills rows_ and creates checkout_, so it must run before the checkout is added
        // below.
        scrolled_ = buildScrolled(compact_);
        scroll_->setContent(scrolled_);
        // Outside the scroll view, so the compact checkout stays in sight while the plans scroll.
        if (compact_) page->addWidget(checkout_);
    }
    // No layout manages content_, so its geometry is set by hand here and on resize. A child added
    // to a parent that is already visible also stays hidden until it is shown.
    content_->setGeometry(rect());
    content_->show();
    placeScrolled();
    if (checkout_) {
        // The total is a live region: a new choice that changes it is read out.
        const QString announced = checkout_->priceAnnouncement();
        // The checkout is new after each rebuild, so the last text is kept in announced_. It is
        // empty the first time, which keeps the opening price from being read out as a change.
        if (!announced_.isEmpty() && announced != announced_) checkout_->announcePrice();
        announced_ = announced;
    }
    if (scroll_ && offset > 0) {
        // The jump waits for a turn of the event loop, since the new content has only just been
        // put in. Another rebuild may delete this scroll view before then, hence the guarded
        // pointer.
        QPointer<vessa::ScrollView> scroll(scroll_);
        QTimer::singleShot(0, this, [scroll, offset] {
            if (scroll && scroll->position()) scroll->position()->jumpTo(offset);
        });
    }
}

QWidget* StorePlanList::buildScrolled(bool compact) {
    // Needs at least one offer, as the pointer is dereferenced unchecked; rebuild() calls this
    // only then. The reference points into model_, which must not change while the column is
    // built.
    const StoreOffer& selected = *model_.selectedOffer();
    auto* column = new QWidget(scroll_);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    const bool severalTiers = model_.tiers.size() > 1;

    // Called at most once per build: the wide page puts the selector above the benefits, the
    // compact one hands it to them. With a single tier there is nothing to select and none is
    // made.
    auto tierSelector = [this] {
        return new StoreTierSelector(
            model_.tiers, model_.currentTierId,
            [this](std::int64_t id) { select(chooseStoreTier(choice_, id)); }, this);
    };
    if (!compact && severalTiers) {
        layout->addWidget(tierSelector());
        layout->addSpacing(18);
    }
    StorePlanBenefitsParams benefits;
    benefits.plan = selected.plan;
    benefits.planName = model_.planName;
    benefits.sameBenefits = model_.sameBenefits;
    benefits.compact = compact;
    benefits.tierSelector = compact && severalTiers ? tierSelector() : nullptr;
    benefits.showHeader = !compact;
    layout->addWidget(new StorePlanBenefits(std::move(benefits), column));
    layout->addSpacing(compact ? 21 : 27);
    // The traffic reset is not an offered period and so never gets a row; this button is its way
    // in, for the selected plan.
    if (model_.hasResetTraffic) {
        auto* reset = new vessa::TextButton(qs(currentAppLocalizations().storePeriodResetTraffic()),
                                            [this] { buy(PlatformPlanPeriod::resetTraffic); });
        reset->setObjectName("store-reset-traffic");
        layout->addWidget(reset, 0, Qt::AlignLeft);
    }

    auto [periods, periodColumn] = layoutBox(column, {}, compact ? 7 : 8);
    if (!compact) {
        periodColumn->addWidget(new StoreCycleHeading(model_.showLongerCheaper, periods));
        // The layout puts its own spacing of 8 between the heading and the first row, so 12 - 8 =
        // 4 more makes a gap of 12.
        periodColumn->addSpacing(12 - periodColumn->spacing());
    }
    for (std::size_t i = 0; i < model_.offers.size(); ++i) {
        const StoreOfferRow& offer = model_.offers[i];
        StorePeriodChoiceParams row;
        row.key = QString::fromStdString(offer.key);
        row.offer = offer.offer;
        row.selected = offer.selected;
        row.showPlanName = offer.showPlanName;
        row.compact = compact;
        row.best = offer.best;
        row.restricted = offer.restricted;
        // The index is looked up in model_ at the time of the tap. That fits because rebuild()
        // replaces the model and the rows together.
        row.onTap = [this, i] { select(model_.tapped(choice_, i)); };
        auto* choice = new StorePeriodChoice(std::move(row), periods);
        periodColumn->addWidget(choice);
        rows_.push_back(choice);
    }

    StoreCheckoutParams checkout;
    checkout.offer = selected;
    checkout.planName = model_.planName;
    checkout.compact = compact;
    checkout.account = params_.account;
    // Left unset when the whole tier is restricted; the checkout still shows the offer but is
    // given nothing to call.
    if (!model_.selectionRestricted) checkout.onBuy = [this, period = selected.period] { buy(period); };
    // The parent follows the place: on a compact page the checkout belongs to the page beside the
    // scroll view, otherwise to the scrolled column.
    checkout_ = new StoreCheckout(std::move(checkout), compact ? content_ : column);

    if (compact) {
        layout->addWidget(periods);
    } else {
        auto [row, rowLayout] = layoutBox<QHBoxLayout>(column, {}, 24);
        // The shares are 100 to 73. In a row 1000 wide, the gap of 24 leaves 976, split into about
        // 564 for the periods and 412 for the checkout.
        rowLayout->addWidget(storeShare(periods), 100);
        rowLayout->addWidget(storeShare(checkout_, 35), 73);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return column;
}

void StorePlanList::placeScrolled() {
    // Nothing to place when there are no offers; the placeholder sets its own margins.
    if (!scrolled_) return;
    const int margin = std::max(0, int((width() - kStoreMaxWidth) / 2));
    const int side = (compact_ ? 16 : 32) + margin;
    const int top = int(vessa::appBarInset(this) + (compact_ ? 6 : 18));
    // On a compact page the checkout lies below the scrolled column, so the column leaves out the
    // bottom inset.
    const int bottom = compact_ ? 17 : int(vessa::bottomInset(this) + 32);
    scrolled_->layout()->setContentsMargins(side, top, side, bottom);
}

// ---- the page ----

SimpleStoreView::SimpleStoreView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("simple-store-view");
    const AppLocalizations& l10n = currentAppLocalizations();
    const QString title = qs(l10n.simpleStore());
    body_ = new QWidget();
    body_->setObjectName("store-body");
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);

    ScaffoldParams params;
    params.body = body_;
    params.title = title;
    params.titleWidget = [this, title](QWidget* parent) -> QWidget* {
        auto* label = new vessa::Text(title, parent);
        label->setStyle(simpleTextStyle(SimpleTextStyle::pageTitle, this, false, true));
        return label;
    };
    vessa::IconButtonData orders;
    orders.glyph = storeClockGlyph();
    orders.tooltip = qs(l10n.storeOrders());
    orders.onPressed = std::make_shared<const std::function<void()>>([this] { openOrders(); });
    params.primary = orders;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scaffold_ = new Scaffold(std::move(params), this);
    layout->addWidget(scaffold_);

    // The listeners ignore the values they are given: show() reads every provider again, so it
    // works from the current state whichever one changed.
    subscriptions_.add(container_.listen(platformConfiguredProvider,
                                         [this](const bool*, const bool&) { showSoon_.schedule(); }));
    subscriptions_.add(
        container_.listen(platformPlansProvider,
                          [this](const AsyncValue<std::vector<PlatformPlan>>*,
                                 const AsyncValue<std::vector<PlatformPlan>>&) { showSoon_.schedule(); }));
    subscriptions_.add(container_.listen(
        storePlanRequestProvider, [this](const std::optional<std::int64_t>*,
                                         const std::optional<std::int64_t>&) { showSoon_.schedule(); }));
    subscriptions_.add(container_.listen(
        storeCheckoutAccountProvider,
        [this](const StoreCheckoutAccount*, const StoreCheckoutAccount&) { showSoon_.schedule(); }));
    subscriptions_.add(
        container_.listen(currentPageLabelProvider, [this](const PageLabel*, const PageLabel& label) {
            // Coming back to the tab reloads the plans.
            if (label == PageLabel::simpleStore) refresh();
        }));
    show();
    rebuildOnThemeChange(this, [this] {
        // No kind has the value -1, so show() can't take its shortcuts and builds the body anew.
        shownKind_ = -1;
        show();
    });
    // A load already under way is left to finish; otherwise the plans are refreshed once on
    // opening, after the constructor has returned.
    if (!container_.read(platformPlansProvider).isLoading()) {
        QTimer::singleShot(0, this, [this] { refresh(); });
    }
}

SimpleStoreView::~SimpleStoreView() = default;

void SimpleStoreView::refresh() {
    if (!container_.read(platformConfiguredProvider)) return;
    // The result is not used here; it reaches the page through the listener on the plans provider.
    detachFor(this, container_.notifier(platformPlansProvider).reload());
}

void SimpleStoreView::show() {
    showSoon_.cancel();
    const AppLocalizations& l10n = currentAppLocalizations();
    const bool configured = container_.read(platformConfiguredProvider);
    const AsyncValue<std::vector<PlatformPlan>> plans = container_.read(platformPlansProvider);
    // Stays at loading when the service is configured but there is neither a value nor an error
    // yet.
    StoreBodyKind kind = StoreBodyKind::loading;
    if (!configured)
        kind = StoreBodyKind::notConfigured;
    else if (plans.hasValue())
        kind = StoreBodyKind::data; // also while reloading and after a failed reload
    else if (plans.hasError())
        kind = StoreBodyKind::error;

    if (kind == StoreBodyKind::data) {
        StorePlanListParams params;
        params.plans = *plans.valueOrNull();
        params.requestedPlanId = container_.read(storePlanRequestProvider);
        ProviderContainer* c = &container_;
        params.onRequestHandled = [c] { c->notifier(storePlanRequestProvider).setState(std::nullopt); };
        params.onBuy = [this](const PlatformPlan& plan, PlatformPlanPeriod period) { buy(plan, period); };
        params.account = container_.read(storeCheckoutAccountProvider);
        // Keeping the list keeps the user's choice and scroll position; only a change from another
        // state creates a new one.
        if (list_ && shownKind_ == int(kind)) {
            list_->setParams(std::move(params));
            return;
        }
        delete shown_;
        list_ = new StorePlanList(std::move(params), body_);
        shown_ = list_;
    } else {
        // The texts for not configured and loading are fixed, so the shown widget can stay. An
        // error is rebuilt each time because its message may differ.
        if (shownKind_ == int(kind) && kind != StoreBodyKind::error) return;
        delete shown_;
        // list_ pointed at the widget just deleted if the plans were showing, so it must be
        // cleared too.
        list_ = nullptr;
        QWidget* child = nullptr;
        if (kind == StoreBodyKind::notConfigured) {
            child = new InlineMessage(qs(l10n.platformNotConfigured()), vessa::BannerLevel::error);
            child->setObjectName("store-not-configured");
        } else if (kind == StoreBodyKind::error) {
            auto [box, column] = layoutBox(nullptr, {}, 12);
            auto* message = new InlineMessage(qs(userFacingErrorMessage(plans.errorValue(), l10n)),
                                              vessa::BannerLevel::error);
            message->setObjectName("store-load-error");
            column->addWidget(message);
            ProviderContainer* c = &container_;
            auto* retry = new vessa::FilledButton(qs(l10n.retry()), [this, c] {
                detachFor(this, c->notifier(platformPlansProvider).reload());
            });
            retry->setObjectName("store-retry");
            column->addWidget(retry);
            child = box;
        } else {
            auto [box, column] = layoutBox(nullptr);
            column->addWidget(new vessa::ActivityIndicator(), 0, Qt::AlignHCenter);
            box->setObjectName("store-loading");
            child = box;
        }
        shown_ = new StorePlaceholder(child, body_);
    }
    shownKind_ = int(kind);
    body_->layout()->addWidget(shown_);
    shown_->show();
}

void SimpleStoreView::buy(const PlatformPlan& plan, PlatformPlanPeriod period) {
    // Captures nothing on purpose: the lambda object is gone once buy() returns, while a
    // coroutine's by-value parameters live in its own frame. The plan is copied for the same
    // reason, since the caller's reference leads into the list's model, which a rebuild may
    // replace during sign-in.
    auto run = [](QPointer<SimpleStoreView> self, ProviderContainer* c, PlatformPlan plan,
                  PlatformPlanPeriod period) -> QCoro::Task<void> {
        if (!c->read(platformConfiguredProvider)) co_return;
        if (!c->notifier(platformAccountProvider).token()) {
            // Only the token counts afterwards, not how the sign-in page was left.
            auto signIn = ensurePlatformLogin(self, *c);
            const bool signedIn = co_await std::move(signIn);
            // The page may have been closed during the wait, so the guarded pointer is checked
            // before it is used again.
            if (!self || !signedIn) co_return;
        }
        // The payment page runs on its own; nothing here waits for it.
        pushStorePaymentPage(self, std::move(plan), period);
    };
    detachFor(this, run(QPointer<SimpleStoreView>(this), &container_, plan, period));
}

void SimpleStoreView::openOrders() {
    // Takes the page as a parameter for the same reason as in buy(): the frame keeps its own copy
    // after the lambda is gone.
    auto action = [](QPointer<SimpleStoreView> self) -> QCoro::Task<void> {
        // The action is handed over to be started by the sign-in helper, so the page is checked
        // again when it begins.
        if (!self) co_return;
        auto shown = pushStoreOrdersPage(self);
        co_await std::move(shown);
    };
    QPointer<SimpleStoreView> self(this);
    detachFor(this, runPlatformLoginAction(this, container_, [self, action] { return action(self); }));
}

} // namespace orbelle
