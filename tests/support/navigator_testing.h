#pragma once
// A window with a kit navigator on a manual frame clock: a home card page at the bottom, and helpers
// that push pages, step frames and settle every motion.
#include "tests/support/kit_testing.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

namespace test {

class NavigatorHarness {
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 600;

    explicit NavigatorHarness(bool mobile = true) {
        window.resize(kWidth, kHeight);
        viewScope = new vessa::ViewScope({QSizeF(kWidth, kHeight), mobile, QSizeF(), QSizeF()}, &window);
        navigator = new vessa::Navigator(&window);
        navigator->setGeometry(0, 0, kWidth, kHeight);
        navigator->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            home = new KitBox({kWidth, kHeight}, parent);
            home->setObjectName("home");
            return home;
        }));
        window.show();
        settle();
    }

    // A plain page (ignores presses) named `name`.
    static vessa::PageBuilder page(const QString& name, QWidget** out = nullptr) {
        return [name, out](QWidget* parent) {
            auto* box = new KitBox({kWidth, kHeight}, parent);
            box->setObjectName(name);
            if (out) *out = box;
            return static_cast<QWidget*>(box);
        };
    }

    // Pushes a card page and returns its route.
    vessa::CardPageRoute* pushCard(vessa::PageBuilder builder, vessa::RouteFuture* future = nullptr,
                                   bool allowDragBack = true) {
        auto route = std::make_unique<vessa::CardPageRoute>(std::move(builder), allowDragBack);
        vessa::CardPageRoute* r = route.get();
        vessa::RouteFuture f = navigator->push(std::move(route));
        if (future) *future = f;
        return r;
    }

    // Runs frames until nothing moves and nothing waits for a frame; deletes what was left to delete.
    void settle(int maxFrames = 400) {
        for (int i = 0; i < maxFrames; ++i) {
            // A deleted page may ask for a frame (a dropped page opens again after one).
            flushDeletes();
            if (!clock.hasTickers() && clock.postFrameCallbackCount() == 0) return;
            clock.pump();
        }
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    vessa::ManualFrameClock clock{std::chrono::microseconds(16667)};
    QWidget window;
    vessa::ViewScope* viewScope = nullptr;
    vessa::Navigator* navigator = nullptr;
    QWidget* home = nullptr;
};

} // namespace test
