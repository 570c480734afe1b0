#pragma once
// The layout of a list whose rows have estimated extents until they are built: which rows to build
// for a scroll offset, where they go, and the scroll correction that keeps visible rows still when
// measured extents replace estimates. Free of widgets: the list view measures rows through a
// callback and places and drops row widgets from the result.
#include "vessa_ui/scrolling/extent_list.h"

#include <functional>
#include <optional>
#include <vector>

namespace vessa {

struct ListLayoutConstraints {
    double scrollOffset = 0;
    // The part of the viewport left for this list, and the viewport's whole extent.
    double remainingPaintExtent = 0;
    double viewportExtent = 0;
    // Where rows are built beyond the visible part: from scrollOffset + cacheOrigin (<= 0) over
    // remainingCacheExtent.
    double cacheOrigin = 0;
    double remainingCacheExtent = 0;
    // The scroll extent of what comes before this list in the viewport.
    double precedingScrollExtent = 0;
    double crossAxisExtent = 0;
};

struct ListLayoutChild {
    int index = 0;
    double offset = 0;
    double extent = 0;
    double end() const { return offset + extent; }
};

struct ListLayoutGeometry {
    // Non-zero: the viewport must move its scroll offset by this much and lay out again.
    double scrollOffsetCorrection = 0;
    double scrollExtent = 0;
    double paintExtent = 0;
    double cacheExtent = 0;
    double maxPaintExtent = 0;
};

class EstimatedListLayout {
public:
    // An estimate for an item (none: the one value for every new item, or <= 0 to estimate each).
    using Estimator = std::function<double(std::optional<int> index, double crossAxisExtent)>;
    // Builds (or keeps) the row and returns its extent along the axis.
    using Measure = std::function<double(int index, double crossAxisExtent)>;

    ExtentList& extents() { return extents_; }
    // The rows after the last layout, in index order.
    const std::vector<ListLayoutChild>& children() const { return children_; }
    // Rows measured during the last layout (built or laid out again).
    int measuredInLastLayout() const { return measured_; }

    // `sameRound`: this list was already laid out in this round of the viewport's layout.
    ListLayoutGeometry layout(int itemCount, const ListLayoutConstraints& constraints,
                              const Estimator& estimate, const Measure& measure, bool sameRound = false);

    // Whether the list was at its end when the constraints were given.
    bool anchoredAtEnd(const ListLayoutConstraints& constraints) const;

private:
    ExtentList extents_;
    std::vector<ListLayoutChild> children_;
    std::optional<double> lastCrossAxisExtent_;
    int measured_ = 0;
};

// Lays `layout` out, applying its scroll corrections as the viewport would, until it settles (at
// most a few rounds). Returns the settled scroll offset; `geometry` gets the last geometry.
double layoutUntilSettled(EstimatedListLayout& layout, int itemCount, ListLayoutConstraints constraints,
                          const EstimatedListLayout::Estimator& estimate,
                          const EstimatedListLayout::Measure& measure,
                          ListLayoutGeometry* geometry = nullptr);

// The children of a list of `itemCount` items with `spacing` between them: items at even child
// indexes, square spacers of side `spacing` at odd ones.
int vessaListChildCount(int itemCount, double spacing);
// The item of a child, none for a spacer; also its semantic index.
std::optional<int> vessaListItemOfChild(int childIndex, double spacing);
// The estimate of a child: `itemExtent` or `estimatedExtent`; with spacing, none asks for
// per-child estimates (0) and spacers take `spacing`.
double vessaListEstimate(std::optional<int> childIndex, std::optional<double> itemExtent,
                         double estimatedExtent, double spacing);

} // namespace vessa
