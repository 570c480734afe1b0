// Global hot keys of the native engine. Keys are USB HID usage codes (page << 16 | usage, e.g.
// 0x70004 for A), the numbers the stored bindings use. On X11 each key is grabbed on the root
// window; on Wayland, or without any display, no global grab exists and every key is reported as
// a failure with the reason.
#pragma once

#include "app/common/broadcast.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

enum class HotKeyModifier { alt, capsLock, control, fn, meta, shift };

struct HotKeySpec {
    std::uint32_t id = 0; // the action's index
    std::uint32_t key = 0;
    std::vector<HotKeyModifier> modifiers;
    bool operator==(const HotKeySpec&) const = default;
};

struct HotKeyFailure {
    std::uint32_t id = 0;
    std::string message;
    bool operator==(const HotKeyFailure&) const = default;
};

class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;
    // Replaces every earlier registration with exactly these keys; one failure per key not registered.
    virtual std::vector<HotKeyFailure> setHotKeys(const std::vector<HotKeySpec>& specs) = 0;
    // The id of each press of a registered key.
    Broadcast<std::uint32_t>& presses() { return presses_; }

protected:
    Broadcast<std::uint32_t> presses_;
};

// No global hot keys here: every key fails with `reason`.
class UnavailableHotKeys final : public HotKeyBackend {
public:
    explicit UnavailableHotKeys(std::string reason) : reason_(std::move(reason)) {}
    std::vector<HotKeyFailure> setHotKeys(const std::vector<HotKeySpec>& specs) override;
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// ---- X11 ----

// The X key code of a HID usage on the evdev keymap every current X server uses (Linux key code
// + 8); none for a usage without a key there.
std::optional<std::uint8_t> x11KeycodeForUsage(std::uint32_t usage);

// The X modifier mask of a modifier set; none when one of them has no X modifier (fn).
std::optional<std::uint16_t> x11ModifierMask(const std::vector<HotKeyModifier>& modifiers);

// Passive key grabs on the root window; an error text when the server refused one.
class X11KeyGrabs {
public:
    virtual ~X11KeyGrabs() = default;
    virtual std::optional<std::string> grab(std::uint8_t keycode, std::uint16_t modifiers) = 0;
    virtual void ungrab(std::uint8_t keycode, std::uint16_t modifiers) = 0;
};

class X11HotKeys final : public HotKeyBackend {
public:
    explicit X11HotKeys(std::unique_ptr<X11KeyGrabs> grabs);
    ~X11HotKeys() override;

    std::vector<HotKeyFailure> setHotKeys(const std::vector<HotKeySpec>& specs) override;
    // A key press the server delivered for one of the grabs.
    void onKeyPress(std::uint8_t keycode, std::uint16_t state);

private:
    struct Registration {
        std::uint32_t id;
        std::uint8_t keycode;
        std::uint16_t modifiers;
        std::uint16_t ignorable; // lock bits also grabbed, so the key works with Num Lock or Caps Lock on
    };
    void release(const Registration& registration);

    std::unique_ptr<X11KeyGrabs> grabs_;
    std::vector<Registration> registrations_;
};

// The backend this session supports: X11 grabs when an X display (and no Wayland session) is
// there, otherwise UnavailableHotKeys with the reason.
std::unique_ptr<HotKeyBackend> createHotKeyBackend();

} // namespace orbelle
