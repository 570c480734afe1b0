// The Connect screen's one button: it checks that a line can be used, asks the setup action to
// start or stop proxying, and shows loading, done or failed. The groups it offers are in
// providers/state/simple_groups.h.
//
//   co_await container.notifier(simpleConnectionActionProvider).toggle();   // never throws
//   std::optional<Group> group = container.read(simpleCurrentGroupProvider);
#pragma once

#include "app/models/core_records.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"
#include "app/providers/state/simple_groups.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>
#include <vector>

namespace orbelle {

// Done is a value without payload; failed carries the error.
using SimpleConnectionState = AsyncValue<std::monostate>;

class SimpleConnectionAction final : public Notifier<SimpleConnectionState> {
public:
    SimpleConnectionState build() override;
    // Presses while a switch runs are ignored; failures end up in the state.
    QCoro::Task<void> toggle();

private:
    QCoro::Task<void> switchRunning(bool starting);

    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<void> toggleHeld();
};

extern const NotifierProvider<SimpleConnectionAction> simpleConnectionActionProvider;

} // namespace orbelle
