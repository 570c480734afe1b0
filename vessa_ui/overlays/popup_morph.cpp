/*
 * Morphs a popup between its trigger and its open content. The free functions are pure: for a
 * given time they return the body's shape, the droplet and the opacities of that moment.
 * PopupMorph's paintEvent turns the animation's value into such a time, paints the body, shadows
 * and trigger picture itself, and writes into the effect's state how the content is to be drawn
 * right after. statusChanged has to run as a reversal starts, since the return begins from the
 * values it saves. Without a source image, closing is a plain scale and fade.
 */
#include "vessa_ui/overlays/popup_morph.h"

#include "vessa_ui/effects/goo_pair.h"
#include "vessa_ui/effects/liquid_glass_blur.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/simulation.h"
#include "vessa_ui/foundation/single_child.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QGraphicsEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {

// t is not clamped, so a spring value above 1 carries a shape past its end and back.
double morphLerp(double a, double b, double t) {
    return a + (b - a) * t;
}
QPointF morphLerp(QPointF a, QPointF b, double t) {
    return a + (b - a) * t;
}
double morphSign(double v) {
    return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0;
}
QRectF morphCentred(QPointF c, double w, double h) {
    return QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
}
const SpringSimulation& morphOpenSpring() {
    static const SpringSimulation s({1, 400, 30.16}, 0, 1, 0);
    return s;
}
const SpringSimulation& morphCornerSpring() {
    static const SpringSimulation s({1, 324, 27}, 1, 0, 0);
    return s;
}
const SpringSimulation& morphDropletSpring() {
    static const SpringSimulation s(dropletSpring(), 0, 1, 0);
    return s;
}
// Translate to rect's centre, scale, translate back by the content's centre.
QTransform morphContentTransform(const QRectF& rect, double scale, const QRectF& content) {
    // QTransform applies the last added step first. With content 200 by 100 at the origin, scale
    // 0.5 and a rect centred on (50, 50), the corner (200, 100) goes to (100, 50), then (50, 25),
    // then (100, 75).
    QTransform t;
    t.translate(rect.center().x(), rect.center().y());
    t.scale(scale, scale);
    t.translate(-content.center().x(), -content.center().y());
    return t;
}
QImage morphBlurred(QImage image, double sigma) {
    if (sigma < 0.1 || image.isNull()) return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // sigma is in logical pixels: 4 at a pixel ratio of 2 blurs by 8. image is a by-value
    // parameter, so the caller's picture stays sharp.
    liquidGlassBlur(image, image.rect(), sigma * image.devicePixelRatio());
    return image;
}

} // namespace

double popupPulse(double t, double T, double k) {
    if (t <= 0) return 0;
    const double x = t / T;
    // Rises from 0 to exactly 1 at t = T, then dies away; a larger k makes the peak narrower. With
    // k = 2, t = 2T gives 4 * exp(-2), about 0.54.
    return std::pow(x, k) * std::exp(k * (1 - x));
}

QSizeF popupBeyondRound(const QRectF& r) {
    // At least one side is 0: a 60 by 40 rectangle gives (20, 0).
    return QSizeF(std::max(0.0, r.width() - r.height()), std::max(0.0, r.height() - r.width()));
}

QRectF popupDropAnchor(const QRectF& localAnchor, bool bareSource) {
    return bareSource ? localAnchor.adjusted(-12, -6, 12, 6) : localAnchor;
}

QRectF popupGlyphIn(const QRectF& droplet, const QRectF& localAnchor, const QRectF& dropAnchor) {
    // Keeps the picture's share of the drop anchor: a 24 by 24 anchor in a 48 by 36 drop takes
    // half the droplet's width and two thirds of its height. An empty drop gives 1, which avoids
    // dividing by 0.
    const double sx = dropAnchor.width() > 0 ? localAnchor.width() / dropAnchor.width() : 1;
    const double sy = dropAnchor.height() > 0 ? localAnchor.height() / dropAnchor.height() : 1;
    return morphCentred(droplet.center(), droplet.width() * sx, droplet.height() * sy);
}

PopupOpening popupOpeningOf(double t, const QRectF& box, const QRectF& drop, bool withPicture) {
    PopupOpening o;
    const double p = morphOpenSpring().x(t);
    const double shortest = std::min(drop.width(), drop.height());
    // The body starts as a small square and ends as the box. With a 200 by 300 box and a 48 by 36
    // drop, w starts at 0.41 * 36 / 200 = 0.0738 and h at 200, so both sides are 14.76; extra then
    // adds 12 to the width.
    const double w = morphLerp(box.width() > 0 ? 0.41 * shortest / box.width() : 1, 1, p);
    const double h = morphLerp(box.width(), box.height(), p);
    const double dy = box.center().y() - drop.center().y();
    // A push from the drop towards the box, absent when the centres are level. For dy = 100 it
    // peaks at 23 + 12.4 = 35.4 after 0.098 seconds.
    const double wobble = withPicture ? morphSign(dy) *
                                            (std::min(1.0, std::abs(dy) / 30) * 23 + std::abs(dy) * 0.124) *
                                            popupPulse(t, 0.098, 3.3)
                                      : 0;
    const QSizeF extra = popupBeyondRound(drop) * std::clamp(1 - p, 0.0, 1.0);
    const QPointF c = morphLerp(drop.center(), box.center(), p) + QPointF(0, wobble);
    o.rect = morphCentred(c, std::max(0.0, box.width() * w + extra.width()),
                          std::max(0.0, h * w + extra.height()));
    // For a 200-wide box r0 starts at 120 against h / 2 = 100, so the body begins fully round. The
    // spring is held for 0.07 seconds, then falls and leaves 24.
    const double r0 = box.width() * 0.48 * morphCornerSpring().x(std::max(0.0, t - 0.07)) + 24;
    o.radius = std::max(0.0, std::min(h / 2, r0) * w);
    o.reveal = p;
    if (withPicture) {
        const QSizeF size = drop.size() * morphLerp(1, 0.25, p);
        // Half the quarter-size droplet plus 28 and 8, the blend and rim depth that paintOpening
        // uses, so the droplet comes to rest well inside the box. A 48-wide drop gives 6 + 36 =
        // 42.
        const double inset = std::max(drop.width(), drop.height()) * 0.25 / 2 + 28 + 8;
        const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
        QPointF target = box.center();
        // std::clamp needs a lower bound not above the upper one; a box too small for the inset
        // keeps its centre as the target.
        if (inner.width() > 0 && inner.height() > 0) {
            const QPointF quarter = morphLerp(drop.center(), box.center(), 0.25);
            target = QPointF(std::clamp(quarter.x(), inner.left(), inner.right()),
                             std::clamp(quarter.y(), inner.top(), inner.bottom()));
        }
        o.droplet = morphCentred(morphLerp(drop.center(), target, p), size.width(), size.height());
    }
    return o;
}

PopupReturn popupReturnOf(double tau, const QRectF& start, const QRectF& drop,
                          const std::optional<PopupOpening>& opening) {
    PopupReturn r;
    // A return that interrupts an opening starts from the shape reached so far, not from the full
    // rectangle.
    const QRectF from = opening ? opening->rect : start;
    const double r0 = opening ? opening->radius : 24;
    QRectF dropFrom;
    if (opening && opening->droplet) {
        dropFrom = *opening->droplet;
    } else {
        dropFrom =
            morphCentred(morphLerp(drop.center(), from.center(), 0.25), drop.width() / 4, drop.height() / 4);
    }
    // k is 1 until 0.4 seconds and eases to 0 at 0.5. It shrinks the spring's remaining distance
    // from 1, so d ends at exactly 1: a spring at 1.04 with k 0.5 gives 1.02.
    const double k = 1 - Curves::easeIn()->transform(std::clamp((tau - 0.4) / 0.1, 0.0, 1.0));
    const double d = (morphDropletSpring().x(tau) - 1) * k + 1;
    const double dy = from.center().y() - drop.center().y();
    // The body is pushed away from the drop and the droplet the opposite way, which stretches the
    // pair. For dy = 200 the caps 22 and 19 apply; for dy = 60 the peaks are 12.6 and 15. Both
    // vanish with k.
    const double w1 = std::min(std::abs(dy) * 0.21, 22.0) * popupPulse(tau, 0.072, 2.4);
    const double w2 = std::min(std::abs(dy) * 0.25, 19.0) * popupPulse(tau, 0.176, 4.9);
    const double longest = std::max(from.width(), from.height());
    // The height runs to the width while everything shrinks, so the body ends square before extra
    // is added. A 200 by 300 start and a 48 by 36 drop end at 200 * 14.76 / 300 = 9.84 a side.
    const double scale =
        morphLerp(1, longest > 0 ? 0.41 * std::min(drop.width(), drop.height()) / longest : 1, d);
    const QSizeF extra = popupBeyondRound(drop) * std::clamp(d, 0.0, 1.0);
    const QPointF c = morphLerp(from.center(), drop.center(), d) + QPointF(0, morphSign(dy) * w1 * k);
    r.rect = morphCentred(c, std::max(0.0, from.width() * scale + extra.width()),
                          std::max(0.0, morphLerp(from.height(), from.width(), d) * scale + extra.height()));
    r.radius = std::max(0.0, morphLerp(r0, from.width() / 2, d) * scale);
    const QPointF dc = morphLerp(dropFrom.center(), drop.center(), d) - QPointF(0, morphSign(dy) * w2 * k);
    r.droplet = morphCentred(dc, morphLerp(dropFrom.width(), drop.width(), d),
                             morphLerp(dropFrom.height(), drop.height(), d));
    // The interval covers 0.3 to 0.45 seconds of the 0.5; as q rises there, it takes the bridge
    // away.
    static const Interval snap(0.6, 0.9, Curves::easeInOut());
    r.q = snap.transform(std::clamp(tau / 0.5, 0.0, 1.0));
    // Grows from 0 to 28 over the first 0.05 seconds, so the bridge does not appear at a jump; at
    // 0.025 it is 14.
    r.bridge = std::min(1.0, tau / 0.05) * 28 * (1 - r.q);
    r.d = d;
    r.settle = std::clamp(1 - d, 0.0, 1.0);
    // Continues from the content opacity the opening had reached, and is 0 from 0.1 seconds on.
    r.fade = (opening ? std::clamp(opening->reveal, 0.0, 1.0) : 1.0) *
             (1 - Curves::easeOut()->transform(std::clamp(tau / 0.1, 0.0, 1.0)));
    r.pictureOpacity = morphLerp(0.2, 1, Curves::ease()->transform(std::clamp(tau / 0.47, 0.0, 1.0)));
    return r;
}

PopupFadeClose popupFadeCloseOf(double t) {
    // One eased value drives both: at e = 0.5 the scale is 0.9 and the opacity 0.5.
    const double e = Curves::easeOut()->transform(std::clamp(t, 0.0, 1.0));
    return {morphLerp(1, 0.8, e), 1 - e};
}

void PopupSourceImage::setImage(QImage image) {
    image_ = std::move(image);
    Q_EMIT changed();
}

void PopupSourceImage::release() {
    if (image_.isNull()) return;
    image_ = QImage();
    Q_EMIT changed();
}

// ---- the widget ----

// How the content is painted this frame, in the morph's coordinates.
struct PopupContentPaint {
    bool visible = true;
    // While set, the effect draws the source as it is and the other fields are not read.
    bool plain = true;
    QTransform transform;
    double opacity = 1;
    double blur = 0;
    // Set on the painter before transform, so it stays put in the morph while the content moves
    // under it.
    std::optional<QPainterPath> clip;
};

class PopupMorph::Host : public QWidget {
public:
    explicit Host(QWidget* parent) : QWidget(parent) {}
    void setChild(QWidget* child) { adoptFillingChild(this, child_, child); }
    QWidget* child() const { return child_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (child_) child_->setGeometry(rect());
    }

private:
    QWidget* child_ = nullptr;
};

class PopupMorph::ContentEffect : public QGraphicsEffect {
public:
    ContentEffect(PopupMorph* morph) : morph_(morph) {}
    PopupContentPaint state;
    // updateBoundingRect is protected in QGraphicsEffect, so the morph reaches it through this. It
    // is due when plain flips, as boundingRectFor depends on it.
    void refresh() { updateBoundingRect(); }

    QRectF boundingRectFor(const QRectF& rect) const override {
        if (state.plain) return rect;
        // The content may be painted anywhere over the morph.
        const QPointF at = morph_->host_->pos();
        return rect.united(QRectF(-at, QSizeF(morph_->size())));
    }

protected:
    void draw(QPainter* painter) override {
        if (state.plain) {
            drawSource(painter);
            return;
        }
        if (!state.visible || state.opacity <= 0) return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        const QPointF at = morph_->host_->pos();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        // The painter starts in the host's coordinates. This moves it to the morph's, in which
        // clip and transform are given; the later translate by at leads back to the host's, where
        // offset is measured.
        painter->translate(-at);
        if (state.clip) painter->setClipPath(*state.clip, Qt::IntersectClip);
        painter->setTransform(state.transform, true);
        painter->translate(at);
        painter->setOpacity(painter->opacity() * std::clamp(state.opacity, 0.0, 1.0));
        if (state.blur >= 0.1)
            painter->drawImage(QPointF(offset), morphBlurred(pixmap.toImage(), state.blur));
        else
            painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    PopupMorph* morph_;
};

PopupMorph::PopupMorph(Animation* animation, PopupSourceImage* sourceImage, QWidget* parent)
    : QWidget(parent), animation_(animation), sourceImage_(sourceImage), pane_(this) {
    setObjectName("popup-morph");
    host_ = new Host(this);
    effect_ = new ContentEffect(this);
    host_->setGraphicsEffect(effect_);
    effect_->setEnabled(false);
    connect(animation, &Animation::valueChanged, this, [this] { update(); });
    connect(animation, &Animation::statusChanged, this, [this] { statusChanged(); });
    if (sourceImage) connect(sourceImage, &PopupSourceImage::changed, this, [this] { update(); });
}

PopupMorph::~PopupMorph() {
    // The effect asks this widget for its size while Qt takes the children down.
    host_->setGraphicsEffect(nullptr);
    // Removing the effect from the host has already deleted it.
    effect_ = nullptr;
    pane_.dispose();
}

void PopupMorph::setContent(QWidget* content) {
    host_->setChild(content);
}

QWidget* PopupMorph::content() const {
    return host_->child();
}

void PopupMorph::setContentRect(const QRectF& rect) {
    // toAlignedRect grows to whole pixels: x 10.4 with width 100.2 becomes x 10 with width 101.
    // contentRect returns this rounded rectangle, and the morph is computed from it.
    const QRect r = rect.toAlignedRect();
    if (host_->geometry() == r) return;
    host_->setGeometry(r);
    update();
}

QRectF PopupMorph::contentRect() const {
    return QRectF(host_->geometry());
}

void PopupMorph::setParams(const PopupMorphParams& params) {
    params_ = params;
    update();
}

bool PopupMorph::reversing() const {
    return animation_ && animation_->status() == AnimationStatus::reverse;
}

double PopupMorph::openTime() const {
    return animation_ ? animation_->value() * kPopupOpenSeconds : kPopupOpenSeconds;
}

double PopupMorph::returnTau() const {
    const double v = animation_ ? animation_->value() : 0;
    // A fraction, not seconds: 0 at the value where the reversal began, 1 at value 0. From 0.5, a
    // value of 0.25 gives 0.5, so an interrupted opening still runs through the whole return.
    const double t = returnFrom_ <= 0 ? 1.0 : std::clamp(1 - v / returnFrom_, 0.0, 1.0);
    return t;
}

void PopupMorph::statusChanged() {
    if (!reversing()) {
        update();
        return;
    }
    // Saved once as the reversal starts, so the return keeps one starting point whatever the
    // callbacks would answer later. cachedTime_ stays empty after a full opening, which is how the
    // painting tells the two cases apart.
    returnFrom_ = animation_->value();
    cachedTime_ = animation_->value() < 1 ? std::optional<double>(openTime()) : std::nullopt;
    cachedPlatter_ = platter_ ? platter_() : true;
    returnRect_ = topCard_ && !size().isEmpty() ? topCard_() : std::nullopt;
    update();
}

bool PopupMorph::isSettled() const {
    return !reversing() && (!animation_ || animation_->value() >= 1);
}

bool PopupMorph::paintsNothing() const {
    if (isSettled()) return false;
    return sourceImage_ && !sourceImage_->hasImage() && !(reversing() && sourceImage_ == nullptr);
}

std::optional<QRectF> PopupMorph::bodyRect() const {
    if (isSettled()) return std::nullopt;
    const QRectF box = contentRect();
    const QRectF drop = popupDropAnchor(params_.anchor, params_.bareSource);
    // The same functions and inputs as in the painting, so this rectangle follows the painted
    // body.
    if (!reversing()) return popupOpeningOf(openTime(), box, drop, sourceImage_ != nullptr).rect;
    if (!sourceImage_) return std::nullopt;
    std::optional<PopupOpening> o;
    const QRectF start = returnRect_.value_or(box);
    if (cachedTime_) o = popupOpeningOf(*cachedTime_, start, drop, true);
    return popupReturnOf(returnTau() * kPopupDismissSeconds, start, drop, o).rect;
}

std::optional<PopupFadeClose> PopupMorph::fadeClose() const {
    if (!reversing() || sourceImage_) return std::nullopt;
    return popupFadeCloseOf(returnTau());
}

void PopupMorph::paintPicture(QPainter& p, const QRectF& droplet, double opacity, double blur) {
    if (!sourceImage_ || !sourceImage_->hasImage() || opacity <= 0) return;
    const QRectF drop = popupDropAnchor(params_.anchor, params_.bareSource);
    const QRectF dst = popupGlyphIn(droplet, params_.anchor, drop);
    p.save();
    p.setOpacity(p.opacity() * std::min(1.0, opacity));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (blur > 0)
        p.drawImage(dst, morphBlurred(sourceImage_->image(), blur));
    else
        p.drawImage(dst, sourceImage_->image());
    p.restore();
}

void PopupMorph::paintBody(QPainter& p, const QPainterPath& outline, const QRectF& rect, double radius,
                           double shadowStrength, const QColor& fill,
                           const std::optional<LiquidGlassRim>& rim, const LiquidGlassStyle* style,
                           double glassOpacity, const std::optional<QRectF>& droplet, double bridge,
                           const std::optional<QRectF>& hold) {
    if (params_.glass && style) {
        LiquidGlassPaintOptions options;
        options.hold = hold;
        options.rim = rim;
        auto paintPane = [&](QPainter* painter) {
            if (!droplet) {
                pane_.paint(painter, rect, LiquidGlassCorners::circular(radius), *style, options);
                return;
            }
            const QRectF bounds = outline.boundingRect();
            LiquidGlassGoo goo;
            // The goo is described relative to bounds, the rectangle handed to the pane.
            goo.path = outline.translated(-bounds.topLeft());
            goo.pieces = {rect.translated(-bounds.topLeft()), droplet->translated(-bounds.topLeft())};
            // bridge reaches 0 late in a return; the floor keeps the blend above zero.
            goo.blends = {std::max(0.001, bridge)};
            goo.extra = std::max(0.001, radius);
            pane_.paint(painter, bounds, goo, *style, options);
        };
        const int alpha = int(std::lround(std::clamp(glassOpacity, 0.0, 1.0) * 255));
        if (alpha >= 255)
            paintPane(&p);
        else
            LiquidGlassFade::push(&p, QPointF(), alpha, paintPane);
    } else {
        pane_.clear();
    }
    // Only rect casts a shadow, not the droplet. The outline is cut out because glass and a
    // translucent fill would let the shadow show.
    shadows_.paint(&p, rect, radius, params_.shadows, shadowStrength, &outline);
    p.fillPath(outline, fill);
    if (rim) rim->paintLine(&p, rect, radius);
}

void PopupMorph::paintOpening(QPainter& p) {
    PopupContentPaint& content = effect_->state;
    const bool withPicture = sourceImage_ != nullptr;
    // The fade close calls this too, with the time frozen at the interruption.
    const double time = reversing() ? cachedTime_.value_or(kPopupOpenSeconds) : openTime();
    const bool platter = reversing() ? cachedPlatter_ : (platter_ ? platter_() : true);
    const QRectF box = contentRect();
    const QRectF drop = popupDropAnchor(params_.anchor, params_.bareSource);
    const PopupOpening o = popupOpeningOf(time, box, drop, withPicture);
    // Scaled by width alone, so the content keeps its proportions and the clip cuts what the
    // body's height does not cover.
    const QTransform T =
        morphContentTransform(o.rect, box.width() > 0 ? o.rect.width() / box.width() : 1, box);
    content.plain = false;
    content.visible = true;
    content.transform = T;
    content.opacity = 1;
    content.blur = 0;
    content.clip.reset();
    // Without the platter only the content moves, already set above to full opacity and no clip.
    if (!platter) {
        pane_.clear();
        return;
    }
    const double reveal = std::clamp(o.reveal, 0.0, 1.0);
    const QPainterPath path = roundedSuperellipsePath(o.rect, BorderRadius::circular(o.radius));
    // A depth of 0 or more draws the body's path alone; below 0 the outline joins body and
    // droplet. No droplet counts as 8, which gives the rim its full share.
    const double depth = o.droplet ? gooPairDepth(o.rect, *o.droplet, o.radius, 28) : 8;
    const bool standard = params_.glass && params_.glass->standardQuality;
    const QPainterPath outline =
        depth >= 0 ? path : gooPairOutline(o.rect, *o.droplet, standard, o.radius, 28);
    std::optional<LiquidGlassRim> rim;
    if (params_.glass && depth >= 0) rim = params_.glass->rim.scale(reveal * std::min(1.0, depth / 8));
    std::optional<LiquidGlassStyle> style;
    if (params_.glass) {
        style = LiquidGlassStyle::lerp(params_.glass->regular, params_.glass->menu, reveal);
        style = style->copyWith(style->blur, params_.glass->menu.hazeBlur);
    }
    // Built from box and drop only, so it does not vary with the time. A 200 by 300 box adds 30 on
    // each side.
    QRectF hold = box.united(drop);
    const double grow = 0.1 * std::max(box.width(), box.height());
    hold.adjust(-grow, -grow, grow, grow);
    QColor fill;
    if (params_.glass) {
        fill = params_.sourceColor;
        fill.setAlphaF(float(fill.alphaF() * (1 - reveal)));
    } else {
        fill = lerpColor(params_.sourceColor, params_.surfaceColor, reveal);
    }
    const double glassOpacity = params_.bareSource ? std::min(1.0, time / 0.1) : 1.0;
    paintBody(p, outline, o.rect, o.radius, reveal, fill, rim, style ? &*style : nullptr, glassOpacity,
              depth >= 0 ? std::nullopt : o.droplet, 28, hold);
    if (withPicture && o.droplet) {
        // The picture is gone by a reveal of 0.25; at 0.125 it has opacity 0.5 and blur 2.
        const double f = std::min(1.0, reveal / 0.25);
        paintPicture(p, *o.droplet, 1 - f, 4 * f);
    }
    if (reveal > 0) {
        content.clip = path;
        content.opacity = reveal;
        const double a = 4 * (1 - reveal), b = 1.9 * popupPulse(time, 0.069, 2.1);
        // Successive Gaussian blurs add as squares: a = 3 and b = 1.9 give about 3.55.
        content.blur = std::sqrt(a * a + b * b);
    } else {
        content.visible = false;
    }
}

void PopupMorph::paintReturn(QPainter& p) {
    PopupContentPaint& content = effect_->state;
    content.plain = false;
    content.clip.reset();
    const QRectF box = contentRect();
    const QRectF drop = popupDropAnchor(params_.anchor, params_.bareSource);
    const QRectF start = returnRect_.value_or(box);
    // paintEvent calls this only with a source image object, but the picture in it may have been
    // released.
    if (!sourceImage_->hasImage() || start.isEmpty()) {
        pane_.clear();
        content.visible = false;
        return;
    }
    std::optional<PopupOpening> o;
    if (cachedTime_) o = popupOpeningOf(*cachedTime_, start, drop, true);
    const double tau = returnTau() * kPopupDismissSeconds;
    const PopupReturn r = popupReturnOf(tau, start, drop, o);
    const bool standard = params_.glass && params_.glass->standardQuality;
    const QPainterPath outline = gooPairOutline(r.rect, r.droplet, standard, r.radius, r.bridge);
    std::optional<LiquidGlassStyle> style;
    if (params_.glass) {
        style = LiquidGlassStyle::lerp(params_.glass->regular, params_.glass->menu, r.settle);
        style = style->copyWith(
            style->blur, morphLerp(params_.glass->menu.hazeBlur, params_.glass->regular.hazeBlur, r.q));
    }
    QRectF hold =
        box.united(start).united(drop.adjusted(-drop.width(), -drop.height(), drop.width(), drop.height()));
    const double grow = 0.1 * std::max(box.width(), box.height());
    hold.adjust(-grow, -grow, grow, grow);
    QColor fill;
    if (params_.glass) {
        fill = params_.sourceColor;
        fill.setAlphaF(float(fill.alphaF() * (1 - r.settle)));
    } else {
        fill = lerpColor(params_.surfaceColor, params_.sourceColor, r.d);
    }
    // For a bare source, an interrupted opening hands over its own glass opacity: stopped at 0.05
    // seconds, both give 0.5. Without a saved time, 0.1 / 0.1 gives 1. The 1 - q term then removes
    // the glass.
    const double glassOpacity =
        params_.bareSource ? std::min({1.0, (cachedTime_ ? *cachedTime_ : 0.1) / 0.1, 1 - r.q}) : 1.0;
    // settle fades the shadow as the body shrinks. An opaque body's shadow also waits for the
    // content: there is none while fade is 1.
    paintBody(p, outline, r.rect, r.radius, r.settle * (params_.glass ? 1.0 : 1 - r.fade), fill, std::nullopt,
              style ? &*style : nullptr, glassOpacity, r.droplet, r.bridge, hold);
    paintPicture(p, r.droplet, r.pictureOpacity, 0);
    if (r.fade > 0 && !box.isEmpty()) {
        content.visible = true;
        content.opacity = r.fade;
        content.blur = (1 - r.fade) * 8;
        // The smaller ratio fits the content into the body both ways, which matters as no clip is
        // set: 200 by 300 into 100 by 100 gives 1/3.
        const double s = std::min(start.width() > 0 ? r.rect.width() / start.width() : 1,
                                  start.height() > 0 ? r.rect.height() / start.height() : 1);
        content.transform = morphContentTransform(r.rect, s, start);
    } else {
        content.visible = false;
    }
}

void PopupMorph::paintEvent(QPaintEvent*) {
    PopupContentPaint& content = effect_->state;
    const PopupContentPaint before = content;
    // The content is painted in this same pass, after the morph, through the state decided here.
    auto changed = [&] {
        if (content.plain != before.plain) {
            effect_->setEnabled(!content.plain);
            effect_->refresh();
        }
    };
    if (!host_->child() || contentRect().isEmpty() || isSettled()) {
        pane_.clear();
        // A fresh state drops the last frame's clip and transform along with the rest.
        content = PopupContentPaint();
        changed();
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!reversing()) {
        if (sourceImage_ && !sourceImage_->hasImage()) {
            // Nothing before the trigger's picture exists.
            pane_.clear();
            content.plain = false;
            content.visible = false;
        } else {
            paintOpening(p);
        }
        changed();
        return;
    }
    if (sourceImage_) {
        paintReturn(p);
        changed();
        return;
    }
    // Without a picture: scale towards the anchor and fade.
    const PopupFadeClose f = popupFadeCloseOf(returnTau());
    // Keeps the fixed point of the scaling inside the widget even when the anchor's centre lies
    // outside it.
    const QPointF c(std::clamp(params_.anchor.center().x(), 0.0, double(width())),
                    std::clamp(params_.anchor.center().y(), 0.0, double(height())));
    QTransform scale;
    scale.translate(c.x(), c.y());
    scale.scale(f.scale, f.scale);
    scale.translate(-c.x(), -c.y());
    p.setOpacity(f.opacity);
    // This painter reaches only the body. The content is drawn afterwards through the effect, so
    // the scale has to go into its state as well.
    p.setTransform(scale, true);
    if (cachedTime_) {
        paintOpening(p);
        // Products of QTransform apply left to right: the frozen opening places the content, then
        // the close scales the result.
        content.transform = content.transform * scale;
    } else {
        pane_.clear();
        content.plain = false;
        content.visible = true;
        content.clip.reset();
        content.blur = 0;
        content.transform = scale;
    }
    content.opacity *= f.opacity;
    changed();
}

} // namespace vessa
