/*
 * Draws captioned control pictures into one image, under a light theme on the left and a dark one
 * on the right. The caller's rowsOf runs for both themes before any drawing, because the image
 * height depends on the number of rows it returns; the drawing loop then only places finished
 * pictures and text. The input helpers put a widget into a state through sendEvent, which returns
 * after the handlers have run, so a picture can be taken straight afterwards.
 */
#include "vessa_ui/gallery/gallery_grid.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/seeded_color_scheme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace vessa;

namespace {
void galleryDrawText(QPainter& p, const TextStyle& style, QPointF at, const QString& text) {
    TextPainter painter;
    painter.setText(text);
    painter.setStyle(style);
    painter.layout();
    painter.paint(&p, at);
}
} // namespace

QImage renderGalleryGrid(const QColor& seed, QSize cellSize, int columns, const GalleryRows& rowsOf) {
    ManualFrameClock clock(std::chrono::microseconds(16000));
    std::vector<GalleryRow> rows[2];
    ThemeDataPtr themes[2];
    for (int bi = 0; bi < 2; ++bi) {
        const Brightness brightness = bi == 0 ? Brightness::light : Brightness::dark;
        themes[bi] = ThemeData::create(
            {.colorScheme = seededColorScheme(brightness, seed), .platform = TargetPlatform::linux});
        rows[bi] = rowsOf(clock, themes[bi]);
    }
    const int gap = 8, titleH = 24, captionH = 18, header = 34;
    // With three cells 100 wide, one scheme takes 8 + 3 * 108 = 332 pixels and the image is 664
    // wide.
    const int columnW = gap + columns * (cellSize.width() + gap);
    const int rowH = titleH + cellSize.height() + captionH + gap;
    // The height comes from the light rows alone, so rowsOf has to return as many rows for the
    // dark theme, and no row may hold more than `columns` cells.
    QImage image(columnW * 2, header + int(rows[0].size()) * rowH + gap, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int bi = 0; bi < 2; ++bi) {
        const ThemeDataPtr& theme = themes[bi];
        const ColorScheme& scheme = theme->colorScheme();
        const int left = bi * columnW;
        // A new QImage has undefined pixels; the two fills together cover it.
        p.fillRect(QRect(left, 0, columnW, image.height()), colorOf(SurfaceLevel::card, scheme));
        const TextStyle title =
            AppTextStyle::headline.apply(theme->bodyTextStyle()).withColor(scheme.onSurface);
        const TextStyle label =
            AppTextStyle::subheadline.apply(theme->bodyTextStyle(), true).withColor(scheme.onSurface);
        const TextStyle caption =
            AppTextStyle::caption1.apply(theme->bodyTextStyle()).withColor(scheme.onSurfaceVariant);
        galleryDrawText(
            p, title, QPointF(left + gap, 6),
            QStringLiteral("%1 · seed %2").arg(bi == 0 ? "light" : "dark", seed.name(QColor::HexRgb)));
        for (std::size_t r = 0; r < rows[bi].size(); ++r) {
            const int top = header + int(r) * rowH;
            galleryDrawText(p, label, QPointF(left + gap, top), rows[bi][r].title);
            for (std::size_t i = 0; i < rows[bi][r].cells.size(); ++i) {
                const int x = left + gap + int(i) * (cellSize.width() + gap);
                p.drawImage(QPoint(x, top + titleH), rows[bi][r].cells[i].image);
                galleryDrawText(p, caption, QPointF(x, top + titleH + cellSize.height() + 2),
                                rows[bi][r].cells[i].caption);
            }
        }
    }
    return image;
}

void galleryHover(QWidget* target, QPointF at) {
    QEnterEvent enter(at, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &enter);
}

void galleryMouse(QWidget* target, QEvent::Type type, QPointF at) {
    // The last button argument is the state after the event: on release the left button is no
    // longer held.
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void galleryFocusByKey(QWidget* host, QWidget* target) {
    // Keyboard focus only takes effect in the active window, so the host is activated first. Tab
    // may land on another widget; the closing setFocus decides the target.
    QApplication::setActiveWindow(host);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(host, &tab);
    target->setFocus(Qt::TabFocusReason);
}
