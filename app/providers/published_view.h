// A read-only view that a notifier publishes as its state. Every publication is a new view, unequal
// to every other even when the contents match, so publishing a large map costs neither a copy nor a
// comparison; a view may look at the notifier's working copy, and then shows its later changes too.
//
//   PublishedView<DelayMap> view(owned);   // shares `owned`, a std::shared_ptr<DelayMap>
//   view->at(url); (*view).size();
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace orbelle {

namespace detail {
std::uint64_t nextPublicationId();
}

template <class T> class PublishedView {
public:
    PublishedView() : PublishedView(T{}) {}
    explicit PublishedView(T value) : PublishedView(std::make_shared<const T>(std::move(value))) {}
    explicit PublishedView(std::shared_ptr<const T> data)
        : data_(std::move(data)), id_(detail::nextPublicationId()) {}

    const T& operator*() const { return *data_; }
    const T* operator->() const { return data_.get(); }
    const T& value() const { return *data_; }

    // The same publication: copies of one view are equal, two publications never.
    bool operator==(const PublishedView& other) const { return id_ == other.id_; }

private:
    std::shared_ptr<const T> data_;
    std::uint64_t id_;
};

} // namespace orbelle
