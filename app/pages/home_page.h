// The content of the main window: the launch gate, then the tab shell with one page per navigation
// item (Connect and Me on a narrow window, Connect, Locations, Store and Me on a wide one), switched
// from the dock, the bottom bar or the sidebar by setting the current page label. On a wide window
// every tab keeps a navigator of its own; on a narrow one pages are pushed on the root navigator.
//
//   openSimpleStore(button, container);   // pushes the store page (narrow) or selects its tab (wide)
#pragma once

#include "app/common/subscription.h"
#include "app/enum/state_enum.h"
#include "app/ui/navigation_item.h"
#include "vessa_ui/foundation/scope.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {
class AnimatedVisibility;
class AnimationController;
class Curve;
class KeyboardInsetHold;
class NavigationBar;
class NavigationDock;
class Navigator;
class PageActivityScope;
class PageFocusScope;
class PopGuard;
class SnapshotTransition;
class TickerMode;
} // namespace vessa

namespace orbelle {

class BodyPadding;
class BottomInsetHolder;
class DialogsHostInstallation;
class HomePageViewController;
class KitDialogsHost;
class ProviderContainer;
class SimpleLaunchGate;

// Bring up a main page: pushed on the navigator of `context` in the mobile view, else its tab is
// selected.
void openSimpleConnection(QWidget* context, ProviderContainer& ref);
void openSimpleLines(QWidget* context, ProviderContainer& ref);
void openSimpleStore(QWidget* context, ProviderContainer& ref);
void openSimpleAccount(QWidget* context, ProviderContainer& ref);

enum class DashboardDensity { mobile };

// The density the Connect screen lays its body out in; dependants hear of a new scale only.
class DashboardDensityScope : public vessa::Scope {
    Q_OBJECT
public:
    DashboardDensityScope(DashboardDensity density, double scale, QWidget* host);
    DashboardDensity density() const { return density_; }
    double scale() const { return scale_; }
    void setValue(DashboardDensity density, double scale);
    static DashboardDensityScope* of(const QWidget* context, bool listen = true);
    static const void* scopeKind() { return vessa::ScopeIdentity<DashboardDensityScope>::kind(); }
    static QEvent::Type changeEventType() {
        return vessa::ScopeIdentity<DashboardDensityScope>::changeEventType();
    }

private:
    DashboardDensity density_;
    double scale_;
};

// One tab: its page, kept alive, active only while it is the shown tab. On a wide window the page is
// the only root page of the tab's own navigator ("<label>_navigator").
class NavigationPage : public QWidget {
    Q_OBJECT
public:
    NavigationPage(ProviderContainer& container, const NavigationItem& item, bool mobile,
                   QWidget* parent = nullptr);
    ~NavigationPage() override;

    PageLabel label() const { return label_; }
    // The tab's page, built now when it has not been shown yet.
    QWidget* page();
    // A tab's page is built when the tab is first shown or slides into view, not with the shell.
    bool isBuilt() const { return built_; }
    void ensureBuilt();
    // The subtree keyed with the tab's label: back asks the navigator above it.
    QWidget* keyedSubtree() const { return keyed_; }
    // None on a narrow window.
    vessa::Navigator* tabNavigator() const;
    bool isActive() const { return active_; }
    bool isMobile() const { return mobile_; }
    void setMobile(bool mobile);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setActive(bool active);

    PageLabel label_;
    bool mobile_;
    bool active_ = false;
    vessa::PageActivityScope* activity_;
    vessa::TickerMode* tickers_;
    vessa::KeyboardInsetHold* hold_;
    QWidget* focusHost_;
    vessa::PageFocusScope* focusScope_;
    QWidget* keyed_;
    QPointer<QWidget> page_;
    std::function<QWidget*(QWidget*)> builder_;
    bool built_ = false;
    QPointer<vessa::Navigator> navigator_;
    SubscriptionBag subscriptions_;
};

// The horizontal pager of the tabs; it never scrolls by the user and never rebuilds a page.
class HomePageView : public QWidget {
    Q_OBJECT
public:
    HomePageView(ProviderContainer& container, QWidget* parent = nullptr);
    ~HomePageView() override;

    HomePageViewController& controller() const { return *controller_; }
    // The tab page of `label`, once built.
    NavigationPage* pageOf(PageLabel label) const;
    // The page the pager stands at.
    double position() const { return position_; }
    bool isMoving() const;
    // Whether slot `slot` is drawn as a picture now.
    bool isSnapshotting(int slot) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Port;
    struct Slot {
        QPointer<NavigationPage> page;
        QPointer<vessa::SnapshotTransition> snapshot;
        int originX = 0;
    };
    void refreshItems();
    void placeSlots();
    void tickSlots();
    void finishSnapshots();
    void jumpTo(int slot);
    void animateTo(int slot, std::chrono::milliseconds duration, std::shared_ptr<const vessa::Curve> curve,
                   std::function<void()> onEnd);
    void endMotion();
    void interruptMotion();

    ProviderContainer& container_;
    std::unique_ptr<Port> port_;
    std::unique_ptr<HomePageViewController> controller_;
    std::vector<NavigationItem> items_;
    bool mobile_ = true;
    std::map<PageLabel, QPointer<NavigationPage>> pages_;
    std::vector<Slot> slots_;
    double position_ = 0;
    vessa::AnimationController* motion_;
    double from_ = 0, to_ = 0;
    std::shared_ptr<const vessa::Curve> curve_;
    std::function<void()> onEnd_;
    SubscriptionBag subscriptions_;
};

// The body with the dock over its bottom edge (narrow, floating bar on) or the bottom bar below it
// (narrow, floating bar off); neither on a wide window.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    HomeShell(ProviderContainer& container, QWidget* body, QWidget* parent = nullptr);
    ~HomeShell() override;
    vessa::NavigationDock* dock() const;
    vessa::NavigationBar* bar() const;
    bool dockShown() const { return dockShown_; }
    bool barShown() const { return barShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class BodyStack;
    void refresh();
    void select(int index);

    ProviderContainer& container_;
    BodyStack* stack_;
    QWidget* body_;
    BodyPadding* padding_;
    BottomInsetHolder* inset_;
    vessa::AnimatedVisibility* dockVisibility_;
    vessa::AnimatedVisibility* barVisibility_;
    // The visibilities delete replaced bars later.
    QPointer<vessa::NavigationDock> dock_;
    QPointer<vessa::NavigationBar> bar_;
    std::vector<PageLabel> dockLabels_, barLabels_;
    bool dockShown_ = false, barShown_ = false;
    SubscriptionBag subscriptions_;
};

// Back: pops the shown tab's navigator, else the root one, else runs the window close; it never pops
// the home route itself.
class HomeBackScopeContainer : public QWidget {
    Q_OBJECT
public:
    using KeyedSubtreeOf = std::function<QWidget*(PageLabel label)>;
    HomeBackScopeContainer(ProviderContainer& container, QWidget* child, KeyedSubtreeOf subtreeOf,
                           QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ProviderContainer& container_;
    QWidget* child_;
    KeyedSubtreeOf subtreeOf_;
    vessa::PopGuard* guard_;
};

class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(ProviderContainer& container, QWidget* parent = nullptr);
    ~HomePage() override;

    // None until the window has a size.
    SimpleLaunchGate* gate() const { return gate_; }
    // None until the launch gate shows the shell.
    HomeShell* shell() const { return shell_; }
    HomePageView* pageView() const { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QWidget* buildShell(QWidget* parent);

    ProviderContainer& container_;
    std::unique_ptr<KitDialogsHost> dialogsHost_;
    std::unique_ptr<DialogsHostInstallation> dialogsInstallation_;
    QWidget* content_ = nullptr;
    SimpleLaunchGate* gate_ = nullptr;
    QPointer<HomeShell> shell_;
    QPointer<HomePageView> view_;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
