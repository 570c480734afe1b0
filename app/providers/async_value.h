// The state of a provider whose value arrives later: loading, data or error. A provider that loads
// again keeps its last value while it loads and after a failure.
//
//   class VpnRouteAddress : public AsyncNotifier<std::vector<std::string>> {
//   protected:
//       QCoro::Task<std::vector<std::string>> load() override {
//           Tun tun = ref().watch(tunProvider);          // every watch before the first co_await
//           co_return co_await subtractCidrsTask(tun.routeAddress, tun.routeExcludeAddress);
//       }
//   };
//   const NotifierProvider<VpnRouteAddress> vpnRouteAddressProvider{"vpnRouteAddressProvider",
//                                                                   Lifetime::keepAlive};  // in the .cpp
//
//   AsyncValue<...> now = container.read(vpnRouteAddressProvider);       // loading, data or error
//   auto routes = co_await container.notifier(vpnRouteAddressProvider).future(); // the next data
//
// A build starts load(). When a watched input changes before the work ends, the provider builds
// again and the late result of the earlier work is dropped: only the newest work publishes.
#pragma once

#include "app/common/async_utils.h"
#include "app/common/settled_task.h"
#include "app/providers/provider.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orbelle {

template <class T> class AsyncValue {
public:
    enum class Kind { loading, data, error };

    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        return AsyncValue(Kind::loading, std::move(previous), nullptr);
    }
    static AsyncValue data(T value) { return AsyncValue(Kind::data, std::move(value), nullptr); }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        return AsyncValue(Kind::error, std::move(previous), std::move(error));
    }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::loading; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return kind_ == Kind::error; }
    // The data, or while loading again or after a failure the last data; null when there was none.
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    const std::exception_ptr& errorValue() const { return error_; }

    // Errors are equal only when they are the same error.
    bool operator==(const AsyncValue& o) const {
        return kind_ == o.kind_ && value_ == o.value_ && error_ == o.error_;
    }

private:
    AsyncValue(Kind kind, std::optional<T> value, std::exception_ptr error)
        : kind_(kind), value_(std::move(value)), error_(std::move(error)) {}

    Kind kind_;
    std::optional<T> value_;
    std::exception_ptr error_;
};

// A notifier whose state is an AsyncValue produced by load().
template <class T> class AsyncNotifier : public Notifier<AsyncValue<T>> {
public:
    ~AsyncNotifier() override { failWaiters(); }

    // Starts load() and answers loading (with the last value), or its result when it finished at once.
    AsyncValue<T> build() final {
        const std::uint64_t generation = ++generation_;
        pending_ = true;
        building_ = true;
        settledInBuild_.reset();
        if (auto self = this->weakFrom(this).lock())
            detachFor(self, run(self, generation));
        else
            settledInBuild_ = AsyncValue<T>::error(std::make_exception_ptr(std::logic_error("no notifier")));
        building_ = false;
        if (settledInBuild_) {
            pending_ = false;
            // Waiters resume after the build, when the state holds the result.
            if (!waiters_.empty()) resumeWaitersLater();
            return *std::exchange(settledInBuild_, std::nullopt);
        }
        return AsyncValue<T>::loading(lastValue());
    }

    // The data of the newest build, awaited while it loads; its failure is thrown. A build that is
    // superseded hands its waiters on to the next one.
    QCoro::Task<T> future() {
        const AsyncValue<T>& current = this->state(); // builds again first when an input changed
        if (!pending_) {
            if (current.hasError()) std::rethrow_exception(current.errorValue());
            if (const T* value = current.valueOrNull()) co_return T(*value);
        }
        Completer<T> waiter;
        waiters_.push_back(waiter);
        co_return co_await waiter.future();
    }

    // Stores loaded data from outside; work still running is dropped.
    void setValue(T value) {
        if (!this->mounted()) return;
        ++generation_;
        pending_ = false;
        this->setState(AsyncValue<T>::data(std::move(value)));
        resumeWaiters();
    }
    const T* valueOrNull() const {
        const AsyncValue<T>* current = this->stateOrNull();
        return current ? current->valueOrNull() : nullptr;
    }

protected:
    // The work of one build. Watch every input before the first co_await: only those watches
    // rebuild the provider. `this` stays valid to the end, but ref() fails once disposed.
    virtual QCoro::Task<T> load() = 0;

private:
    static QCoro::Task<void> run(std::shared_ptr<AsyncNotifier> self, std::uint64_t generation) {
        // A load that throws before it becomes a task fails the build all the same.
        std::function<QCoro::Task<T>()> load = [self] { return self->load(); };
        Settled<T> loaded = co_await orbelle::settle<T>(std::move(load));
        self->settle(generation, std::move(loaded.value), std::move(loaded.error));
    }

    void settle(std::uint64_t generation, std::optional<T> value, std::exception_ptr error) {
        if (generation != generation_) return; // superseded: the newer build resolves the waiters
        if (building_) {
            settledInBuild_ = outcome(std::move(value), std::move(error));
            return;
        }
        if (!this->mounted()) {
            failWaiters();
            return;
        }
        // An input that changed while the work ran, with nobody reading since, rebuilds now.
        this->state();
        if (generation != generation_) return;
        pending_ = false;
        this->setState(outcome(std::move(value), std::move(error)));
        resumeWaiters();
    }

    AsyncValue<T> outcome(std::optional<T> value, std::exception_ptr error) const {
        if (value) return AsyncValue<T>::data(std::move(*value));
        return AsyncValue<T>::error(std::move(error), lastValue());
    }

    std::optional<T> lastValue() const {
        const T* last = valueOrNull();
        return last ? std::optional<T>(*last) : std::nullopt;
    }

    void resumeWaiters() {
        const AsyncValue<T>* current = this->stateOrNull();
        if (!current || (!current->hasError() && !current->hasValue())) {
            failWaiters();
            return;
        }
        // Copied first: a resumed waiter may store a new state. The value is a plain copy, not an
        // optional: with optimisation GCC takes the optional's read for a read of uninitialised
        // memory (-Wmaybe-uninitialized).
        auto waiters = std::exchange(waiters_, {});
        if (current->hasError()) {
            const std::exception_ptr error = current->errorValue();
            for (auto& waiter : waiters)
                waiter.completeError(error);
            return;
        }
        const T value = *current->valueOrNull();
        for (auto& waiter : waiters)
            waiter.complete(value);
    }

    void resumeWaitersLater() {
        std::weak_ptr<AsyncNotifier> weak = this->weakFrom(this);
        appClock().startTimer(std::chrono::milliseconds(0), [weak] {
            if (auto self = weak.lock(); self && !self->pending_) self->resumeWaiters();
        });
    }

    void failWaiters() {
        auto waiters = std::exchange(waiters_, {});
        for (auto& waiter : waiters)
            waiter.completeError(
                std::make_exception_ptr(std::logic_error("provider disposed while loading")));
    }

    std::uint64_t generation_ = 0;
    bool pending_ = false;
    bool building_ = false;
    std::optional<AsyncValue<T>> settledInBuild_;
    std::vector<Completer<T>> waiters_;
};

} // namespace orbelle
