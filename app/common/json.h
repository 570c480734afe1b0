// The one JSON type of the application (insertion-ordered, as the core's YAML needs). Its members
// are compiled once, in json.cpp, instead of in every file that uses a document.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace orbelle {
using Json = nlohmann::ordered_json;

// Parses stored text whose nesting is not ours to trust. Containers nested deeper than `maxDepth`
// are dropped (their parent keeps the rest): the document type copies a member's whole subtree,
// recursively, whenever its object grows, so one very deep value could exhaust the stack. Malformed
// text throws Json::parse_error as Json::parse does.
Json parseJsonDepthLimited(std::string_view text, int maxDepth = 512);
} // namespace orbelle

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
