#pragma once
// What the kit adds to text selection on touch screens: the selection controls per platform (no
// handles with a pointer; knob-and-stem handles on touch), the handle widget, and the loupe that
// magnifies the text under a dragging finger.
#include "vessa_ui/values/platform.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vessa {

class AnimationController;

enum class TextSelectionHandleType { left, right, collapsed };

class TextSelectionControls {
public:
    virtual ~TextSelectionControls() = default;
    virtual bool showsHandles() const = 0;
    // The handle's box for a text line `lineHeight` high.
    virtual QSizeF handleSize(double lineHeight) const = 0;
    // The point of the handle's box placed on the selection end point (the line's bottom).
    virtual QPointF handleAnchor(TextSelectionHandleType type, double lineHeight) const = 0;
};

// Touch controls on android, iOS and fuchsia; pointer controls (no handles) on the desktops. The kit's
// fields ask for the desktop set everywhere but use the touch set's handles on touch themes.
const TextSelectionControls* textSelectionControlsFor(TargetPlatform platform);

// The start handle in its own box (knob on top, stem down to the line); the end handle is the same
// picture turned half round.
void paintSelectionHandle(QPainter* painter, QSizeF size, const QColor& color);

// A touch selection handle; dragging it reports positions in global coordinates.
class SelectionHandle : public QWidget {
    Q_OBJECT
public:
    SelectionHandle(TextSelectionHandleType type, QWidget* parent = nullptr);
    TextSelectionHandleType type() const { return type_; }
    void setColor(const QColor& color);
    // Places the handle's anchor on `endPoint` (in the parent) for a line of `lineHeight`.
    void place(QPointF endPoint, double lineHeight);
    std::function<void(QPointF global)> onDrag;
    std::function<void()> onDragEnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TextSelectionHandleType type_;
    QColor color_;
};

// Shows the start and end handles of `owner`'s selection at the carets `startCaret` and `endCaret`
// (in `owner`), in the scheme's primary colour, making a handle on first use: dragging it calls
// `onDrag(true for the start handle, global position)`, letting it go `onDragEnd`.
void placeSelectionHandles(QWidget* owner, QPointer<SelectionHandle>& start, QPointer<SelectionHandle>& end,
                           const QRectF& startCaret, const QRectF& endCaret,
                           const std::function<void(bool start, QPointF global)>& onDrag,
                           const std::function<void()>& onDragEnd);

// The loupe's horizontal centre for a gesture at `gestureX` on a screen `screenWidth` wide: kept
// 65.5 from both edges (one point when the screen is narrower).
double textLoupeTargetX(double gestureX, double screenWidth);

// The loupe at grow value `t` (0..1.2) over the caret, its centre pulled towards `x`.
struct TextLoupeFrame {
    QRectF rect;
    double lift = 0;
    double opacity = 0;
    // The point magnified: the caret's centre.
    QPointF focalPoint;
};
TextLoupeFrame textLoupeFrame(double t, const QRectF& caret, double x);

struct MagnifierInfo {
    QPointF globalGesturePosition;
    QRectF caretRect;
    QRectF fieldBounds;
    QRectF currentLineBounds;
    bool operator==(const MagnifierInfo&) const = default;
};

// Grows from the caret to a lifted capsule that magnifies the text 1.25 times and trails the finger
// horizontally; `hide` shrinks it back. Caret and gesture in this widget's parent's coordinates;
// `source` is the widget magnified.
class TextLoupe : public QWidget {
    Q_OBJECT
public:
    TextLoupe(QWidget* source, QWidget* parent);
    ~TextLoupe() override;
    void setInfo(const MagnifierInfo& info);
    const MagnifierInfo& info() const { return info_; }
    void hide();
    bool isHiding() const { return hiding_; }
    double growValue() const;
    double xValue() const;
    std::optional<double> lastTarget() const { return lastTarget_; }
    TextLoupeFrame frame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void growIn();
    void follow();

    QPointer<QWidget> source_;
    MagnifierInfo info_;
    AnimationController* grow_;
    AnimationController* x_;
    std::optional<double> lastTarget_;
    bool hiding_ = false;
    bool hasInfo_ = false;
};

// Shows `loupe` (made on first use in `owner`'s window) over `caret` (in `owner`), trailing the
// gesture at `global`; nothing outside a window.
void followWithTextLoupe(QWidget* owner, QPointer<TextLoupe>& loupe, QPointF global, const QRectF& caret);

} // namespace vessa
