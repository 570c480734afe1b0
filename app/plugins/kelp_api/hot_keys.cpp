/*
 * Turns hot key bindings, given as USB HID usages, into X11 key codes and modifier masks, holds
 * the grabs for them, and maps delivered key presses back to binding ids. setHotKeys gives up all
 * former grabs, then translates, checks and grabs each new binding, recording it only when every
 * lock-key variant was granted. onKeyPress and the destructor work from those same records. Grabs
 * go through the X11KeyGrabs interface, so the matching rules need no display. createHotKeyBackend
 * chooses between this and a backend that answers every binding with a reason.
 */
#include "app/plugins/kelp_api/hot_keys.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

namespace orbelle {

#if ORBELLE_HAVE_XCB
// hot_keys_x11.cpp: grabs on the display's root window; none (and the reason) when it cannot connect.
std::unique_ptr<HotKeyBackend> connectX11HotKeys(std::string& whyNot);
#endif

namespace {

// The values are the core X protocol's modifier masks. kMod2 is conventionally Num Lock, so it is
// handled as a lock bit and no binding can ask for it.
constexpr std::uint16_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16, kMod4 = 64;
constexpr std::uint16_t kModifierBits = 0xFF; // the pointer-button bits of a key state are not modifiers

// Linux key codes of the keyboard page (0x07) usages 0x04..0x73, in usage order.
constexpr std::array<std::uint8_t, 0x70> kKeyboardPage = {
    30,  48,  46,  32,  18,  33,  34,  35,  23,  36,  37,  38,  50,  49,  24,  25,  16,  19,  31,
    20,  22,  47,  17,  45,  21,  44,  2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  28,  1,
    14,  15,  57,  12,  13,  26,  27,  43,  43,  39,  40,  41,  51,  52,  53,  58,  59,  60,  61,
    62,  63,  64,  65,  66,  67,  68,  87,  88,  99,  70,  119, 110, 102, 104, 111, 107, 109, 106,
    105, 108, 103, 69,  98,  55,  74,  78,  96,  79,  80,  81,  75,  76,  77,  71,  72,  73,  82,
    83,  86,  127, 116, 117, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194};

// The keys outside the keyboard page's runs, by whole usage (page << 16 | id).
constexpr std::pair<std::uint32_t, std::uint8_t> kOtherKeys[] = {
    {0x07007F, 113}, // mute
    {0x070080, 115}, // volume up
    {0x070081, 114}, // volume down
    {0x0C00CD, 164}, // play/pause
    {0x0C00B7, 166}, // stop
    {0x0C00B5, 163}, // next track
    {0x0C00B6, 165}, // previous track
};

std::optional<std::uint8_t> linuxKeyForUsage(std::uint32_t usage) {
    const std::uint32_t page = usage >> 16;
    const std::uint32_t id = usage & 0xFFFF;
    if (page == 0x07) {
        // The lower bound is tested before the subtraction because id is unsigned and a smaller
        // one would wrap to a huge index. For 0x70004 the page is 0x07 and the id 0x04, so entry 0
        // is returned, which is 30.
        if (id >= 0x04 && id < 0x04 + kKeyboardPage.size()) return kKeyboardPage[id - 0x04];
        static constexpr std::array<std::uint8_t, 8> modifiers = {29, 42, 56, 125, 97, 54, 100, 126};
        if (id >= 0xE0 && id <= 0xE7) return modifiers[id - 0xE0];
    }
    // The whole usage is compared, so keyboard-page ids past both ranges above, such as 0x07007F,
    // still find their key here.
    for (const auto& [other, key] : kOtherKeys)
        if (other == usage) return key;
    return std::nullopt;
}

// The X modifier bit of each modifier but fn: the keyboard handles fn and X never sees it.
constexpr std::pair<HotKeyModifier, std::uint16_t> kX11Modifiers[] = {
    {HotKeyModifier::alt, kMod1},  {HotKeyModifier::capsLock, kLock}, {HotKeyModifier::control, kControl},
    {HotKeyModifier::meta, kMod4}, {HotKeyModifier::shift, kShift},
};

// The longest result is "0x" with eight digits and the terminator, 11 bytes, so the buffer cannot
// truncate it.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Either variable is enough. A WAYLAND_DISPLAY that is set but empty counts as unset.
bool isWaylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return (wayland && *wayland) || (session && std::string_view(session) == "wayland");
}

} // namespace

std::vector<HotKeyFailure> UnavailableHotKeys::setHotKeys(const std::vector<HotKeySpec>& specs) {
    std::vector<HotKeyFailure> failures;
    for (const auto& spec : specs)
        failures.push_back({spec.id, reason_});
    return failures;
}

// Usage 0x70004 gives Linux key 30 and so X key code 38. The largest key in the tables is 194,
// which becomes 202 and still fits the eight-bit result; a new table entry must stay at or below
// 247.
std::optional<std::uint8_t> x11KeycodeForUsage(std::uint32_t usage) {
    const auto key = linuxKeyForUsage(usage);
    if (!key) return std::nullopt;
    return static_cast<std::uint8_t>(*key + 8);
}

// Control with shift gives 4 | 1 = 5, and a repeated modifier changes nothing. An empty list gives
// mask 0, which is a valid answer and differs from none.
std::optional<std::uint16_t> x11ModifierMask(const std::vector<HotKeyModifier>& modifiers) {
    std::uint16_t mask = 0;
    for (HotKeyModifier m : modifiers) {
        const auto* row = std::find_if(std::begin(kX11Modifiers), std::end(kX11Modifiers),
                                       [m](const auto& r) { return r.first == m; });
        if (row == std::end(kX11Modifiers)) return std::nullopt;
        mask |= row->second;
    }
    return mask;
}

X11HotKeys::X11HotKeys(std::unique_ptr<X11KeyGrabs> grabs) : grabs_(std::move(grabs)) {}

// Members are destroyed after this body, so grabs_ still exists to take the ungrabs.
X11HotKeys::~X11HotKeys() {
    for (const auto& r : registrations_)
        release(r);
}

// Must visit the same masks that setHotKeys grabbed, or some grabs would stay behind. With
// ignorable 18 (Caps Lock 2, Num Lock 16) the loop runs from 0 to 18 and the test lets through
// only 0, 2, 16 and 18.
void X11HotKeys::release(const Registration& r) {
    for (std::uint16_t extra = 0; extra <= r.ignorable; ++extra)
        if ((extra & ~r.ignorable) == 0) grabs_->ungrab(r.keycode, r.modifiers | extra);
}

std::vector<HotKeyFailure> X11HotKeys::setHotKeys(const std::vector<HotKeySpec>& specs) {
    // The old grabs and records go first, so the duplicate check below compares bindings of the
    // new list only.
    for (const auto& r : registrations_)
        release(r);
    registrations_.clear();

    std::vector<HotKeyFailure> failures;
    for (const auto& spec : specs) {
        const auto keycode = x11KeycodeForUsage(spec.key);
        if (!keycode) {
            failures.push_back({spec.id, "Key " + hex(spec.key) + " has no X11 key code"});
            continue;
        }
        const auto modifiers = x11ModifierMask(spec.modifiers);
        if (!modifiers) {
            failures.push_back({spec.id, "The fn modifier cannot be used for global hot keys on X11"});
            continue;
        }
        // Caps Lock is also grabbed as an ignorable lock bit, so a combination that differs only in
        // it would share grabs (and fire) with the other one.
        const bool taken =
            std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
                // Control (4) and Control with Caps Lock (6) on one key both reduce to 4, so the
                // later of the two is reported as a failure and the earlier one stays.
                return r.keycode == *keycode && (r.modifiers & ~kLock) == (*modifiers & ~kLock);
            });
        if (taken) {
            failures.push_back({spec.id, "The key combination is already used by another hot key"});
            continue;
        }
        // A binding that names Caps Lock requires it, so only Num Lock may vary and two masks are
        // grabbed. Otherwise both locks may vary, which takes four.
        Registration registration{spec.id, *keycode, *modifiers,
                                  static_cast<std::uint16_t>((*modifiers & kLock) ? kMod2 : (kLock | kMod2))};
        std::optional<std::string> refused;
        std::vector<std::uint16_t> grabbed;
        // X matches a passive grab against the exact modifier state, so each lock combination
        // needs its own grab. The first refusal ends the loop.
        for (std::uint16_t extra = 0; extra <= registration.ignorable && !refused; ++extra) {
            if (extra & ~registration.ignorable) continue;
            refused = grabs_->grab(*keycode, *modifiers | extra);
            if (!refused) grabbed.push_back(*modifiers | extra);
        }
        // A binding is grabbed completely or not at all. Variants already granted are undone here
        // because without a registration release() would never reach them.
        if (refused) {
            for (std::uint16_t mask : grabbed)
                grabs_->ungrab(*keycode, mask);
            failures.push_back({spec.id, *refused});
            continue;
        }
        registrations_.push_back(registration);
    }
    return failures;
}

void X11HotKeys::onKeyPress(std::uint8_t keycode, std::uint16_t state) {
    // With Num Lock on and a pointer button held, Control arrives as 0x114. The first mask leaves
    // 0x14, removing the ignorable bits leaves 4, and that equals the stored modifiers. An
    // additional Shift would leave 5 and not match.
    for (const auto& r : registrations_)
        if (r.keycode == keycode && (state & kModifierBits & ~r.ignorable) == r.modifiers) presses_.add(r.id);
}

std::unique_ptr<HotKeyBackend> createHotKeyBackend() {
    // Tested before DISPLAY because a Wayland session commonly sets that too, for Xwayland, where
    // a grab would not see keys typed into native Wayland windows.
    if (isWaylandSession())
        return std::make_unique<UnavailableHotKeys>("Global hot keys are not available on Wayland");
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return std::make_unique<UnavailableHotKeys>("Global hot keys need an X display");
#if ORBELLE_HAVE_XCB
    std::string whyNot;
    // A null backend comes with whyNot filled in, and that text becomes the failure message of
    // each binding.
    if (auto backend = connectX11HotKeys(whyNot)) return backend;
    return std::make_unique<UnavailableHotKeys>(whyNot);
#else
    return std::make_unique<UnavailableHotKeys>("Global hot keys are not part of this build");
#endif
}

} // namespace orbelle
