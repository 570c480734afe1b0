// Runs a cleanup when the scope ends, whether it returns or throws, so a cleanup needs no
// catch-and-rethrow of its own. The cleanup must not throw: it may run while an error unwinds.
//
//   busy_ = true;
//   ScopeExit done([this] { busy_ = false; });
//   co_await work();
#pragma once

#include <utility>

namespace orbelle {

template <class F> class ScopeExit {
public:
    explicit ScopeExit(F cleanup) : cleanup_(std::move(cleanup)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { cleanup_(); }

private:
    F cleanup_;
};

} // namespace orbelle
