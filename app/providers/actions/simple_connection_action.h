// The Connect screen's one button: it checks that a line can be used, asks the setup action to
// start or stop proxying, and shows loading, done or failed. The two derived providers choose the
// groups the one-button screens offer and the group the connection uses.
//
//   co_await container.notifier(simpleConnectionActionProvider).toggle();   // never throws
//   std::optional<Group> group = container.read(simpleCurrentGroupProvider);
#pragma once

#include "app/models/core_records.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"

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
};

extern const NotifierProvider<SimpleConnectionAction> simpleConnectionActionProvider;

// The core's groups with a usable line, as the mode offers them: rule the groups that are not
// hidden, global only "GLOBAL", direct none.
extern const Provider<std::vector<Group>> simpleGroupsProvider;
// The first selector among them, else the first group, else none.
extern const Provider<std::optional<Group>> simpleCurrentGroupProvider;

} // namespace orbelle
