/*
 * Turns a key binding into display text, as separate parts or as one string. text joins what parts
 * returns, and parts puts the modifiers before the key. A key's label is looked up in up to two
 * tables and then worked out from its code, so an unknown code still gets a text. The style chosen
 * at construction decides on symbols or words and on the separator.
 */
#include "app/services/shortcut_labels.h"

#include <array>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace orbelle {

namespace {

using KeyLabelMap = std::unordered_map<std::int64_t, const char*>;

// Holds only the keys that have a symbol of their own; the others fall through to namedKeyLabels
// in the Mac style too. The digits above the low 16 bits are the HID usage page, so 0x70028 is
// usage 0x28 of page 7.
const KeyLabelMap& macKeyLabels() {
    static const KeyLabelMap labels{
        {0x70028, "↩"}, {0x70058, "⌤"}, {0x70029, "⎋"}, {0x7002A, "⌫"}, {0x7004C, "⌦"}, {0x7002B, "⇥"},
        {0x70039, "⇪"}, {0x7004A, "↖"}, {0x7004D, "↘"}, {0x7004B, "⇞"}, {0x7004E, "⇟"},
    };
    return labels;
}

// Serves both styles, so Space and the arrows read the same in each. Labels are not unique:
// 0x70028 and 0x70058 are both "Enter", so a label cannot be turned back into a code.
const KeyLabelMap& namedKeyLabels() {
    static const KeyLabelMap labels{
        {0x70028, "Enter"},
        {0x70058, "Enter"},
        {0x70029, "Esc"},
        {0x7002A, "Backspace"},
        {0x7004C, "Del"},
        {0x70049, "Ins"},
        {0x7002B, "Tab"},
        {0x7002C, "Space"},
        {0x70039, "Caps Lock"},
        {0x7004A, "Home"},
        {0x7004D, "End"},
        {0x7004B, "PgUp"},
        {0x7004E, "PgDn"},
        {0x70046, "PrtSc"},
        {0x70047, "ScrLk"},
        {0x70048, "Pause"},
        {0x70053, "NumLk"},
        {0x70065, "Menu"},
        {0x70052, "↑"},
        {0x70051, "↓"},
        {0x70050, "←"},
        {0x7004F, "→"},
        {0x7002D, "-"},
        {0x7002E, "="},
        {0x7002F, "["},
        {0x70030, "]"},
        {0x70031, "\\"},
        {0x70033, ";"},
        {0x70034, "'"},
        {0x70035, "`"},
        {0x70036, ","},
        {0x70037, "."},
        {0x70038, "/"},
        {0x70054, "Num /"},
        {0x70055, "Num *"},
        {0x70056, "Num -"},
        {0x70057, "Num +"},
        {0x70063, "Num ."},
        {0x70067, "Num ="},
        {0xC00CD, "Play/Pause"},
        {0xC00B7, "Stop"},
        {0xC00B5, "Next Track"},
        {0xC00B6, "Previous Track"},
        {0x7007F, "Mute"},
        {0x70080, "Volume Up"},
        {0x70081, "Volume Down"},
    };
    return labels;
}

// One row for each modifier: symbol is shown in the macSymbols style, word in the other.
struct ModifierLabel {
    KeyboardModifier modifier;
    const char* symbol;
    const char* word;
};

// The display order, whatever order the binding stores.
constexpr std::array<ModifierLabel, 6> kModifierLabels{{
    {KeyboardModifier::fn, "fn", "Fn"},
    {KeyboardModifier::capsLock, "⇪", "Caps Lock"},
    {KeyboardModifier::control, "⌃", "Ctrl"},
    {KeyboardModifier::alt, "⌥", "Alt"},
    {KeyboardModifier::shift, "⇧", "Shift"},
    {KeyboardModifier::meta, "⌘", "Super"},
}};

// Covers the keys whose codes run in sequence: 0x70016 is 18 past 0x70004, and 'A' + 18 is "S".
std::string rangeKeyLabel(std::int64_t code) {
    if (code >= 0x70004 && code <= 0x7001D) return std::string(1, static_cast<char>('A' + (code - 0x70004)));
    // HID puts 0 after 9, so 0x7001E to 0x70026 are "1" to "9" and zero needs a line of its own,
    // here and on the number pad.
    if (code >= 0x7001E && code <= 0x70026) return std::string(1, static_cast<char>('1' + (code - 0x7001E)));
    if (code == 0x70027) return "0";
    if (code >= 0x7003A && code <= 0x70045) return "F" + std::to_string(1 + (code - 0x7003A));
    // The function keys come in two separate runs: F1 to F12 end at 0x70045, and F13 to F24 start
    // at 0x70068.
    if (code >= 0x70068 && code <= 0x70073) return "F" + std::to_string(13 + (code - 0x70068));
    if (code >= 0x70059 && code <= 0x70061) return "Num " + std::to_string(1 + (code - 0x70059));
    if (code == 0x70062) return "Num 0";
    // A code without a name is shown as its number, such as "0x70032". "0x", at most 16 digits and
    // the NUL take 19 of the 24 bytes.
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(code));
    return hex;
}

} // namespace

// Loops over the table and not over the set, which fixes the order and gives each modifier at most
// one entry.
std::vector<std::string> ShortcutLabels::modifierParts(const KeySet<KeyboardModifier>& modifiers) const {
    std::vector<std::string> out;
    for (const ModifierLabel& label : kModifierLabels)
        if (modifiers.contains(label.modifier))
            out.emplace_back(style_ == ShortcutLabelStyle::macSymbols ? label.symbol : label.word);
    return out;
}

// The Mac table has to be asked first, since the named table holds the same codes: 0x70028 is "↩"
// in one and "Enter" in the other.
std::string ShortcutLabels::key(std::int64_t code) const {
    if (style_ == ShortcutLabelStyle::macSymbols)
        if (auto it = macKeyLabels().find(code); it != macKeyLabels().end()) return it->second;
    if (auto it = namedKeyLabels().find(code); it != namedKeyLabels().end()) return it->second;
    return rangeKeyLabel(code);
}

std::vector<std::string> ShortcutLabels::parts(const KeySet<KeyboardModifier>& modifiers,
                                               std::int64_t code) const {
    std::vector<std::string> out = modifierParts(modifiers);
    out.push_back(key(code));
    return out;
}

std::string ShortcutLabels::text(const KeySet<KeyboardModifier>& modifiers, std::int64_t code) const {
    const char* separator = style_ == ShortcutLabelStyle::macSymbols ? "" : "+";
    std::string out;
    for (const std::string& part : parts(modifiers, code)) {
        // No label is empty, so an empty string here means the first part, which gets no separator
        // before it.
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

} // namespace orbelle
