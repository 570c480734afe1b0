#pragma once
// The body of one popup menu card: a continuous-corner card in glass or an opaque fill with soft
// shadows, its content clipped to the outline. A submenu card grows out of the row that opened it;
// a covered card is dimmed with a veil; while the popup's morph paints the body the card stays bare.
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_style.h"
#include "vessa_ui/theme/box_shadow.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

namespace vessa {

// The row a card grows out of, in the card's coordinates.
struct PopupCardOrigin {
    double top = 0;
    double height = 0;
    bool operator==(const PopupCardOrigin&) const = default;
};

// 24 without origin; else a row's 16 growing to the card's 24 by `progress` (never below 0).
double popupCardRadius(double progress, const std::optional<PopupCardOrigin>& origin);
// The whole box without origin; else the row (inset 8 at the sides) grown to the box by `progress`.
QRectF popupCardRect(QSizeF box, double progress, const std::optional<PopupCardOrigin>& origin);

// Soft shadows around a continuous-corner rectangle, blurred once per shape and kept; spread is not
// applied. With `cutOut` the shadows never show through that outline.
class PopupShadowPainter {
public:
    void paint(QPainter* painter, const QRectF& rect, double radius, const std::vector<BoxShadow>& shadows,
               double strength, const QPainterPath* cutOut = nullptr);

private:
    struct Key {
        QSizeF size;
        double radius = 0;
        std::vector<BoxShadow> shadows;
        double scale = 0;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    QImage image_;
    QPointF origin_;
};

struct PopupMenuCardParams {
    double progress = 1;
    std::optional<PopupCardOrigin> origin = std::nullopt;
    std::vector<BoxShadow> shadows = {};
    QColor fill = QColor(Qt::white);
    QColor dim = QColor(Qt::transparent);
    std::optional<LiquidGlassStyle> glass = std::nullopt;
    std::optional<LiquidGlassRim> rim = std::nullopt;
    bool bare = false;
};

class PopupMenuCard : public QWidget {
    Q_OBJECT
public:
    explicit PopupMenuCard(QWidget* parent = nullptr);
    ~PopupMenuCard() override;

    // Takes over the content, which fills the card and is clipped to its outline.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    const PopupMenuCardParams& params() const { return params_; }
    // Repaints only when something changed.
    void setParams(const PopupMenuCardParams& params);

    double radius() const { return popupCardRadius(params_.progress, params_.origin); }
    // The card's current rectangle, in its own coordinates.
    QRectF cardRect() const { return popupCardRect(QSizeF(size()), params_.progress, params_.origin); }
    // Whether a point (own coordinates) hits the card.
    bool hits(QPointF point) const { return cardRect().contains(point); }
    bool paintsPane() const { return pane_.hasLayer(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Veil;
    void applyClip();

    PopupMenuCardParams params_;
    QWidget* child_ = nullptr;
    Veil* veil_ = nullptr;
    LiquidGlassPane pane_;
    PopupShadowPainter shadows_;
};

} // namespace vessa
