// The gallery page of the kit's pressable controls: press surfaces, cards and press regions in each
// of their states, and frames of a sparkle, for a light and a dark scheme from the seed.
#include "vessa_ui/gallery/press_page.h"

#include "vessa_ui/gallery/gallery_grid.h"

#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>
#include <vector>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

// The control sits centred in its cell: 15 + 160 + 15 fills the width of 190 and 12 + 60 + 12 the
// height of 84, so a strip of page colour stays visible on all four sides. Change the two
// constants together.
constexpr QSize pressCellSize(190, 84);
constexpr QRect pressControlRect(15, 12, 160, 60);

// Two lines of kit text, the way list rows and cards show a title and a detail.
QWidget* pressLabels(const QString& title, const QString& detail) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new Text(title));
    auto* second = new Text(detail);
    // The line height is a multiple of the font size, so 16.0 / 12 on a 12 px font asks for a 16
    // px line.
    second->setStyle(TextStyle{.fontSize = 12.0, .fontWeight = 400, .height = 16.0 / 12});
    layout->addWidget(second);
    return box;
}

// Press and release share the one point (20, 20), so a release lands where the press began. The
// point has to stay inside the 160 x 60 control.
void pressSendMouse(QWidget* target, QEvent::Type type) {
    galleryMouse(target, type, QPointF(20, 20));
}

void pressHover(QWidget* target) {
    galleryHover(target, QPointF(20, 20));
}

// Turns one theme into rows of pictures. The methods drive one shared clock forward and leave it
// there, so a cell must let its animations run out before the next one starts.
class PressPage {
public:
    PressPage(ManualFrameClock& clock, const ThemeDataPtr& theme) : clock_(clock), theme_(theme) {}

    // Builds a fresh cell with one control, applies `act`, and takes its picture.
    GalleryCell cell(const QString& caption, const std::function<QWidget*(QWidget*)>& build,
                     const std::function<void(QWidget* host, QWidget* control)>& act = {},
                     std::chrono::milliseconds settle = 0ms) {
        // The host lives on the stack and owns the control and helpers created under it, so the
        // whole cell is destroyed on return and no state leaks into the next picture.
        Surface host;
        // The theme has to be on the host before build runs, because the builder in surfaces()
        // looks up its text style through the host.
        new Theme(theme_, &host);
        new RemoteFocusAdapter(&host);
        host.setColor(colorOf(SurfaceLevel::page, theme_->colorScheme()));
        host.resize(pressCellSize);
        QWidget* control = build(&host);
        // The host has no layout, so the control is placed by hand. This happens after build,
        // which lets builders ignore geometry.
        control->setGeometry(pressControlRect);
        host.show();
        if (act) act(&host, control);
        // Time moves after the action, so settle is the age of the state in the picture: with
        // 120ms, a press is shown 120 ms after it was sent. The default of 0ms pictures the state
        // straight after the action.
        clock_.advance(settle);
        // The picture is taken before the release below, so a pressed control is still held in it.
        GalleryCell c{caption, host.grab().toImage()};
        // Let every press end before the next cell.
        pressSendMouse(control, QEvent::MouseButtonRelease);
        // One second on the shared clock lets the release and other running animations finish
        // while the control still exists.
        clock_.advance(1s);
        return c;
    }

    GalleryRow surfaces() {
        const ColorScheme& s = theme_->colorScheme();
        // Returns a builder that cell() runs at once. It keeps a reference to the scheme, so it
        // must not be stored beyond this method.
        auto surface = [&s](PressLook look, bool enabled) {
            return [look, enabled, &s](QWidget* host) -> QWidget* {
                PressSurfaceParams p;
                p.fill = colorOf(SurfaceLevel::card, s);
                p.shape = AppShape::all(14);
                p.look = look;
                p.padding = QMarginsF(14, 10, 14, 10);
                // The disabled look is asked for by leaving the handler out; there is no separate
                // flag. The empty lambda matters by being present, not by what it does.
                if (enabled) p.onPressed = [] {};
                p.foregroundColor = enabled ? s.onSurface : opacity38(s.onSurface);
                p.textStyle = AppTextStyle::subheadline.of(host, true);
                auto* w = new PressSurface(p, host);
                w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                w->setChild(new Text(enabled ? "Connect" : "Unavailable"));
                return w;
            };
        };
        // Brightness picks just the caption of the tint cell here; the parameters are the same in
        // both schemes.
        const bool dark = theme_->brightness() == Brightness::dark;
        // Braced lists are evaluated left to right, so the cells are built, pictured and torn down
        // in the order they are shown.
        return {"press surface",
                {cell("rest", surface(PressLook::ink, true)),
                 cell("hover", surface(PressLook::ink, true), [](QWidget*, QWidget* c) { pressHover(c); }),
                 cell(
                     "ink, 120 ms after the press", surface(PressLook::ink, true),
                     [](QWidget*, QWidget* c) { pressSendMouse(c, QEvent::MouseButtonPress); }, 120ms),
                 cell(dark ? "tint (dark: 20 % lighter)" : "tint (light: 75 % opaque)",
                      surface(PressLook::tint, true),
                      [](QWidget*, QWidget* c) { pressSendMouse(c, QEvent::MouseButtonPress); }),
                 cell(
                     "focus ring after Tab", surface(PressLook::ink, true),
                     [](QWidget* h, QWidget* c) { galleryFocusByKey(h, c); }, 300ms),
                 cell("disabled", surface(PressLook::ink, false))}};
    }

    GalleryRow cards() {
        // The builder holds its own copy of the parameters, so the temporaries passed in below may
        // die before it runs.
        auto card = [](CardParams params) {
            return [params](QWidget* host) -> QWidget* {
                auto* c = new Card(params, host);
                c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                c->setContent(pressLabels("Tokyo 03", "Auto · 42 ms"));
                return c;
            };
        };
        // An empty handler is enough to make a card pressable; the disabled card is the one that
        // omits it.
        const auto tap = [] {};
        const QMarginsF padding(14, 10, 14, 10);
        return {"card",
                {cell("rest", card({.onPressed = tap, .padding = padding})),
                 cell(
                     "pressed (ink)", card({.onPressed = tap, .padding = padding}),
                     [](QWidget*, QWidget* c) { pressSendMouse(c, QEvent::MouseButtonPress); }, 250ms),
                 cell("selected, filled",
                      card({.onPressed = tap, .selected = true, .fillsSelected = true, .padding = padding})),
                 cell("destructive", card({.onPressed = tap, .destructive = true, .padding = padding})),
                 cell(
                     "destructive, ring", card({.onPressed = tap, .destructive = true, .padding = padding}),
                     [](QWidget* h, QWidget* c) { galleryFocusByKey(h, c); }, 300ms),
                 cell("disabled", card({.padding = padding}))}};
    }

    GalleryRow regions() {
        const ColorScheme& s = theme_->colorScheme();
        auto region = [&s](PressRegionParams params) {
            return [params, &s](QWidget* host) -> QWidget* {
                auto* r = new PressRegion(params, host);
                auto* label = new Text("Settings");
                label->setStyle(TextStyle{.color = s.onSurface});
                // The label goes into a box because the side margins of 16 come from the box's
                // layout. AlignVCenter keeps the label at its own height in the middle instead of
                // stretching it.
                auto* box = new QWidget;
                auto* layout = new QVBoxLayout(box);
                layout->setContentsMargins(16, 0, 16, 0);
                layout->addWidget(label, 0, Qt::AlignVCenter);
                r->setChild(box);
                return r;
            };
        };
        const auto tap = [] {};
        const AppShape shape = AppShape::all(10);
        // Answers with a colour while pressed and with nullopt in other states, so this overlay
        // adds no hover or focus colour of its own. It refers to the scheme above and must not
        // outlive this method.
        const StateColor pressedTint = [&s](const WidgetStates& states) -> std::optional<QColor> {
            if (states.contains(WidgetState::pressed)) return withOpacity(s.primary, 0.16);
            return std::nullopt;
        };
        return {
            "press region",
            {cell("rest, background",
                  region({.onPressed = tap, .shape = shape, .color = colorOf(SurfaceLevel::card, s)})),
             cell(
                 "hover (10/255)", region({.onPressed = tap, .shape = shape, .overlay = StateOverlay{true}}),
                 [](QWidget*, QWidget* c) { pressHover(c); }, 100ms),
             cell(
                 "focused (31/255)",
                 region({.onPressed = tap, .shape = shape, .overlay = StateOverlay{true}}),
                 [](QWidget* h, QWidget* c) { galleryFocusByKey(h, c); }, 100ms),
             cell(
                 "pressed, own overlay", region({.onPressed = tap, .shape = shape, .overlay = pressedTint}),
                 [](QWidget*, QWidget* c) { pressSendMouse(c, QEvent::MouseButtonPress); }, 100ms),
             cell("disabled", region({.shape = shape, .color = colorOf(SurfaceLevel::card, s)}))}};
    }

    // One press held on an ink card of an Android theme, pictured as its sparkle runs.
    GalleryRow sparkle() {
        // Keeps the page's colours and changes the platform, so this row differs from the cards
        // above by its Android behaviour and not by its palette.
        const ThemeDataPtr android =
            ThemeData::create({.colorScheme = theme_->colorScheme(), .platform = TargetPlatform::android});
        // One host stays alive for the whole row, unlike in cell(), because all the frames belong
        // to a single press.
        Surface host;
        new Theme(android, &host);
        host.setColor(colorOf(SurfaceLevel::page, android->colorScheme()));
        host.resize(pressCellSize);
        auto* card = new Card(CardParams{.onPressed = [] {}, .padding = QMarginsF(14, 10, 14, 10)}, &host);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        card->setContent(pressLabels("Sparkle", "from the press point"));
        card->setGeometry(pressControlRect);
        host.show();
        GalleryRow row{"sparkle (Android), press held", {}};
        pressSendMouse(card, QEvent::MouseButtonPress);
        int at = 0;
        // The numbers are times since the press, while the clock takes steps, so the difference to
        // the last time is advanced: 16, then 48 - 16 = 32, and at the end 320 - 160 = 160. Keep
        // the list ascending, or a step turns negative.
        for (const int ms : {16, 48, 80, 112, 160, 320}) {
            clock_.advance(std::chrono::milliseconds(ms - at));
            at = ms;
            row.cells.push_back({QStringLiteral("%1 ms").arg(ms), host.grab().toImage()});
        }
        // Released after the last frame, then run out on the clock while the card still exists, as
        // cell() does.
        pressSendMouse(card, QEvent::MouseButtonRelease);
        clock_.advance(1s);
        return row;
    }

private:
    // Borrowed from the caller, so the clock must outlive the page object.
    ManualFrameClock& clock_;
    ThemeDataPtr theme_;
};

} // namespace

QImage renderPressPage(const QColor& seed) {
    // Six matches the longest rows; the press regions fill five. The page object can die with the
    // lambda because the returned rows hold finished images.
    return renderGalleryGrid(seed, pressCellSize, 6, [](ManualFrameClock& clock, const ThemeDataPtr& theme) {
        PressPage page(clock, theme);
        return std::vector<GalleryRow>{page.surfaces(), page.cards(), page.regions(), page.sparkle()};
    });
}
