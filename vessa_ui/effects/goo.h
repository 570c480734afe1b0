#pragma once
// Goo: the backgrounds of controls side by side drawn as one liquid body. A GooSurface paints the
// merged outline of the GooPanes below it, flat or as one glass pane; pills in a row melt through a
// neck that widens while either is pressed.
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_style.h"
#include "vessa_ui/theme/box_shadow.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vessa {

class GooPane;

// The distance functions the goo outlines are traced with (negative inside).
namespace goo {
// Signed distance from p to `rect` with corner radius r (capped at half the short side).
double roundedDistance(const QRectF& rect, double r, const QPointF& p);
double pillDistance(const QRectF& rect, const QPointF& p);
// A minimum of a and b that rounds off where they are within k of each other.
double smoothMin(double a, double b, double k);
} // namespace goo

// A piece of the body: a pane's painted rectangle in the surface and its press.
struct GooPiece {
    QRectF rect;
    double press = 0;
    bool operator==(const GooPiece&) const = default;
};

// Pieces in drawing order (rows top to bottom, each left to right; empty ones dropped), and the
// merge distance between each consecutive pair (8 + 8 x the larger press in a row, 0 across rows).
std::vector<GooPiece> gooRows(std::vector<GooPiece> pieces);
std::vector<double> gooBlends(const std::vector<GooPiece>& ordered);

// The merged outline of pills `rects`, consecutive ones joined through a neck of merge distance
// blends[i - 1].
QPainterPath gooOutline(const std::vector<QRectF>& rects, const std::vector<double>& blends);

// Paints the goo body of its panes behind its child (laid out to fill it).
class GooSurface : public QWidget {
    Q_OBJECT
public:
    explicit GooSurface(QWidget* parent = nullptr);
    ~GooSurface() override;

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // With glass the body is one glass pane; without, a flat `fill`.
    const std::optional<LiquidGlassStyle>& glass() const { return glass_; }
    void setGlass(const std::optional<LiquidGlassStyle>& glass);
    const QColor& fill() const { return fill_; }
    void setFill(const QColor& fill);
    const std::vector<BoxShadow>& shadows() const { return shadows_; }
    void setShadows(std::vector<BoxShadow> shadows);

    // True when a goo surface lies above `context` (or is it).
    static bool of(const QWidget* context);
    // A button background builder: inside a goo surface a button's background becomes its pill.
    template <class States> static GooPane* buttonBackground(QWidget* context, const States&, QWidget* child);

    // The pieces of the last paint, in drawing order, and their blends.
    std::vector<GooPiece> pieces() const;
    const std::set<GooPane*>& panes() const { return panes_; }
    LiquidGlassPane& pane() { return pane_; }
    // How often the merged outline was built (it is kept while rects and blends stay).
    int outlineBuildCount() const { return outlineBuilds_; }
    // The last pointer-down or pointer-move position over the surface, if any.
    const std::optional<QPointF>& pressPoint() const { return pressPoint_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class GooPane;
    void attachPane(GooPane* pane);
    void detachPane(GooPane* pane);
    const QPainterPath& outlineFor(const std::vector<QRectF>& rects, const std::vector<double>& blends);
    void paintShadows(QPainter& painter, const QPainterPath& outline, const QRectF& bounds);

    QWidget* child_ = nullptr;
    std::optional<LiquidGlassStyle> glass_;
    QColor fill_ = QColor(0, 0, 0, 0);
    std::vector<BoxShadow> shadows_;
    std::set<GooPane*> panes_;
    LiquidGlassPane pane_;
    std::optional<QPointF> pressPoint_;
    struct OutlineCache {
        std::vector<QRectF> rects;
        std::vector<double> blends;
        QPainterPath path;
    };
    std::optional<OutlineCache> outline_;
    int outlineBuilds_ = 0;
    // The blurred shadows of the last outline, with what they were drawn for.
    struct ShadowCache {
        std::vector<QRectF> rects;
        std::vector<double> blends;
        std::vector<BoxShadow> shadows;
        double ratio = 0;
        QImage image;
        QPointF origin;
    };
    std::optional<ShadowCache> shadowCache_;
};

// Wraps a control's background (its child, laid out to fill it) so that the goo surface above paints
// it as one of its pills; outside a surface it is a plain container.
class GooPane : public QWidget {
    Q_OBJECT
public:
    explicit GooPane(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~GooPane() override;

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    GooSurface* surface() const { return surface_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GooSurface;
    // Joins the nearest surface above, leaving the one it was in.
    void rejoin();
    void leave();

    QWidget* child_ = nullptr;
    GooSurface* surface_ = nullptr;
    std::function<void()> stopFollowing_;
    // The widgets between the pane and its surface, whose moves move the pane.
    std::vector<QPointer<QWidget>> watched_;
};

template <class States> GooPane* GooSurface::buttonBackground(QWidget*, const States&, QWidget* child) {
    return new GooPane(child);
}

} // namespace vessa
