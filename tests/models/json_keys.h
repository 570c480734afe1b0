// The keys of a JSON object in their written order.
#pragma once

#include "app/models/record.h"

#include <string>
#include <vector>

namespace orbelle::test {

inline std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (const auto& [k, _] : j.items())
        keys.push_back(k);
    return keys;
}

} // namespace orbelle::test
