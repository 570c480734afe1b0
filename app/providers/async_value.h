// The state of a provider whose value arrives later: loading, data or error.
//
//   class ClashProviders : public AsyncNotifier<std::vector<ClashProvider>> {
//       AsyncValue<std::vector<ClashProvider>> build() override { load(); return AsyncValue<...>::loading();
//       }
//   };
//   notifier.setValue(list);   // state becomes data(list)
#pragma once

#include "providers/provider.h"

#include <exception>
#include <optional>
#include <utility>

namespace orbelle {

template <class T> class AsyncValue {
public:
    enum class Kind { loading, data, error };

    static AsyncValue loading() { return AsyncValue(Kind::loading, std::nullopt, nullptr); }
    static AsyncValue data(T value) { return AsyncValue(Kind::data, std::move(value), nullptr); }
    static AsyncValue error(std::exception_ptr error) {
        return AsyncValue(Kind::error, std::nullopt, std::move(error));
    }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::loading; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return kind_ == Kind::error; }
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

// A notifier whose state is an AsyncValue; setValue stores loaded data.
template <class T> class AsyncNotifier : public Notifier<AsyncValue<T>> {
public:
    void setValue(T value) { this->setState(AsyncValue<T>::data(std::move(value))); }
    const T* valueOrNull() const { return this->state().valueOrNull(); }
};

} // namespace orbelle
