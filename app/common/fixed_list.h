// A bounded, newest-last list that drops its oldest entries. Appending shares the storage and bumps
// the version, so a state container can publish a "new" list without copying thousands of entries;
// equality compares storage identity and version, never the elements.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orbelle {

template <class T> void truncateFront(std::vector<T>& list, std::size_t maxLength) {
    if (maxLength == 0 || list.size() <= maxLength) return;
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - maxLength));
}

template <class T> class FixedList {
public:
    explicit FixedList(std::size_t maxLength, std::vector<T> list = {})
        : maxLength_(maxLength), storage_(std::make_shared<Storage>()) {
        truncateFront(list, maxLength_);
        storage_->items.assign(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    }

    std::size_t maxLength() const { return maxLength_; }
    int version() const { return version_; }
    std::size_t size() const { return storage_->items.size(); }
    bool empty() const { return storage_->items.empty(); }

    void add(T item) { addToStorage(std::move(item)); }

    // The storage is shared with the result, so this object sees the entry too.
    [[nodiscard]] FixedList append(T item) const {
        addToStorage(std::move(item));
        return FixedList(maxLength_, storage_, version_ + 1);
    }

    [[nodiscard]] FixedList replace(const std::map<std::size_t, T>& updates) const {
        for (const auto& [index, _] : updates)
            if (index >= storage_->items.size()) throw std::out_of_range("FixedList index out of range");
        for (const auto& [index, item] : updates)
            storage_->items[index] = item;
        storage_->view.reset();
        return FixedList(maxLength_, storage_, version_ + 1);
    }

    // Edits the entries in place (`edit(index, T&)` for each index, newest first, until it answers
    // false) and publishes a new version only when `edit` reported a change through `changed`.
    template <class Edit> [[nodiscard]] FixedList editFromNewest(Edit&& edit, bool& changed) const {
        changed = false;
        for (std::size_t index = storage_->items.size(); index-- > 0;)
            if (!edit(storage_->items[index], changed)) break;
        if (!changed) return *this;
        storage_->view.reset();
        return FixedList(maxLength_, storage_, version_ + 1);
    }

    void clear() {
        storage_->items.clear();
        storage_->view.reset();
    }

    [[nodiscard]] FixedList copyWith() const {
        return FixedList(maxLength_, std::vector<T>(storage_->items.begin(), storage_->items.end()));
    }

    // A stable snapshot, oldest first; cached until the next change.
    std::shared_ptr<const std::vector<T>> list() const {
        if (!storage_->view)
            storage_->view =
                std::make_shared<const std::vector<T>>(storage_->items.begin(), storage_->items.end());
        return storage_->view;
    }

    const T& operator[](std::size_t index) const {
        if (index >= storage_->items.size()) throw std::out_of_range("FixedList index out of range");
        return storage_->items[index];
    }

    bool operator==(const FixedList& other) const {
        return storage_ == other.storage_ && version_ == other.version_;
    }

private:
    struct Storage {
        // A deque: dropping the oldest entry of a full list costs one entry, not a shift of all.
        std::deque<T> items;
        std::shared_ptr<const std::vector<T>> view;
    };
    void addToStorage(T item) const {
        storage_->items.push_back(std::move(item));
        if (maxLength_ != 0 && storage_->items.size() > maxLength_) storage_->items.pop_front();
        storage_->view.reset();
    }
    FixedList(std::size_t maxLength, std::shared_ptr<Storage> storage, int version)
        : maxLength_(maxLength), storage_(std::move(storage)), version_(version) {}

    std::size_t maxLength_;
    std::shared_ptr<Storage> storage_;
    int version_ = 0;
};

} // namespace orbelle
