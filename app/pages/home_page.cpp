/*
 * Builds the main window's content from the outside in: a launch gate, then a back handler, the
 * sidebar, the shell with its dock or bottom bar, and the pager whose tabs are NavigationPage
 * objects. State lives in the provider container rather than in the widgets: a tap writes the
 * current page label, and the shell, the pager and each tab react through their own subscriptions.
 * Media query padding and the dock's inset travel down the widget tree through scopes, so the
 * nesting order decides who sees which value. Widgets are often created under one parent and moved
 * under another, which is why parent changes trigger a refresh here.
 */
#include "app/pages/home_page.h"

#include "app/enum/enum_table.h"
#include "app/features/platform_asset_warmup.h"
#include "app/l10n/enum_labels.h"
#include "app/pages/home_navigation.h"
#include "app/pages/home_page_view_controller.h"
#include "app/pages/launch_gate.h"
#include "app/pages/simple_advanced_settings.h"
#include "app/pages/simple_connection_tab.h"
#include "app/pages/tab_pages.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/provider.h"
#include "app/providers/state/view_state.h"
#include "app/widgets/app_sidebar_container.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/kit_dialogs_host.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/animated_visibility.h"
#include "vessa_ui/effects/snapshot_transition.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/fill_host.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/ticker_mode.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/shell/bar_item_presence.h"
#include "vessa_ui/shell/navigation_bar.h"
#include "vessa_ui/shell/navigation_dock.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbelle {

namespace {

QString homePageName(PageLabel label) {
    // The view's length is passed on because a string_view need not end in a zero byte.
    const std::string_view name = enumName(label);
    return QString::fromUtf8(name.data(), int(name.size()));
}

QColor homePageColor(const QWidget* context) {
    return vessa::colorOf(vessa::SurfaceLevel::page, vessa::Theme::of(context).colorScheme());
}

// On a narrow window the page is built afresh as a pushed route; on a wide one the existing tab is
// selected by writing its label. The route's builder holds a pointer to the container, so the
// container has to outlive the pushed page.
void homeOpen(QWidget* context, ProviderContainer& ref, PageLabel label) {
    if (ref.read(isMobileViewProvider)) {
        ProviderContainer* container = &ref;
        vessa::BaseNavigator::push(context, [container, label](QWidget* parent) {
            return homeBuildPage(*container, label, parent);
        });
        return;
    }
    ref.notifier(currentPageLabelProvider).toPage(label);
}

} // namespace

// A media query below its host whose padding is the enclosing one with some sides removed.
class HomePaddingQuery : public vessa::MediaQuery {
public:
    HomePaddingQuery(QWidget* host, std::function<QMarginsF(QMarginsF)> adjust)
        : MediaQuery(vessa::MediaQueryData{}, host), adjust_(std::move(adjust)) {
        refresh();
    }
    void setAdjust(std::function<QMarginsF(QMarginsF)> adjust) {
        adjust_ = std::move(adjust);
        refresh();
    }
    void refresh() {
        // The values are read from the host's parent, because a lookup from the host itself would
        // find this very query and not the enclosing one.
        QWidget* above = host()->parentWidget();
        if (!above) return; // placed later: the parent change refreshes it
        vessa::MediaQueryData data = vessa::MediaQuery::of(above);
        data.padding = adjust_(data.padding);
        setData(data);
    }

protected:
    // A change further up, such as a new system padding, is passed through the adjustment again,
    // so the copy kept here does not go stale.
    void ancestorChanged() override { refresh(); }

private:
    std::function<QMarginsF(QMarginsF)> adjust_;
};

// A widget that keeps one child over its whole area.
class HomeChildFrame : public QWidget {
public:
    explicit HomeChildFrame(QWidget* parent = nullptr) : QWidget(parent) {}
    void setChild(QWidget* child) {
        // An earlier child is neither hidden nor deleted, so a frame is meant to be given its
        // child once. Qt hides a widget when its parent changes, hence the explicit show at the
        // end.
        child_ = child;
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
    QWidget* child() const { return child_; }
    QSize sizeHint() const override { return child_ ? child_->sizeHint() : QSize(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (child_) child_->setGeometry(rect());
    }
    bool event(QEvent* event) override {
        // No layout manages the child, so its size changes arrive here as a layout request.
        // Passing them on with updateGeometry lets the layout around this frame ask for sizeHint
        // again.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }

private:
    // Becomes null when the child is deleted elsewhere, which the size hint and resize code check
    // for.
    QPointer<QWidget> child_;
};

void openSimpleConnection(QWidget* context, ProviderContainer& ref) {
    homeOpen(context, ref, PageLabel::simpleConnection);
}

void openSimpleLines(QWidget* context, ProviderContainer& ref) {
    homeOpen(context, ref, PageLabel::simpleLines);
}

void openSimpleStore(QWidget* context, ProviderContainer& ref) {
    homeOpen(context, ref, PageLabel::simpleStore);
}

void openSimpleAccount(QWidget* context, ProviderContainer& ref) {
    homeOpen(context, ref, PageLabel::simpleMe);
}

// ---- the density scope ----

DashboardDensityScope::DashboardDensityScope(DashboardDensity density, double scale, QWidget* host)
    : Scope(host, scopeKind()), density_(density), scale_(scale) {}

void DashboardDensityScope::setValue(DashboardDensity density, double scale) {
    density_ = density;
    // DashboardDensity has a single value, so the scale is the one thing that can differ between
    // two calls. An equal scale returns before anyone is notified.
    if (scale == scale_) return;
    scale_ = scale;
    notifyRegisteredDependents(changeEventType());
}

// Gives null when no such scope encloses the context. With `listen` set, the context is also
// registered as a dependent and hears of later scale changes; pass false for a one-time read.
DashboardDensityScope* DashboardDensityScope::of(const QWidget* context, bool listen) {
    auto* scope = vessa::nearestScope<DashboardDensityScope>(context);
    if (scope && listen && context) scope->addDependent(context);
    return scope;
}

// ---- the paddings ----

// Narrow windows give the system's left, right and bottom padding to the bars, not to the body.
class BodyPadding : public HomeChildFrame {
public:
    BodyPadding(bool mobile, QWidget* parent) : HomeChildFrame(parent) {
        query_ = new HomePaddingQuery(this, adjustFor(mobile));
    }
    void setMobile(bool mobile) { query_->setAdjust(adjustFor(mobile)); }

protected:
    bool event(QEvent* event) override {
        // The frame may be moved after construction, and the padding it inherits depends on where
        // it sits, so it is computed again for each new parent.
        if (event->type() == QEvent::ParentChange) query_->refresh();
        return HomeChildFrame::event(event);
    }

private:
    static std::function<QMarginsF(QMarginsF)> adjustFor(bool mobile) {
        if (!mobile) return [](QMarginsF padding) { return padding; };
        // For example, margins of left 8, top 24, right 8 and bottom 34 reach the body as 0, 24,
        // 0, 0 on a narrow window and unchanged on a wide one.
        return [](QMarginsF padding) { return QMarginsF(0, padding.top(), 0, 0); };
    }
    HomePaddingQuery* query_;
};

// The bars keep only the bottom padding.
class NavigationPadding : public HomeChildFrame {
public:
    explicit NavigationPadding(QWidget* parent = nullptr) : HomeChildFrame(parent) {
        query_ = new HomePaddingQuery(this,
                                      [](QMarginsF padding) { return QMarginsF(0, 0, 0, padding.bottom()); });
    }

protected:
    bool event(QEvent* event) override {
        // The shell creates this frame without a parent, so the query's first refresh finds
        // nothing to read. This parent change is what first gives the bar its real bottom padding.
        if (event->type() == QEvent::ParentChange) query_->refresh();
        return HomeChildFrame::event(event);
    }

private:
    HomePaddingQuery* query_;
};

// Tells the body how much of its bottom edge the dock covers. The body is laid out at full height
// beneath the dock, so content that must stay clear of it has to read this inset;
// HomeShell::refresh sets it.
class BottomInsetHolder : public HomeChildFrame {
public:
    explicit BottomInsetHolder(QWidget* parent) : HomeChildFrame(parent) {
        scope_ = new vessa::BottomInsetScope(0.0, this);
        new vessa::PageTraversalPolicy(this);
    }
    void setInset(double inset) { scope_->setValue(inset); }
    double inset() const { return scope_->value(); }

private:
    vessa::BottomInsetScope* scope_;
};

// ---- one tab ----

NavigationPage::NavigationPage(ProviderContainer& container, const NavigationItem& item, bool mobile,
                               QWidget* parent)
    : QWidget(parent), label_(item.label), mobile_(mobile) {
    setObjectName(homePageName(label_));
    // Activity and tickers start off, matching the initial `active_`, so a tab does no active work
    // until setActive(true).
    activity_ = new vessa::PageActivityScope(false, this);
    tickers_ = new vessa::TickerMode(false, this);
    hold_ = new vessa::KeyboardInsetHold(this);
    focusHost_ = new QWidget(hold_);
    focusScope_ = new vessa::PageFocusScope(focusHost_);
    keyed_ = new HomeChildFrame(focusHost_);
    keyed_->setObjectName(homePageName(label_) + "_page");
    vessa::keepFillingHost(focusHost_, keyed_);
    builder_ = item.builder;
    vessa::KeepScope::keep(this);
    mobile_ = !mobile; // so that the first call builds the layout
    setMobile(mobile);
    // The subscription comes last because its callback runs setActive, which uses the scopes, the
    // focus host and the builder set up above.
    subscriptions_.add(container.listen(
        shownPageLabelProvider,
        [this](const PageLabel*, const PageLabel& shown) { setActive(shown == label_); }, true));
}

// Forces the build even for a tab that was never shown, so call isBuilt first when the page should
// stay lazy.
QWidget* NavigationPage::page() {
    ensureBuilt();
    return page_;
}

void NavigationPage::ensureBuilt() {
    // The flag is set before the builder runs, so a nested call made during the build returns at
    // once instead of building a second page.
    if (std::exchange(built_, true)) return;
    // Built in place, under the tab's scopes, as it would have been with the shell.
    page_ = builder_ ? builder_(keyed_) : new QWidget(keyed_);
    // The builder runs at most once; clearing it releases whatever it captured.
    builder_ = nullptr;
    static_cast<HomeChildFrame*>(keyed_)->setChild(page_);
}

vessa::Navigator* NavigationPage::tabNavigator() const {
    return navigator_;
}

NavigationPage::~NavigationPage() {
    // The page leaves with this tab, not with the navigator's routes.
    if (focusHost_ && navigator_) focusHost_->setParent(this);
    // On a narrow window there is no navigator, and deleting null does nothing.
    delete navigator_;
}

// Switches between the two layouts without rebuilding the page: the same focus host, with the page
// inside it, is moved either directly under the hold or into the root route of a new navigator.
// Page state therefore survives a window resize across the two modes.
void NavigationPage::setMobile(bool mobile) {
    if (mobile == mobile_) return;
    mobile_ = mobile;
    if (mobile_) {
        // The focus host must leave the navigator before the navigator is deleted below, since Qt
        // deletes a widget's children along with it.
        focusHost_->setParent(hold_);
        hold_->setChild(focusHost_);
        focusHost_->show();
        // Pages pushed inside the tab go with its navigator.
        delete navigator_;
        navigator_ = nullptr;
        return;
    }
    navigator_ = new vessa::Navigator(hold_);
    navigator_->setObjectName(homePageName(label_) + "_navigator");
    // The route builder may run when the tab's content is already gone, so it holds a guarded
    // pointer and falls back to an empty widget.
    QPointer<QWidget> host(focusHost_);
    navigator_->setPages({vessa::RootPage{homePageName(label_), [host](QWidget* parent) -> QWidget* {
                                              if (!host) return new QWidget(parent);
                                              host->setParent(parent);
                                              host->show();
                                              return host.data();
                                          }}});
    hold_->setChild(navigator_);
    navigator_->show();
}

void NavigationPage::setActive(bool active) {
    // Both the flag and the scope are compared, so the call is skipped only when they already
    // agree with the request.
    if (active == active_ && activity_->value() == active) return;
    active_ = active;
    // The page is built before the activity scope and tickers are switched on, so it exists when
    // they announce the change.
    if (active) ensureBuilt();
    activity_->setValue(active);
    tickers_->setEnabled(active);
    // A hidden tab is left out of keyboard traversal, so Tab cannot land on a control that is not
    // in view.
    focusScope_->setSkipTraversal(!active);
    if (!active) {
        QWidget* focused = QApplication::focusWidget();
        // Focus is dropped only when it lies inside this tab. Otherwise typing would go on
        // reaching a control of the tab just left, while focus already moved to the new tab is
        // untouched.
        if (focused && isAncestorOf(focused)) focused->clearFocus();
    }
}

void NavigationPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    hold_->setGeometry(rect());
}

// ---- the shell ----

class HomeShell::BodyStack : public QWidget {
public:
    BodyStack(QWidget* parent) : QWidget(parent) {}
    QWidget* body = nullptr;
    QWidget* dock = nullptr;
    // The body fills the stack and the dock lies over its bottom edge at its own preferred height.
    // In a stack 600 high with a dock hint of 80, the dock starts at y 520 and the body still
    // spans all 600.
    void relayout() {
        if (body) body->setGeometry(rect());
        if (dock) {
            const int h = dock->sizeHint().height();
            dock->setGeometry(0, height() - h, width(), h);
            dock->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        relayout();
    }
    bool event(QEvent* event) override {
        // The dock is positioned by hand, so a change of its size hint has to lead to a new
        // relayout here.
        if (event->type() == QEvent::LayoutRequest) relayout();
        return QWidget::event(event);
    }
};

// The column gives the stack all spare height and the bottom bar its own row. The bar thus
// shortens the body, while the dock, placed inside the stack, covers it.
HomeShell::HomeShell(ProviderContainer& container, QWidget* body, QWidget* parent)
    : QWidget(parent), container_(container), body_(body) {
    setObjectName("home-shell");
    stack_ = new BodyStack(this);
    const bool mobile = container_.read(viewModeProvider) == ViewMode::mobile;
    padding_ = new BodyPadding(mobile, stack_);
    inset_ = new BottomInsetHolder(padding_);
    padding_->setChild(inset_);
    inset_->setChild(body_);
    stack_->body = padding_;
    dockVisibility_ = new vessa::AnimatedVisibility(vessa::VisibilityMotion::bottomNavigation, false, stack_);
    stack_->dock = dockVisibility_;
    barVisibility_ = new vessa::AnimatedVisibility(vessa::VisibilityMotion::bottomNavigation, false, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(stack_, 1);
    column->addWidget(barVisibility_, 0);
    // The lambda is generic because the two subscriptions deliver different value types; refresh
    // reads the state again itself and ignores the arguments.
    auto again = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(navigationStateProvider, again));
    subscriptions_.add(container_.listen(
        orbelle::select(appSettingProvider, &AppSettingProps::floatingNavigationBar), again));
    refresh();
}

HomeShell::~HomeShell() = default;

vessa::NavigationDock* HomeShell::dock() const {
    return dock_;
}

vessa::NavigationBar* HomeShell::bar() const {
    return bar_;
}

// Only writes the label. The pager's motion and the bar's new selection both follow from the
// provider change, so taps and other ways of changing the tab share one path. An index outside the
// current items is ignored.
void HomeShell::select(int index) {
    const NavigationState navigation = container_.read(navigationStateProvider);
    if (index < 0 || index >= int(navigation.navigationItems.size())) return;
    container_.notifier(currentPageLabelProvider)
        .toPage(navigation.navigationItems[std::size_t(index)].label);
}

void HomeShell::refresh() {
    const NavigationState navigation = container_.read(navigationStateProvider);
    const bool mobile = navigation.viewMode == ViewMode::mobile;
    const bool floating = container_.read(appSettingProvider).floatingNavigationBar;
    // At most one of the two is shown, and on a wide window neither, as both need the mobile view.
    dockShown_ = mobile && floating;
    barShown_ = mobile && !floating;
    padding_->setMobile(mobile);
    const std::vector<PageLabel> labels = homeLabelsOf(navigation.navigationItems);
    const int current = int(navigation.currentIndex);

    // A new dock is made only when the set or order of labels changed or none exists. For a mere
    // change of tab the existing dock is kept and told the new index, so it is not torn down under
    // the user's finger.
    if (dockShown_ && (labels != dockLabels_ || !dock_)) {
        std::vector<vessa::NavigationDockDestination> destinations;
        for (const NavigationItem& item : navigation.navigationItems) {
            vessa::NavigationDockDestination destination;
            destination.glyph = item.glyph;
            destination.label = QString::fromStdString(label(item.label));
            if (item.label == PageLabel::simpleMe) destination.icon = new BrandLogo(28);
            destinations.push_back(destination);
        }
        dock_ = new vessa::NavigationDock(std::move(destinations), current, [this](int i) { select(i); });
        dock_->setObjectName("home-dock");
        auto* padding = new NavigationPadding();
        padding->setChild(dock_);
        dockVisibility_->setChild(new vessa::BarItemPresence(vessa::BarItemPresence::Kind::held, padding));
        dockLabels_ = labels;
    } else if (dock_) {
        dock_->setSelectedIndex(current);
    }
    // The bar follows the same rule as the dock but keeps its own label list, because each is
    // built only when its style is first shown and may miss changes while hidden.
    if (barShown_ && (labels != barLabels_ || !bar_)) {
        std::vector<vessa::NavigationDestination> destinations;
        for (std::size_t i = 0; i < navigation.navigationItems.size(); ++i) {
            const NavigationItem& item = navigation.navigationItems[i];
            vessa::NavigationDestination destination;
            if (item.label == PageLabel::simpleMe)
                destination.icon = new BrandLogo(24);
            else
                destination.icon = new vessa::AnimatedGlyph(item.glyph, int(i) == current);
            destination.label = QString::fromStdString(label(item.label));
            destinations.push_back(destination);
        }
        bar_ = new vessa::NavigationBar(std::move(destinations), current, [this](int i) { select(i); });
        bar_->setObjectName("home-bar");
        auto* padding = new NavigationPadding();
        padding->setChild(bar_);
        barVisibility_->setChild(padding);
        barLabels_ = labels;
    } else if (bar_) {
        bar_->setSelectedIndex(current);
    }
    // Visibility changes after the children are set, so a bar that is about to appear already has
    // its content.
    dockVisibility_->setVisibility(dockShown_);
    barVisibility_->setVisibility(barShown_);
    // The bottom bar needs no inset, since it sits below the body in the column and hides nothing
    // of it.
    inset_->setInset(dockShown_ ? vessa::NavigationDock::insetOf(this) : 0.0);
    stack_->relayout();
}

void HomeShell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), homePageColor(this));
}

// ---- back ----

HomeBackScopeContainer::HomeBackScopeContainer(ProviderContainer& container, QWidget* child,
                                               KeyedSubtreeOf subtreeOf, QWidget* parent)
    : QWidget(parent), container_(container), child_(child), subtreeOf_(std::move(subtreeOf)) {
    setObjectName("home-back-scope");
    child_->setParent(this);
    ProviderContainer* ref = &container_;
    // The lookup is a member of this widget, so the guard's lambda uses the raw pointer only after
    // `self` shows that the widget still lives.
    KeyedSubtreeOf* lookup = &subtreeOf_;
    QPointer<HomeBackScopeContainer> self(this);
    guard_ = new vessa::PopGuard(this, [ref, lookup, self](QWidget* context) -> QCoro::Task<bool> {
        QWidget* subtree = self ? (*lookup)(ref->read(shownPageLabelProvider)) : nullptr;
        // The search starts at the shown tab's subtree: on a wide window that finds the tab's own
        // navigator, on a narrow one the navigator above the home page. Without a subtree it
        // starts at the guard's context.
        vessa::Navigator* navigator = vessa::Navigator::maybeOf(subtree ? subtree : context);
        if (navigator && navigator->canPop()) {
            navigator->maybePop();
            co_return false;
        }
        // Reached when no navigator has anything to pop. The result is false here too, so the
        // request is answered by the close action and the home route is not popped.
        co_await ref->notifier(systemActionProvider).handleClose();
        co_return false;
    });
}

void HomeBackScopeContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    child_->setGeometry(rect());
}

// ---- the page ----

HomePage::HomePage(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName("home-page");
    // Installed before any child is built, so descendants can find the container from their first
    // moment.
    new ContainerScope(&container_, this);
    dialogsHost_ = std::make_unique<KitDialogsHost>();
    // Declared after the host in the class, so it is destroyed first and the installation does not
    // outlast the host it points to.
    dialogsInstallation_ = std::make_unique<DialogsHostInstallation>(dialogsHost_.get());
    subscriptions_.add(container_.listen(viewSizeProvider, [this](const auto*, const auto&) { refresh(); }));
    // Installed here, not in the Advanced page: a plan can lose LAN sharing while that page is
    // never opened.
    subscriptions_.add(installAllowLanGuard(container_));
    refresh();
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs their full definitions.
HomePage::~HomePage() = default;

// Works from the inside out: pager, shell, sidebar, back handler. Until the gate calls this,
// shell() and pageView() return null.
QWidget* HomePage::buildShell(QWidget* parent) {
    // Each piece starts under `parent`, so it is built in the window's theme, and moves into its
    // wrapper below.
    auto* view = new HomePageView(container_, parent);
    view_ = view;
    auto* shell = new HomeShell(container_, view, parent);
    shell_ = shell;
    auto* sidebar = new AppSidebarContainer(
        container_, shell, [](QWidget* parent) { return new KitNavigationSidebar(parent); }, parent);
    // The back handler asks for a tab's subtree later on, perhaps once the pager is gone, so the
    // pager is held by a guarded pointer. A label without a tab page also gives null.
    QPointer<HomePageView> lookup(view);
    return new HomeBackScopeContainer(
        container_, sidebar,
        [lookup](PageLabel label) -> QWidget* {
            NavigationPage* page = lookup ? lookup->pageOf(label) : nullptr;
            return page ? page->keyedSubtree() : nullptr;
        },
        parent);
}

void HomePage::refresh() {
    const QSizeF size = container_.read(viewSizeProvider);
    // Both sides must be positive: a view of 0 by 600 counts as empty.
    const bool empty = !(size.width() > 0 && size.height() > 0);
    if (empty) {
        // Content that was already built is only hidden, so tabs and their state are still there
        // when the window gets a size again.
        if (content_) content_->hide();
        update();
        return;
    }
    // Built once, on the first usable size, so nothing below is ever laid out before the window
    // has one.
    if (!content_) {
        auto* warmup = new PlatformAssetWarmup(this);
        content_ = warmup;
        gate_ = new SimpleLaunchGate(
            container_, [this](QWidget* parent) { return buildShell(parent); }, warmup);
        warmup->setChild(gate_);
    }
    content_->setGeometry(rect());
    // The gate's rectangle is taken from the content, so the content has to be resized first.
    if (gate_) gate_->setGeometry(content_->rect());
    content_->show();
}

void HomePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), homePageColor(this));
}

void HomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) {
        content_->setGeometry(rect());
        if (gate_) gate_->setGeometry(content_->rect());
    }
}

} // namespace orbelle
