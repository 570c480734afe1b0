#pragma once
// Bar items that stay where they are while their pages move: while a card page moves, each wrapped
// bar item (title, leading button, action, bottom bar, the home page's dock) is lifted out of its page
// into an overlay at its resting place, and fades and scales in or out there as its page is shown or
// hidden. An arriving item that takes exactly the place of a leaving one takes over at once; when
// their glyphs differ the new glyph cross-fades from the old one with a small squash-and-stretch.
#include "vessa_ui/overlays/card_transition.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <optional>

namespace vessa {

class AnimationController;
class BoolNotifier;
class LiquidGlassFade;
class OverlayEntry;
class Overlay;

namespace bar_presence {
// 416 ms, bounce 0.25: items and glyph swaps. 330 ms, no bounce: titles and bottom bars.
const SpringDescription& itemSpring();
const SpringDescription& titleSpring();
// The hand-over pulse at progress v of its 900 ms: horizontal and vertical scale.
QPointF pulseAt(double v);
// The paint transform about the centre of `size`: scale (1.2 − 0.2 p for items, else 1) times the
// pulse.
QTransform presenceTransform(QSizeF size, double presence, double pulse, bool scales);
// opacity and scale of one side of a glyph swap at `progress`.
struct GlyphSwapLook {
    double opacity;
    double scale;
};
GlyphSwapLook glyphSwapAt(double progress);
// Stands in for the platform's answer to whether assistive technology is active (none: ask it).
void setAssistiveTechnologyOverrideForTesting(std::optional<bool> active);
} // namespace bar_presence

class BarItemPresence : public QWidget {
    Q_OBJECT
public:
    enum class Kind { item, held, title, foot };
    BarItemPresence(Kind kind, QWidget* child, QWidget* parent = nullptr);
    ~BarItemPresence() override;

    Kind kind() const { return kind_; }
    QWidget* child() const { return child_; }
    // Whether the slot holds the item: not while its page is covered, hidden and not uncovering.
    // None outside presences.
    static BoolNotifier* filledOf(const QWidget* context);

    // The route's bar-item state as this kind of item sees it.
    BarItemsState effectiveState() const;
    double presence() const;
    double swap() const;
    double pulse() const;
    bool isSwapping() const;
    std::optional<double> target() const { return target_; }
    bool isLifted() const { return rest_.has_value(); }
    // Where the lifted item rests, in the overlay it was lifted into.
    std::optional<QRectF> rest() const { return rest_; }
    Overlay* liftOverlay() const { return liftOverlay_; }
    // The picture of the glyph being swapped out, while a swap runs.
    const QPixmap& outgoingGlyph() const { return outgoing_; }
    CardRoute* cardRoute() const { return card_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class View;
    class Lifted;
    friend class BarItemGlyph;
    void attachRoute();
    void detachRoute();
    void handleMotion();
    void settle(double target);
    void updateLift();
    void lift();
    void drop();
    std::optional<QRectF> measureIn(QWidget* box) const;
    void placeLifted();
    void takeOver(BarItemPresence* leaving);
    void endSwap();
    void finishMotion();
    bool shouldLift() const;
    void presenceChanged();
    static void schedulePairing();
    static void pair();

    Kind kind_;
    QPointer<QWidget> child_;
    View* view_ = nullptr;
    AnimationController* presence_ = nullptr;
    AnimationController* swap_ = nullptr;
    AnimationController* pulse_ = nullptr;
    std::optional<double> target_;
    bool following_ = false;
    BoolNotifier* filled_ = nullptr;
    CardRoute* card_ = nullptr;
    QPointer<TransitionRoute> route_;
    int listener_ = 0;
    std::vector<QMetaObject::Connection> connections_;
    std::optional<QRectF> rest_;
    double restScale_ = 1;
    QSize slotSize_;
    QPointer<Overlay> liftOverlay_;
    OverlayEntry* entry_ = nullptr;
    Lifted* lifted_ = nullptr;
    QPixmap outgoing_;
    bool liftPending_ = false;
};

// Marks the glyph of a bar button so that a hand-over can find it and cross-fade it.
class BarItemGlyph : public QWidget {
    Q_OBJECT
public:
    explicit BarItemGlyph(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    QSize sizeHint() const override;
    // The presence this glyph's item belongs to, in place or lifted.
    BarItemPresence* presenceAbove() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class BarItemPresence;
    // A swap paints the outgoing glyph's picture and the new one's instead of the live glyph.
    void beginSwap(const QPixmap& outgoing);
    void endSwap();
    QPointer<QWidget> child_;
    QPixmap outgoing_, incoming_;
};

} // namespace vessa
