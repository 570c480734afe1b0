// The short text of a hot-key binding shown beside a menu entry: macOS symbols ("⌃⌥S") or the
// words this desktop's menus use ("Ctrl+Alt+S"). Key codes are USB HID usages.
//
//   ShortcutLabels().text({KeyboardModifier::shift, KeyboardModifier::meta}, 0x70016);  // "⇧⌘S"
//   ShortcutLabels(ShortcutLabelStyle::words).text({KeyboardModifier::control}, 0x70028); // "Ctrl+Enter"
#pragma once

#include "app/enum/app_enum.h"
#include "app/models/key_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbelle {

enum class ShortcutLabelStyle {
    macSymbols, // modifier symbols and the Mac key symbols, joined with nothing
    words,      // "Ctrl", "Alt", ... and the key names, joined with "+"
};

class ShortcutLabels {
public:
    explicit ShortcutLabels(ShortcutLabelStyle style = ShortcutLabelStyle::macSymbols) : style_(style) {}

    std::string text(const KeySet<KeyboardModifier>& modifiers, std::int64_t key) const;
    // The modifiers (always in the order fn, caps lock, control, alt, shift, meta), then the key.
    std::vector<std::string> parts(const KeySet<KeyboardModifier>& modifiers, std::int64_t key) const;
    std::vector<std::string> modifierParts(const KeySet<KeyboardModifier>& modifiers) const;
    std::string key(std::int64_t code) const;

private:
    ShortcutLabelStyle style_;
};

// The style of this build's tray menu.
inline constexpr ShortcutLabelStyle kDesktopShortcutLabelStyle = ShortcutLabelStyle::words;

} // namespace orbelle
