/*
 * Follows the X server's visibility events for one window and passes the result to the frame
 * clock. The watch listens in two places: a Qt event filter on the window notices when its native
 * window is shown or replaced and calls select to ask the server for visibility events, and Native
 * picks those events out of the application's raw event stream. On platforms other than xcb
 * neither filter is installed.
 */
#include "runner/window_cover.h"

#include "vessa_ui/foundation/frame_clock.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>

#if ORBELLE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace orbelle {

class WindowCoverWatch::Native final : public QAbstractNativeEventFilter {
public:
    explicit Native(WindowCoverWatch* owner) : owner_(owner) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
#if ORBELLE_HAVE_XCB
        if (eventType != "xcb_generic_event_t" || !owner_->window_) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, so it is masked off before comparing:
        // 0x8f and 0x0f both give 15, the visibility type.
        if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
        const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
        // winId() would create a native window where none exists, hence the test before it.
        if (!owner_->window_->testAttribute(Qt::WA_WState_Created) ||
            visibility->window != xcb_window_t(owner_->window_->winId()))
            return false;
        // Only full cover counts; a partly covered window is reported as uncovered and keeps its
        // frames.
        vessa::FrameClock::setWindowCovered(owner_->window_,
                                            visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
#else
        Q_UNUSED(eventType)
        Q_UNUSED(message)
#endif
        return false;
    }

private:
    WindowCoverWatch* owner_;
};

WindowCoverWatch::WindowCoverWatch(QWidget* window) : QObject(window), window_(window) {
#if ORBELLE_HAVE_XCB
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    native_ = std::make_unique<Native>(this);
    qApp->installNativeEventFilter(native_.get());
    window->installEventFilter(this);
    // A window created earlier may not send another Show or WinIdChange soon, so it is asked for
    // at once.
    if (window->testAttribute(Qt::WA_WState_Created)) select();
#endif
}

WindowCoverWatch::~WindowCoverWatch() {
    // native_ is null off xcb, and qApp is null once the application object has gone.
    if (native_ && qApp) qApp->removeNativeEventFilter(native_.get());
}

bool WindowCoverWatch::eventFilter(QObject* object, QEvent* event) {
    // A new native window needs asking again; the server then reports its visibility afresh.
    if (object == window_ && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange))
        select();
    return false;
}

void WindowCoverWatch::select() {
#if ORBELLE_HAVE_XCB
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window_ || !window_->testAttribute(Qt::WA_WState_Created)) return;
    xcb_connection_t* connection = x11->connection();
    const auto window = xcb_window_t(window_->winId());
    // The visibility mask joins the events Qt already asked for, which a bare change would replace.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes) return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    // XCB replies are allocated with malloc and belong to the caller.
    std::free(attributes);
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    // XCB buffers requests; without the flush the new mask could wait until something else is
    // sent.
    xcb_flush(connection);
#endif
}

} // namespace orbelle
