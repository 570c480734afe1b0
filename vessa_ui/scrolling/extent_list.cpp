/*
 * Stores item extents in a growable array and answers offset queries from a Fenwick tree built
 * over it on demand. Changing one extent updates array, total and any existing tree together, in
 * O(log n). Changing the item count drops the tree, and the next query rebuilds it in O(n). The
 * total is kept separately, so reading it never needs the tree.
 */
#include "vessa_ui/scrolling/extent_list.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vessa {

void ResizableFloat64List::ensureCapacity(std::size_t length) {
    std::size_t capacity = capacity_;
    while (capacity < length)
        capacity *= 2;
    reallocate(capacity);
}

void ResizableFloat64List::maybeTrim() {
    std::size_t capacity = capacity_;
    // Halves while the items still fit: 40 slots in use keep a capacity of 64, but 32 in use trim
    // it to 32.
    while (capacity > minCapacity && capacity / 2 >= length_)
        capacity /= 2;
    reallocate(capacity);
}

void ResizableFloat64List::reallocate(std::size_t capacity) {
    if (capacity == capacity_) return;
    auto data = std::make_unique<double[]>(capacity);
    std::copy(data_.get(), data_.get() + std::min(length_, capacity), data.get());
    data_ = std::move(data);
    capacity_ = capacity;
}

void ResizableFloat64List::resize(std::size_t length, const std::function<double(std::size_t)>& fill) {
    if (length == length_) return;
    // Growing comes before the new slots are written, trimming after length_ is updated, because
    // both the trim test and the copy in reallocate() go by length_.
    ensureCapacity(length);
    for (std::size_t i = length_; i < length; ++i)
        data_[i] = fill(i);
    length_ = length;
    maybeTrim();
}

void ResizableFloat64List::resizeWithDefault(std::size_t length, double value) {
    if (length == length_) return;
    ensureCapacity(length);
    std::fill(data_.get() + std::min(length_, length), data_.get() + length, value);
    length_ = length;
    maybeTrim();
}

ExtentList::ExtentList() = default;
ExtentList::~ExtentList() = default;
ExtentList::ExtentList(ExtentList&&) noexcept = default;
ExtentList& ExtentList::operator=(ExtentList&&) noexcept = default;

void ExtentList::setTotal(double total) {
    // Sums of many adds and subtracts drift; a list that is empty in effect must read empty.
    total_ = std::abs(total) < 1e-10 ? 0.0 : total;
}

void ExtentList::setExtent(int index, double extent) {
    const double delta = extent - extents_[std::size_t(index)];
    extents_[std::size_t(index)] = extent;
    setTotal(total_ + delta);
    if (!tree_) return;
    const int n = size();
    // Adding the lowest set bit visits just the nodes whose range covers this item: with 8 items,
    // index 2 updates nodes 3, 4 and 8.
    for (int i = index + 1; i <= n; i += i & -i)
        tree_[std::size_t(i)] += delta;
}

double* ExtentList::tree() {
    if (tree_) return tree_.get();
    const int n = size();
    tree_ = std::make_unique<double[]>(std::size_t(n) + 1);
    for (int i = 1; i <= n; ++i)
        tree_[std::size_t(i)] = extents_[std::size_t(i - 1)];
    // Each node is complete when its turn comes, since its contributors have lower numbers, so
    // handing its sum to its parent once builds the tree in O(n).
    for (int i = 1; i <= n; ++i) {
        const int parent = i + (i & -i);
        if (parent <= n) tree_[std::size_t(parent)] += tree_[std::size_t(i)];
    }
    return tree_.get();
}

double ExtentList::offsetForIndex(int index) {
    const double* nodes = tree();
    double sum = 0;
    // Removing the lowest set bit joins adjacent ranges: index 6 adds node 6 (items 4 and 5) and
    // node 4 (items 0 to 3).
    for (int i = std::clamp(index, 0, size()); i > 0; i -= i & -i)
        sum += nodes[std::size_t(i)];
    return sum;
}

std::optional<int> ExtentList::indexForOffset(double offset) {
    const int n = size();
    if (n == 0 || offset >= total_) return std::nullopt;
    const double* nodes = tree();
    int mask = int(std::bit_floor(unsigned(n)));
    int position = 0;
    double remaining = offset;
    while (mask != 0 && position < n) {
        const int next = position + mask;
        // Descends by halving steps, skipping a block when the offset reaches its end. With
        // extents 10, 20, 30 and offset 30, node 2 (sum 30) is skipped, node 3 is not, and the
        // result is item 2.
        if (next <= n && remaining >= nodes[std::size_t(next)]) {
            remaining -= nodes[std::size_t(next)];
            position = next;
        }
        mask >>= 1;
    }
    // The tree's sums round differently from the running total: an offset just below the total can
    // pass every item.
    return std::min(position, n - 1);
}

void ExtentList::resize(int count, const ExtentEstimator& estimate) {
    const int old = size();
    if (count == old) return;
    count = std::max(count, 0);
    if (count < old) {
        const int removed = old - count;
        // Takes the path that touches fewer items: 10 to 8 subtracts two extents, 10 to 3 sums the
        // three that stay. Both read the array before it shrinks.
        if (removed < count) {
            for (int i = old - 1; i >= count; --i)
                setTotal(total_ - extents_[std::size_t(i)]);
            lastShrink_ = ShrinkMethod::subtracted;
        } else {
            double sum = 0;
            for (int i = 0; i < count; ++i)
                sum += extents_[std::size_t(i)];
            setTotal(sum);
            lastShrink_ = ShrinkMethod::recomputed;
        }
        extents_.resizeWithDefault(std::size_t(count), 0.0);
    } else {
        // With no estimator this is 0, and the per-item branch then fills the new items with 0.
        const double uniform = estimate ? estimate(std::nullopt) : 0.0;
        if (uniform > 0) {
            extents_.resizeWithDefault(std::size_t(count), uniform);
            setTotal(total_ + double(count - old) * uniform);
        } else {
            double added = 0;
            extents_.resize(std::size_t(count), [&](std::size_t i) {
                const double e = estimate ? estimate(int(i)) : 0.0;
                added += e;
                return e;
            });
            setTotal(total_ + added);
        }
    }
    // The tree has one node per item plus slot 0, so it cannot outlive a change of count.
    tree_.reset();
}

} // namespace vessa
