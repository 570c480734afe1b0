/*
 * Places a sidebar beside a page and keeps both in step with the state container. Changes of the
 * navigation state, the blur or the expansion setting run refresh(), which reads the state again,
 * hands it to the sidebar and the page's scope, and ends in relayout(). User input goes the other
 * way: the sidebar's callbacks write to the container and leave the sidebar itself alone.
 * KitNavigationSidebar stores what it is given, because new destinations or a new clearance
 * replace the kit widget behind it.
 */
#include "app/widgets/app_sidebar_container.h"

#include "app/common/async_utils.h"
#include "app/l10n/enum_labels.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/provider.h"
#include "app/providers/state/view_state.h"
#include "app/ui/navigation_state.h"
#include "app/widgets/brand_logo.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/shell/navigation_sidebar.h"
#include "vessa_ui/theme/theme.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

namespace orbelle {

AppSidebarContainer::AppSidebarContainer(ProviderContainer& container, QWidget* page,
                                         NavigationSidebarFactory sidebar, QWidget* parent)
    : QWidget(parent), container_(container), sidebar_(sidebar(this)), page_(page) {
    setObjectName("app-sidebar-container");
    page_->setParent(this);
    // Starts with empty data; refresh() fills it, so it must exist before the call at the end of
    // this constructor.
    pageScope_ = new vessa::ViewScope(vessa::ViewScopeData{}, page_);
    sidebar_->onDestinationSelected = [this](int index) { select(index); };
    sidebar_->onToggleExpanded = [this] {
        container_.notifier(appSettingProvider).update([](AppSettingProps p) {
            p.sidebarExpanded = !p.sidebarExpanded;
            return p;
        });
    };
    // The values handed to the listener are ignored, since refresh() reads everything again. That
    // lets one handler serve providers of different types.
    auto again = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(navigationStateProvider, again));
    subscriptions_.add(container_.listen(windowBlurProvider, again));
    subscriptions_.add(
        container_.listen(orbelle::select(appSettingProvider, &AppSettingProps::sidebarExpanded), again));
    refresh();
}

void AppSidebarContainer::refresh() {
    const NavigationState navigation = container_.read(navigationStateProvider);
    std::vector<SidebarDestination> destinations;
    for (const NavigationItem& item : navigation.navigationItems) {
        SidebarDestination destination;
        destination.glyph = item.glyph;
        destination.label = QString::fromStdString(label(item.label));
        if (item.label == PageLabel::simpleMe)
            destination.extraMark = [](QWidget* parent) { return new BrandLogo(24, parent); };
        destinations.push_back(std::move(destination));
    }
    // The narrow layout navigates from the dock or the bottom bar instead.
    sidebarShown_ = !destinations.empty() && navigation.viewMode != ViewMode::mobile;
    // The list is moved away here, so the emptiness test above has to come first. A changed list
    // rebuilds the kit widget with the previous index, which the next call then brings up to date.
    sidebar_->setDestinations(std::move(destinations));
    sidebar_->setSelectedIndex(int(navigation.currentIndex));
    sidebar_->setExpanded(container_.read(appSettingProvider).sidebarExpanded);
    // The window's buttons at the left sit over the sidebar, which keeps their room free; the page
    // beside it is told of none there. Those at the right are over the page either way.
    const vessa::ViewScopeData* window = vessa::ViewScope::of(this);
    vessa::ViewScopeData page =
        window ? *window : vessa::ViewScopeData{{}, false, QSizeF(0, 0), QSizeF(0, 0)};
    // The sidebar takes the clearance before the page's copy is zeroed; in the other order it
    // would get none.
    sidebar_->setLeadingClearance(page.windowControls);
    if (sidebarShown_) page.windowControls = QSizeF(0, 0);
    pageScope_->setData(page);
    blur_ = container_.read(windowBlurProvider);
    // Comes after the sidebar's setters, because the layout takes its width from the sidebar's
    // size hint.
    relayout();
    update();
}

// The index is checked against the items as they are now, and one outside them is ignored.
void AppSidebarContainer::select(int index) {
    const NavigationState navigation = container_.read(navigationStateProvider);
    if (index < 0 || index >= int(navigation.navigationItems.size())) return;
    container_.notifier(currentPageLabelProvider)
        .toPage(navigation.navigationItems[std::size_t(index)].label);
    // The page may be destroyed before the deferred call runs, so the call holds a guarded pointer
    // and not `this`.
    QPointer<QWidget> page(page_);
    runAfterFrame([page] {
        if (page && page->focusPolicy() != Qt::NoFocus) page->setFocus(Qt::OtherFocusReason);
    });
}

// With a width of 1000 and a size hint of 200, the page starts at x = 200 and is 800 wide. A
// hidden sidebar gives the page the full width.
void AppSidebarContainer::relayout() {
    sidebar_->setVisible(sidebarShown_);
    const int sideWidth = sidebarShown_ ? std::min(sidebar_->sizeHint().width(), width()) : 0;
    sidebar_->setGeometry(0, 0, sideWidth, height());
    page_->setGeometry(sideWidth, 0, width() - sideWidth, height());
    const double stored = container_.read(sideWidthProvider);
    // Measured from the page's real width, since setGeometry() keeps within a widget's minimum and
    // maximum size. The provider is written only on a difference, so repeated layouts do not send
    // the same width again.
    const double measured = double(width() - page_->width());
    if (measured != stored) container_.notifier(sideWidthProvider).setState(measured);
}

// A layout request needs new geometry only. A change of scope can also alter the clearance, so it
// takes the full refresh().
bool AppSidebarContainer::event(QEvent* event) {
    // The sidebar widens and narrows over its motion: the page follows.
    if (event->type() == QEvent::LayoutRequest) relayout();
    // The window's scope is known once the layout is in the window.
    if (event->type() == vessa::ViewScope::changeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        refresh();
    return QWidget::event(event);
}

void AppSidebarContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void AppSidebarContainer::paintEvent(QPaintEvent*) {
    if (!sidebarShown_) return;
    QPainter painter(this);
    const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
    QColor chrome = scheme.surfaceContainer;
    // The blur value replaces the colour's alpha; without one the theme's colour is used as it is.
    if (blur_) chrome.setAlphaF(float(std::clamp(*blur_, 0.0, 1.0)));
    const QRect side(0, 0, sidebar_->width(), height());
    painter.fillRect(side, chrome);
    // QRect::right() is the last column inside the rectangle, so a sidebar 200 wide gets its line
    // at x = 199, within the strip.
    painter.fillRect(QRect(side.right(), 0, 1, height()), scheme.outlineVariant);
}

// ---- the kit's sidebar behind the layout's interface ----

KitNavigationSidebar::KitNavigationSidebar(QWidget* parent) : NavigationSidebarView(parent) {
    setObjectName("navigation-sidebar");
    // Builds with no destinations yet, so that sidebar_ is set before a setter or sizeHint() uses
    // it.
    rebuild();
}

void KitNavigationSidebar::setDestinations(std::vector<SidebarDestination> destinations) {
    const bool same = destinations.size() == destinations_.size() &&
                      std::equal(destinations.begin(), destinations.end(), destinations_.begin(),
                                 [](const SidebarDestination& a, const SidebarDestination& b) {
                                     // Functions cannot be compared, so two mark builders count as
                                     // equal when both are set or both are empty.
                                     return a.glyph == b.glyph && a.label == b.label &&
                                            bool(a.extraMark) == bool(b.extraMark);
                                 });
    if (same) return;
    destinations_ = std::move(destinations);
    rebuild();
}

void KitNavigationSidebar::setSelectedIndex(int index) {
    // Stored as well as passed on, so that a later rebuild() starts from the same selection;
    // setExpanded() does likewise.
    selected_ = index;
    sidebar_->setSelectedIndex(index);
}

void KitNavigationSidebar::setExpanded(bool expanded) {
    expanded_ = expanded;
    sidebar_->setExpanded(expanded);
}

void KitNavigationSidebar::setLeadingClearance(QSizeF clearance) {
    if (clearance == clearance_) return;
    clearance_ = clearance;
    // The clearance reaches the kit widget through its construction parameters, hence a new
    // widget.
    rebuild();
}

void KitNavigationSidebar::rebuild() {
    vessa::NavigationSidebarParams params;
    for (const SidebarDestination& destination : destinations_) {
        vessa::SidebarDestination kit;
        kit.glyph = destination.glyph;
        kit.label = destination.label;
        if (destination.extraMark) kit.icon = destination.extraMark(nullptr);
        params.destinations.push_back(kit);
    }
    params.selectedIndex = selected_;
    params.expanded = expanded_;
    params.controlsSize = clearance_;
    // The callback is looked up when it is needed, not copied: the first rebuild runs in the
    // constructor, before the owner has assigned any.
    params.onSelected = [this](int index) {
        if (onDestinationSelected) onDestinationSelected(index);
    };
    params.onToggle = [this] {
        if (onToggleExpanded) onToggleExpanded();
    };
    // On the first run the pointer is null and the delete does nothing.
    delete sidebar_;
    sidebar_ = new vessa::NavigationSidebar(std::move(params), this);
    sidebar_->setGeometry(rect());
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    sidebar_->show();
    updateGeometry();
}

QSize KitNavigationSidebar::sizeHint() const {
    return sidebar_->sizeHint();
}

bool KitNavigationSidebar::event(QEvent* event) {
    // Passes the request up a level: updateGeometry() makes Qt notify the parent, and
    // AppSidebarContainer answers its LayoutRequest with relayout(). This is how the page follows
    // the sidebar's width.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return NavigationSidebarView::event(event);
}

void KitNavigationSidebar::resizeEvent(QResizeEvent* event) {
    NavigationSidebarView::resizeEvent(event);
    sidebar_->setGeometry(rect());
}

} // namespace orbelle
