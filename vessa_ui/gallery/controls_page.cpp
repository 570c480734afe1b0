// The gallery page of the kit's small controls: buttons, checkboxes (with frames of the check
// writing itself in), switches, chips, dividers and tooltip boxes, light and dark from the seed.
#include "controls_page.h"

#include "gallery_grid.h"

#include "vessa_ui/app_text_style.h"
#include "vessa_ui/button.h"
#include "vessa_ui/checkbox.h"
#include "vessa_ui/chip.h"
#include "vessa_ui/divider.h"
#include "vessa_ui/focus.h"
#include "vessa_ui/frame_clock.h"
#include "vessa_ui/press_region.h"
#include "vessa_ui/seeded_color_scheme.h"
#include "vessa_ui/surface.h"
#include "vessa_ui/switch.h"
#include "vessa_ui/text.h"
#include "vessa_ui/theme.h"
#include "vessa_ui/tooltip.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <vector>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

constexpr QSize controlsCellSize(190, 84);

void controlsHover(QWidget* target) {
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(target, &enter);
}

void controlsFocusByKey(QWidget* host, QWidget* target) {
    QApplication::setActiveWindow(host);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(host, &tab);
    target->setFocus(Qt::TabFocusReason);
}

void controlsMouse(QWidget* target, QEvent::Type type) {
    const QPointF at(20, target->height() / 2.0);
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class ControlsPage {
public:
    ControlsPage(ManualFrameClock& clock, const ThemeDataPtr& theme) : clock_(clock), theme_(theme) {}

    // A fresh cell with one control placed at `rect`, `act` applied, pictured after `settle`.
    GalleryCell cell(const QString& caption, QRect rect, const std::function<QWidget*(QWidget*)>& build,
                     const std::function<void(QWidget* host, QWidget* control)>& act = {},
                     std::chrono::milliseconds settle = 0ms) {
        Surface host;
        new Theme(theme_, &host);
        new RemoteFocusAdapter(&host);
        host.setColor(colorOf(SurfaceLevel::page, theme_->colorScheme()));
        host.resize(controlsCellSize);
        QWidget* control = build(&host);
        control->setGeometry(rect);
        host.show();
        // A button is as large as it needs (measured once shown), centred in its place.
        if (qobject_cast<StyledButton*>(control)) {
            QRect fitted(QPoint(), control->sizeHint());
            fitted.moveCenter(rect.center());
            control->setGeometry(fitted);
        }
        if (act) act(&host, control);
        clock_.advance(settle);
        GalleryCell c{caption, host.grab().toImage()};
        if (auto* button = qobject_cast<StyledButton*>(control))
            controlsMouse(button->surface(), QEvent::MouseButtonRelease);
        else
            controlsMouse(control, QEvent::MouseButtonRelease);
        clock_.advance(1s);
        return c;
    }

    GalleryRow checkboxes() {
        const QRect at(71, 18, 48, 48);
        auto box = [](bool value, bool enabled) {
            return [value, enabled](QWidget* host) -> QWidget* {
                auto* c = new Checkbox(value, nullptr, host);
                if (enabled) c->setOnChanged([c](bool next) { c->setValue(next); });
                return c;
            };
        };
        const auto check = [](QWidget*, QWidget* c) { static_cast<Checkbox*>(c)->setValue(true); };
        return {
            "checkbox",
            {cell("off", at, box(false, true)), cell("on", at, box(true, true)),
             cell("checking, 50 ms", at, box(false, true), check, 50ms),
             cell("checking, 100 ms", at, box(false, true), check, 100ms),
             cell("focused after Tab", at, box(true, true),
                  [](QWidget* h, QWidget* c) { controlsFocusByKey(h, static_cast<Checkbox*>(c)->region()); }),
             cell("disabled, on", at, box(true, false))}};
    }

    GalleryRow buttons() {
        const QRect at(25, 18, 140, 48);
        auto filled = [](bool enabled) {
            return [enabled](QWidget* host) -> QWidget* {
                return new FilledButton("Connect", enabled ? std::function<void()>([] {}) : nullptr,
                                        std::nullopt, nullptr, host);
            };
        };
        auto surfaceOf = [](QWidget* c) {
            return static_cast<QWidget*>(static_cast<StyledButton*>(c)->surface());
        };
        return {"buttons",
                {cell("text", at,
                      [](QWidget* host) -> QWidget* {
                          return new TextButton(
                              "More", [] {}, std::nullopt, nullptr, host);
                      }),
                 cell("filled", at, filled(true)),
                 cell("filled, pressed (tint)", at, filled(true),
                      [surfaceOf](QWidget*, QWidget* c) {
                          controlsMouse(surfaceOf(c), QEvent::MouseButtonPress);
                      }),
                 cell(
                     "filled, ring after Tab", at, filled(true),
                     [surfaceOf](QWidget* h, QWidget* c) { controlsFocusByKey(h, surfaceOf(c)); }, 300ms),
                 cell(
                     "outlined, hover", at,
                     [](QWidget* host) -> QWidget* {
                         return new OutlinedButton(
                             "Import", [] {}, std::nullopt, nullptr, host);
                     },
                     [surfaceOf](QWidget*, QWidget* c) { controlsHover(surfaceOf(c)); }, 300ms),
                 cell("filled, disabled", at, filled(false))}};
    }

    GalleryRow switches() {
        const QRect at(65, 18, 60, 48);
        auto sw = [](bool value) {
            return [value](QWidget* host) -> QWidget* {
                auto* s = new Switch(value, nullptr, host);
                s->setOnChanged([s](bool next) { s->setValue(next); });
                return s;
            };
        };
        const auto turnOn = [](QWidget*, QWidget* c) { static_cast<Switch*>(c)->setValue(true); };
        return {"switch",
                {cell("off", at, sw(false)), cell("on", at, sw(true)),
                 cell("turning on, 90 ms", at, sw(false), turnOn, 90ms),
                 cell(
                     "held", at, sw(false),
                     [](QWidget*, QWidget* c) { controlsMouse(c, QEvent::MouseButtonPress); }, 200ms),
                 cell("focused after Tab", at, sw(true),
                      [](QWidget* h, QWidget* c) { controlsFocusByKey(h, c); }),
                 cell("right to left, on", at, sw(true),
                      [](QWidget*, QWidget* c) { c->setLayoutDirection(Qt::RightToLeft); })}};
    }

    GalleryRow chips() {
        auto chip = [](const QString& label, bool selected, bool enabled) {
            return [label, selected, enabled](QWidget* host) -> QWidget* {
                auto* c = new Chip(label, enabled ? std::function<void()>([] {}) : nullptr, selected, host);
                return c;
            };
        };
        const QRect at(15, 24, 160, 36);
        return {"chip",
                {cell("rest", at, chip("Auto", false, true)), cell("selected", at, chip("Auto", true, true)),
                 cell("hover", at, chip("Auto", false, true), [](QWidget*, QWidget* c) { controlsHover(c); }),
                 cell(
                     "ring after Tab", at, chip("Auto", false, true),
                     [](QWidget* h, QWidget* c) { controlsFocusByKey(h, c); }, 300ms),
                 cell("cut at 110", QRect(40, 24, 110, 36), chip("Automatic selection", false, true)),
                 cell("disabled", at, chip("Auto", false, false))}};
    }

    GalleryRow dividers() {
        auto divider = [](double height, double thickness) {
            return [height, thickness](QWidget* host) -> QWidget* {
                return new Divider(height, thickness, host);
            };
        };
        const QColor ink = theme_->colorScheme().onSurface;
        auto labelled = [ink](QWidget* host) -> QWidget* {
            auto* box = new QWidget(host);
            auto* top = new Text("Proxy", box);
            top->setStyle(TextStyle{.color = ink});
            top->setGeometry(8, 0, 140, 20);
            auto* rule = new Divider(16, 1, box);
            rule->setGeometry(0, 20, 160, 16);
            auto* bottom = new Text("Direct", box);
            bottom->setStyle(TextStyle{.color = ink});
            bottom->setGeometry(8, 36, 140, 20);
            return box;
        };
        return {"divider",
                {cell("16 high, 1 thick", QRect(15, 34, 160, 16), divider(16, 1)),
                 cell("8 high, 2 thick", QRect(15, 38, 160, 8), divider(8, 2)),
                 cell("between two rows", QRect(15, 14, 160, 56), labelled)}};
    }

    // Each tooltip's box is a window of its own: pictured on the page colour next to its control.
    GalleryRow tooltips() {
        GalleryRow row{"tooltip", {}};
        for (const auto& [caption, message] : std::vector<std::pair<QString, QString>>{
                 {"short", "Connect"},
                 {"longer", "Test the latency of every node"},
                 {"wrapped", "Routes every connection through the proxy"}}) {
            Surface host;
            new Theme(theme_, &host);
            host.setColor(colorOf(SurfaceLevel::page, theme_->colorScheme()));
            host.resize(controlsCellSize);
            auto* label = new Text("Hover me");
            label->setStyle(TextStyle{.color = theme_->colorScheme().onSurface});
            auto* target = new Tooltip({.message = message}, label, &host);
            target->setGeometry(50, 8, 90, 20);
            host.show();
            controlsHover(target);
            clock_.advance(200ms);
            QImage image = host.grab().toImage();
            if (QWidget* box = target->box()) {
                QPainter p(&image);
                const QImage tip = box->grab().toImage();
                const QPoint at = box->geometry().topLeft() - host.mapToGlobal(QPoint(0, 0));
                p.drawImage(QPoint(std::clamp(at.x(), 0, std::max(0, image.width() - tip.width())), at.y()),
                            tip);
            }
            row.cells.push_back({caption, image});
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(target, &leave);
            clock_.advance(1s);
        }
        return row;
    }

private:
    ManualFrameClock& clock_;
    ThemeDataPtr theme_;
};

} // namespace

QImage renderControlsPage(const QColor& seed) {
    return renderGalleryGrid(
        seed, controlsCellSize, 6, [](ManualFrameClock& clock, const ThemeDataPtr& theme) {
            ControlsPage page(clock, theme);
            return std::vector<GalleryRow>{page.buttons(), page.checkboxes(), page.switches(),
                                           page.chips(),   page.dividers(),   page.tooltips()};
        });
}
