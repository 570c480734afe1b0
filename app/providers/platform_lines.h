// The service's line catalogue as the screens read it; the plan the store opens on is in
// app/providers/platform_store.h.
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

} // namespace orbelle
