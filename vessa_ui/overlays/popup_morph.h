#pragma once
// How a popup grows out of its anchor and shrinks back: while the route opens, a pill-shaped body
// springs from the anchor to the popup's rectangle and a droplet carrying the trigger's picture melts
// into it; while it closes after a picture was taken, the reverse with its own spring and a goo bridge
// that snaps at the end; without a picture the popup scales to 80 % and fades. Once open, the menu
// cards paint themselves. The geometry is pure; `PopupMorph` paints it.
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_style.h"
#include "vessa_ui/overlays/popup_menu_card.h"
#include "vessa_ui/theme/box_shadow.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vessa {

class Animation;

inline constexpr double kPopupOpenSeconds = 0.45;
inline constexpr double kPopupDismissSeconds = 0.5;

// 0 for t ≤ 0, else (t/T)^k · e^(k(1 − t/T)): rises to 1 at t = T and decays after.
double popupPulse(double t, double T, double k);
// How much a rectangle exceeds a circle: (max(0, w − h), max(0, h − w)).
QSizeF popupBeyondRound(const QRectF& r);
// The anchor, inflated by 12 / 6 on each side for a bare source.
QRectF popupDropAnchor(const QRectF& localAnchor, bool bareSource);
// Where the trigger's own picture sits inside a droplet.
QRectF popupGlyphIn(const QRectF& droplet, const QRectF& localAnchor, const QRectF& dropAnchor);

struct PopupOpening {
    std::optional<QRectF> droplet;
    QRectF rect;
    double reveal = 0;
    double radius = 0;
};
// The opening at `t` seconds inside `box`, growing from `drop`; the droplet only `withPicture`.
PopupOpening popupOpeningOf(double t, const QRectF& box, const QRectF& drop, bool withPicture);

struct PopupReturn {
    QRectF rect;
    double radius = 0;
    QRectF droplet;
    double bridge = 0;
    // The spring's progress back into the drop (forced to 1 between 0.4 and 0.5 s).
    double d = 0;
    // The bridge's snap, 0..1.
    double q = 0;
    double settle = 0;
    double fade = 0;
    double pictureOpacity = 0;
};
// The return at `tau` seconds since closing began, from `start` (the open card's rectangle, or the
// submenu card's), or from where an interrupted opening stood (`opening`).
PopupReturn popupReturnOf(double tau, const QRectF& start, const QRectF& drop,
                          const std::optional<PopupOpening>& opening);

// The close without a picture: the scale towards the anchor and the opacity at progress t (0..1).
struct PopupFadeClose {
    double scale = 1;
    double opacity = 1;
};
PopupFadeClose popupFadeCloseOf(double t);

// The picture of the trigger, filled in after the first frame of an opening.
class PopupSourceImage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QImage& image() const { return image_; }
    bool hasImage() const { return !image_.isNull(); }
    void setImage(QImage image);
    // Drops the picture.
    void release();

Q_SIGNALS:
    void changed();

private:
    QImage image_;
};

// The glass record of a morph: the glass quality's coarse outline, the regular and menu styles, the rim.
struct PopupMorphGlass {
    bool standardQuality = false;
    LiquidGlassStyle regular;
    LiquidGlassRim rim;
    LiquidGlassStyle menu;
};

struct PopupMorphParams {
    // The anchor, in the morph's coordinates.
    QRectF anchor;
    QColor sourceColor = QColor(Qt::transparent);
    bool bareSource = false;
    QColor surfaceColor;
    std::vector<BoxShadow> shadows;
    std::optional<PopupMorphGlass> glass;
};

// Covers the route's area and holds the popup's content at the rectangle the layout gives; paints the
// body, the droplet and the content's picture while the route's animation runs. `platter` says whether
// the morph paints the card body (the menu's cards stay bare then); `topCard` reports the open submenu
// card's rectangle in the morph's coordinates when closing begins.
class PopupMorph : public QWidget {
    Q_OBJECT
public:
    PopupMorph(Animation* animation, PopupSourceImage* sourceImage, QWidget* parent = nullptr);
    ~PopupMorph() override;

    void setContent(QWidget* content);
    QWidget* content() const;
    // The popup's rectangle in the morph.
    void setContentRect(const QRectF& rect);
    QRectF contentRect() const;
    void setParams(const PopupMorphParams& params);
    const PopupMorphParams& params() const { return params_; }
    void setPlatter(std::function<bool()> platter) { platter_ = std::move(platter); }
    void setTopCard(std::function<std::optional<QRectF>()> topCard) { topCard_ = std::move(topCard); }

    // What this frame paints (for tests): nothing before the picture exists.
    bool paintsNothing() const;
    // Whether the content paints itself plainly (the popup is settled).
    bool isSettled() const;
    // The current body rectangle (morph coordinates) while opening or returning; none when settled.
    std::optional<QRectF> bodyRect() const;
    // The scale and opacity of a close without picture.
    std::optional<PopupFadeClose> fadeClose() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Host;
    class ContentEffect;
    friend class ContentEffect;
    void statusChanged();
    double openTime() const;
    bool reversing() const;
    double returnTau() const;
    void paintOpening(QPainter& p);
    void paintReturn(QPainter& p);
    void paintBody(QPainter& p, const QPainterPath& outline, const QRectF& rect, double radius,
                   double shadowStrength, const QColor& fill, const std::optional<LiquidGlassRim>& rim,
                   const LiquidGlassStyle* style, double glassOpacity, const std::optional<QRectF>& droplet,
                   double bridge, const std::optional<QRectF>& hold);
    void paintPicture(QPainter& p, const QRectF& droplet, double opacity, double blur);

    QPointer<Animation> animation_;
    QPointer<PopupSourceImage> sourceImage_;
    PopupMorphParams params_;
    std::function<bool()> platter_;
    std::function<std::optional<QRectF>()> topCard_;
    Host* host_ = nullptr;
    ContentEffect* effect_ = nullptr;
    LiquidGlassPane pane_;
    PopupShadowPainter shadows_;
    double returnFrom_ = 1;
    std::optional<double> cachedTime_;
    bool cachedPlatter_ = true;
    std::optional<QRectF> returnRect_;
};

} // namespace vessa
