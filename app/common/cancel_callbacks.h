// The callbacks a cancel token runs once, at its first cancellation.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace orbelle {

class CancelCallbacks {
public:
    bool cancelled() const { return cancelled_; }

    // Marks the token cancelled and runs the callbacks, once; false when it was cancelled already.
    // A callback may remove others or itself: a copy runs, and nothing here is touched after.
    bool fire() {
        if (cancelled_) return false;
        cancelled_ = true;
        auto callbacks = std::move(callbacks_);
        callbacks_.clear();
        for (auto& [handle, fn] : callbacks)
            fn();
        return true;
    }

    // Runs fn at cancellation (at once when already cancelled); the handle removes it.
    int add(std::function<void()> fn) {
        if (cancelled_) {
            fn();
            return 0;
        }
        const int handle = next_++;
        callbacks_.emplace(handle, std::move(fn));
        return handle;
    }

    void remove(int handle) { callbacks_.erase(handle); }

private:
    bool cancelled_ = false;
    int next_ = 1;
    std::map<int, std::function<void()>> callbacks_;
};

// A cancel token whose copies share one state.
class SharedCancelToken {
public:
    bool isCancelled() const { return callbacks_->cancelled(); }
    // Runs fn at cancellation (at once when already cancelled); the handle removes it.
    int onCancel(std::function<void()> fn) const { return callbacks_->add(std::move(fn)); }
    void removeOnCancel(int handle) const { callbacks_->remove(handle); }

protected:
    // A callback may drop the last other owner of the state: it is kept here until all have run.
    void fire() const {
        auto keep = callbacks_;
        keep->fire();
    }

private:
    std::shared_ptr<CancelCallbacks> callbacks_ = std::make_shared<CancelCallbacks>();
};

} // namespace orbelle
