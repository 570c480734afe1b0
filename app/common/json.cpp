#include "app/common/json.h"

template class nlohmann::basic_json<nlohmann::ordered_map>;

namespace orbelle {

Json parseJsonDepthLimited(std::string_view text, int maxDepth) {
    const Json::parser_callback_t withinDepth = [maxDepth](int depth, Json::parse_event_t event, Json&) {
        // `depth` counts the containers around this one; a dropped container takes its subtree.
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        return !opens || depth < maxDepth;
    };
    return Json::parse(text.begin(), text.end(), withinDepth);
}

} // namespace orbelle
