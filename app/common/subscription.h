// The one handle for "I am listening": broadcasts, provider containers, watched database queries
// and the core's event manager all hand one out. The listening ends when the handle is cancelled
// or destroyed, so an owner keeps its handles as members (a widget keeps one SubscriptionBag).
//
//   Subscription s = numbers.listen([](const int& n) { ... });
//   s.cancel();                        // or let it go out of scope
//   SubscriptionBag bag;               // a widget's one member for all of them
//   bag.add(container.listen(localeProvider, onLocale));
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orbelle {

// Move-only. Cancelling twice, or after the source has gone, is harmless.
class Subscription {
public:
    Subscription() = default;
    // `cancel` ends the listening. `source`, when given, is alive exactly as long as the source
    // still holds the listener, so a listening its source has dropped reads as inactive.
    explicit Subscription(std::function<void()> cancel, const std::shared_ptr<const void>& source = nullptr)
        : cancel_(std::move(cancel)), source_(source), tracksSource_(source != nullptr) {}
    Subscription(Subscription&& other) noexcept
        : cancel_(std::exchange(other.cancel_, {})), source_(std::move(other.source_)),
          tracksSource_(std::exchange(other.tracksSource_, false)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
            source_ = std::move(other.source_);
            tracksSource_ = std::exchange(other.tracksSource_, false);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        source_.reset();
        tracksSource_ = false;
        if (auto fn = std::exchange(cancel_, {})) fn();
    }
    bool active() const { return cancel_ && !(tracksSource_ && source_.expired()); }

private:
    std::function<void()> cancel_;
    std::weak_ptr<const void> source_;
    bool tracksSource_ = false;
};

// The subscriptions of one owner; they end, in the order they were added, when the bag is cleared or
// destroyed.
class SubscriptionBag {
public:
    SubscriptionBag() = default;
    SubscriptionBag(SubscriptionBag&&) noexcept = default;
    SubscriptionBag& operator=(SubscriptionBag&& other) noexcept {
        if (this != &other) {
            clear();
            subscriptions_ = std::move(other.subscriptions_);
        }
        return *this;
    }
    ~SubscriptionBag() { clear(); }

    void add(Subscription subscription) {
        if (subscription.active()) subscriptions_.push_back(std::move(subscription));
    }
    void clear() {
        // A cancel may reach back into the owner (and this bag): take the list out first.
        auto ending = std::move(subscriptions_);
        subscriptions_.clear();
        for (Subscription& subscription : ending)
            subscription.cancel();
    }
    std::size_t size() const { return subscriptions_.size(); }
    bool empty() const { return subscriptions_.empty(); }

private:
    std::vector<Subscription> subscriptions_;
};

} // namespace orbelle
