#pragma once
// The floating navigation bar at the bottom of the desktop home page: one item per destination on a
// pill of glass (or a plain pill), with a sliding lens that marks the selected item, leans towards
// the mouse, lifts while pressed, stretches like jelly while it travels and follows the finger across
// the bar. The geometry and the passive motion rules are pure functions; the bar paints the lens and
// recolours what lies under it from one picture per item.
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/foundation/velocity_tracker.h"
#include "vessa_ui/theme/box_shadow.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

class LiquidGlassPane;
class PressTransform;
class Spring;
class BoolNotifier;

struct NavigationDockDestination {
    GlyphPtr glyph;
    QString label;
    // Shown in a 28 × 28 box instead of the glyph and never recoloured; the dock takes it over.
    QWidget* icon = nullptr;
};

namespace dock {

struct DockLayout {
    double inset = 4;
    double lensWidth = 0;
    double step = 0;
    bool operator==(const DockLayout&) const = default;
};
// From the bar's inner width (its width less 4 on each side) and the number of destinations.
DockLayout dockLayoutOf(double innerWidth, int count);
// The fractional slot of a bar-local x (slot i at its centre), rubber-banded by 0.35 past the ends;
// 0 when the layout has no slots.
double slotPositionAt(double x, double barWidth, const DockLayout& layout, int count, bool rightToLeft);
int indexAt(double p, int count);
// 20 % of the way from the nearest slot towards p.
double leanAt(double p, int count);
// Where a fling ends: the lens target plus 100 ms of the velocity, at most one slot from the press.
int flingSlot(double lensTarget, double velocityX, double step, bool rightToLeft, int pressed, int count);

// The bar: 62 + the scaled 10 − 10. The room it takes from the content: that plus the bottom margin
// max(21, the bottom safe area).
double heightOf(double textScaleFactor);
double bottomMarginOf(double bottomPadding);
double insetOf(double textScaleFactor, double bottomPadding);

std::vector<BoxShadow> dockShadows(const ColorScheme& scheme);

// The lens: 16 wider and taller lifted; a positive jelly widens and flattens it.
QRectF lensRectOf(double height, double lift, double step, double lens, double jelly, double lensWidth);
// 0.2 tanh(|v| / 3) − 0.15 tanh(braking / 25).
double jellyTarget(double velocity, double acceleration);
// The lift drops once released, no pointer down, lifted at least 0.975 and the lens within 0.04.
bool liftDrops(bool released, bool pointerDown, double lift, double lens, double lensTarget);
// The backing pill: under glass secondary's hue and chroma at tone 4 (dark) or 90 (light), fading
// out as the glass lens lifts; otherwise the level above the dock with 8 % onSurface at full lift.
QColor lensBackingColor(const ColorScheme& scheme, bool glass, double lift);
// The shadow alpha of the glass lens.
double glassLensShadowAlpha(bool dark, double lift);
// Labels shrink to fit their room, never below 0.9.
double labelScaleOf(double room, double largestWidth);
// Whether the lens (4 narrower each side) overlaps an item of `itemSize` at slot `index`.
bool lensTouchesItem(QSizeF itemSize, int index, double lens, double lift, double jelly, double lensWidth,
                     double parallax, bool rightToLeft);
// The item content's motion: scaled by s about its centre and shifted by the parallax.
QTransform itemMotion(QSizeF itemSize, double scale, double shift);

} // namespace dock

class FloatingNavigationBar;

class NavigationDock : public QWidget, public PointerParticipant {
    Q_OBJECT
public:
    NavigationDock(std::vector<NavigationDockDestination> destinations, int selectedIndex,
                   std::function<void(int)> onSelected, QWidget* parent = nullptr);
    ~NavigationDock() override;

    // The caller owns the selection: it rebuilds the dock with the new index.
    void setSelectedIndex(int index);
    int selectedIndex() const;
    FloatingNavigationBar* bar() const { return bar_; }
    PressTransform* pressTransform() const { return press_; }

    static double heightOf(const QWidget* context);
    static double insetOf(const QWidget* context);

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void syncShadow();
    PressTransform* press_;
    FloatingNavigationBar* bar_;
    // The bar's shadow, a sibling behind the dock and larger than it: painted by the bar or the dock
    // it would end at their edges in a straight line.
    QPointer<QWidget> shadow_;
};

class FloatingNavigationBar : public QWidget {
    Q_OBJECT
public:
    FloatingNavigationBar(std::vector<NavigationDockDestination> destinations, int selectedIndex,
                          std::function<void(int)> onSelected, QWidget* parent = nullptr);
    ~FloatingNavigationBar() override;

    void setSelectedIndex(int index);
    int selectedIndex() const { return selectedIndex_; }
    int count() const { return int(destinations_.size()); }
    dock::DockLayout layout() const { return layout_; }
    // The lens rectangle in the bar's inner box.
    QRectF lensRect() const;
    double labelScale() const { return labelScale_; }
    bool isLabelTruncated(int index) const;
    QWidget* item(int index) const;

    // Motion values, for the tests and the gallery.
    Spring* lens() const { return lens_; }
    Spring* lift() const { return lift_; }
    Spring* jelly() const { return jelly_; }
    Spring* hover() const { return hover_; }
    Spring* hoverShow() const { return hoverShow_; }
    Spring* swell() const { return swell_; }
    Spring* stretch() const { return stretch_; }
    Spring* parallax(int index) const;
    bool isTracking() const { return pointer_.has_value(); }
    std::optional<int> pressedSlot() const { return pressed_; }
    // Selection clicks played (the haptic itself does nothing here).
    int selectionClicks() const { return clicks_; }
    // Whether the content shows (the presence around the dock says its slot is filled).
    bool isFilled() const;

    // Pointer input, bar-local positions.
    void pointerDown(int pointer, PointerDeviceKind kind, QPointF position, FrameTime time,
                     Qt::MouseButtons buttons);
    void pointerMove(int pointer, QPointF position, FrameTime time);
    void pointerUp(int pointer, QPointF position, bool cancelled);
    void hoverAt(QPointF position);
    void hoverExit();
    // Keyboard or accessibility activation of an item.
    void activate(int index);
    // The bar's blurred shadow, `kShadowMargin` larger than the bar on every side; null with glass
    // (the glass pane draws its own). Made once per size and scheme.
    static constexpr int kShadowMargin = 40;
    const QImage& shadow();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Item;
    enum class Part { both, outside, inside };
    void rebuildItems();
    void measureLabels();
    void relayoutItems();
    void placeItem(int index);
    void syncParallax();
    double positionAt(QPointF point) const;
    int clampedSelected() const;
    double lensRest() const;
    void press(QPointF position);
    void slide(QPointF position);
    void fling(double velocityX);
    void release(bool up);
    void showHover();
    void leanLens();
    void leanContent();
    void settleSwell(bool settleSpring);
    void wobble();
    void dropLift();
    void selectionClick() { ++clicks_; }
    void shine();
    void updateFilled();
    const QPixmap& itemPicture(int index, bool tinted, bool inside);
    void invalidatePictures();
    void paintItems(QPainter& p, Part part);
    void paintItem(QPainter& p, int index, Part part);
    double currentTarget(const Spring* spring) const;

    std::vector<NavigationDockDestination> destinations_;
    int selectedIndex_;
    std::function<void(int)> onSelected_;
    dock::DockLayout layout_;
    double labelScale_ = 1;
    double largestLabelHeight_ = 0;
    std::vector<double> labelWidths_;
    std::vector<Item*> items_;

    Spring* lens_;
    Spring* lift_;
    Spring* jelly_;
    Spring* hover_;
    Spring* hoverShow_;
    Spring* swell_;
    Spring* stretch_;
    Spring* glow_;
    Spring* glowSpread_;
    std::vector<Spring*> parallax_;
    std::optional<double> hoverPosition_;

    std::optional<int> pointer_;
    std::unique_ptr<VelocityTracker> tracker_;
    QPointF lastPosition_;
    std::optional<int> pressed_;
    double pressX_ = 0;
    bool dragging_ = false;
    bool released_ = false;
    bool lifted_ = false;
    std::optional<QPointF> hoverPoint_;
    int clicks_ = 0;

    std::unique_ptr<LiquidGlassPane> surfacePane_;
    std::unique_ptr<LiquidGlassPane> lensPane_;
    std::unique_ptr<LiquidGlassPane> lensContentPane_;
    struct Pictures {
        QPixmap plain, tinted, insideTinted;
    };
    std::vector<Pictures> pictures_;
    QImage shadow_;
    QSize shadowFor_;
    std::optional<ColorScheme> shadowScheme_;
    QPointer<BoolNotifier> filled_;
};

} // namespace vessa
