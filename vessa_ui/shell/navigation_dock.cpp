/*
 * Paints a floating pill-shaped navigation bar with a lens that slides between destinations, and
 * turns pointer, hover and key input into a chosen index. The dock positions the bar, keeps its
 * shadow as a sibling widget and forwards pointer events; the bar holds the gesture state and
 * springs, with one child item per destination for focus and accessibility. Input sets spring
 * targets, spring changes trigger repaints or further springs, and painting reads the current
 * values. Positions count in slots from the leading edge, 0 being the first slot's centre. A pick
 * goes out through the callback, and the owner confirms it with setSelectedIndex().
 */
#include "vessa_ui/shell/navigation_dock.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_blur.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/spring.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/shell/bar_item_presence.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/hct/hct.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/surface_level.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {

// Returns a reference into a table that is built once, on the first call. The index is not
// range-checked, so callers pass a DockSpring value.
const SpringDescription& dockSpring(int which) {
    static const SpringDescription springs[] = {
        SpringDescription::withDurationAndBounce(0.4, 0.15),  // 0 travel
        SpringDescription{1, 1024, 57.6},                     // 1 follow
        SpringDescription::withDurationAndBounce(0.26, 0.18), // 2 hover
        SpringDescription{1, 311, 20.915337817018397},        // 3 press
        SpringDescription::withDurationAndBounce(0.5, 0.32),  // 4 settle
        SpringDescription::withDurationAndBounce(0.12, 0),    // 5 track
        SpringDescription::withDurationAndBounce(0.25, 0),    // 6 lift
        SpringDescription{1, 100, 8},                         // 7 jelly
        SpringDescription::withDurationAndBounce(0.2, 0),     // 8 fade
        SpringDescription::withDurationAndBounce(0.1, 0),     // 9 glow in
        SpringDescription::withDurationAndBounce(0.5, 0),     // 10 glow out
    };
    return springs[which];
}
// The values index the table in dockSpring(), so both lists must keep the same order: inserting a
// spring in one means inserting it at the same place in the other.
enum DockSpring { travel, follow, hoverS, pressS, settleS, trackS, liftS, jellyS, fadeS, glowIn, glowOut };

QPainterPath dockStadium(const QRectF& r) {
    return AppShape::pill().outerPath(r);
}

// The bar's own surface level. lensBackingColor() takes the level above this one for the lens,
// which keeps the lens distinct from the bar in both brightnesses.
SurfaceLevel dockLevel(const ColorScheme& scheme) {
    return scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
}

// Mixes the colour channels by the alpha of the upper colour but keeps the lower colour's alpha,
// so tinting an opaque surface leaves it opaque.
QColor dockBlend(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a),
                            over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a), under.alphaF());
}

// The clamp matters because callers pass values derived from springs, which can swing past their
// targets.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

// Shared by measureLabels() and itemPicture(), so measured and painted labels differ in font size
// alone, which both then set from the text scale.
TextStyle dockLabelStyle(const QWidget* context) {
    return AppTextStyle::custom(context, 10, 14.5, 500);
}

} // namespace

namespace dock {

// Splits the width inside the bar's padding into slots and returns inset, lens width and step, in
// that order. In each case inset + step / 2 equals half the lens width, so a resting lens on the
// first slot starts exactly at 0 and one on the last slot ends at w.
DockLayout dockLayoutOf(double w, int n) {
    // Also keeps n = 0 away from the division below and n = 1 away from the division by n - 1.
    if (n <= 1) return {4, w, w - 8};
    const double step = (w - 8) / n;
    // Roomy case: the lens reaches 4 past its slot on both sides. With w = 400 and n = 4 the step
    // is 98 and the lens 106.
    if (step + 8 >= 84) return {4, step + 8, step};
    // Tight case: the lens stays 84 wide and the slots move closer together. With w = 320 and n =
    // 5 the step would be 62.4, too little, so narrow = (320 - 84) / 4 = 59 and the inset is (84 -
    // 59) / 2 = 12.5. Below 84 the lens takes the full width and the step becomes 0, which callers
    // must expect.
    const double lens = std::min(84.0, w);
    const double narrow = (w - lens) / (n - 1);
    return {(lens - narrow) / 2, lens, narrow};
}

// Converts an x in bar coordinates to a fractional slot position, where whole numbers are slot
// centres. With inset 12.5 and step 59, x = 46 gives (46 - 4 - 12.5) / 59 - 0.5 = 0.
double slotPositionAt(double x, double barWidth, const DockLayout& l, int n, bool rtl) {
    // Written as a negated comparison so that a NaN step is turned away along with zero and
    // negative ones.
    if (!(l.step > 0) || n <= 0) return 0;
    const double fromLead = rtl ? barWidth - x : x;
    const double p = (fromLead - 4 - l.inset) / l.step - 0.5;
    const double last = std::max(0, n - 1);
    // Past either end the position goes through the rubber band instead of stopping, so a result
    // may lie below 0 or above n - 1. Use indexAt() before treating it as an index.
    if (p < 0) return elasticRubberBand(p, 0.35);
    if (p > last) return last + elasticRubberBand(p - last, 0.35);
    return p;
}

int indexAt(double p, int n) {
    const int last = std::max(0, n - 1);
    if (std::isnan(p)) return 0;
    // Clamped before rounding: a far position (or an infinite one) must not overflow the integer.
    return int(std::lround(std::clamp(p, 0.0, double(last))));
}

// Follows the pointer by a fifth of its distance from the nearest slot's centre: p = 1.4 gives 1 +
// 0.4 * 0.2 = 1.08.
double leanAt(double p, int n) {
    const int i = indexAt(p, n);
    return i + (p - i) * 0.2;
}

// Picks the slot a released drag ends on, by adding a tenth of a second of travel at the release
// velocity to the lens target. With step 59, velocity 1180 and target 1.2, the projection is 2 and
// the rounded sum 3; with pressed = 1 the neighbour limit brings that down to 2.
int flingSlot(double lensTarget, double velocityX, double step, bool rtl, int pressed, int n) {
    if (!(step > 0)) return std::clamp(pressed, 0, std::max(0, n - 1));
    // Pointer velocity is in screen direction while slots count from the leading edge, hence the
    // sign change for right-to-left.
    const double projection = velocityX / step * (rtl ? -1 : 1) * 0.1;
    const double raw = std::round(lensTarget + projection);
    if (std::isnan(raw)) return std::clamp(pressed, 0, std::max(0, n - 1));
    // A fling moves at most one slot from the pressed one. The limit is applied while the value is
    // still a double, so a huge or infinite projection never reaches the integer conversion.
    const double near = std::clamp(raw, double(pressed - 1), double(pressed + 1));
    return std::clamp(int(near), 0, std::max(0, n - 1));
}

// Just the label's font size of 10 grows with the text scale: 62 at scale 1, 67 at scale 1.5.
double heightOf(double ts) {
    return 62 + 10 * ts - 10;
}
double bottomMarginOf(double bottomPadding) {
    return std::max(21.0, bottomPadding);
}
// Distance from the bottom edge to the top of the pill. At text scale 1 it is 62 + 21 = 83 with no
// bottom padding, and 62 + 34 = 96 with a padding of 34.
double insetOf(double ts, double bottomPadding) {
    return heightOf(ts) + bottomMarginOf(bottomPadding);
}

// Dark schemes use three times the opacity, 0.24 and 0.12 instead of 0.08 and 0.04. The first
// shadow is the wide, lowered one, the second a tight edge.
std::vector<BoxShadow> dockShadows(const ColorScheme& scheme) {
    const double k = scheme.isDark() ? 3 : 1;
    QColor a = scheme.shadow, b = scheme.shadow;
    a.setAlphaF(std::min(1.0, 0.08 * k));
    b.setAlphaF(std::min(1.0, 0.04 * k));
    return {BoxShadow{a, QPointF(0, 8), 24, 0}, BoxShadow{b, QPointF(0, 1), 3, 0}};
}

// Lens rectangle for item height h, lift l, step s, slot position x, jelly j and resting width w.
// Full lift adds 8 on each side; jelly widens the lens while flattening it. With h = 54, w = 84, l
// = 1 and j = 0.1 it is 100 * 1.1 = 110 wide and 70 * 0.86 = 60.2 high. The layout inset is not
// included and leading-edge order is assumed, so callers shift and mirror the result.
QRectF lensRectOf(double h, double l, double s, double x, double j, double w) {
    const double width = (w + 16 * l) * (1 + j);
    const double height = (h + 16 * l) * (1 - 1.4 * j);
    const QPointF c((x + 0.5) * s, h / 2);
    return QRectF(c.x() - width / 2, c.y() - height / 2, width, height);
}

// Turns lens speed and acceleration, in slots, into a stretch between -0.15 and 0.2. Speed
// stretches the lens and braking squeezes it: v = 3 with a = -25 gives 0.152 - 0.114 = 0.038.
double jellyTarget(double v, double a) {
    const double sign = v > 0 ? 1 : (v < 0 ? -1 : 0);
    // Counts acceleration against the direction of travel alone. At v = 0 the sign is 0, so a lens
    // at rest has target 0 whatever its acceleration.
    const double braking = std::max(0.0, -a * sign);
    return 0.2 * std::tanh(std::abs(v) / 3) - 0.15 * std::tanh(braking / 25);
}

// The lens comes down after release once it has nearly finished rising and is within 0.04 of a
// slot of its target. Waiting for the rise lets a quick tap still show the lifted lens.
bool liftDrops(bool released, bool pointerDown, double lift, double lens, double lensTarget) {
    return released && !pointerDown && lift >= 0.975 && std::abs(lens - lensTarget) <= 0.04;
}

// Under glass the backing fades from 0.85 to nothing as the lens lifts, making way for the glass
// lens that paintEvent() draws. Without glass the backing stays and is tinted by up to 0.08 of
// onSurface.
QColor lensBackingColor(const ColorScheme& scheme, bool glass, double lift) {
    const double t = std::clamp(lift, 0.0, 1.0);
    if (glass) {
        const Hct secondary = Hct::fromInt(scheme.secondary.rgba());
        QColor c = QColor::fromRgba(
            Hct::from(secondary.hue(), secondary.chroma(), scheme.isDark() ? 4 : 90).toInt());
        c.setAlphaF(0.85 * (1 - t));
        return c;
    }
    const QColor base = colorOf(surfaceLevelAbove(dockLevel(scheme)), scheme);
    return dockBlend(withAlpha(scheme.onSurface, 0.08 * t), base);
}

double glassLensShadowAlpha(bool dark, double lift) {
    return (dark ? 3 : 1) * 0.055 * std::clamp(lift, 0.0, 1.0);
}

// One scale for the whole row, taken from the widest label. With room 55, a widest label of 58
// gives 0.948; one of 70 would need 0.786, so it stops at 0.9 and the label is elided when
// painted. Without any label width the result is 1, which also avoids dividing by zero.
double labelScaleOf(double room, double largest) {
    if (room >= largest || largest <= 0) return 1;
    return std::max(0.9, room / largest);
}

// Scales about the item's centre and then shifts sideways. The cx * (1 - s) term cancels the
// movement scaling about the corner would cause, so the centre ends at cx + shift.
QTransform itemMotion(QSizeF size, double s, double shift) {
    if (s == 1 && shift == 0) return {};
    const double cx = size.width() / 2, cy = size.height() / 2;
    return QTransform(s, 0, 0, s, cx * (1 - s) + shift, cy * (1 - s));
}

namespace {
// Lens rectangle in the coordinates of one item: subtracting the index makes that item slot 0. For
// right-to-left the rectangle is mirrored within the item's width.
QRectF lensBoundsIn(QSizeF item, int index, double lens, double lift, double jelly, double lensWidth,
                    bool rtl) {
    QRectF r = lensRectOf(item.height(), lift, item.width(), lens - index, jelly, lensWidth);
    if (rtl)
        r = QRectF(QPointF(item.width() - r.right(), r.top()), QPointF(item.width() - r.left(), r.bottom()));
    return r;
}
} // namespace

// Decides whether an item must be painted in two parts, around and within the lens. Both the plain
// and the magnified box are tested, since the magnified one can reach the lens first.
bool lensTouchesItem(QSizeF item, int index, double lens, double lift, double jelly, double lensWidth,
                     double parallax, bool rtl) {
    const QRectF lensBounds = lensBoundsIn(item, index, lens, lift, jelly, lensWidth, rtl);
    // In the roomy layout the lens is 8 wider than a slot. Taking 4 off each side leaves a resting
    // lens exactly over its own slot, so its neighbours merely share an edge with it and do not
    // count as touched.
    const QRectF inner = lensBounds.adjusted(4, 0, -4, 0);
    const double shift = parallax * item.width() * (rtl ? -1 : 1);
    const QRectF bounds(QPointF(), item);
    const QRectF outside = itemMotion(item, 1, shift).mapRect(bounds);
    const QRectF inside = itemMotion(item, 1 + 0.16 * lift, shift).mapRect(bounds);
    return inner.intersects(outside) || inner.intersects(inside);
}

} // namespace dock

// ---- items: focus, keyboard, accessibility and the truncation tooltip ----

class FloatingNavigationBar::Item : public QWidget, public KitAccessible {
public:
    Item(FloatingNavigationBar* bar, int index) : QWidget(bar), bar_(bar), index_(index) {
        installKitAccessibility();
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        // Qt drops a button-less move at the first widget without tracking; the bar under the
        // items must see every hover.
        setMouseTracking(true);
        setObjectName(QStringLiteral("dock-item-%1").arg(index));
    }
    // Gives the accessible name the full text and holds a tooltip just while the painted label is
    // cut short. Called for each item on every relayout, so an existing tooltip is kept if it is
    // still needed.
    void setLabel(const QString& label, bool truncated) {
        setAccessibleName(label);
        if (truncated && !tooltip_) {
            auto* box = new QWidget;
            // The tooltip and its box cover the item, so they need mouse tracking for the same
            // reason as the item itself.
            box->setMouseTracking(true);
            tooltip_ = new Tooltip(TooltipParams{.message = label}, box, this);
            tooltip_->setMouseTracking(true);
            tooltip_->setGeometry(rect());
            tooltip_->show();
        } else if (!truncated && tooltip_) {
            delete tooltip_;
            tooltip_ = nullptr;
        }
    }
    bool hasTooltip() const { return tooltip_ != nullptr; }
    // Reads the selection from the bar when asked, so the item holds no copy that could go stale.
    KitAccessibleInfo accessibleInfo() const override {
        return {.role = QAccessible::Button,
                .selected = index_ == bar_->clampedSelected(),
                .hasPress = true,
                .focusable = true};
    }
    void accessiblePress() override { bar_->activate(index_); }
    bool highlighted() const { return highlight_ && hasFocus(); }

protected:
    // Returning without the base call leaves the key event accepted, so it does not go on to the
    // parent widget.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            bar_->activate(index_);
            return;
        }
        QWidget::keyPressEvent(e);
    }
    // The ring is for keyboard travel: focus that arrives for a reason other than Tab or Backtab
    // leaves the highlight off.
    void focusInEvent(QFocusEvent* e) override {
        highlight_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
        update();
        bar_->update();
    }
    void focusOutEvent(QFocusEvent*) override {
        highlight_ = false;
        update();
        bar_->update();
    }
    void resizeEvent(QResizeEvent*) override {
        if (tooltip_) tooltip_->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override {
        if (!highlighted()) return;
        const ColorScheme& scheme = colorScheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pulled in by 1 so that the ring's outline has room inside the widget instead of being
        // cut at its edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.fillPath(dockStadium(r), withAlpha(scheme.onSurface, 0.1));
        const BorderSide ring = focusRingSide(scheme);
        p.setPen(QPen(ring.color, ring.width));
        p.drawPath(dockStadium(r));
    }

private:
    FloatingNavigationBar* bar_;
    int index_;
    Tooltip* tooltip_ = nullptr;
    bool highlight_ = false;
};

// ---- the dock ----

NavigationDock::NavigationDock(std::vector<NavigationDockDestination> destinations, int selectedIndex,
                               std::function<void(int)> onSelected, QWidget* parent)
    : QWidget(parent) {
    setObjectName("navigation-dock");
    // The dock itself takes the pointer events, so handlePointerEvent() also sees presses that
    // land just beside the pill.
    attachPointerParticipant(this, this);
    press_ = new PressTransform(this);
    press_->setSwell(16);
    // The bar's parent has to be the PressTransform: the bar casts parentWidget() to it to pass on
    // its swell and stretch.
    bar_ = new FloatingNavigationBar(std::move(destinations), selectedIndex, std::move(onSelected), press_);
    press_->setChild(bar_);
    relayout();
}

// The shadow is a child of the dock's parent, not of the dock, so Qt's child cleanup would leave
// it behind here.
NavigationDock::~NavigationDock() {
    delete shadow_;
}

void NavigationDock::setSelectedIndex(int index) {
    bar_->setSelectedIndex(index);
}

int NavigationDock::selectedIndex() const {
    return bar_->selectedIndex();
}

double NavigationDock::heightOf(const QWidget* context) {
    return dock::heightOf(MediaQuery::of(context).textScaleFactor);
}

double NavigationDock::insetOf(const QWidget* context) {
    const MediaQueryData& m = MediaQuery::of(context);
    return dock::insetOf(m.textScaleFactor, m.padding.bottom());
}

// The extra 8 leaves a strip above the pill, as wide as the margin in which handlePointerEvent()
// still accepts a press.
QSize NavigationDock::sizeHint() const {
    const double bottom = dock::bottomMarginOf(MediaQuery::of(this).padding.bottom());
    return QSize(0, int(std::ceil(heightOf(this) + 8 + bottom)));
}

// Besides relaying out, this keeps the shadow in step with the dock. As a sibling, the shadow does
// not move, hide, restack or change parent along with it.
bool NavigationDock::event(QEvent* event) {
    if (event->type() == MediaQuery::changeEventType() || event->type() == QEvent::ParentChange) {
        updateGeometry();
        relayout();
    }
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        syncShadow();
        break;
    default:
        if (event->type() == Theme::changeEventType() || event->type() == LiquidGlassScope::changeEventType())
            if (shadow_) shadow_->update();
        break;
    }
    return QWidget::event(event);
}

void NavigationDock::resizeEvent(QResizeEvent*) {
    relayout();
}

namespace {

// Paints the bar's shadow image behind the dock from a separate widget, since the image reaches
// past the dock's own bounds, where the dock cannot paint. It lets mouse events through, so its
// margin does not block what lies around the bar. The bar is held by QPointer because this widget
// belongs to another parent and may outlive it.
class DockShadow : public QWidget {
public:
    DockShadow(FloatingNavigationBar* bar, QWidget* parent) : QWidget(parent), bar_(bar) {
        setObjectName("navigation-dock-shadow");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!bar_) return;
        const QImage& shadow = bar_->shadow();
        if (shadow.isNull()) return;
        QPainter p(this);
        const int m = FloatingNavigationBar::kShadowMargin;
        // Both corners are mapped to the window to get the bar's offset in this widget; the margin
        // is then taken off because the image starts that far above and left of the pill.
        p.drawImage(bar_->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)) - QPoint(m, m),
                    shadow);
    }

private:
    QPointer<FloatingNavigationBar> bar_;
};

} // namespace

// Creates, moves or removes the shadow to match the dock. A new parent needs a new shadow, since
// siblings must share one parent for stackUnder() to order them.
void NavigationDock::syncShadow() {
    QWidget* parent = parentWidget();
    if (!parent) {
        delete shadow_;
        return;
    }
    if (!shadow_ || shadow_->parentWidget() != parent) {
        delete shadow_;
        shadow_ = new DockShadow(bar_, parent);
    }
    const int m = FloatingNavigationBar::kShadowMargin;
    // geometry() is in the parent's coordinates, which are the shadow's as well. It is widened so
    // that the blurred edge is not clipped.
    shadow_->setGeometry(geometry().adjusted(-m, -m, m, m));
    shadow_->stackUnder(this);
    shadow_->setVisible(isVisible());
    shadow_->update();
}

// Places the pill above the bottom margin with 21 free on each side. In a dock that is too short
// the top stops at 0, and a width under 42 gives an empty bar rather than a negative one.
void NavigationDock::relayout() {
    const double bottom = dock::bottomMarginOf(MediaQuery::of(this).padding.bottom());
    const double h = heightOf(this);
    const double top = std::max(0.0, height() - bottom - h);
    press_->setGeometry(QRect(21, int(std::round(top)), std::max(0, width() - 42), int(std::round(h))));
}

// Just the press is checked against the pill. Moves and releases go on regardless, so a drag can
// leave the bar, and the bar ignores pointers it did not accept.
void NavigationDock::handlePointerEvent(const PointerEvent& e, const PointerHit&) {
    const QPointF local = e.localPosition(bar_);
    switch (e.type) {
    case PointerEventType::down: {
        // Up to 8 outside the pill still reaches it; the position itself is kept.
        const QRectF box(QPointF(), QSizeF(bar_->size()));
        if (box.isEmpty() || !box.adjusted(-8, -8, 8, 8).contains(local)) return;
        bar_->pointerDown(e.pointer, e.kind, local, e.timeStamp, e.buttons);
        break;
    }
    case PointerEventType::move:
        bar_->pointerMove(e.pointer, local, e.timeStamp);
        break;
    case PointerEventType::up:
    case PointerEventType::cancel:
        bar_->pointerUp(e.pointer, local, e.isCancel());
        break;
    }
}

// ---- the bar ----

FloatingNavigationBar::FloatingNavigationBar(std::vector<NavigationDockDestination> destinations,
                                             int selectedIndex, std::function<void(int)> onSelected,
                                             QWidget* parent)
    : QWidget(parent), destinations_(std::move(destinations)), selectedIndex_(selectedIndex),
      onSelected_(std::move(onSelected)) {
    setObjectName("floating-navigation-bar");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Starts at the selected slot, so the first paint shows the lens in place without a slide.
    lens_ = new Spring(clampedSelected(), 0.001, this);
    lift_ = new Spring(0, 0.001, this);
    jelly_ = new Spring(0, 0.003, this);
    hover_ = new Spring(0, 0.001, this);
    hoverShow_ = new Spring(0, 0.001, this);
    swell_ = new Spring(0, 0.001, this);
    stretch_ = new Spring(0, 0.001, this);
    glow_ = new Spring(0, 0.001, this);
    glowSpread_ = new Spring(0, 0.001, this);
    surfacePane_ = std::make_unique<LiquidGlassPane>(this);
    lensPane_ = std::make_unique<LiquidGlassPane>(this);
    lensContentPane_ = std::make_unique<LiquidGlassPane>(this);
    auto repaint = [this] { update(); };
    // Lens movement drives the jelly spring through its velocity, and may also complete the
    // condition for lowering the lift.
    connect(lens_, &Spring::changed, this, [this] {
        wobble();
        dropLift();
        update();
    });
    connect(lift_, &Spring::changed, this, [this] {
        dropLift();
        const bool lifted = lift_->value() > 0;
        if (lifted != lifted_) lifted_ = lifted;
        update();
    });
    connect(jelly_, &Spring::changed, this, repaint);
    connect(hover_, &Spring::changed, this, repaint);
    connect(hoverShow_, &Spring::changed, this, repaint);
    // Swell and stretch deform the whole bar through the parent transform, so they need no repaint
    // call here.
    auto deform = [this] {
        if (auto* press = qobject_cast<PressTransform*>(parentWidget()))
            press->setDeformation(swell_->value(), swell_->value(), QPointF(stretch_->value(), 0));
    };
    connect(swell_, &Spring::changed, this, deform);
    connect(stretch_, &Spring::changed, this, deform);
    connect(glow_, &Spring::changed, this, [this] { shine(); });
    connect(glowSpread_, &Spring::changed, this, [this] { shine(); });
    // Comes last because it places the items and compares spring targets on objects created above.
    rebuildItems();
}

FloatingNavigationBar::~FloatingNavigationBar() = default;

int FloatingNavigationBar::clampedSelected() const {
    return std::clamp(selectedIndex_, 0, std::max(0, count() - 1));
}

// Where a spring is heading, or where it rests. Callers compare against this before springTo(), so
// a movement already under way to the same target is not restarted.
double FloatingNavigationBar::currentTarget(const Spring* s) const {
    return s->isMoving() ? s->target() : s->value();
}

Spring* FloatingNavigationBar::parallax(int index) const {
    return index >= 0 && index < int(parallax_.size()) ? parallax_[index] : nullptr;
}

QWidget* FloatingNavigationBar::item(int index) const {
    return index >= 0 && index < int(items_.size()) ? items_[index] : nullptr;
}

// Uses the same room, step - 4, as the label scaling and the painted label box. With step 59, a
// label 70 wide is 63 at the smallest scale, more than 55, so it counts as truncated.
bool FloatingNavigationBar::isLabelTruncated(int index) const {
    if (index < 0 || index >= int(labelWidths_.size())) return false;
    return labelWidths_[index] * labelScale_ > layout_.step - 4;
}

bool FloatingNavigationBar::isFilled() const {
    return !filled_ || filled_->value();
}

// Sets the selection without calling the callback. The lens follows unless a press is holding it,
// in which case release() sends it on.
void FloatingNavigationBar::setSelectedIndex(int index) {
    if (index == selectedIndex_) {
        // A rebuild with the same index sends the lens home.
        if (!pressed_ && currentTarget(lens_) != lensRest()) lens_->springTo(lensRest(), dockSpring(travel));
        return;
    }
    selectedIndex_ = index;
    // Destinations with an icon widget carry the selected label colour in their cached picture, so
    // a new selection makes the pictures outdated.
    invalidatePictures();
    leanContent();
    if (!pressed_ && currentTarget(lens_) != lensRest()) lens_->springTo(lensRest(), dockSpring(travel));
    update();
}

// The parallax springs are matched to the count before relayoutItems(), which reads them while
// placing the items.
void FloatingNavigationBar::rebuildItems() {
    for (Item* i : items_)
        delete i;
    items_.clear();
    for (int i = 0; i < count(); ++i) {
        auto* item = new Item(this, i);
        items_.push_back(item);
        if (QWidget* icon = destinations_[i].icon) {
            // Reparenting hands the icon to the bar, which then deletes it as one of its children.
            icon->setParent(this);
            icon->hide(); // painted into the item's picture
        }
    }
    syncParallax();
    measureLabels();
    relayoutItems();
}

// Grows and shrinks at the back, so each remaining spring keeps the index its handler captured.
void FloatingNavigationBar::syncParallax() {
    while (int(parallax_.size()) > count())
        delete parallax_.back(), parallax_.pop_back();
    while (int(parallax_.size()) < count()) {
        const int index = int(parallax_.size());
        auto* s = new Spring(0, 0.001, this);
        connect(s, &Spring::changed, this, [this, index] {
            placeItem(index);
            update();
        });
        parallax_.push_back(s);
    }
}

// Measures labels at the unscaled font size; labelScale_ is applied later. It depends on
// layout_.step, so the result holds only once the layout is current.
void FloatingNavigationBar::measureLabels() {
    const double ts = MediaQuery::of(this).textScaleFactor;
    TextStyle style = dockLabelStyle(this);
    style.fontSize = 10 * ts;
    const QFontMetricsF fm(style.toFont());
    labelWidths_.clear();
    double largest = 0;
    for (const auto& d : destinations_) {
        labelWidths_.push_back(fm.horizontalAdvance(d.label));
        largest = std::max(largest, labelWidths_.back());
    }
    largestLabelHeight_ = 14.5 * ts;
    labelScale_ = dock::labelScaleOf(layout_.step - 4, largest);
}

// layout_ must be set first: measuring, placement and the truncation test all read it. The 8 is
// the bar's padding of 4 on both sides.
void FloatingNavigationBar::relayoutItems() {
    const double w = width() - 8;
    layout_ = dock::dockLayoutOf(w, count());
    measureLabels();
    for (int i = 0; i < count(); ++i) {
        placeItem(i);
        items_[i]->setLabel(destinations_[i].label, isLabelTruncated(i));
    }
    invalidatePictures();
}

void FloatingNavigationBar::placeItem(int index) {
    if (index < 0 || index >= int(items_.size())) return;
    // The item's box follows its content's parallax shift (not the lens's magnification), so the
    // focus stadium and the tooltip stay on what they mark.
    const double shift = index < int(parallax_.size()) ? parallax_[index]->value() * layout_.step : 0;
    QRectF r(4 + layout_.inset + index * layout_.step + shift, 4, layout_.step, height() - 8);
    // Mirrors the finished rectangle, shift included, so right-to-left needs no separate
    // arithmetic.
    if (isRightToLeft()) r.moveLeft(width() - r.right());
    items_[index]->setGeometry(r.toAlignedRect());
}

// Replaces the cache with empty entries, one per destination; itemPicture() fills them again when
// they are next painted.
void FloatingNavigationBar::invalidatePictures() {
    pictures_.assign(count(), Pictures{});
}

// In leading-edge coordinates inside the padding. paintEvent() adds the 4 of padding and mirrors
// for right-to-left.
QRectF FloatingNavigationBar::lensRect() const {
    QRectF r = dock::lensRectOf(height() - 8, lift_->value(), layout_.step, lens_->value(), jelly_->value(),
                                layout_.lensWidth);
    return r.translated(layout_.inset, 0);
}

double FloatingNavigationBar::positionAt(QPointF point) const {
    return dock::slotPositionAt(point.x(), width(), layout_, count(), isRightToLeft());
}

// Where the lens belongs when nothing is pressed. Hovering over the selected slot pulls it
// slightly toward the pointer: selected 2 and hover 2.3 give 2.06.
double FloatingNavigationBar::lensRest() const {
    if (hoverPosition_ && dock::indexAt(*hoverPosition_, count()) == clampedSelected())
        return dock::leanAt(*hoverPosition_, count());
    return clampedSelected();
}

// Accepts one pointer at a time and ignores the press while the bar is not filled. hoverPosition_
// is cleared but hoverPoint_ stays, which is how pointerUp() knows to bring the hover back.
void FloatingNavigationBar::pointerDown(int pointer, PointerDeviceKind kind, QPointF position, FrameTime time,
                                        Qt::MouseButtons buttons) {
    if (pointer_ || !(buttons & Qt::LeftButton) || !isFilled()) return;
    Q_UNUSED(kind);
    pointer_ = pointer;
    tracker_ = std::make_unique<VelocityTracker>();
    tracker_->addPosition(time, position);
    hoverShow_->springTo(0, dockSpring(fadeS));
    hoverPosition_.reset();
    leanContent();
    swell_->springTo(1, dockSpring(pressS));
    lastPosition_ = position;
    glowSpread_->jumpTo(0);
    glow_->springTo(1, dockSpring(glowIn));
    press(position);
}

// The lens heads for the centre of the pressed slot, not for the pointer itself. Clearing
// released_ stops a lift still waiting from an earlier release from being lowered during this
// press.
void FloatingNavigationBar::press(QPointF position) {
    if (count() == 0) return;
    pressed_ = dock::indexAt(positionAt(position), count());
    pressX_ = position.x();
    dragging_ = false;
    released_ = false;
    lift_->springTo(1, dockSpring(liftS));
    lens_->springTo(*pressed_, dockSpring(travel));
}

void FloatingNavigationBar::pointerMove(int pointer, QPointF position, FrameTime time) {
    if (pointer_ != pointer) return;
    if (tracker_) tracker_->addPosition(time, position);
    lastPosition_ = position;
    shine();
    slide(position);
}

// Below 18 pixels of sideways travel the press stays a tap and the lens keeps to its slot. After
// that the lens follows the pointer for the rest of the gesture, even back near the start.
void FloatingNavigationBar::slide(QPointF position) {
    if (!pressed_) return;
    if (!dragging_) {
        if (std::abs(position.x() - pressX_) < 18) return;
        dragging_ = true;
    }
    // Zero inside the bar, otherwise the signed distance past the nearer edge: x = 340 on a bar
    // 328 wide gives 12, x = -10 gives -10.
    const double overshoot = position.x() - std::clamp(position.x(), 0.0, double(width()));
    const double shortest = std::min(width(), height());
    stretch_->springTo(elasticRubberBand(overshoot, 0.21875 * shortest), dockSpring(trackS));
    const double p = positionAt(position);
    lens_->springTo(p, dockSpring(follow));
    const int index = dock::indexAt(p, count());
    if (index != *pressed_) {
        selectionClick();
        pressed_ = index;
    }
}

// The order matters. pointer_ is cleared first because dropLift(), showHover() and settleSwell()
// hold back while it is set, and fling() runs before release() because it may change the slot that
// release() reports.
void FloatingNavigationBar::pointerUp(int pointer, QPointF position, bool cancelled) {
    if (pointer_ != pointer) return;
    pointer_.reset();
    std::unique_ptr<VelocityTracker> tracker = std::move(tracker_);
    if (!cancelled && tracker) fling(tracker->estimate().pixelsPerSecond.x());
    release(!cancelled);
    glow_->springTo(0, dockSpring(glowOut));
    glowSpread_->springTo(1, dockSpring(glowOut));
    stretch_->springTo(0, dockSpring(pressS));
    if (hoverPoint_) {
        hoverPoint_ = position;
        showHover();
    }
    settleSwell(true);
}

// Applies after a real drag. It starts from the lens's target rather than its current place, since
// the lens trails the pointer.
void FloatingNavigationBar::fling(double velocityX) {
    if (!dragging_ || !pressed_) return;
    const int slot =
        dock::flingSlot(currentTarget(lens_), velocityX, layout_.step, isRightToLeft(), *pressed_, count());
    if (slot != *pressed_) {
        selectionClick();
        pressed_ = slot;
    }
}

// Ends the press. A cancelled one returns the lens to the selected slot and reports nothing, as
// does a tap on the slot already selected.
void FloatingNavigationBar::release(bool up) {
    if (!pressed_) return;
    const int slot = *pressed_;
    // Cleared before the callback, because setSelectedIndex() called from inside it leaves the
    // lens alone while a slot is pressed.
    pressed_.reset();
    dragging_ = false;
    released_ = true;
    lens_->springTo(up ? slot : clampedSelected(), dockSpring(travel));
    dropLift();
    if (up && slot != selectedIndex_ && onSelected_) onSelected_(slot);
}

// Entry point for keys and accessibility. Unlike release() it also reports the slot already
// selected, and it leaves the lens alone until the owner sets the index.
void FloatingNavigationBar::activate(int index) {
    if (index < 0 || index >= count() || !onSelected_) return;
    onSelected_(index);
}

void FloatingNavigationBar::hoverAt(QPointF position) {
    hoverPoint_ = position;
    showHover();
    settleSwell(false);
}

// Shows the highlight near the pointer, leaning rather than following: position 1.4 puts it at
// 1.08. It waits while a pointer is down.
void FloatingNavigationBar::showHover() {
    if (pointer_ || !hoverPoint_ || count() == 0) return;
    const double p = positionAt(*hoverPoint_);
    hoverPosition_ = p;
    leanContent();
    const double target = dock::leanAt(p, count());
    // A highlight that is fully hidden appears directly at its place; one that is still visible or
    // fading glides there instead.
    if (currentTarget(hoverShow_) == 0 && hoverShow_->value() == 0)
        hover_->jumpTo(target);
    else if (currentTarget(hover_) != target)
        hover_->springTo(target, dockSpring(hoverS));
    hoverShow_->springTo(1, dockSpring(fadeS));
    leanLens();
}

void FloatingNavigationBar::hoverExit() {
    hoverPoint_.reset();
    hoverShow_->springTo(0, dockSpring(fadeS));
    // Must precede the two lean calls, which read it to find their resting targets.
    hoverPosition_.reset();
    leanContent();
    leanLens();
    settleSwell(false);
}

// Leaves the lens alone during a press, and also while it is heading for a slot that is not the
// selected one, such as a pick the owner has yet to confirm.
void FloatingNavigationBar::leanLens() {
    if (pressed_ || std::lround(currentTarget(lens_)) != clampedSelected()) return;
    const double rest = lensRest();
    if (currentTarget(lens_) != rest) lens_->springTo(rest, dockSpring(hoverS));
}

// Shifts the item under the pointer by a tenth of the pointer's offset from its centre and sends
// the others back to 0. At position 2.3, item 2 gets 0.03 of a slot, about 1.8 pixels at step 59;
// half a slot is the limit, so the shift stays within 0.05.
void FloatingNavigationBar::leanContent() {
    for (int i = 0; i < int(parallax_.size()); ++i) {
        double d = hoverPosition_ ? *hoverPosition_ - i : 0;
        if (std::abs(d) > 0.5) d = 0;
        const double target = 0.1 * d;
        if (currentTarget(parallax_[i]) != target) parallax_[i]->springTo(target, dockSpring(hoverS));
    }
}

// Resting swell is 0.4 under a hover and 0 otherwise, against 1 during a press. Callers update
// hoverPoint_ first, as the target depends on it.
void FloatingNavigationBar::settleSwell(bool pressSpring) {
    if (pointer_) return;
    const double target = hoverPoint_ ? 0.4 : 0;
    if (currentTarget(swell_) != target) swell_->springTo(target, dockSpring(pressSpring ? pressS : settleS));
}

void FloatingNavigationBar::wobble() {
    const double target = dock::jellyTarget(lens_->velocity(), lens_->acceleration());
    if (currentTarget(jelly_) != target) jelly_->springTo(target, dockSpring(jellyS));
}

// Called on lens changes, on lift changes and at release, since any of the three can be the last
// condition to be met. Clearing released_ makes it lower the lift once per release.
void FloatingNavigationBar::dropLift() {
    if (!dock::liftDrops(released_, pointer_.has_value(), lift_->value(), lens_->value(),
                         currentTarget(lens_)))
        return;
    released_ = false;
    lift_->springTo(0, dockSpring(liftS));
}

void FloatingNavigationBar::shine() {
    // Only the glass surface shows the glow; it is read at paint.
    if (LiquidGlassScope::of(this)) update();
}

// Finds the presence notifier for the bar's current place and moves the connection over to it.
// Without a notifier the bar counts as filled.
void FloatingNavigationBar::updateFilled() {
    BoolNotifier* filled = BarItemPresence::filledOf(this);
    if (filled == filled_) return;
    if (filled_) disconnect(filled_, nullptr, this, nullptr);
    filled_ = filled;
    auto apply = [this] {
        const bool on = isFilled();
        for (Item* i : items_) {
            // While the bar is not filled, paintEvent() skips the items, so their widgets are
            // hidden and taken out of the Tab order to match.
            i->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
            i->setVisible(on);
        }
        update();
    };
    if (filled_) connect(filled_, &BoolNotifier::valueChanged, this, apply);
    apply();
}

// The notifier is looked up again on a new parent or when shown. Theme, media and direction
// changes go through relayoutItems(), which also drops the cached pictures.
bool FloatingNavigationBar::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == QEvent::Show) updateFilled();
    if (type == Theme::changeEventType() || type == MediaQuery::changeEventType() ||
        type == QEvent::LayoutDirectionChange)
        relayoutItems();
    return QWidget::event(event);
}

void FloatingNavigationBar::mouseMoveEvent(QMouseEvent* event) {
    // Hover is for a mouse with no button held. Touch would leave a highlight with no pointer over
    // it, and a held button belongs to the press handling.
    if (event->buttons() == Qt::NoButton && event->pointingDevice() &&
        event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse)
        hoverAt(event->position());
    QWidget::mouseMoveEvent(event);
}

void FloatingNavigationBar::leaveEvent(QEvent* event) {
    if (hoverPoint_) hoverExit();
    QWidget::leaveEvent(event);
}

QSize FloatingNavigationBar::sizeHint() const {
    return QSize(0, int(std::ceil(NavigationDock::heightOf(this))));
}

void FloatingNavigationBar::resizeEvent(QResizeEvent*) {
    relayoutItems();
}

// ---- painting ----

const QPixmap& FloatingNavigationBar::itemPicture(int index, bool tinted, bool inside) {
    // Pictures are built on first use and kept until invalidatePictures(). The plain one is made
    // before a tinted one, which is a recoloured copy of it.
    Pictures& pics = pictures_[index];
    const NavigationDockDestination& d = destinations_[index];
    const ColorScheme& scheme = colorScheme(this);
    const double dpr = devicePixelRatioF();
    const QSizeF size(layout_.step, height() - 8);
    if (pics.plain.isNull()) {
        QPixmap pm((size * dpr).toSize());
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Icon, gap and label are centred as one block: with a label height of 14.5 the content is
        // 44.5 high, which leaves 4.75 above it in an item 54 high.
        const double contentH = 28 + 2 + largestLabelHeight_;
        const double top = (size.height() - contentH) / 2;
        const QRectF iconBox((size.width() - 28) / 2, top, 28, 28);
        if (d.icon) {
            d.icon->resize(28, 28);
            d.icon->render(&p, iconBox.topLeft().toPoint(), QRegion(), QWidget::DrawChildren);
        } else if (d.glyph) {
            p.save();
            p.translate(iconBox.topLeft());
            GlyphPainter(d.glyph, 1.0, scheme.onSurfaceVariant).paint(&p, iconBox.size());
            p.restore();
        }
        TextStyle style = dockLabelStyle(this);
        style.fontSize = 10 * MediaQuery::of(this).textScaleFactor * labelScale_;
        const QFont font = style.toFont();
        p.setFont(font);
        const bool selected = index == clampedSelected();
        // A destination with its own icon widget is not tinted later, so its label takes the
        // selected colour here. Other destinations get their accent from the tinted picture.
        p.setPen(d.icon && selected ? scheme.primary : scheme.onSurfaceVariant);
        const QRectF labelBox(2, top + 30, size.width() - 4, largestLabelHeight_);
        const QString text = QFontMetricsF(font).elidedText(d.label, Qt::ElideRight, labelBox.width());
        p.drawText(labelBox, Qt::AlignCenter | Qt::TextSingleLine, text);
        p.end();
        pics.plain = pm;
    }
    if (!tinted || d.icon) return pics.plain;
    QPixmap& target = inside ? pics.insideTinted : pics.tinted;
    if (target.isNull()) {
        QColor accent = scheme.primary;
        // At this quality the accent is multiplied by the lens content's exposure, with each
        // channel capped at 1. That is why the picture inside the lens has a cache entry of its
        // own.
        if (inside && LiquidGlassScope::qualityOf(this) == LiquidGlassQuality::standard) {
            const double b = LiquidGlassStyle::lensContent(scheme).exposure;
            accent = QColor::fromRgbF(std::min(1.0, accent.redF() * b), std::min(1.0, accent.greenF() * b),
                                      std::min(1.0, accent.blueF() * b), accent.alphaF());
        }
        target = pics.plain;
        QPainter p(&target);
        // SourceIn replaces the colour but keeps the existing alpha, so glyph and label edges stay
        // smooth.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(), size), accent);
    }
    return target;
}

// Paints one item, split at the lens edge: the plain picture outside it and the tinted, magnified
// one within. The part argument lets the glass path draw the halves in separate passes with the
// content glass between them.
void FloatingNavigationBar::paintItem(QPainter& p, int i, Part part) {
    const bool rtl = isRightToLeft();
    const QSizeF size(layout_.step, height() - 8);
    const double x = layout_.inset + i * layout_.step;
    const double left = rtl ? (width() - 8) - x - size.width() : x;
    const double par = parallax_[i]->value();
    const double shift = par * size.width() * (rtl ? -1 : 1);
    const double lift = lift_->value();
    const QTransform outside = dock::itemMotion(size, 1, shift);
    const QTransform inside = dock::itemMotion(size, 1 + 0.16 * lift, shift);
    p.save();
    p.translate(left, 0);
    const bool touches =
        dock::lensTouchesItem(size, i, lens_->value(), lift, jelly_->value(), layout_.lensWidth, par, rtl);
    if (!touches) {
        // An item clear of the lens belongs to the outside pass; drawing it in the inside pass as
        // well would paint it twice.
        if (part != Part::inside) {
            p.setTransform(outside, true);
            p.drawPixmap(QPointF(), itemPicture(i, false, false));
        }
        p.restore();
        return;
    }
    QRectF lensBounds = dock::lensRectOf(size.height(), lift, size.width(), lens_->value() - i,
                                         jelly_->value(), layout_.lensWidth);
    if (rtl)
        lensBounds = QRectF(QPointF(size.width() - lensBounds.right(), lensBounds.top()),
                            QPointF(size.width() - lensBounds.left(), lensBounds.bottom()));
    const QRectF bounds(QPointF(), size);
    const QPainterPath lensPath = dockStadium(lensBounds);
    if (part != Part::inside) {
        QPainterPath clip;
        // With the odd-even rule the lens path cuts a hole in the surrounding rectangle, so the
        // plain picture does not show beneath the magnified one.
        clip.setFillRule(Qt::OddEvenFill);
        clip.addRect((inside.mapRect(bounds) | bounds).adjusted(-2, -2, 2, 2));
        clip.addPath(lensPath);
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);
        p.setTransform(outside, true);
        p.drawPixmap(QPointF(), itemPicture(i, false, false));
        p.restore();
    }
    if (part != Part::outside) {
        p.save();
        p.setClipPath(lensPath, Qt::IntersectClip);
        p.setTransform(inside, true);
        p.drawPixmap(QPointF(), itemPicture(i, true, part == Part::inside));
        p.restore();
    }
    p.restore();
}

void FloatingNavigationBar::paintItems(QPainter& p, Part part) {
    for (int i = 0; i < count(); ++i)
        paintItem(p, i, part);
}

// Returns the shadow image, larger than the bar by the margin on each side, or a null image under
// glass or for an empty bar. The result is cached by size and scheme.
const QImage& FloatingNavigationBar::shadow() {
    static const QImage none;
    if (LiquidGlassScope::of(this) || width() <= 0 || height() <= 0) return none;
    const ColorScheme& scheme = colorScheme(this);
    if (shadowFor_ == size() && shadowScheme_ == scheme) return shadow_;
    shadowFor_ = size();
    shadowScheme_ = scheme;
    const int margin = kShadowMargin;
    const QRectF box(0, 0, width(), height());
    QImage img(size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter sp(&img);
        sp.setRenderHint(QPainter::Antialiasing);
        for (const BoxShadow& s : dock::dockShadows(scheme)) {
            // Each shadow gets a layer of its own because the blur works on the whole image and
            // would otherwise blur the previous shadow again.
            QImage layer(img.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.fillPath(dockStadium(box.translated(margin + s.offset.x(), margin + s.offset.y())), s.color);
            lp.end();
            liquidGlassBlur(layer, layer.rect(), s.blurSigma());
            sp.drawImage(0, 0, layer);
        }
        // Under the pill there is nothing to shade: a translucent fill would show it as a ring.
        sp.setCompositionMode(QPainter::CompositionMode_Clear);
        sp.fillPath(dockStadium(box.translated(margin, margin)), Qt::transparent);
    }
    shadow_ = img;
    return shadow_;
}

// Paints from back to front: bar surface, lens backing, hover highlight, glass lens, then items.
// Panes that have no part in the current state are cleared.
void FloatingNavigationBar::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = colorScheme(this);
    const bool glass = LiquidGlassScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, width(), height());
    const QPainterPath stadium = dockStadium(box);
    if (glass) {
        LiquidGlassPaintOptions options;
        const double spread = glowSpread_->value(), glow = glow_->value();
        // The glow widens from 28 to 112 as its spread goes from 0 to 1 after release, and its
        // strength follows the square of the glow spring, which softens the fade at the low end.
        options.glow = LiquidGlassGlow{lastPosition_, 28 * (1 + 3 * spread), 0.06 * glow * glow, 0.7};
        surfacePane_->paint(&p, box, LiquidGlassCorners::circular(box.height() / 2),
                            LiquidGlassStyle::pill(scheme), options);
    } else {
        surfacePane_->clear();
        // The shadow lies behind, drawn by the dock (see shadow()).
        p.fillPath(stadium, colorOf(dockLevel(scheme), scheme));
    }
    // A bar squeezed below its padding has no room for items.
    if (!isFilled() || count() == 0 || !(layout_.step >= 1) || height() <= 8) return;

    p.translate(4, 4);
    const bool rtl = isRightToLeft();
    auto mirrored = [&](QRectF r) {
        if (rtl) r.moveLeft((width() - 8) - r.right());
        return r;
    };
    const double lift = lift_->value();
    const QRectF lens = mirrored(lensRect());
    // The backing pill.
    const QColor backing = dock::lensBackingColor(scheme, glass, lift);
    if (backing.alpha() > 0) p.fillPath(dockStadium(lens), backing);
    // The hover highlight.
    const double hoverAlpha = std::clamp(hoverShow_->value(), 0.0, 1.0) * 0.08;
    if (hoverAlpha > 0) {
        // Centres the highlight, which is as wide as the lens, on the hover slot; mirroring comes
        // afterwards.
        const double start = layout_.inset + (hover_->value() + 0.5) * layout_.step - layout_.lensWidth / 2;
        p.fillPath(dockStadium(mirrored(QRectF(start, 0, layout_.lensWidth, height() - 8))),
                   withAlpha(scheme.onSurface, hoverAlpha));
    }
    const bool liftedUnderGlass = glass && lift > 0;
    if (liftedUnderGlass) {
        LiquidGlassPaintOptions options;
        QColor shadow = scheme.shadow;
        shadow.setAlphaF(dock::glassLensShadowAlpha(scheme.isDark(), lift));
        const BoxShadow lensShadow{shadow, QPointF(0, 8), 5, 0};
        // The span merely refers to lensShadow, which therefore has to stay alive until the paint
        // call below.
        options.shadows = std::span<const BoxShadow>(&lensShadow, 1);
        lensPane_->paint(&p, lens, LiquidGlassCorners::circular(lens.height() / 2),
                         LiquidGlassStyle::lens(scheme).scale(lift), options);
    } else {
        lensPane_->clear();
    }
    // Without a lifted glass lens nothing has to go between the two halves of an item, so one pass
    // paints both.
    if (!liftedUnderGlass) {
        lensContentPane_->clear();
        paintItems(p, Part::both);
        return;
    }
    paintItems(p, Part::outside);
    p.save();
    p.setClipPath(dockStadium(lens));
    // The panes refract the page behind the dock, not the items painted here, so the content glass
    // goes under the magnified items: over them it would lay the page across the glyphs.
    if (LiquidGlassScope::qualityOf(this) == LiquidGlassQuality::ultra)
        lensContentPane_->paint(&p, lens, LiquidGlassCorners::circular(lens.height() / 2),
                                LiquidGlassStyle::lensContent(scheme).scale(lift));
    else
        lensContentPane_->clear();
    paintItems(p, Part::inside);
    p.restore();
}

} // namespace vessa
