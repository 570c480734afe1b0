// The kit's appearance enumerations that settings records store: no Qt include, so records can
// hold them without pulling in the kit.
#pragma once

namespace vessa {

enum class Brightness { dark, light };
enum class ThemeMode { system, light, dark };
enum class ColorStyle { vivid, tinted, soft, monochrome };

} // namespace vessa
