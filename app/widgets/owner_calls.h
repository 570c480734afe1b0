// Calls that reach a widget only while it exists: a provider's changes and a one-shot timer.
//
//   listenFor(this, subscriptions_, container_, platformAccountProvider, &Card::rebuild);
//   listenFor(this, subscriptions_, container_, select(p, &S::step),
//             [](Card& card, const std::optional<Step>& step) { card.showStep(step); }, true);
//   startTimerFor(this, &Gate::timer_, kTimeout, [](Gate& gate) { gate.timeOut(); });
#pragma once

#include "app/common/clock.h"
#include "app/common/subscription.h"
#include "app/providers/provider.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace orbelle {

namespace detail {
// Outside the listener's generic lambda: clang 16 chose the wrong branch there, where the types
// depend both on the lambda's parameters and on the enclosing template's.
template <class W, class F, class T>
void callOwner(const F& onChange, W& owner, const T* before, const T& now) {
    if constexpr (std::is_invocable_v<const F&, W&, const T*, const T&>)
        std::invoke(onChange, owner, before, now);
    else if constexpr (std::is_invocable_v<const F&, W&, const T&>)
        std::invoke(onChange, owner, now);
    else
        std::invoke(onChange, owner);
}
} // namespace detail

// Listens to `source` (a provider or a selection of one) while `bag` keeps the subscription.
// `onChange` is called as (owner), (owner, now) or (owner, before, now), whichever it takes, and
// only while `owner` still exists.
template <class W, class Source, class F>
void listenFor(W* owner, SubscriptionBag& bag, ProviderContainer& container, const Source& source, F onChange,
               bool fireImmediately = false) {
    bag.add(container.listen(
        source,
        [self = QPointer<W>(owner), onChange = std::move(onChange)](const auto* before, const auto& now) {
            if (!self) return;
            detail::callOwner(onChange, *self, before, now);
        },
        fireImmediately));
}

// Starts a one-shot timer on the application's clock and keeps its id in the owner's `slot`; when
// it fires the slot is emptied first, then `fire(owner)` runs, unless the owner is gone.
template <class W, class F>
void startTimerFor(W* owner, std::optional<Clock::TimerId> W::*slot, std::chrono::milliseconds delay,
                   F fire) {
    owner->*slot = appClock().startTimer(delay, [self = QPointer<W>(owner), slot, fire = std::move(fire)] {
        if (!self) return;
        (self.data()->*slot).reset();
        std::invoke(fire, *self);
    });
}

} // namespace orbelle
