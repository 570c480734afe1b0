// The gallery page of the kit's small controls: buttons, tonal buttons and groups with their hover
// mark, elastic presses, checkboxes (with frames of the check writing itself in), switches (the held
// thumb solid and as a glass lens), chips, dividers, emoji text and tooltip boxes, light and dark
// from the seed.
#include "vessa_ui/gallery/controls_page.h"

#include "vessa_ui/gallery/gallery_grid.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/checkbox.h"
#include "vessa_ui/controls/chip.h"
#include "vessa_ui/controls/divider.h"
#include "vessa_ui/controls/elastic_button.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/emoji_text.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>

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

// Renders one small picture per control state and returns the pictures as rows of captioned cells.
// renderControlsPage() gives the grid a callback that makes a ControlsPage and gathers the rows
// from its methods. Most of them go through cell(), which builds a control in a temporary host,
// applies an act, moves the clock on and grabs the result. tooltips() runs those steps itself,
// because its picture is put together from two windows. The cells share one manual clock, so an
// animation can be caught at a chosen moment, and each cell runs the clock on before the next one
// begins.
constexpr QSize controlsCellSize(190, 84);

void controlsHover(QWidget* target) {
    galleryHover(target, QPointF(10, 10));
}

// The point is 20 pixels from the left edge and half way down, worked out from the target's
// present height: a target 48 high is hit at (20, 24). Call it after the target has its final
// geometry.
void controlsMouse(QWidget* target, QEvent::Type type) {
    galleryMouse(target, type, QPointF(20, target->height() / 2.0));
}

// A box the size of the cell that centres `inner` at its preferred size.
QWidget* controlsCentred(QWidget* host, QWidget* inner) {
    auto* box = new QWidget(host);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // The alignment keeps `inner` at its size hint instead of letting the layout stretch it over
    // the cell. Adding it also makes `box` its parent, so callers can pass a control made without
    // one.
    layout->addWidget(inner, 0, Qt::AlignCenter);
    return box;
}

// The hover region a tonal button wrapped its background in.
QWidget* controlsRegionOf(StyledButton* button) {
    // Relies on the button's tree being surface, then child, then region, and on that child
    // existing already. Looking at direct children alone gives null when there is no wrapped
    // region, rather than some widget from deeper in the button.
    return button->surface()->child()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// The glyph is built on the first call and the same shared object is returned afterwards, so the
// buttons that use it do not each carry a copy of the shapes.
GlyphPtr controlsGlyph() {
    static const GlyphPtr glyph = [] {
        auto g = std::make_shared<Glyph>();
        g->shapes.push_back(std::make_shared<GlyphCircle>(GlyphRole::body, 12, 12, 7));
        return GlyphPtr(g);
    }();
    return glyph;
}

// A button counts as enabled when it has a press handler, so the empty lambda is there to enable
// it and the disabled variant leaves onPressed unset. The button comes back without a parent; the
// caller must place it in a widget tree.
IconButton* controlsIcon(bool enabled = true) {
    IconButton::Params params;
    if (enabled) params.onPressed = [] {};
    params.icon = controlsGlyph();
    return new IconButton(params);
}

class ControlsPage {
public:
    // The clock is kept by reference and must outlive the page; it has to be the one that drives
    // the controls' animations, or the settle times would have no effect on the pictures.
    ControlsPage(ManualFrameClock& clock, const ThemeDataPtr& theme) : clock_(clock), theme_(theme) {}

    // A fresh cell with one control placed at `rect`, `act` applied, pictured after `settle`.
    GalleryCell cell(const QString& caption, QRect rect, const std::function<QWidget*(QWidget*)>& build,
                     const std::function<void(QWidget* host, QWidget* control)>& act = {},
                     std::chrono::milliseconds settle = 0ms) {
        // The host lives on the stack, so the control and everything else parented to it are gone
        // when the cell returns; nothing from inside may be kept beyond the picture. Theme and
        // focus adapter are attached before `build` runs, so a control finds them from the start.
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
            // `rect` serves here as a centre more than a size: the hint replaces the width and
            // height, and moveCenter puts the result back in the middle. This happens before
            // `act`, so presses and hovers aim at the final geometry.
            QRect fitted(QPoint(), control->sizeHint());
            fitted.moveCenter(rect.center());
            control->setGeometry(fitted);
        }
        // The act runs on a shown and placed control, and `settle` is counted from its end. An act
        // may also advance the clock itself, in which case the picture is taken at the sum of both
        // times.
        if (act) act(&host, control);
        clock_.advance(settle);
        GalleryCell c{caption, host.grab().toImage()};
        if (auto* button = qobject_cast<StyledButton*>(control))
            controlsMouse(button->surface(), QEvent::MouseButtonRelease);
        else
            controlsMouse(control, QEvent::MouseButtonRelease);
        // The picture is already held in `c`, so neither the release nor this extra second shows
        // in it. The second gives running animations time to wind down while the host and its
        // control still exist.
        clock_.advance(1s);
        return c;
    }

    // One control kind in each state: at rest, hovered, pressed, focused from the keyboard, disabled.
    // `build` makes it enabled or not; `surfaceOf` and `hoverOf` find what presses and hover reach.
    GalleryRow kindRow(const QString& name, QRect at, const std::function<QWidget*(QWidget*, bool)>& build,
                       const std::function<QWidget*(QWidget*)>& surfaceOf,
                       const std::function<QWidget*(QWidget*)>& hoverOf, std::chrono::milliseconds pressFor) {
        // Narrows the two-argument `build` to the form cell() takes. The cells stand in a braced
        // list, which C++ evaluates from left to right, so they are rendered in the order written
        // and each starts where the one before left the clock.
        auto enabled = [build](QWidget* host) { return build(host, true); };
        return {
            name,
            {cell("rest", at, enabled),
             cell(
                 "hover", at, enabled, [hoverOf](QWidget*, QWidget* c) { controlsHover(hoverOf(c)); }, 600ms),
             cell(
                 "pressed", at, enabled,
                 [surfaceOf](QWidget*, QWidget* c) { controlsMouse(surfaceOf(c), QEvent::MouseButtonPress); },
                 pressFor),
             cell(
                 "ring after Tab", at, enabled,
                 [surfaceOf](QWidget* h, QWidget* c) { galleryFocusByKey(h, surfaceOf(c)); }, 300ms),
             cell("disabled", at, [build](QWidget* host) { return build(host, false); })}};
    }

    std::vector<GalleryRow> tonal() {
        // The control takes the whole cell because `build` returns a centring box and not the
        // button. The box is no StyledButton, so cell() leaves its geometry alone and the layout
        // inside does the placing.
        const QRect at(QPoint(), controlsCellSize);
        auto tonal = [](TonalButtonSize size, bool withGlyph) {
            return [=](QWidget* host, bool enabled) -> QWidget* {
                return controlsCentred(
                    host, new TonalButton({.size = size,
                                           .glyph = withGlyph ? controlsGlyph() : nullptr,
                                           .label = "Import",
                                           .onPressed = enabled ? std::function<void()>([] {}) : nullptr}));
            };
        };
        // The widget passed in is the centring box, so the tonal button is searched for below it
        // and then asked for its inner button. Presses and focus go to that button's surface,
        // while hover goes to the region further in.
        auto surfaceOf = [](QWidget* c) -> QWidget* {
            return c->findChild<TonalButton*>()->button()->surface();
        };
        auto hoverOf = [](QWidget* c) { return controlsRegionOf(c->findChild<TonalButton*>()->button()); };
        return {
            kindRow("tonal, bar 44", at, tonal(TonalButtonSize::bar, true), surfaceOf, hoverOf, 150ms),
            kindRow("tonal, docked 48", at, tonal(TonalButtonSize::docked, false), surfaceOf, hoverOf, 150ms),
            kindRow("tonal, section 36", at, tonal(TonalButtonSize::section, false), surfaceOf, hoverOf,
                    150ms)};
    }

    GalleryRow groups() {
        const QRect at(QPoint(), controlsCellSize);
        auto group = [](bool glass) {
            return [glass](QWidget* host) -> QWidget* {
                // The third button is made disabled so that the row can show what hovering it
                // does. The last cell of the row relies on this position, as it hovers index 2.
                QWidget* inner = new TonalButtonGroup(TonalButtonSize::docked,
                                                      {controlsIcon(), controlsIcon(), controlsIcon(false)});
                // The theme wraps the finished group, so `inner` now points to the wrapper and the
                // centring below works the same for both variants.
                if (glass) inner = new TonalButtonTheme(false, true, TonalButtonSize::docked, inner);
                return controlsCentred(host, inner);
            };
        };
        auto regions = [](QWidget* c) {
            std::vector<QWidget*> out;
            // The indices used below, 0 to 2, count on findChildren returning the buttons in the
            // order they were given to the group. Adding another IconButton ahead of them would
            // shift which one is hovered.
            for (IconButton* b : c->findChildren<IconButton*>())
                out.push_back(controlsRegionOf(b));
            return out;
        };
        auto leaveThen = [](QWidget* from, QWidget* to) {
            // The events are sent by hand, so the first region has to be told that the pointer
            // left before the second one is entered. The order matters: the mark should see a move
            // from one button to the next.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(from, &leave);
            controlsHover(to);
        };
        // The mouse rests on the first button, then moves on to the second.
        const auto firstThenSecond = [this, regions, leaveThen](QWidget*, QWidget* c) {
            controlsHover(regions(c)[0]);
            // Lets the mark come to rest on the first button before the move. The settle time of
            // the cell then counts from the move: with 30 ms the picture falls 630 ms after the
            // first hover, but 30 ms into the slide.
            clock_.advance(600ms);
            leaveThen(regions(c)[0], regions(c)[1]);
        };
        // The acts that do nothing are needed to reach the settle argument, which comes after the
        // act in cell(). They give the resting group 400 ms before its picture.
        return {"tonal group",
                {cell(
                     "rest", at, group(false), [](QWidget*, QWidget*) {}, 400ms),
                 cell(
                     "mark on the first", at, group(false),
                     [regions](QWidget*, QWidget* c) { controlsHover(regions(c)[0]); }, 600ms),
                 cell("mark sliding, 30 ms", at, group(false), firstThenSecond, 30ms),
                 cell("mark on the second", at, group(false), firstThenSecond, 600ms),
                 cell(
                     "disabled third: no mark", at, group(false),
                     [regions](QWidget*, QWidget* c) { controlsHover(regions(c)[2]); }, 600ms),
                 cell(
                     "glass", at, group(true), [](QWidget*, QWidget*) {}, 400ms)}};
    }

    GalleryRow elastic() {
        const QRect at(QPoint(), controlsCellSize);
        auto elasticButton = [](QWidget* host) -> QWidget* {
            // Starts without a child: the elastic button is first put into the box under the
            // themed host, and its filled button follows.
            auto* elastic = new ElasticButton(nullptr);
            QWidget* box = controlsCentred(host, elastic);
            // Made in place, so the button takes the page's colours at once.
            elastic->setButtonChild(new FilledButton("Connect", [] {}));
            return box;
        };
        auto pressAt = [](QWidget* c, QPointF local) {
            auto* e = c->findChild<ElasticPress*>();
            // press() is given a global position, so the local point is mapped first. The control
            // must already be shown and laid out by then, which holds because cell() calls acts
            // after show().
            e->press(e->mapToGlobal(local));
            return e;
        };
        auto lensSwitch = [](QWidget* host) -> QWidget* {
            // The glass scope is attached to the host before the switch is made, so the switch is
            // created under a host that already has it. This is what sets the lens cell apart from
            // the plain held switch in switches().
            new LiquidGlassScope(true, std::nullopt, host);
            auto* s = new Switch(false, nullptr);
            s->setOnChanged([s](bool next) { s->setValue(next); });
            return controlsCentred(host, s);
        };
        const QColor ink = theme_->colorScheme().onSurface;
        auto emoji = [ink](const QString& text) {
            return [ink, text](QWidget* host) -> QWidget* {
                // Compiled once and shared by the emoji cells. It matches runs of one or more
                // characters from two code point ranges; the rocket, U+1F680, falls in the first.
                static const auto pattern = std::make_shared<const QRegularExpression>(
                    QStringLiteral("[\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}]+"));
                new EmojiFont(EmojiFontData{"Noto Color Emoji", pattern}, host);
                auto* t = new EmojiText(text, TextStyle{.color = ink, .fontSize = 14}, 1);
                // A fixed width holds both samples to the same limit, and centring leaves 20
                // pixels on each side of the 190 wide cell. The longer sample is there to run past
                // that limit.
                t->setFixedWidth(150);
                return controlsCentred(host, t);
            };
        };
        return {
            "elastic press, lens, emoji",
            {cell(
                 "elastic, pressed", at, elasticButton,
                 [pressAt](QWidget*, QWidget* c) { pressAt(c, QPointF(40, 20)); }, 400ms),
             cell(
                 "elastic, dragged right", at, elasticButton,
                 [this, pressAt](QWidget*, QWidget* c) {
                     // The press is given 300 ms to take hold before the pointer moves from x 40
                     // to x 140, a drag of 100 pixels to the right at the same height. With the
                     // cell's own 300 ms the picture is taken 600 ms after the press.
                     ElasticPress* e = pressAt(c, QPointF(40, 20));
                     clock_.advance(300ms);
                     e->drag(e->mapToGlobal(QPointF(140, 20)));
                 },
                 300ms),
             cell(
                 "switch held, glass lens", at, lensSwitch,
                 [](QWidget*, QWidget* c) {
                     controlsMouse(c->findChild<Switch*>(), QEvent::MouseButtonPress);
                 },
                 200ms),
             cell("emoji text", at, emoji(QString::fromUcs4(U"Tokyo 🇯🇵 fast 🚀"))),
             cell("emoji text, cut", at, emoji(QString::fromUcs4(U"Streaming 🎬 and gaming 🎮 everywhere")))}};
    }

    GalleryRow checkboxes() {
        // Centred by hand, since the checkbox is placed without a box: 71 + 24 is 95, half the
        // cell's width, and 18 + 24 is 42, half its height. A change of controlsCellSize means
        // working these out again.
        const QRect at(71, 18, 48, 48);
        auto box = [](bool value, bool enabled) {
            return [value, enabled](QWidget* host) -> QWidget* {
                auto* c = new Checkbox(value, nullptr, host);
                // The handler needs the pointer to the checkbox, so it is set after construction.
                // It writes the requested value back, and leaving it unset gives the disabled
                // variant.
                if (enabled) c->setOnChanged([c](bool next) { c->setValue(next); });
                return c;
            };
        };
        // The cast holds because box() returns the checkbox itself, unwrapped. Changing the value
        // after the host is shown starts the check's animation, which the 50 ms and 100 ms cells
        // each catch in a fresh checkbox.
        const auto check = [](QWidget*, QWidget* c) { static_cast<Checkbox*>(c)->setValue(true); };
        return {
            "checkbox",
            {cell("off", at, box(false, true)), cell("on", at, box(true, true)),
             cell("checking, 50 ms", at, box(false, true), check, 50ms),
             cell("checking, 100 ms", at, box(false, true), check, 100ms),
             cell("focused after Tab", at, box(true, true),
                  [](QWidget* h, QWidget* c) { galleryFocusByKey(h, static_cast<Checkbox*>(c)->region()); }),
             cell("disabled, on", at, box(true, false))}};
    }

    std::vector<GalleryRow> buttons() {
        // These controls are StyledButtons, so cell() shrinks them to their size hint and keeps
        // the centre of this rectangle. The 140 by 48 is just the size they hold until they are
        // shown and measured.
        const QRect at(25, 18, 140, 48);
        auto surfaceOf = [](QWidget* c) {
            return static_cast<QWidget*>(static_cast<StyledButton*>(c)->surface());
        };
        auto onPressed = [](bool enabled) { return enabled ? std::function<void()>([] {}) : nullptr; };
        auto text = [onPressed](QWidget* host, bool enabled) -> QWidget* {
            return new TextButton("More", onPressed(enabled), std::nullopt, nullptr, host);
        };
        auto filled = [onPressed](QWidget* host, bool enabled) -> QWidget* {
            return new FilledButton("Connect", onPressed(enabled), std::nullopt, nullptr, host);
        };
        auto outlined = [onPressed](QWidget* host, bool enabled) -> QWidget* {
            return new OutlinedButton("Import", onPressed(enabled), std::nullopt, nullptr, host);
        };
        auto icon = [](QWidget* host, bool enabled) -> QWidget* {
            IconButton* button = controlsIcon(enabled);
            // controlsIcon() makes the button without a parent, unlike the other three builders,
            // which pass the host to the constructor. It has to join the host here, before cell()
            // shows the host, to be shown along with it.
            button->setParent(host);
            return button;
        };
        return {kindRow("text button", at, text, surfaceOf, surfaceOf, 0ms),
                kindRow("filled button", at, filled, surfaceOf, surfaceOf, 0ms),
                kindRow("outlined button", at, outlined, surfaceOf, surfaceOf, 0ms),
                kindRow("icon button", at, icon, surfaceOf, surfaceOf, 0ms)};
    }

    GalleryRow switches() {
        const QRect at(65, 18, 60, 48);
        auto sw = [](bool value) {
            return [value](QWidget* host) -> QWidget* {
                auto* s = new Switch(value, nullptr, host);
                // The switch hands the wanted value to the handler, which stores it back. In the
                // held cell the release sent by cell() arrives at this same switch, so the handler
                // must stay valid until the host is destroyed.
                s->setOnChanged([s](bool next) { s->setValue(next); });
                return s;
            };
        };
        // The switch starts off and is turned on after the host is shown, so there is a transition
        // to picture; a switch built with true, as in the "on" cell, is simply at its end state.
        const auto turnOn = [](QWidget*, QWidget* c) { static_cast<Switch*>(c)->setValue(true); };
        return {
            "switch",
            {cell("off", at, sw(false)), cell("on", at, sw(true)),
             cell("turning on, 90 ms", at, sw(false), turnOn, 90ms),
             cell(
                 "held", at, sw(false),
                 [](QWidget*, QWidget* c) { controlsMouse(c, QEvent::MouseButtonPress); }, 200ms),
             cell("focused after Tab", at, sw(true), [](QWidget* h, QWidget* c) { galleryFocusByKey(h, c); }),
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
        // Chips get the rectangle as it stands, because cell() resizes StyledButtons alone. The
        // cut cell narrows it to 110 pixels and moves it to x 40, so the middle stays at 95 while
        // the long label runs out of room.
        const QRect at(15, 24, 160, 36);
        return {"chip",
                {cell("rest", at, chip("Auto", false, true)), cell("selected", at, chip("Auto", true, true)),
                 cell("hover", at, chip("Auto", false, true), [](QWidget*, QWidget* c) { controlsHover(c); }),
                 cell(
                     "ring after Tab", at, chip("Auto", false, true),
                     [](QWidget* h, QWidget* c) { galleryFocusByKey(h, c); }, 300ms),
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
            // Laid out with fixed positions: 20 for the upper text, 16 for the divider and 20 for
            // the lower text add up to the 56 pixels of the cell's rectangle. The texts start 8
            // pixels in, while the rule runs the full 160.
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
            // Centred across the cell, 50 + 45 being 95, and set near the top, which leaves 56 of
            // the 84 pixels free below the label.
            target->setGeometry(50, 8, 90, 20);
            host.show();
            controlsHover(target);
            clock_.advance(200ms);
            QImage image = host.grab().toImage();
            // Grabbing the host does not include another window, so the box is grabbed separately
            // and painted into the host's picture. When no box exists the cell keeps the host
            // alone. The painter ends with this block, before the image is stored.
            if (QWidget* box = target->box()) {
                QPainter p(&image);
                const QImage tip = box->grab().toImage();
                const QPoint at = box->geometry().topLeft() - host.mapToGlobal(QPoint(0, 0));
                // Both windows are compared in global coordinates, which gives the box's place
                // inside the host. Across, it is kept within the picture: a tip 120 wide in 190
                // may start at 70 at most. For a tip wider than the picture, max() keeps the upper
                // bound at 0, since clamp() needs bounds in order.
                p.drawImage(QPoint(std::clamp(at.x(), 0, std::max(0, image.width() - tip.width())), at.y()),
                            tip);
            }
            row.cells.push_back({caption, image});
            // Ends the hover and gives the tooltip a second to react while its target still
            // exists; the host goes away at the end of this pass of the loop.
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
            // The page is local to the callback, so it is tied to the clock and theme of that
            // call. The rows may outlive it because they hold captions and finished images, not
            // widgets.
            ControlsPage page(clock, theme);
            std::vector<GalleryRow> rows = page.buttons();
            for (GalleryRow& row : page.tonal())
                rows.push_back(std::move(row));
            // The elements of an initializer list are const, so each row is copied into `row` and
            // that copy is moved on. The seven rows are all rendered, in the order written, before
            // the first of them is appended.
            for (GalleryRow row : {page.groups(), page.elastic(), page.checkboxes(), page.switches(),
                                   page.chips(), page.dividers(), page.tooltips()})
                rows.push_back(std::move(row));
            return rows;
        });
}
