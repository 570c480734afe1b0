/*
 * Instantiates the JSON library's templates for the whole program and limits nesting depth.
 * parseBoundedJson scans the raw text first and parses only if the scan finds nothing too deep;
 * jsonNestedDeeperThan applies the same level count to a finished value.
 */
#include "app/common/json.h"

#include <string>
#include <utility>
#include <vector>

template class nlohmann::basic_json<nlohmann::ordered_map>;
#define ORBELLE_JSON_READER(Adapter)                                                                         \
    template class nlohmann::detail::lexer<orbelle::Json, Adapter>;                                          \
    template class nlohmann::detail::parser<orbelle::Json, Adapter>;
// Expands the same adapter list as the header's extern declarations, so a new adapter added there
// is instantiated here too.
ORBELLE_JSON_READERS(ORBELLE_JSON_READER)
#undef ORBELLE_JSON_READER
template class nlohmann::detail::json_sax_dom_parser<orbelle::Json>;
template class nlohmann::detail::json_sax_dom_callback_parser<orbelle::Json>;
template class nlohmann::detail::serializer<orbelle::Json>;

namespace orbelle {

std::optional<std::size_t> jsonTextTooDeepAt(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets inside strings do not count. The escaped flag keeps the quote in \" from ending
        // the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With maxDepth 2, "[[[" gives offset 2, the third bracket.
            if (++depth > maxDepth) return i;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

Json parseBoundedJson(std::string_view text, int maxDepth) {
    if (const auto at = jsonTextTooDeepAt(text, maxDepth))
        throw Json::parse_error::create(
            101, *at + 1, "nested deeper than " + std::to_string(maxDepth) + " levels", nullptr);
    return Json::parse(text.begin(), text.end());
}

// Pending nodes sit in a heap-allocated vector, so depth costs no call stack. The root is level 1:
// an empty array exceeds maxDepth 0, a plain number never does.
bool jsonNestedDeeperThan(const Json& value, int maxDepth) {
    std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        // Copied rather than bound by reference, because pop_back destroys the element.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth > maxDepth) return true;
        for (const auto& child : *node)
            if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

} // namespace orbelle
