/*
 * Paints a single 1280 x 900 picture in a light scheme made from the seed: four named outlines at
 * the top, three rows of morph steps in the middle and four button rows at the bottom. Outlines
 * are filled straight into the image with the painter, while the buttons are real widgets that are
 * shown, grabbed and pasted in. Positions are fixed numbers, so a new or larger item means moving
 * what lies below it.
 */
#include "vessa_ui/gallery/shapes_gallery.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/goo.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/morph.h"
#include "vessa_ui/gallery/liquid_glass_gallery.h"
#include "vessa_ui/theme/seeded_color_scheme.h"

#include <QPainter>
#include <QWidget>

using namespace vessa;
using namespace vessa::shapes;

namespace {

// Draws a unit-square outline into `box`.
void shapesDraw(QPainter& p, const QPainterPath& unit, const QRectF& box, const QColor& color) {
    p.save();
    // Move first, then scale, so the box's corner stays put: the unit point (0.5, 0.5) in a 160 px
    // box at (60, 30) lands on (140, 110).
    p.translate(box.topLeft());
    p.scale(box.width(), box.height());
    p.fillPath(unit, color);
    p.restore();
}

void shapesCaption(QPainter& p, const QRectF& box, const QString& text, const QColor& color) {
    p.setPen(color);
    p.drawText(QRectF(box.left() - 20, box.bottom() + 6, box.width() + 40, 20), Qt::AlignCenter, text);
}

// Three pills in a goo surface over the sample page; `pressed` presses the middle one.
QImage shapesGooRow(const ColorScheme& scheme, bool glass, bool pressed) {
    QWidget window;
    window.resize(620, 110);
    auto* host = new LiquidGlassHost(true, &window);
    host->setGeometry(window.rect());
    auto* content = new QWidget;
    host->setChild(content);
    // The page is 400 high and shifted up by 150, so the 110 px window shows its strip from 150 to
    // 260.
    newGlassGalleryPage(scheme, content)->setGeometry(0, -150, 620, 400);
    auto* surface = new GooSurface(content);
    surface->setGeometry(content->rect());
    surface->setFill(scheme.secondaryContainer);
    surface->setShadows({BoxShadow{QColor(0, 0, 0, 40), QPointF(0, 2), 8}});
    if (glass) surface->setGlass(LiquidGlassStyle::regular(scheme));
    auto* row = new QWidget;
    surface->setChild(row);
    const char* labels[] = {"Copy", "Share", "Delete"};
    for (int i = 0; i < 3; ++i) {
        auto* press = new PressTransform(row);
        // Pills start at 40, 224 and 408. A step of 184 against a width of 172 leaves gaps of 12,
        // and the last pill ends at 580, 40 short of the window's edge.
        press->setGeometry(40 + i * 184, 36, 172, 40);
        press->setChild(new GooPane(newGlassGalleryLabel(labels[i], scheme)));
        if (pressed && i == 1) {
            // The elastic press swells the pill; the goo follows its painted bounds.
            press->setPress(1);
            // Qt applies the left factor first: the pill's centre (86, 20) goes to the origin, is
            // scaled there and moves back. The pill grows evenly to about 186 x 48, which narrows
            // the gaps beside it from 12 to about 5.
            press->setPaintTransform(QTransform::fromTranslate(-86, -20) * QTransform::fromScale(1.08, 1.2) *
                                     QTransform::fromTranslate(86, 20));
        }
    }
    window.show();
    // This first picture is dropped. It makes the window paint once before the host captures; the
    // grab after the capture is the one returned.
    window.grab();
    host->capture();
    return window.grab().toImage();
}

} // namespace

QImage renderShapesGallery(const QColor& seed) {
    const ColorScheme scheme = seededColorScheme(Brightness::light, seed);
    QImage image(1280, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(colorOf(SurfaceLevel::page, scheme));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Kept in a local because the table below stores its address.
    const RoundedPolygon rectangle = RoundedPolygon::rectangle();
    const std::pair<const RoundedPolygon*, QString> named[] = {
        {&MaterialShapes::circle(), "circle"},
        {&MaterialShapes::cookie9Sided(), "cookie9Sided"},
        {&MaterialShapes::cookie12Sided(), "cookie12Sided"},
        {&rectangle, "rectangle"}};
    for (int i = 0; i < 4; ++i) {
        const QRectF box(60 + i * 300, 30, 160, 160);
        shapesDraw(p, named[i].first->toPath(), box, scheme.primaryContainer);
        shapesCaption(p, box, named[i].second, scheme.onSurface);
    }
    const Morph toNine(MaterialShapes::circle(), MaterialShapes::cookie9Sided());
    const Morph toTwelve(MaterialShapes::circle(), MaterialShapes::cookie12Sided());
    const Morph toRectangle(MaterialShapes::cookie9Sided(), rectangle);
    const Morph* morphs[] = {&toNine, &toTwelve, &toRectangle};
    for (int row = 0; row < 3; ++row) {
        // Both ends are included, so seven steps run from t = 0, the pure start shape, to t = 1,
        // the pure end shape.
        for (int i = 0; i <= 6; ++i) {
            const double t = i / 6.0;
            const QRectF box(40 + i * 180, 250 + row * 120, 90, 90);
            shapesDraw(p, morphs[row]->toPath(t), box, row == 1 ? scheme.tertiary : scheme.primary);
            // Columns share the same t, so one line of captions under the last row serves all
            // three.
            if (row == 2) shapesCaption(p, box, QString::number(t, 'f', 2), scheme.onSurfaceVariant);
        }
    }
    // Left is at rest and right is pressed; the upper pair is opaque and the lower pair glass.
    // Each picture is 620 wide, so they span 10 to 630 and 650 to 1270.
    p.drawImage(10, 640, shapesGooRow(scheme, false, false));
    p.drawImage(650, 640, shapesGooRow(scheme, false, true));
    p.drawImage(10, 770, shapesGooRow(scheme, true, false));
    p.drawImage(650, 770, shapesGooRow(scheme, true, true));
    return image;
}
