// JSON documents written inline in tests.
#pragma once
#include "app/common/json.h"

namespace orbelle::test {

inline nlohmann::ordered_json J(const char* text) {
    return nlohmann::ordered_json::parse(text);
}

} // namespace orbelle::test
