// A broadcast stream: every current listener receives each item, error and the end, synchronously and
// in listening order. Items sent while nobody listens are lost. A listener may cancel itself or others,
// or add new ones, while an item is being delivered; new listeners start with the next item.
//
//   Broadcast<int> numbers;
//   Subscription s = numbers.listen([](const int& n) { ... });
//   numbers.add(1);       // delivered to s
//   s.cancel();           // or let it go out of scope
#pragma once

#include "app/common/subscription.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace orbelle {

template <class T> class Broadcast {
public:
    using DataFn = std::function<void(const T&)>;
    using ErrorFn = std::function<void(std::exception_ptr)>;
    using DoneFn = std::function<void()>;

    Broadcast() : state_(std::make_shared<State>()) {}
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    // Listening on a closed stream reports the end at once.
    Subscription listen(DataFn onData, ErrorFn onError = {}, DoneFn onDone = {}) {
        if (state_->closed) {
            if (onDone) onDone();
            return {};
        }
        const std::uint64_t id = state_->nextId++;
        state_->listeners.emplace(id, Listener{std::move(onData), std::move(onError), std::move(onDone)});
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) state->listeners.erase(id);
        });
    }

    void add(const T& item) {
        deliver([&item](Listener& l) {
            if (l.onData) l.onData(item);
        });
    }
    void addError(std::exception_ptr error) {
        deliver([&error](Listener& l) {
            if (l.onError) l.onError(error);
        });
    }
    // Reports the end to every listener once; later items are dropped.
    void close() {
        if (state_->closed) return;
        state_->closed = true;
        auto listeners = std::move(state_->listeners);
        state_->listeners.clear();
        for (auto& [id, l] : listeners)
            if (l.onDone) l.onDone();
    }
    bool isClosed() const { return state_->closed; }
    bool hasListener() const { return !state_->listeners.empty(); }

private:
    struct Listener {
        DataFn onData;
        ErrorFn onError;
        DoneFn onDone;
    };
    struct State {
        std::map<std::uint64_t, Listener> listeners;
        std::uint64_t nextId = 1;
        bool closed = false;
    };

    template <class F> void deliver(F&& fn) {
        if (state_->closed) return;
        auto keep = state_; // a listener may destroy the stream's owner
        std::vector<std::uint64_t> ids;
        ids.reserve(keep->listeners.size());
        for (const auto& entry : keep->listeners)
            ids.push_back(entry.first);
        for (std::uint64_t id : ids) {
            auto it = keep->listeners.find(id);
            if (it == keep->listeners.end()) continue; // cancelled meanwhile
            Listener listener = it->second;            // copy: the callback may cancel its own subscription
            fn(listener);
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace orbelle
