#pragma once
// Extents of the items of a long list, most of them estimates: one growable array of doubles with a
// running total, and a Fenwick tree over it for offset-to-index and index-to-offset in O(log n).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace vessa {

// A growable array of doubles: capacity at least 16, doubled to grow, halved while half still holds.
class ResizableFloat64List {
public:
    static constexpr std::size_t minCapacity = 16;

    ResizableFloat64List() : data_(std::make_unique<double[]>(minCapacity)), capacity_(minCapacity) {}

    std::size_t size() const { return length_; }
    std::size_t capacity() const { return capacity_; }
    double operator[](std::size_t index) const { return data_[index]; }
    double& operator[](std::size_t index) { return data_[index]; }

    // New slots (old length to new length - 1) take `fill(index)`.
    void resize(std::size_t length, const std::function<double(std::size_t)>& fill);
    void resizeWithDefault(std::size_t length, double value);

private:
    void ensureCapacity(std::size_t length);
    void maybeTrim();
    void reallocate(std::size_t capacity);

    std::unique_ptr<double[]> data_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// An estimate for an item: asked with none, it may give one value for every new item (positive) or
// ask to be called per item (zero or less).
using ExtentEstimator = std::function<double(std::optional<int> index)>;

class ExtentList {
public:
    ExtentList();
    ~ExtentList();
    ExtentList(ExtentList&&) noexcept;
    ExtentList& operator=(ExtentList&&) noexcept;

    int size() const { return int(extents_.size()); }
    double extent(int index) const { return extents_[std::size_t(index)]; }
    // The sum of every extent; values within 1e-10 of zero read as exactly 0.
    double totalExtent() const { return total_; }

    void setExtent(int index, double extent);
    // The start of item `index`: the sum of the extents before it (`size()` gives the total).
    double offsetForIndex(int index);
    // The item holding `offset` (an item's start belongs to it); none at or past the total, and
    // never past the last item.
    std::optional<int> indexForOffset(double offset);

    // Removes items from the end or adds estimated ones.
    void resize(int count, const ExtentEstimator& estimate);

    // How the last shrink updated the total: by subtracting the removed items or by summing the rest.
    enum class ShrinkMethod { none, subtracted, recomputed };
    ShrinkMethod lastShrinkMethod() const { return lastShrink_; }
    bool hasTree() const { return tree_ != nullptr; }

private:
    void setTotal(double total);
    double* tree();

    ResizableFloat64List extents_;
    double total_ = 0;
    // Partial sums, 1-based (slot 0 unused); built on the first query after a resize.
    std::unique_ptr<double[]> tree_;
    ShrinkMethod lastShrink_ = ShrinkMethod::none;
};

} // namespace vessa
