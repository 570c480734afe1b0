// The X11 side of the global hot keys: our own connection to the display, passive grabs on its root
// window, and key presses read from the connection's socket on the event loop.
#if ORBELLE_HAVE_XCB

#include "app/plugins/kelp_api/hot_keys.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

namespace orbelle {
namespace {

// Owns the connection it is given. The notifier wakes drain(), which passes key presses on through
// onKeyPress.
class XcbKeyGrabs final : public X11KeyGrabs {
public:
    XcbKeyGrabs(xcb_connection_t* connection, xcb_window_t root)
        : connection_(connection), root_(root),
          notifier_(xcb_get_file_descriptor(connection), QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(); });
    }
    ~XcbKeyGrabs() override {
        // The notifier must stop before xcb_disconnect closes the descriptor it watches.
        notifier_.setEnabled(false);
        xcb_disconnect(connection_);
    }

    // Empty until connectX11HotKeys sets it, since the receiver is built after this object and
    // owns it. Presses read before then are dropped.
    std::function<void(std::uint8_t keycode, std::uint16_t state)> onKeyPress;

    std::optional<std::string> grab(std::uint8_t keycode, std::uint16_t modifiers) override {
        // The checked request makes a refusal known before grab() returns, at the cost of a round
        // trip to the server. Asynchronous modes keep the keyboard from freezing when a grabbed
        // key is pressed.
        const auto cookie = xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        // Waiting for the reply may have queued events without the socket signalling again.
        QTimer::singleShot(0, &notifier_, [this] { drain(); });
        if (!error) return std::nullopt;
        const int code = error->error_code;
        std::free(error);
        // The server answers with an access error when another client already holds the same key
        // and modifiers on this window.
        if (code == XCB_ACCESS) return "The key combination is taken by another application";
        return "The X server refused the key grab (error " + std::to_string(code) + ")";
    }

    void ungrab(std::uint8_t keycode, std::uint16_t modifiers) override {
        xcb_ungrab_key(connection_, keycode, root_, modifiers);
        // Without the flush the request could sit in the output buffer and the key would stay
        // grabbed.
        xcb_flush(connection_);
    }

private:
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit only marks events made with SendEvent, so it is removed to get the event
            // type.
            const auto type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                // Press and release events share one layout in xcb, so this cast serves both.
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                // A held key repeats as a release and a press with the same time: one press only.
                const bool repeat = type == XCB_KEY_PRESS && lastRelease_ &&
                                    lastRelease_->first == key->detail && lastRelease_->second == key->time;
                // After a release of a key at time 5000, a press of it at 5000 is a repeat and is
                // dropped, while one at 5040 is reported.
                if (type == XCB_KEY_RELEASE)
                    lastRelease_.emplace(key->detail, key->time);
                else if (!repeat && onKeyPress)
                    onKeyPress(key->detail, key->state);
            }
            std::free(event);
        }
        // A broken connection leaves its socket readable, so an enabled notifier would keep
        // firing.
        if (xcb_connection_has_error(connection_)) notifier_.setEnabled(false); // the display went away
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    QSocketNotifier notifier_;
    std::optional<std::pair<xcb_keycode_t, xcb_timestamp_t>> lastRelease_;
};

} // namespace

std::unique_ptr<HotKeyBackend> connectX11HotKeys(std::string& whyNot) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect does not return null on failure; it returns a connection in an error state that
    // still has to be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        const char* display = std::getenv("DISPLAY");
        whyNot = std::string("Cannot connect to the X display ") + (display ? display : "");
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The screen number comes from the display name: ":0.1" gives 1 and one step. Running out of
    // screens leaves rem at 0, which is handled next.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        whyNot = "The X display has no such screen";
        return nullptr;
    }
    // From here the grabs object owns the connection; the failure paths above had to disconnect it
    // themselves.
    auto grabs = std::make_unique<XcbKeyGrabs>(connection, screens.data->root);
    XcbKeyGrabs* events = grabs.get();
    auto hotKeys = std::make_unique<X11HotKeys>(std::move(grabs));
    X11HotKeys* target = hotKeys.get();
    // The raw pointer stays valid because target owns the grabs object that holds this callback.
    events->onKeyPress = [target](std::uint8_t keycode, std::uint16_t state) {
        target->onKeyPress(keycode, state);
    };
    return hotKeys;
}

} // namespace orbelle

#endif
