/*
 * Places a navigation sidebar to the left of a page and keeps both in step with the application
 * state. The listened providers all lead to refresh(), which reads the current values, pushes them
 * into the sidebar, lays the two widgets out and asks for a repaint. User input goes the other
 * way: a chosen destination or the expand toggle is written to the state through a notifier.
 * relayout() also reports the width the sidebar takes back to the state.
 */
#include "manager/app_sidebar_container.h"

#include "common/async_utils.h"
#include "l10n/enum_labels.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/provider.h"
#include "providers/state/view_state.h"
#include "ui/navigation_state.h"
#include "vessa_ui/theme.h"
#include "widgets/brand_logo.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

namespace orbelle {

AppSidebarContainer::AppSidebarContainer(ProviderContainer& container, QWidget* page,
                                         NavigationSidebarFactory sidebar, QWidget* parent)
    : QWidget(parent), container_(container), sidebar_(sidebar(this)), page_(page) {
    setObjectName("app-sidebar-container");
    // Makes the page a child, so its geometry in relayout() is relative to this widget and Qt
    // deletes it together with this one.
    page_->setParent(this);
    sidebar_->onDestinationSelected = [this](int index) { select(index); };
    sidebar_->onToggleExpanded = [this] {
        container_.notifier(appSettingProvider).update([](AppSettingProps p) {
            p.sidebarExpanded = !p.sidebarExpanded;
            return p;
        });
    };
    // One handler serves all four listeners: it ignores the passed values and re-reads everything,
    // so the order in which they fire doesn't matter.
    auto again = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(navigationStateProvider, again));
    subscriptions_.add(container_.listen(windowBlurProvider, again));
    // The qualifier is needed: inside this class a plain select would find the member function
    // select(int).
    subscriptions_.add(
        container_.listen(orbelle::select(appSettingProvider, &AppSettingProps::sidebarExpanded), again));
    subscriptions_.add(container_.listen(versionProvider, again));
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
    // Taken before the move on the next line, after which the vector's content can't be relied on.
    sidebarShown_ = !destinations.empty();
    sidebar_->setDestinations(std::move(destinations));
    sidebar_->setSelectedIndex(int(navigation.currentIndex));
    sidebar_->setExpanded(container_.read(appSettingProvider).sidebarExpanded);
    sidebar_->setLeadingClearance(container_.read(versionProvider) > 10 ? QSizeF(78, 32) : QSizeF(0, 0));
    blur_ = container_.read(windowBlurProvider);
    relayout();
    update();
}

void AppSidebarContainer::select(int index) {
    const NavigationState navigation = container_.read(navigationStateProvider);
    // The list is read anew, so an index from the sidebar may no longer fit it: with three items,
    // both -1 and 3 are dropped.
    if (index < 0 || index >= int(navigation.navigationItems.size())) return;
    container_.notifier(currentPageLabelProvider)
        .toPage(navigation.navigationItems[std::size_t(index)].label);
    // The page may be destroyed before the frame ends; the QPointer is then null and the focus
    // step is skipped.
    QPointer<QWidget> page(page_);
    runAfterFrame([page] {
        if (page && page->focusPolicy() != Qt::NoFocus) page->setFocus(Qt::OtherFocusReason);
    });
}

void AppSidebarContainer::relayout() {
    sidebar_->setVisible(sidebarShown_);
    // Capped at the own width: a hint of 200 in a widget 150 wide gives the sidebar 150 and the
    // page 0, never a negative width.
    const int sideWidth = sidebarShown_ ? std::min(sidebar_->sizeHint().width(), width()) : 0;
    sidebar_->setGeometry(0, 0, sideWidth, height());
    page_->setGeometry(sideWidth, 0, width() - sideWidth, height());
    const double stored = container_.read(sideWidthProvider);
    const double measured = double(width() - page_->width());
    if (measured != stored) container_.notifier(sideWidthProvider).setState(measured);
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
    // Without a blur value the chrome keeps the scheme's own alpha; a value such as 1.4 is clamped
    // to 1.0.
    if (blur_) chrome.setAlphaF(float(std::clamp(*blur_, 0.0, 1.0)));
    const QRect side(0, 0, sidebar_->width(), height());
    painter.fillRect(side, chrome);
    // QRect::right() is left + width - 1, so for a sidebar 200 wide the divider fills column 199,
    // still inside the sidebar.
    painter.fillRect(QRect(side.right(), 0, 1, height()), scheme.outlineVariant);
}

} // namespace orbelle
