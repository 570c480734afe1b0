// One destination of the main navigation: the glyph drawn for it, its label, the layouts that offer
// it and the function that builds its page.
#pragma once

#include "app/enum/state_enum.h"
#include "app/models/record.h"
#include "vessa_ui/controls/glyph.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orbelle {

struct NavigationItem {
    vessa::GlyphPtr glyph;
    PageLabel label = PageLabel::dashboard;
    std::function<QWidget*(QWidget* parent)> builder;
    std::optional<std::string> path; // nothing sets it yet
    std::vector<NavigationItemMode> modes;

    // Destinations compare by what they offer: the same glyph, label, path and layouts. The page
    // builder is a function and has no value to compare.
    bool operator==(const NavigationItem& other) const {
        return glyph == other.glyph && label == other.label && path == other.path && modes == other.modes;
    }
};
ORBELLE_RECORD(NavigationItem, ORBELLE_FIELD(label), ORBELLE_FIELD(path), ORBELLE_FIELD(modes))

} // namespace orbelle
