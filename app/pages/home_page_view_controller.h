// How the home page's tab view moves between its pages, apart from the widgets so every move can be
// checked step by step. On a narrow window a change of tab animates across exactly one page: when the
// wanted page is further away, the page on screen is first swapped into the slot next to it (the slot
// map) and the view jumps there unseen. On a wide window the view jumps.
#pragma once

#include "app/enum/app_enum.h"
#include "app/enum/state_enum.h"
#include "vessa_ui/foundation/curves.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace orbelle {

// What the controller drives: the view's pager.
class HomePageViewPort {
public:
    virtual ~HomePageViewPort() = default;
    // The page the pager stands at (fractional while it moves); none before it is laid out.
    virtual std::optional<double> currentPage() const = 0;
    // The slot map changed: every slot shows the item the controller now names for it.
    virtual void slotsChanged() = 0;
    // Stops any motion and stands at `slot` (a running motion ends, its `onEnd` runs).
    virtual void jumpToPage(int slot) = 0;
    virtual void animateToPage(int slot, std::chrono::milliseconds duration, vessa::CurvePtr curve,
                               std::function<void()> onEnd) = 0;
};

inline constexpr std::chrono::milliseconds kTabFadeDuration{220};
inline constexpr std::chrono::milliseconds kTabSlideDuration{300};
vessa::CurvePtr tabFadeCurve();
vessa::CurvePtr tabSlideCurve();

class HomePageViewController {
public:
    HomePageViewController(HomePageViewPort& port, std::vector<PageLabel> labels);
    ~HomePageViewController();
    HomePageViewController(const HomePageViewController&) = delete;
    HomePageViewController& operator=(const HomePageViewController&) = delete;

    // The index of the item shown for `label` (the first item when no item has it); -1 without items.
    static int indexOfLabel(PageLabel label, const std::vector<PageLabel>& labels);

    const std::vector<PageLabel>& labels() const { return labels_; }
    // Items whose labels differ (in order) drop the slot map and jump to `current`.
    void setLabels(std::vector<PageLabel> labels, PageLabel current);
    // Moves to the page of `label`.
    void toPage(PageLabel label, TabAnimation animation, bool mobile, bool forceJump = false);

    // None while every slot shows its own item.
    const std::optional<std::vector<int>>& slotMap() const { return slotMap_; }
    // The item slot `slot` shows.
    int itemAtSlot(int slot) const;
    // The slot that shows the item of `label`; none for a label no item has.
    std::optional<int> slotOfLabel(PageLabel label) const;
    int requestCount() const { return requests_; }

private:
    void setSlotMap(std::optional<std::vector<int>> map);

    HomePageViewPort& port_;
    std::vector<PageLabel> labels_;
    std::optional<std::vector<int>> slotMap_;
    int requests_ = 0;
    // Ends with the controller: a motion that ends later finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orbelle
