// The home page's pager: one slot per tab, moved by the view controller, snapshotted while it slides.
#include "app/pages/home_page.h"

#include "app/enum/enum_table.h"
#include "app/features/platform_asset_warmup.h"
#include "app/l10n/enum_labels.h"
#include "app/pages/home_navigation.h"
#include "app/pages/home_page_view_controller.h"
#include "app/pages/launch_gate.h"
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

// ---- the pager ----

class HomePageView::Port : public HomePageViewPort {
public:
    explicit Port(HomePageView& view) : view_(view) {}
    // Without a width or without slots there is no meaningful position, and the controller is told
    // so with an empty value instead of 0, which would mean the first tab.
    std::optional<double> currentPage() const override {
        if (view_.width() <= 0 || view_.slots_.empty()) return std::nullopt;
        return view_.position_;
    }
    void slotsChanged() override { view_.placeSlots(); }
    void jumpToPage(int slot) override { view_.jumpTo(slot); }
    void animateToPage(int slot, std::chrono::milliseconds duration, vessa::CurvePtr curve,
                       std::function<void()> onEnd) override {
        view_.animateTo(slot, duration, std::move(curve), std::move(onEnd));
    }

private:
    HomePageView& view_;
};

// The order matters: the controller needs the labels, the starting position needs the controller's
// labels, and placeSlots needs both the controller and the pages that refreshItems creates.
HomePageView::HomePageView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), port_(std::make_unique<Port>(*this)) {
    setObjectName("home-page-view");
    motion_ = new vessa::AnimationController(kTabSlideDuration, this);
    connect(motion_, &vessa::Animation::valueChanged, this, [this] {
        // A null curve means that no motion is under way, so value changes of the controller at
        // rest must not move the pager.
        if (!curve_) return;
        // Going from slot 0 to slot 3, a curve value of 0.5 puts the pager at 1.5.
        position_ = from_ + (to_ - from_) * curve_->transform(motion_->value());
        tickSlots();
    });
    connect(motion_, &vessa::Animation::statusChanged, this, [this](vessa::AnimationStatus status) {
        // Only a motion that runs to its end is finished here; one that is cut short goes through
        // interruptMotion.
        if (status == vessa::AnimationStatus::completed) endMotion();
    });
    items_ = container_.read(currentNavigationItemsStateProvider).value;
    mobile_ = container_.read(isMobileViewProvider);
    controller_ = std::make_unique<HomePageViewController>(*port_, homeLabelsOf(items_));
    // A negative index is raised to 0, so the pager starts at the first tab when the current label
    // has none.
    position_ = std::max(0, HomePageViewController::indexOfLabel(container_.read(currentPageLabelProvider),
                                                                 controller_->labels()));
    refreshItems();
    placeSlots();
    auto itemsChanged = [this](const auto*, const auto&) {
        items_ = container_.read(currentNavigationItemsStateProvider).value;
        mobile_ = container_.read(isMobileViewProvider);
        // Pages for new items must exist before the slots are filled, since placeSlots only looks
        // them up.
        refreshItems();
        controller_->setLabels(homeLabelsOf(items_), container_.read(currentPageLabelProvider));
        placeSlots();
    };
    subscriptions_.add(container_.listen(currentNavigationItemsStateProvider, itemsChanged));
    subscriptions_.add(container_.listen(isMobileViewProvider, itemsChanged));
    subscriptions_.add(container_.listen(
        currentPageLabelProvider, [this](const PageLabel* previous, const PageLabel& label) {
            // A repeated label would otherwise restart the switch to a tab that is already the
            // target.
            if (previous && *previous == label) return;
            const TabAnimation animation = container_.read(appSettingProvider).tabAnimation;
            controller_->toPage(label, animation, container_.read(isMobileViewProvider));
        }));
}

HomePageView::~HomePageView() {
    // Dropped without being called, so the controller gets no callback from a pager that is being
    // torn down.
    onEnd_ = nullptr;
    finishSnapshots();
}

// Pages are kept when their item leaves the navigation, so this can return a hidden page. It gives
// null for a label that never had one.
NavigationPage* HomePageView::pageOf(PageLabel label) const {
    const auto it = pages_.find(label);
    return it == pages_.end() ? nullptr : it->second.data();
}

bool HomePageView::isMoving() const {
    return motion_->isAnimating();
}

bool HomePageView::isSnapshotting(int slot) const {
    return slot >= 0 && slot < int(slots_.size()) && slots_[std::size_t(slot)].snapshot;
}

// Creates only what is missing. A page that already exists just gets the new layout mode, and
// pages of dropped items are left alone, so they come back with their state when the item returns.
void HomePageView::refreshItems() {
    for (const NavigationItem& item : items_) {
        QPointer<NavigationPage>& page = pages_[item.label];
        if (!page) {
            ProviderContainer* container = &container_;
            // The item is copied so that a missing builder can be filled in without changing
            // `items_`.
            NavigationItem built = item;
            const PageLabel label = item.label;
            // The registry's builder when it has one; the tab page of the label otherwise.
            if (!built.builder)
                built.builder = [container, label](QWidget* parent) {
                    return homeBuildPage(*container, label, parent);
                };
            page = new NavigationPage(container_, built, mobile_, this);
        } else {
            page->setMobile(mobile_);
        }
    }
}

void HomePageView::placeSlots() {
    // The pictures have to be finished before the slots are reset, because the slots hold the only
    // pointers to them here.
    finishSnapshots();
    const std::size_t count = items_.size();
    slots_.assign(count, Slot{});
    for (std::size_t slot = 0; slot < count; ++slot) {
        // The controller decides which item stands in which slot, so slot and item numbers may
        // differ. A slot with no valid item stays empty and is skipped when placing pages.
        const int item = controller_->itemAtSlot(int(slot));
        if (item < 0 || item >= int(count)) continue;
        slots_[slot].page = pageOf(items_[std::size_t(item)].label);
    }
    for (auto& [label, page] : pages_) {
        if (!page) continue;
        // Pages whose label is no longer among the items are hidden, not deleted. The label is
        // captured by name because C++17 lambdas cannot capture a structured binding directly.
        const bool current =
            std::any_of(items_.begin(), items_.end(),
                        [label = label](const NavigationItem& item) { return item.label == label; });
        page->setVisible(current);
    }
    tickSlots();
}

// Puts each page where the current position wants it and decides whether it is drawn live or as a
// picture. It runs on each step of a motion and also after jumps, resizes and slot changes.
void HomePageView::tickSlots() {
    const int w = width();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (!slot.page) continue;
        // The distance from the pager in pages. With position 1.25 and width 400, slot 1 is at
        // -0.25 and x -100, slot 2 at 0.75 and x 300.
        const double offset = double(i) - position_;
        const int x = int(std::lround(offset * w));
        slot.page->setGeometry(x, 0, w, height());
        const double delta = w > 0 ? std::clamp(offset, -1.0, 1.0) : 0.0;
        // Pictures only while the pager moves and the page is at least partly in view: a page out of
        // view at rest is the live page.
        const bool moving = curve_ && std::abs(delta) > 0.001 && std::abs(offset) < 1.0;
        // A page that comes into view exists before its picture is taken.
        if (std::abs(offset) < 1.0) slot.page->ensureBuilt();
        if (moving && !slot.snapshot && slot.page->isVisible() && w > 0) {
            // The picture belongs to the place where it was taken, so later steps move it by the
            // difference from this x.
            slot.originX = x;
            slot.snapshot = new vessa::SnapshotTransition(slot.page, this);
        } else if (!moving && slot.snapshot) {
            slot.snapshot->finish();
            slot.snapshot = nullptr;
        }
        if (slot.snapshot) {
            const bool fade = container_.read(appSettingProvider).tabAnimation == TabAnimation::fade;
            // A fading page stays where it is while the pager slides, and fades by how far it is off.
            const double shift = fade ? -delta * w : 0.0;
            // Example with width 400, a picture taken at x 400 and the page now at x 100: a slide
            // moves it by -300. In a fade the offset 0.25 adds -100, so the picture stands at 0
            // with opacity 0.75.
            slot.snapshot->setPictureTransform(QTransform::fromTranslate(x - slot.originX + shift, 0));
            slot.snapshot->setPictureOpacity(fade ? 1.0 - std::abs(delta) : 1.0);
        }
    }
}

void HomePageView::finishSnapshots() {
    for (Slot& slot : slots_)
        if (slot.snapshot) {
            slot.snapshot->finish();
            slot.snapshot = nullptr;
        }
}

// Ends a running motion where it is and still calls its end callback, so whoever started it is not
// left waiting. With neither a motion nor a callback there is nothing to do.
void HomePageView::interruptMotion() {
    if (!motion_->isAnimating() && !onEnd_) return;
    // The pager stays where the motion had brought it; the motion counts as ended.
    motion_->stop();
    curve_ = nullptr;
    // The callback is taken out of the member before it runs, so it is called once and may itself
    // start a new motion.
    if (auto onEnd = std::exchange(onEnd_, nullptr)) onEnd();
}

void HomePageView::jumpTo(int slot) {
    interruptMotion();
    // With 4 items, slot 7 becomes 3. The size is turned into a double before 1 is subtracted, so
    // an empty list gives -1 and not a huge number, and the inner max keeps the upper bound from
    // falling below the lower one.
    position_ = std::clamp(double(slot), 0.0, std::max(0.0, double(items_.size()) - 1));
    tickSlots();
}

void HomePageView::animateTo(int slot, std::chrono::milliseconds duration, vessa::CurvePtr curve,
                             std::function<void()> onEnd) {
    // The old motion ends first: its callback must run before the fields below are overwritten,
    // and the new motion starts from wherever the old one left the pager, for example 0.4.
    interruptMotion();
    from_ = position_;
    to_ = double(slot);
    curve_ = std::move(curve);
    onEnd_ = std::move(onEnd);
    // Nothing to travel, so the motion ends at once and the callback still runs.
    if (from_ == to_) {
        endMotion();
        return;
    }
    motion_->setDuration(duration);
    // The start, target and curve are set by now, as a value change makes the handler in the
    // constructor read them.
    motion_->setValue(0);
    motion_->forward();
}

void HomePageView::endMotion() {
    // Lands exactly on the target instead of on the last computed step, which may be off by
    // rounding.
    if (curve_) position_ = to_;
    // Cleared before the slots are placed, so they count as resting and their pictures give way to
    // the live pages.
    curve_ = nullptr;
    tickSlots();
    // Runs last, when position and slots are settled, since the callback may rearrange the slots
    // or start another motion.
    if (auto onEnd = std::exchange(onEnd_, nullptr)) onEnd();
}

void HomePageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Pictures taken at the old size, and their stored x, no longer fit. During a motion the next
    // call takes new ones.
    finishSnapshots();
    tickSlots();
}

} // namespace orbelle
