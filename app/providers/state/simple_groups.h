// The groups the one-button screens offer and the group the connection uses.
//
//   std::optional<Group> group = container.read(simpleCurrentGroupProvider);
#pragma once

#include "app/models/core_records.h"
#include "app/providers/provider.h"

#include <optional>
#include <vector>

namespace orbelle {

// The core's groups with a usable line, as the mode offers them: rule the groups that are not
// hidden, global only "GLOBAL", direct none.
extern const Provider<std::vector<Group>> simpleGroupsProvider;
// The first selector among them, else the first group, else none.
extern const Provider<std::optional<Group>> simpleCurrentGroupProvider;

} // namespace orbelle
