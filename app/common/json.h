// The one JSON type of the application (insertion-ordered, as the core's YAML needs). Its members
// are compiled once, in json.cpp, instead of in every file that uses a document.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orbelle {
using Json = nlohmann::ordered_json;

// The deepest nesting a document from outside (the core and its spilled answers, script output,
// the preferences store) may have. The parser keeps its own stack, but copying, comparing and
// printing a value recurse once per level, so one very deep value could exhaust the stack long
// before any size limit is reached.
inline constexpr int kJsonMaxDepth = 512;

// Reads a document from outside. Malformed text, and containers nested deeper than `maxDepth`,
// throw Json::parse_error (the latter "nested deeper than N levels"), so every reader refuses a
// too deep document the way it refuses malformed text. A number too large for a double throws
// Json::out_of_range: readers catch Json::exception, the base of both.
Json parseBoundedJson(std::string_view text, int maxDepth = kJsonMaxDepth);

// The offset of the first container in `text` opened past `maxDepth`, found on the raw text so that
// no deep value is ever built. Exact for well-formed text; malformed text is for the parser to
// refuse, whatever this finds.
std::optional<std::size_t> jsonTextTooDeepAt(std::string_view text, int maxDepth);

// Whether a value already read nests containers deeper than `maxDepth` (a bare container is one
// level). Walks without recursion, so it is safe on any value.
bool jsonNestedDeeperThan(const Json& value, int maxDepth);
} // namespace orbelle

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
// The reader and the printer too: every file that parsed text or printed a value (a test's failure
// message prints one) compiled the parser, the lexer and the serializer again.
#define ORBELLE_JSON_READERS(X)                                                                              \
    X(nlohmann::detail::iterator_input_adapter<const char*>)                                                 \
    X(nlohmann::detail::iterator_input_adapter<std::string::const_iterator>)                                 \
    X(nlohmann::detail::input_stream_adapter)
#define ORBELLE_JSON_EXTERN_READER(Adapter)                                                                  \
    extern template class nlohmann::detail::lexer<orbelle::Json, Adapter>;                                   \
    extern template class nlohmann::detail::parser<orbelle::Json, Adapter>;
ORBELLE_JSON_READERS(ORBELLE_JSON_EXTERN_READER)
#undef ORBELLE_JSON_EXTERN_READER
extern template class nlohmann::detail::json_sax_dom_parser<orbelle::Json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<orbelle::Json>;
extern template class nlohmann::detail::serializer<orbelle::Json>;
