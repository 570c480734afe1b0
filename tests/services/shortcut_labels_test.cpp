/*
 * Checks the text shown for a keyboard shortcut, in Mac symbols and in words. Table rows pair a
 * style, a set of modifiers and a key code with the expected label; a few more checks look at the
 * separate parts.
 */
#include "app/services/shortcut_labels.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using KM = KeyboardModifier;
constexpr auto kMac = ShortcutLabelStyle::macSymbols;
constexpr auto kWords = ShortcutLabelStyle::words;

// Letter codes run in alphabetical order: A is 0x70004 and S, 18 letters on, is 0x70016. Mac parts
// are joined without a separator, words with "+". A code without a label, 0x700E0 here, is shown
// as lower-case hex in both styles.
TEST(ShortcutLabels, MacSymbolsAndDesktopWords) {
    struct Case {
        ShortcutLabelStyle style;
        KeySet<KeyboardModifier> modifiers;
        std::int64_t key;
        const char* expected;
    };
    const Case cases[] = {
        {kMac, {KM::meta, KM::shift}, 0x70016, "⇧⌘S"},
        // Any stored order comes out as fn, caps lock, control, option, shift, command.
        {kMac, {KM::meta, KM::shift, KM::alt, KM::control, KM::capsLock, KM::fn}, 0x70004, "fn⇪⌃⌥⇧⌘A"},
        {kMac, {}, 0x70028, "↩"}, // the Mac table wins over "Enter"
        {kMac, {}, 0x70058, "⌤"},
        {kMac, {}, 0x7004E, "⇟"},
        {kMac, {}, 0x7003A, "F1"},
        {kMac, {}, 0x70073, "F24"},
        {kMac, {}, 0x70062, "Num 0"},
        {kMac, {}, 0x70059, "Num 1"},
        {kMac, {}, 0x7001E, "1"},
        {kMac, {}, 0x70027, "0"},
        {kMac, {}, 0x70031, "\\"},
        {kMac, {}, 0xC00CD, "Play/Pause"},
        {kMac, {}, 0x700E0, "0x700e0"},
        {kWords, {KM::alt, KM::control}, 0x70016, "Ctrl+Alt+S"},
        {kWords, {KM::control}, 0x70028, "Ctrl+Enter"},
        {kWords,
         {KM::meta, KM::shift, KM::alt, KM::control, KM::capsLock, KM::fn},
         0x70045,
         "Fn+Caps Lock+Ctrl+Alt+Shift+Super+F12"},
        {kWords, {}, 0x7002A, "Backspace"}, // the Mac table is skipped
        {kWords, {KM::shift}, 0x7004B, "Shift+PgUp"},
        {kWords, {}, 0x700E0, "0x700e0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutLabels(c.style).text(c.modifiers, c.key), c.expected) << std::hex << c.key;

    // Without an argument the style is Mac symbols. Modifiers come first, the key last.
    EXPECT_EQ(ShortcutLabels().parts({KM::shift, KM::meta}, 0x70016),
              (std::vector<std::string>{"⇧", "⌘", "S"}));
    EXPECT_TRUE(ShortcutLabels().modifierParts({}).empty());
}

} // namespace
} // namespace orbelle
