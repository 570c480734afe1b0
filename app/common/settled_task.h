// The outcome of an awaited task as a value, for code that must co_await its cleanup before a
// failure goes on (a catch handler may not co_await).
//
//   auto opened = co_await settled(transport->open());
//   co_await close();
//   opened.take();
#pragma once

#include "app/common/async_utils.h"

namespace orbelle {

template <class T> QCoro::Task<Settled<T>> settled(QCoro::Task<T> task) {
    auto out = std::make_shared<Settled<T>>();
    co_await settleInto(std::move(task), out);
    co_return Settled<T>(std::move(*out));
}

namespace detail {
template <class T> QCoro::Task<T> awaitShared(SharedFuture<T> future) {
    if constexpr (std::is_void_v<T>)
        co_await future;
    else
        co_return co_await future;
}
} // namespace detail

template <class T> QCoro::Task<Settled<T>> settled(SharedFuture<T> future) {
    return settled(detail::awaitShared(std::move(future)));
}

} // namespace orbelle
