#pragma once
// A graphics effect that paints a picture of its widget (the effect's source) under painter settings
// of its own: a transform, an opacity.
#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmap>

namespace vessa {

class SourcePictureEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    // Paints the source's picture (logical coordinates, unpadded) at its offset after `adjust(painter)`
    // set up the saved painter. Returns the picture, null when the source has none (nothing painted);
    // `offset` receives where it was painted.
    template <class Adjust> QPixmap drawSourcePicture(QPainter* painter, QPoint* offset, Adjust&& adjust) {
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, offset, QGraphicsEffect::NoPad);
        if (picture.isNull()) return picture;
        painter->save();
        adjust(painter);
        painter->drawPixmap(*offset, picture);
        painter->restore();
        return picture;
    }
};

} // namespace vessa
