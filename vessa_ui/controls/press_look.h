#pragma once
// How a press shows, shared by the kit's pressable surfaces and button styles.

namespace vessa {

// A translucent ink (plus sparkles on Android), the whole surface dimmed or lightened (tint), or
// nothing visible (the pressed state is still reported).
enum class PressLook { ink, tint, none };

} // namespace vessa
