// The desktop layout: the navigation sidebar beside the page. The sidebar itself is the kit's
// navigation sidebar, reached through the small interface below so the layout does not depend on
// how it draws.
#pragma once

#include "app/common/subscription.h"
#include "vessa_ui/controls/glyph.h"

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <vector>

namespace vessa {
class NavigationSidebar;
class ViewScope;
} // namespace vessa

namespace orbelle {

class ProviderContainer;

struct SidebarDestination {
    vessa::GlyphPtr glyph;
    QString label;
    // Builds the destination's extra mark (the product logo of the account page); empty: none.
    std::function<QWidget*(QWidget* parent)> extraMark;
};

// What the layout needs of a navigation sidebar.
class NavigationSidebarView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setDestinations(std::vector<SidebarDestination> destinations) = 0;
    virtual void setSelectedIndex(int index) = 0;
    virtual void setExpanded(bool expanded) = 0;
    virtual void setLeadingClearance(QSizeF clearance) = 0;
    // Called by the sidebar when the user picks a destination or flips the expansion.
    std::function<void(int index)> onDestinationSelected;
    std::function<void()> onToggleExpanded;
};

// The kit's navigation sidebar; the layout owns its expansion.
class KitNavigationSidebar : public NavigationSidebarView {
    Q_OBJECT
public:
    explicit KitNavigationSidebar(QWidget* parent = nullptr);
    void setDestinations(std::vector<SidebarDestination> destinations) override;
    void setSelectedIndex(int index) override;
    void setExpanded(bool expanded) override;
    void setLeadingClearance(QSizeF clearance) override;
    vessa::NavigationSidebar* sidebar() const { return sidebar_; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    std::vector<SidebarDestination> destinations_;
    int selected_ = 0;
    bool expanded_ = false;
    QSizeF clearance_;
    vessa::NavigationSidebar* sidebar_ = nullptr;
};

using NavigationSidebarFactory = std::function<NavigationSidebarView*(QWidget* parent)>;

class AppSidebarContainer : public QWidget {
    Q_OBJECT
public:
    AppSidebarContainer(ProviderContainer& container, QWidget* page, NavigationSidebarFactory sidebar,
                        QWidget* parent = nullptr);

    NavigationSidebarView* sidebar() const { return sidebar_; }
    QWidget* page() const { return page_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void relayout();
    void select(int index);

    ProviderContainer& container_;
    NavigationSidebarView* sidebar_;
    QWidget* page_;
    // The window's facts as the page sees them beside the sidebar.
    vessa::ViewScope* pageScope_ = nullptr;
    SubscriptionBag subscriptions_;
    std::optional<double> blur_;
    bool sidebarShown_ = true;
};

} // namespace orbelle
