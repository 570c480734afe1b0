#pragma once
// The kit's scrollbar: a pill thumb over a vertical view's trailing edge that keeps clear of a
// floating top bar, thickens and darkens while hovered or dragged, fades out when scrolling stops,
// hides inside a sheet that is not fully open, and on touch platforms scrubs finely when the thumb is
// dragged sideways. Scroll views get one through their scroll behaviour; `Scrollbar` wraps a view
// that wants one of its own.
#include "vessa_ui/scrolling/scroll_controller.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/values/platform.h"

#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace vessa {

class AnimationController;
class BoolNotifier;
class CurvedAnimation;
class KitTimer;
class VelocityTracker;
struct ColorScheme;

inline constexpr double kScrollbarMinThumbLength = 48;
inline constexpr double kScrollbarCrossAxisMargin = 2;
inline constexpr double kScrollbarThickness = 6;
inline constexpr double kScrollbarHoverThickness = 10;

// A position the scrollbar can mark while it scrubs it (a sheet's content then leaves the sheet be).
class ScrubbableScrollPosition {
public:
    virtual ~ScrubbableScrollPosition() = default;
    bool isScrubbing() const { return scrubbing_; }
    void setScrubbing(bool scrubbing) { scrubbing_ = scrubbing; }

private:
    bool scrubbing_ = false;
};

// A restored offset never starts out of range: the first extents clamp it (not a number: the end).
template <class Base> class InitialPixelsInRange : public Base {
public:
    using Base::Base;
    bool applyContentDimensions(double minScrollExtent, double maxScrollExtent) override {
        if (!rangeSeen_) {
            rangeSeen_ = true;
            if (this->hasPixels()) {
                const double p = this->pixels();
                this->correctPixels(std::isnan(p) ? maxScrollExtent
                                                  : std::clamp(p, minScrollExtent,
                                                               std::max(minScrollExtent, maxScrollExtent)));
            }
        }
        return Base::applyContentDimensions(minScrollExtent, maxScrollExtent);
    }

private:
    bool rangeSeen_ = false;
};

// On touch platforms each 48 of sideways distance from where the thumb was grabbed halves the
// thumb's speed, down to an eighth; 1 elsewhere.
double scrubRateFor(TargetPlatform platform, double sidewaysDistance);
// How far the track starts below the view's top padding to clear a floating bar.
double scrollbarClearance(std::optional<double> floatingBarHeight, double topPadding);
// The thumb's colour for an emphasis 0..1, its alpha multiplied by `opacity`.
QColor scrollbarThumbColor(const ColorScheme& scheme, double emphasis, double opacity);
inline double scrollbarThickness(double emphasis) {
    return kScrollbarThickness + (kScrollbarHoverThickness - kScrollbarThickness) * emphasis;
}

struct ScrollbarGeometry {
    QRectF track;
    // Empty when the content fits (no thumb).
    QRectF thumb;
};
// The vertical track and thumb in an area of `size` for `metrics`, the track inset by `insets`.
// A reversed view's offset 0 puts the thumb at the track's end.
ScrollbarGeometry scrollbarGeometryOf(QSizeF size, QMarginsF insets, const ScrollMetrics& metrics,
                                      double thickness, bool reversed = false);

// The thumb of one controller's vertical view, drawn over its host's trailing edge (a child of the
// host, kept on top of it).
class ScrollbarThumb : public QWidget {
    Q_OBJECT
public:
    ScrollbarThumb(ScrollController* controller, QWidget* host, QMarginsF padding = QMarginsF());
    ~ScrollbarThumb() override;

    void setController(ScrollController* controller);
    ScrollController* controller() const { return controller_; }
    // Track insets beyond the media padding and the floating bar's clearance.
    void setPadding(QMarginsF padding);

    // The track and thumb in the host's coordinates, as painted now.
    ScrollbarGeometry geometryInHost() const;
    double thickness() const;
    QColor color() const;
    // The fade after scrolling, 0..1, times the sheet's presence.
    double visibility() const;
    double presence() const;
    bool isScrubbing() const { return scrubbing_; }
    bool isHovered() const { return hovered_; }
    double scrubRate() const { return rate_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ScrollPosition* onlyPosition() const;
    QMarginsF trackInsets() const;
    void place();
    void scrolled();
    void setHovered(bool hovered);
    void updateEmphasis();
    void syncSheet(bool animate);
    void endScrub(bool cancelled);
    double trackToScroll() const;

    QPointer<QWidget> host_;
    QPointer<ScrollController> controller_;
    QMarginsF padding_;
    std::unique_ptr<AnimationController> emphasis_;
    std::unique_ptr<CurvedAnimation> emphasisCurve_;
    std::unique_ptr<AnimationController> presence_;
    std::unique_ptr<AnimationController> fade_;
    std::unique_ptr<KitTimer> fadeTimer_;
    QPointer<BoolNotifier> sheetOpen_;
    QMetaObject::Connection sheetConnection_;
    bool hovered_ = false;
    bool scrubbing_ = false;
    QPointF origin_, last_, virtual_;
    double rate_ = 1.0;
    ScrollPosition* scrubbed_ = nullptr;
    std::shared_ptr<ScrollDrag> drag_;
    std::unique_ptr<VelocityTracker> velocity_;
};

struct ScrollbarArgs {
    // The controller of the view inside; none takes the view's own.
    ScrollController* controller = nullptr;
    QWidget* child = nullptr;
    QMarginsF padding = QMarginsF();
    // The views inside that scroll through `controller` get no bar of their own.
    bool ownBar = false;
};

// A view with the kit's scrollbar of its own.
class Scrollbar : public QWidget {
    Q_OBJECT
public:
    explicit Scrollbar(ScrollbarArgs args, QWidget* parent = nullptr);
    ~Scrollbar() override;
    QWidget* child() const { return child_; }
    ScrollbarThumb* thumb() const { return thumb_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> child_;
    ScrollbarThumb* thumb_ = nullptr;
};

// Whether `controller`'s views show the kit's thumb below `context` (the thumbs that exist now).
int scrollbarThumbCount(const QWidget* root);

} // namespace vessa
