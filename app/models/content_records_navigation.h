// One destination of the main navigation: the glyph drawn for it, its label, the layouts that offer
// it and the function that builds its page.
#pragma once

#include "enum/state_enum.h"
#include "vessa_ui/glyph.h"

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
};

} // namespace orbelle
