/*
 * Merges the painted rectangles of a set of panes into one outline and paints it behind the
 * controls, with blurred shadows and a flat fill or a glass pane. Each GooPane looks for a surface
 * among its parents, registers there and requests a repaint when it, a widget in between or a
 * press transform above it moves. Painting reads the panes afresh, sorts them into rows, gives
 * neighbours a merge distance and traces the necks through a distance field. Outline and shadow
 * image are cached by their inputs. Surface and panes hold raw pointers to each other, so
 * whichever dies first must undo the link.
 */
#include "vessa_ui/effects/goo.h"

#include "vessa_ui/foundation/single_child.h"

#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/liquid_glass_blur.h"
#include "vessa_ui/theme/app_shape.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

namespace goo {

// Folds p into one quadrant around the centre and measures from the centre of the corner arc. The
// square root covers points beyond that arc centre, the min term those short of it. For a 100 x 40
// rectangle with r = 20, the centre gives qx = -30, qy = 0 and so -20, and the middle of the right
// side gives qx = 20 and so 0.
double roundedDistance(const QRectF& rect, double r, const QPointF& p) {
    const double rr = std::min(r, std::min(rect.width(), rect.height()) / 2);
    const QPointF c = rect.center();
    const double qx = std::abs(p.x() - c.x()) - rect.width() / 2 + rr;
    const double qy = std::abs(p.y() - c.y()) - rect.height() / 2 + rr;
    const double mx = std::max(qx, 0.0), my = std::max(qy, 0.0);
    return std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.0) - rr;
}

double pillDistance(const QRectF& rect, const QPointF& p) {
    return roundedDistance(rect, std::min(rect.width(), rect.height()) / 2, p);
}

// h is the weight of a. Once the inputs are k or more apart it clamps to 0 or 1 and the result is
// the plain minimum; at a = b it is 0.5 and the result is a - k / 4, the deepest pull. k must not
// be 0, since it divides.
double smoothMin(double a, double b, double k) {
    const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return b + (a - b) * h - k * h * (1 - h);
}

} // namespace goo

namespace {

// The centres must be less than half the smaller height apart: heights 40 and 30 share a row while
// their centres differ by less than 15 vertically.
bool gooSameRow(const QRectF& a, const QRectF& b) {
    return std::min(a.height(), b.height()) / 2 > std::abs(a.center().y() - b.center().y());
}

// The neck between pill a (left) and pill b (right) of merge distance k, as closed polygons.
QPainterPath gooNeck(const QRectF& a, const QRectF& b, double k) {
    QPainterPath neck;
    neck.setFillRule(Qt::WindingFill);
    const double aShort = std::min(a.width(), a.height()), bShort = std::min(b.width(), b.height());
    // The neck is traced between the centre of a's right end cap and the centre of b's left one,
    // so its ends lie well inside the pills and leave no seam when united with them.
    const double x0 = a.right() - aShort / 2, x1 = b.left() + bShort / 2;
    // The negated comparisons also turn away NaN. With k = 8 and a gap of 6, the point midway is 3
    // from both pills and the pull is 16 / 4 = 4, so the field is -1 there and the pills join; at
    // a gap of 8 it is 4 - 4 = 0 and they stay apart.
    if (!(k > 0) || !(x0 < x1) || !(b.left() - a.right() < k)) return neck;
    // The smooth minimum of width w pulls the surface out by at most w / 4 where both distances are
    // equal, so two pills a gap g apart meet once g < w / 2. Taking w = 2k makes them meet exactly
    // while the gap is under the merge distance, as the neck's own condition above says.
    const double w = 2 * k;
    auto field = [&](const QPointF& p) {
        return goo::smoothMin(goo::pillDistance(a, p), goo::pillDistance(b, p), w);
    };
    // Pills in a row may sit at slightly different heights, so thickness is measured from the
    // slanted line between their centres.
    auto axis = [&](double x) {
        const double t = (x - x0) / (x1 - x0);
        return a.center().y() + (b.center().y() - a.center().y()) * t;
    };
    const double reach = std::max(a.height(), b.height()) / 2 + k;
    // Samples lie at most half a unit apart: a span of 46 takes 92 steps.
    const int n = std::max(2, int(std::ceil((x1 - x0) / 0.5)));
    // Half-thickness of the inside region above (sign -1) or below (+1) the axis at x.
    auto edge = [&](double x, double sign) {
        // Bisection, with lo inside and hi taken as outside. It relies on the axis point at x
        // being inside, which the loop below checks before calling. Sixteen halvings narrow a
        // reach of 28 to about 0.0004.
        double lo = 0, hi = reach;
        for (int step = 0; step < 16; ++step) {
            const double mid = (lo + hi) / 2;
            if (field(QPointF(x, axis(x) + sign * mid)) < 0)
                lo = mid;
            else
                hi = mid;
        }
        return (lo + hi) / 2;
    };
    // The axis point where the field crosses zero between an inside and an outside x.
    auto tip = [&](double inside, double outside) {
        // The inside x may lie on either side of the outside one; the search only needs the two to
        // differ in sign.
        for (int step = 0; step < 16; ++step) {
            const double mid = (inside + outside) / 2;
            if (field(QPointF(mid, axis(mid))) < 0)
                inside = mid;
            else
                outside = mid;
        }
        const double x = (inside + outside) / 2;
        return QPointF(x, axis(x));
    };
    // Where the two distances differ by w or more, the smooth minimum equals the plain one and the
    // edge is the pill's own outline, which gooOutline adds anyway.
    auto inNeck = [&](const QPointF& q) {
        return w > std::abs(goo::pillDistance(a, q) - goo::pillDistance(b, q));
    };
    QPolygonF top, bottom;
    // Closes the current run into a ring: the top edge left to right, then the bottom edge right
    // to left. Without the reversal the polygon would cross itself. With nothing collected it adds
    // nothing, so it can be called at every break.
    auto endRun = [&] {
        if (!top.isEmpty() || !bottom.isEmpty()) {
            QPolygonF polygon = top;
            for (auto it = bottom.crbegin(); it != bottom.crend(); ++it)
                polygon << *it;
            neck.addPolygon(polygon);
            neck.closeSubpath();
        }
        top.clear();
        bottom.clear();
    };
    bool running = false, previousOutside = false;
    double previousX = x0;
    for (int i = 0; i <= n; ++i) {
        const double x = x0 + (x1 - x0) * i / n;
        const bool inside = field(QPointF(x, axis(x))) < 0;
        if (!inside) {
            // The run ends in a gap, so it closes in a point at the crossing instead of a blunt
            // edge one sample short. The tip goes into top alone, because the reversed bottom edge
            // continues from there.
            if (running) top << tip(previousX, x);
            endRun();
            running = false;
        } else {
            const QPointF up(x, axis(x) - edge(x, -1)), down(x, axis(x) + edge(x, 1));
            if (inNeck(up) || inNeck(down)) {
                // The mirror case: a run that starts on leaving a gap begins with its tip, here
                // with the inside x on the right.
                if (!running && i > 0 && previousOutside) top << tip(x, previousX);
                running = true;
                top << up;
                bottom << down;
            } else {
                endRun();
                running = false;
            }
        }
        previousOutside = !inside;
        previousX = x;
    }
    // A run that still touches the neck at x1 has not been closed by the loop.
    endRun();
    return neck;
}

} // namespace

// A row is measured against its first, topmost piece and not the previous one, so a slowly
// descending chain cannot grow into one row. With heights of 40 and centres at 0, 15 and 30, the
// second joins the first, but the third is 30 away, not under 20, and starts a new row.
std::vector<GooPiece> gooRows(std::vector<GooPiece> pieces) {
    std::erase_if(pieces, [](const GooPiece& p) { return p.rect.isEmpty(); });
    std::stable_sort(pieces.begin(), pieces.end(), [](const GooPiece& a, const GooPiece& b) {
        return a.rect.center().y() < b.rect.center().y();
    });
    std::vector<GooPiece> ordered;
    ordered.reserve(pieces.size());
    std::size_t rowStart = 0;
    // Sorts only the finished range by x. The pieces from end on keep their vertical order, which
    // the loop needs for its next comparisons.
    auto closeRow = [&](std::size_t end) {
        std::stable_sort(
            pieces.begin() + std::ptrdiff_t(rowStart), pieces.begin() + std::ptrdiff_t(end),
            [](const GooPiece& a, const GooPiece& b) { return a.rect.center().x() < b.rect.center().x(); });
        ordered.insert(ordered.end(), pieces.begin() + std::ptrdiff_t(rowStart),
                       pieces.begin() + std::ptrdiff_t(end));
        rowStart = end;
    };
    for (std::size_t i = 1; i < pieces.size(); ++i)
        if (!gooSameRow(pieces[rowStart].rect, pieces[i].rect)) closeRow(i);
    if (!pieces.empty()) closeRow(pieces.size());
    return ordered;
}

// The result is one shorter than the pieces, and entry i - 1 belongs to the pair i - 1, i. Presses
// of 0 and 0.5 in a row give 8 + 8 x 0.5 = 12.
std::vector<double> gooBlends(const std::vector<GooPiece>& ordered) {
    std::vector<double> blends;
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        const GooPiece &a = ordered[i - 1], &b = ordered[i];
        blends.push_back(gooSameRow(a.rect, b.rect) ? 8.0 + 8.0 * std::max(a.press, b.press) : 0.0);
    }
    return blends;
}

QPainterPath gooOutline(const std::vector<QRectF>& rects, const std::vector<double>& blends) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& r : rects)
        path.addPath(roundedSuperellipsePath(
            r, BorderRadius::circular(std::min(std::abs(r.width()), std::abs(r.height())) / 2)));
    for (std::size_t i = 1; i < rects.size(); ++i) {
        // A missing blend counts as 0, which yields an empty neck and skips the costly union.
        const QPainterPath neck =
            gooNeck(rects[i - 1], rects[i], i - 1 < blends.size() ? blends[i - 1] : 0.0);
        if (!neck.isEmpty()) path = path.united(neck);
    }
    return path;
}

// ---- GooSurface

GooSurface::GooSurface(QWidget* parent) : QWidget(parent), pane_(this) {
    // Presses land on the controls inside; the surface watches them go by.
    qApp->installEventFilter(this);
}

GooSurface::~GooSurface() {
    // Works on a copy because leave() calls detachPane, which erases from panes_. Panes that are
    // children of the surface are destroyed after this body, and by then they no longer point to
    // it.
    const auto panes = panes_;
    for (GooPane* pane : panes)
        pane->leave();
    pane_.dispose();
}

void GooSurface::setChild(QWidget* child) {
    adoptFillingChild(this, child_, child);
}

void GooSurface::setGlass(const std::optional<LiquidGlassStyle>& glass) {
    if (glass == glass_) return;
    glass_ = glass;
    update();
}

void GooSurface::setFill(const QColor& fill) {
    if (fill == fill_) return;
    fill_ = fill;
    update();
}

// The shadow image needs no reset here, since paintShadows compares the list it was drawn with.
void GooSurface::setShadows(std::vector<BoxShadow> shadows) {
    if (shadows == shadows_) return;
    shadows_ = std::move(shadows);
    update();
}

bool GooSurface::of(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (qobject_cast<const GooSurface*>(w)) return true;
    return false;
}

// Computed from the panes' current state on each call. The set is ordered by address, so the
// drawing order comes from gooRows alone. A pane without a press transform above it counts as
// unpressed.
std::vector<GooPiece> GooSurface::pieces() const {
    std::vector<GooPiece> raw;
    raw.reserve(panes_.size());
    for (GooPane* pane : panes_) {
        if (pane->width() <= 0 || pane->height() <= 0 || !pane->isVisibleTo(this)) continue;
        const QRectF rect = ElasticPress::paintBoundsOf(pane).translated(pane->mapTo(this, QPoint()));
        const PressTransform* transform = PressTransform::above(pane);
        raw.push_back({rect, transform ? transform->press() : 0.0});
    }
    return gooRows(std::move(raw));
}

void GooSurface::attachPane(GooPane* pane) {
    panes_.insert(pane);
    update();
}

void GooSurface::detachPane(GooPane* pane) {
    panes_.erase(pane);
    update();
}

// Compares the rectangles and blends exactly, so any movement rebuilds the path. The returned
// reference points into the cache and holds until the next rebuild.
const QPainterPath& GooSurface::outlineFor(const std::vector<QRectF>& rects,
                                           const std::vector<double>& blends) {
    if (!outline_ || outline_->rects != rects || outline_->blends != blends) {
        outline_ = OutlineCache{rects, blends, gooOutline(rects, blends)};
        ++outlineBuilds_;
    }
    return outline_->path;
}

// Needs outlineFor to have run for the same paint, because the cache key is taken from outline_.
// An offset of (3, 4) with a blur radius of 10 gives a reach of 5 + 20 = 25 around the bounds.
void GooSurface::paintShadows(QPainter& painter, const QPainterPath& outline, const QRectF& bounds) {
    double reach = 0, sigma = 0;
    for (const BoxShadow& s : shadows_) {
        reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + 2 * s.blurRadius);
        sigma = std::max(sigma, s.blurSigma());
    }
    const double ratio = devicePixelRatioF();
    if (!shadowCache_ || shadowCache_->rects != outline_->rects || shadowCache_->blends != outline_->blends ||
        shadowCache_->shadows != shadows_ || shadowCache_->ratio != ratio) {
        // Room for the blur to fade out before the image's clamped edge.
        const double margin = reach + 3 * sigma + 1;
        const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
        const QSize size(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
        ShadowCache cache{outline_->rects, outline_->blends, shadows_, ratio, QImage(), area.topLeft()};
        cache.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        cache.image.fill(Qt::transparent);
        addBlurredShadows(cache.image, ratio, shadows_, [&](QPainter& p, const BoxShadow& s) {
            // Shifts surface coordinates to the image's top left corner and adds the shadow's own
            // offset.
            p.translate(s.offset - area.topLeft());
            p.fillPath(outline, s.color);
        });
        cache.image.setDevicePixelRatio(ratio);
        shadowCache_ = std::move(cache);
    }
    QPainterPath clip;
    // With the odd-even rule a point inside both the rectangle and a pill is counted twice and
    // drops out, so the shadow does not show through a translucent body.
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRect(bounds.adjusted(-reach, -reach, reach, reach));
    clip.addPath(outline);
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(shadowCache_->origin, shadowCache_->image);
    painter.restore();
}

bool GooSurface::event(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)
        pressPoint_ = static_cast<QMouseEvent*>(event)->position();
    return QWidget::event(event);
}

// Installed on the application, so it sees events for objects that are not widgets too; the type
// check must come before the casts. Positions arrive in the watched widget's coordinates and are
// mapped through global ones. Returning false lets the controls receive the event as usual.
bool GooSurface::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove) && watched != this &&
        watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (isAncestorOf(widget))
            pressPoint_ = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
    }
    return false;
}

void GooSurface::paintEvent(QPaintEvent*) {
    const std::vector<GooPiece> ordered = pieces();
    if (ordered.empty()) {
        pane_.clear();
        return;
    }
    std::vector<QRectF> rects;
    rects.reserve(ordered.size());
    for (const GooPiece& p : ordered)
        rects.push_back(p.rect);
    const std::vector<double> blends = gooBlends(ordered);
    QRectF bounds = rects.front();
    for (const QRectF& r : rects)
        bounds = bounds.united(r);
    const QPainterPath& outline = outlineFor(rects, blends);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!shadows_.empty()) paintShadows(painter, outline, bounds);
    if (!glass_) {
        pane_.clear();
        painter.fillPath(outline, fill_);
        return;
    }
    std::size_t top = 0;
    // The most pressed piece carries the glow; on a tie the later one in drawing order wins.
    for (std::size_t i = 1; i < ordered.size(); ++i)
        if (ordered[i].press >= ordered[top].press) top = i;
    const QRectF& topRect = rects[top];
    LiquidGlassGoo goo;
    // The glass is given its geometry relative to the top left of the bounds, so path, pieces and
    // glow centre are all shifted alike.
    goo.path = outline.translated(-bounds.topLeft());
    goo.pieces.reserve(rects.size());
    for (const QRectF& r : rects)
        goo.pieces.push_back(r.translated(-bounds.topLeft()));
    goo.blends = blends;
    LiquidGlassPaintOptions options;
    // The stored pointer position may be old or over another pill, so it counts only inside the
    // glowing one. At a press of 0.5 the glow gets 0.5 x 0.16 = 0.08, and at rest 0.
    const QPointF centre = pressPoint_ && topRect.contains(*pressPoint_) ? *pressPoint_ : topRect.center();
    options.glow = LiquidGlassGlow{centre - bounds.topLeft(), topRect.height() / std::numbers::sqrt2,
                                   ordered[top].press * 0.16, 0};
    options.group = LiquidGlassGroup::of(this);
    pane_.paint(&painter, bounds, goo, *glass_, options);
}

void GooSurface::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

// ---- GooPane

GooPane::GooPane(QWidget* child, QWidget* parent) : QWidget(parent) {
    setChild(child);
    // Joins at once when built with a parent; otherwise the ParentChange event does it later.
    rejoin();
}

GooPane::~GooPane() {
    leave();
}

QSize GooPane::sizeHint() const {
    return child_ ? child_->sizeHint() : QWidget::sizeHint();
}

QSize GooPane::minimumSizeHint() const {
    return child_ ? child_->minimumSizeHint() : QWidget::minimumSizeHint();
}

void GooPane::setChild(QWidget* child) {
    adoptFillingChild(this, child_, child);
}

// Staying under the same surface changes nothing; otherwise the old links are dropped before new
// ones are made, even when no surface is found.
void GooPane::rejoin() {
    GooSurface* found = nullptr;
    for (QWidget* w = parentWidget(); w && !found; w = w->parentWidget())
        found = qobject_cast<GooSurface*>(w);
    if (found == surface_) return;
    leave();
    if (!found) return;
    surface_ = found;
    // The callback goes to press transforms that may outlive the surface, so it holds a guarded
    // pointer.
    QPointer<GooSurface> guard(found);
    stopFollowing_ = ElasticPress::followPresses(this, [guard] {
        if (guard) guard->update();
    });
    // A widget receives no Move event when one of its parents moves, so those in between are
    // watched directly.
    for (QWidget* w = parentWidget(); w && w != found; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.emplace_back(w);
    }
    found->attachPane(this);
}

// Does nothing when no surface is joined, so repeated calls are harmless. Watched widgets may
// already be gone, hence the null check on each.
void GooPane::leave() {
    if (!surface_) return;
    if (stopFollowing_) stopFollowing_();
    stopFollowing_ = nullptr;
    for (const QPointer<QWidget>& w : watched_)
        if (w) w->removeEventFilter(this);
    watched_.clear();
    GooSurface* surface = surface_;
    surface_ = nullptr;
    surface->detachPane(this);
}

bool GooPane::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    // A pane gets no ParentChange when one of its ancestors is moved to another parent, so being
    // shown also repeats the search.
    case QEvent::Show:
        rejoin();
        break;
    case QEvent::Resize:
        if (child_) child_->setGeometry(rect());
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Hide:
        // The surface paints the pill, so a change of the pane's geometry or visibility has to
        // repaint the surface and not just the pane.
        if (surface_) surface_->update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool GooPane::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (surface_) surface_->update();
        break;
    default:
        break;
    }
    return false;
}

} // namespace vessa
