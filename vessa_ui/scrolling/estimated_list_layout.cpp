#include "vessa_ui/scrolling/estimated_list_layout.h"

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {
constexpr double kListLayoutEpsilon = 1e-10;
}

bool EstimatedListLayout::anchoredAtEnd(const ListLayoutConstraints& c) const {
    const bool scrolled =
        c.precedingScrollExtent > c.viewportExtent - c.remainingPaintExtent || c.scrollOffset > 0;
    return scrolled && c.scrollOffset + c.remainingPaintExtent + kListLayoutEpsilon >= extents_.totalExtent();
}

ListLayoutGeometry EstimatedListLayout::layout(int itemCount, const ListLayoutConstraints& c,
                                               const Estimator& estimate, const Measure& measure,
                                               bool sameRound) {
    measured_ = 0;
    const double cross = c.crossAxisExtent;
    extents_.resize(itemCount, [&](std::optional<int> index) { return estimate(index, cross); });
    auto measureAt = [&](int index) {
        ++measured_;
        return measure(index, cross);
    };

    const bool crossChanged = lastCrossAxisExtent_ && *lastCrossAxisExtent_ != cross;
    lastCrossAxisExtent_ = cross;
    const bool atEnd = anchoredAtEnd(c);
    const double totalAtStart = extents_.totalExtent();
    double correction = 0;
    double targetStart = c.scrollOffset + c.cacheOrigin;

    // Rows of items that are gone go first.
    std::erase_if(children_, [&](const ListLayoutChild& child) { return child.index >= itemCount; });

    // The first wholly visible row keeps its place on screen through a cross-axis change.
    std::optional<ListLayoutChild> keep;
    if (crossChanged && !atEnd)
        for (const ListLayoutChild& child : children_)
            if (child.offset >= c.scrollOffset) {
                keep = child;
                break;
            }

    // Without a cross-axis change the kept rows keep their extents: those wholly outside the target
    // region go before they are laid out again, so a jump does not lay out the rows it leaves.
    if (!crossChanged) {
        const double from = targetStart;
        const double to = targetStart + c.remainingCacheExtent;
        std::erase_if(children_,
                      [&](const ListLayoutChild& child) { return child.end() < from || child.offset > to; });
    }
    // Rows kept from the last layout are laid out again, one after the other.
    if (!children_.empty()) {
        double at = children_.front().offset;
        int expected = children_.front().index;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            ListLayoutChild& child = children_[i];
            if (child.index != expected) {
                // A gap (rows dropped in between): keep only the leading run.
                children_.resize(i);
                break;
            }
            child.offset = at;
            child.extent = measureAt(child.index);
            extents_.setExtent(child.index, child.extent);
            at = child.end();
            ++expected;
        }
    }
    if (keep) {
        for (const ListLayoutChild& child : children_)
            if (child.index == keep->index) {
                correction += child.offset - keep->offset;
                targetStart += child.offset - keep->offset;
            }
    }
    const double targetEnd = targetStart + c.remainingCacheExtent;

    // Rows now wholly outside the target region are dropped.
    std::erase_if(children_, [&](const ListLayoutChild& child) {
        return child.end() < targetStart || child.offset > targetEnd;
    });

    if (children_.empty()) {
        if (itemCount == 0 || c.remainingCacheExtent <= 0) {
            const double total = extents_.totalExtent();
            return {0, total, 0, 0, total};
        }
        // A jump far into the list builds the row at the offset, not the rows before it.
        int index = itemCount - 1;
        if (!atEnd)
            index =
                extents_.indexForOffset(std::max(0.0, targetStart - c.cacheOrigin)).value_or(itemCount - 1);
        ListLayoutChild first{index, extents_.offsetForIndex(index), 0};
        first.extent = measureAt(index);
        extents_.setExtent(index, first.extent);
        children_.push_back(first);
    }

    // Leading rows: each measured row pushes the rows after it; the correction keeps them still.
    const bool correctsLeading = atEnd || c.remainingPaintExtent == c.viewportExtent;
    while (children_.front().index > 0 && children_.front().offset > targetStart) {
        const int index = children_.front().index - 1;
        const double estimated = extents_.extent(index);
        ListLayoutChild row{index, children_.front().offset - estimated, 0};
        row.extent = measureAt(index);
        extents_.setExtent(index, row.extent);
        const double delta = row.extent - estimated;
        for (ListLayoutChild& child : children_)
            child.offset += delta;
        if (correctsLeading) correction += delta;
        children_.insert(children_.begin(), row);
    }

    // Item 0 starts at 0 whatever the estimates above it said.
    if (children_.front().index == 0 && children_.front().offset != 0) {
        const double shift = -children_.front().offset;
        for (ListLayoutChild& child : children_)
            child.offset += shift;
        correction += shift;
    }

    // Trailing rows until the target region is filled or the items end.
    while (children_.back().end() < targetEnd && children_.back().index < itemCount - 1) {
        ListLayoutChild row{children_.back().index + 1, children_.back().end(), 0};
        row.extent = measureAt(row.index);
        extents_.setExtent(row.index, row.extent);
        children_.push_back(row);
    }

    // Kept at its end, the list's end stays where it was as measured rows change the total.
    if (atEnd && (crossChanged || sameRound)) correction += extents_.totalExtent() - totalAtStart;

    if (std::abs(correction) > kListLayoutEpsilon) return {correction, 0, 0, 0, 0};

    const double total = extents_.totalExtent();
    const double paintStart = children_.front().offset;
    const double paintEnd = children_.back().end();
    auto visible = [&](double from, double to) {
        const double a = std::clamp(from, c.scrollOffset, c.scrollOffset + c.remainingPaintExtent);
        const double b = std::clamp(to, c.scrollOffset, c.scrollOffset + c.remainingPaintExtent);
        return b - a;
    };
    const double cacheFrom = c.scrollOffset + c.cacheOrigin;
    const double cacheExtent = std::clamp(paintEnd, cacheFrom, cacheFrom + c.remainingCacheExtent) -
                               std::clamp(paintStart, cacheFrom, cacheFrom + c.remainingCacheExtent);
    return {0, total, visible(paintStart, paintEnd), cacheExtent, total};
}

double layoutUntilSettled(EstimatedListLayout& layout, int itemCount, ListLayoutConstraints c,
                          const EstimatedListLayout::Estimator& estimate,
                          const EstimatedListLayout::Measure& measure, ListLayoutGeometry* geometry) {
    ListLayoutGeometry g;
    for (int round = 0; round < 8; ++round) {
        g = layout.layout(itemCount, c, estimate, measure, round > 0);
        if (g.scrollOffsetCorrection == 0) break;
        c.scrollOffset += g.scrollOffsetCorrection;
        c.scrollOffset = std::max(0.0, c.scrollOffset);
    }
    if (geometry) *geometry = g;
    return c.scrollOffset;
}

int vessaListChildCount(int itemCount, double spacing) {
    if (spacing > 0) return std::max(0, 2 * itemCount - 1);
    return std::max(0, itemCount);
}

std::optional<int> vessaListItemOfChild(int childIndex, double spacing) {
    if (spacing <= 0) return childIndex;
    if (childIndex % 2 != 0) return std::nullopt;
    return childIndex / 2;
}

double vessaListEstimate(std::optional<int> childIndex, std::optional<double> itemExtent,
                         double estimatedExtent, double spacing) {
    const double e = itemExtent.value_or(estimatedExtent);
    if (spacing <= 0) return e;
    if (!childIndex) return 0;
    return *childIndex % 2 != 0 ? spacing : e;
}

} // namespace vessa
