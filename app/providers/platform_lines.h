// The service's line catalogue and the plan the store opens on, as the screens read them.
#pragma once

#include "app/models/platform_line.h"
#include "app/providers/provider.h"

#include <cstdint>
#include <optional>

namespace orbelle {

// The service's current line catalogue; none before the first line refresh and after sign-out.
class PlatformLines : public Notifier<std::optional<PlatformLineCatalog>> {
public:
    std::optional<PlatformLineCatalog> build() override { return std::nullopt; }
};
extern const NotifierProvider<PlatformLines> platformLinesProvider;

// The plan id the store page opens on; set by whoever sends the user there for a plan.
class StorePlanRequest : public Notifier<std::optional<std::int64_t>> {
public:
    std::optional<std::int64_t> build() override { return std::nullopt; }
};
extern const NotifierProvider<StorePlanRequest> storePlanRequestProvider;

} // namespace orbelle
