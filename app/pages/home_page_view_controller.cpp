/*
 * Turns a request for a page label into pager moves that keep distant pages out of the animation.
 * toPage works out the item on screen, undoes a slot map left by an earlier move, then jumps or
 * animates, while the port asks itemAtSlot what each slot shows. A move's end callback clears the
 * map, guarded by the request count and by a weak pointer that expires with the controller.
 */
#include "app/pages/home_page_view_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>

namespace orbelle {

vessa::CurvePtr tabFadeCurve() {
    static const vessa::CurvePtr curve = std::make_shared<vessa::Cubic>(0.42, 0, 0.58, 1.0);
    return curve;
}

vessa::CurvePtr tabSlideCurve() {
    static const vessa::CurvePtr curve = std::make_shared<vessa::Cubic>(0, 0, 0.58, 1.0);
    return curve;
}

HomePageViewController::HomePageViewController(HomePageViewPort& port, std::vector<PageLabel> labels)
    : port_(port), labels_(std::move(labels)) {}

HomePageViewController::~HomePageViewController() {
    *alive_ = false;
}

int HomePageViewController::indexOfLabel(PageLabel label, const std::vector<PageLabel>& labels) {
    if (labels.empty()) return -1;
    const auto it = std::find(labels.begin(), labels.end(), label);
    return it == labels.end() ? 0 : int(it - labels.begin());
}

void HomePageViewController::setSlotMap(std::optional<std::vector<int>> map) {
    // Stored before the port is told, because slotsChanged has it ask the controller for the new
    // items.
    slotMap_ = std::move(map);
    port_.slotsChanged();
}

int HomePageViewController::itemAtSlot(int slot) const {
    if (slotMap_ && slot >= 0 && slot < int(slotMap_->size())) return (*slotMap_)[std::size_t(slot)];
    return slot;
}

std::optional<int> HomePageViewController::slotOfLabel(PageLabel label) const {
    const auto it = std::find(labels_.begin(), labels_.end(), label);
    if (it == labels_.end()) return std::nullopt;
    const int item = int(it - labels_.begin());
    if (!slotMap_) return item;
    const auto slot = std::find(slotMap_->begin(), slotMap_->end(), item);
    if (slot == slotMap_->end()) return std::nullopt;
    return int(slot - slotMap_->begin());
}

void HomePageViewController::setLabels(std::vector<PageLabel> labels, PageLabel current) {
    if (labels == labels_) return;
    labels_ = std::move(labels);
    slotMap_.reset();
    port_.slotsChanged();
    // Forced to jump, since positions in the old list mean nothing in the new one; with an empty
    // list toPage returns without moving.
    toPage(current, TabAnimation::slide, false, true);
}

void HomePageViewController::toPage(PageLabel label, TabAnimation animation, bool mobile, bool forceJump) {
    const int target = indexOfLabel(label, labels_);
    if (target < 0) return;
    // Counted before any jump: jumpToPage can end an older motion, whose callback must then find a
    // newer request and leave the new map alone.
    const int request = ++requests_;
    const std::optional<double> page = port_.currentPage();
    const int current = page ? int(std::lround(*page)) : target;
    // Read through the old map before it is dropped, as a swapped slot shows another item than its
    // own.
    const int displayed = itemAtSlot(current);
    if (slotMap_) {
        // Slots and items agree again before anything moves.
        setSlotMap(std::nullopt);
        port_.jumpToPage(displayed);
    }
    if (!mobile || forceJump) {
        port_.jumpToPage(target);
        return;
    }
    if (std::abs(target - displayed) > 1) {
        // With four items, displayed 0 and target 3, neighbour is 2 and the map becomes 2, 1, 0,
        // 3. The view jumps to slot 2, which still shows item 0, and animates to slot 3.
        const int neighbour = target > displayed ? target - 1 : target + 1;
        std::vector<int> map(labels_.size());
        std::iota(map.begin(), map.end(), 0);
        std::swap(map[std::size_t(neighbour)], map[std::size_t(displayed)]);
        setSlotMap(std::move(map));
        // The page on screen now stands in the neighbouring slot.
        port_.jumpToPage(neighbour);
    }
    const bool fade = animation == TabAnimation::fade;
    std::weak_ptr<bool> alive = alive_;
    port_.animateToPage(target, fade ? kTabFadeDuration : kTabSlideDuration,
                        fade ? tabFadeCurve() : tabSlideCurve(), [this, alive, request] {
                            // Only the newest move drops its own map.
                            if (alive.expired() || request != requests_ || !slotMap_) return;
                            setSlotMap(std::nullopt);
                        });
}

} // namespace orbelle
