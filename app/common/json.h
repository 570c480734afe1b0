// The one JSON type of the application (insertion-ordered, as the core's YAML needs). Its members
// are compiled once, in json.cpp, instead of in every file that uses a document.
#pragma once

#include <nlohmann/json.hpp>

namespace orbelle {
using Json = nlohmann::ordered_json;
} // namespace orbelle

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
