// The kit's values (vessa_ui/values/): plain enumerations without a Qt include (appearance,
// platforms, a row's place in a section, a sheet's presentation) that settings records store and
// the kit's scopes hand down. The bottom layer: it includes nothing.
//
// The appearance enumerations: brightness, theme mode and colour style.
#pragma once

namespace vessa {

enum class Brightness { dark, light };
enum class ThemeMode { system, light, dark };
enum class ColorStyle { vivid, tinted, soft, monochrome };

} // namespace vessa
