/*
 * Holds the list of registered screens and paints the sheet that shows a screen's pictures. Static
 * RegisterScreen objects add a name and a render function to the list while the program starts.
 * When such a function runs, it takes its shots and hands them over in rows to renderSheet. That
 * walks the rows twice, first to find the image size and then to paint, so both walks must use the
 * same spacing.
 */
#include "tools/orbelle-screens/screen_registry.h"

#include "testing/screen_harness.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"

#include <QPainter>

#include <algorithm>

namespace screens {

// The list is created on the first call, so registrations from static objects in other source
// files work in whatever order those files are initialized.
std::vector<ScreenEntry>& screenRegistry() {
    static std::vector<ScreenEntry> entries;
    return entries;
}

RegisterScreen::RegisterScreen(QString name, ScreenRender render) {
    screenRegistry().push_back({std::move(name), std::move(render)});
}

namespace {
void sheetDrawText(QPainter& p, const vessa::TextStyle& style, QPointF at, const QString& text) {
    vessa::TextPainter painter;
    painter.setText(text);
    painter.setStyle(style);
    painter.layout();
    painter.paint(&p, at);
}
} // namespace

QImage renderSheet(const QString& title, vessa::Brightness brightness, const std::vector<SheetRow>& rows) {
    // This host receives no content; it only supplies the theme, which is used by reference and so
    // needs the host alive.
    test::ScreenHost host({.brightness = brightness, .manualClock = false});
    const vessa::ThemeData& theme = *host.theme();
    const vessa::ColorScheme& scheme = theme.colorScheme();
    const int gap = 10, header = 40, titleH = 24, captionH = 20;
    // For one row with two pictures of 390 by 844, width becomes 10 + 400 + 400 = 810 and height
    // 40 + 24 + 844 + 20 + 10 = 938. The image adds a last gap below, giving 948.
    int width = 0, height = header;
    for (const SheetRow& row : rows) {
        int rowW = gap, cellH = 0;
        for (const SheetCell& cell : row.cells) {
            rowW += int(cell.image.deviceIndependentSize().width()) + gap;
            cellH = std::max(cellH, int(cell.image.deviceIndependentSize().height()));
        }
        width = std::max(width, rowW);
        height += titleH + cellH + captionH + gap;
    }
    // The minimum of 480 leaves room for the heading when the pictures are small; without rows the
    // sheet is still 480 by 50.
    QImage image(std::max(width, 480), height + gap, QImage::Format_ARGB32_Premultiplied);
    image.fill(vessa::colorOf(vessa::SurfaceLevel::page, scheme));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const vessa::TextStyle heading =
        vessa::AppTextStyle::headline.apply(theme.bodyTextStyle()).withColor(scheme.onSurface);
    const vessa::TextStyle label =
        vessa::AppTextStyle::subheadline.apply(theme.bodyTextStyle(), true).withColor(scheme.onSurface);
    const vessa::TextStyle caption =
        vessa::AppTextStyle::caption1.apply(theme.bodyTextStyle()).withColor(scheme.onSurfaceVariant);
    sheetDrawText(
        p, heading, QPointF(gap, 8),
        QStringLiteral("%1 · %2").arg(title, brightness == vessa::Brightness::dark ? "dark" : "light"));
    int top = header;
    for (const SheetRow& row : rows) {
        sheetDrawText(p, label, QPointF(gap, top), row.title);
        int x = gap, cellH = 0;
        for (const SheetCell& cell : row.cells) {
            const QSizeF size = cell.image.deviceIndependentSize();
            // Drawing into a rectangle of the logical size scales down a picture with a higher
            // device pixel ratio, so it fits the cell that was measured.
            p.drawImage(QRectF(QPointF(x, top + titleH), size), cell.image);
            sheetDrawText(p, caption, QPointF(x, top + titleH + size.height() + 2), cell.caption);
            x += int(size.width()) + gap;
            cellH = std::max(cellH, int(size.height()));
        }
        top += titleH + cellH + captionH + gap;
    }
    return image;
}

} // namespace screens
