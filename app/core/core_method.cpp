/*
 * Turns a method's wire name into its enum value through a table built once, on first use, from
 * the enum's own entries.
 */
#include "app/core/core_method.h"

#include <stdexcept>
#include <unordered_map>

namespace orbelle {

CoreMethod coreMethodFromWireName(std::string_view name) {
    static const auto byWire = [] {
        std::unordered_map<std::string_view, CoreMethod> table;
        for (const auto& entry : enumEntries<CoreMethod>())
            table.emplace(entry.wireOrName(), entry.value);
        return table;
    }();
    auto it = byWire.find(name);
    // An unknown name throws instead of falling back to a default, so it cannot run as another
    // method.
    if (it == byWire.end())
        throw std::invalid_argument("Invalid argument (name): Unknown Core method: " + std::string(name));
    return it->second;
}

} // namespace orbelle
