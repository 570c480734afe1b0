// Renders colour schemes from a seed, the type scale and the surfaces to PNG files.
//   vessa_gallery [--seed RRGGBB] [--out DIR]
#include "vessa_ui/app_text_style.h"
#include "vessa_ui/seeded_color_scheme.h"
#include "vessa_ui/surface.h"
#include "vessa_ui/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace vessa;

namespace {

struct Role {
    const char* name;
    std::function<QColor(const ColorScheme&)> color;
};

std::vector<Role> roles() {
    std::vector<Role> list;
#define VESSA_GALLERY_ROLE(n) list.push_back({#n, [](const ColorScheme& s) { return s.n; }});
    VESSA_COLOR_ROLES(VESSA_GALLERY_ROLE)
#undef VESSA_GALLERY_ROLE
    list.push_back({"success", [](const ColorScheme& s) { return success(s); }});
    list.push_back({"successContainer", [](const ColorScheme& s) { return successContainer(s); }});
    list.push_back({"warning", [](const ColorScheme& s) { return warning(s); }});
    list.push_back({"warningContainer", [](const ColorScheme& s) { return warningContainer(s); }});
    list.push_back({"destructive", [](const ColorScheme& s) { return destructive(s); }});
    list.push_back({"chromeSurface", [](const ColorScheme& s) { return chromeSurface(s); }});
    return list;
}

const char* styleName(ColorStyle style) {
    switch (style) {
    case ColorStyle::vivid: return "vivid";
    case ColorStyle::tinted: return "tinted";
    case ColorStyle::soft: return "soft";
    case ColorStyle::monochrome: return "monochrome";
    }
    return "";
}

QFont fontOf(const TextStyle& style) { return style.toFont(); }

// Draws one line of text with the style's line height, the baseline centred in the line box.
void drawText(QPainter& p, const TextStyle& style, const QPointF& topLeft, const QString& text) {
    const QFont font = fontOf(style);
    p.setFont(font);
    if (style.color) p.setPen(*style.color);
    const QFontMetricsF metrics(font);
    const double line = style.lineHeight().value_or(metrics.height());
    const double baseline = topLeft.y() + (line - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    p.drawText(QPointF(topLeft.x(), baseline), text);
}

QImage renderSchemes(const QColor& seed) {
    const std::vector<Role> list = roles();
    const int columns = 8, swatchW = 150, swatchH = 54, gap = 6, header = 40;
    const int rows = int((list.size() + columns - 1) / columns);
    const int panelW = columns * (swatchW + gap) + gap;
    const int panelH = header + rows * (swatchH + gap) + gap;
    const ColorStyle styles[] = {ColorStyle::vivid, ColorStyle::tinted, ColorStyle::soft, ColorStyle::monochrome};
    QImage image(panelW * 2, panelH * 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData theme;
    for (int si = 0; si < 4; ++si) {
        for (int bi = 0; bi < 2; ++bi) {
            const Brightness brightness = bi == 0 ? Brightness::light : Brightness::dark;
            const ColorScheme s = seededColorScheme(brightness, seed, styles[si]);
            const QPoint origin(bi * panelW, si * panelH);
            p.fillRect(QRect(origin, QSize(panelW, panelH)), colorOf(SurfaceLevel::page, s));
            TextStyle title = AppTextStyle::headline.apply(theme.bodyTextStyle()).withColor(s.onSurface);
            drawText(p, title, origin + QPointF(gap + 4, 8),
                     QStringLiteral("%1 · %2 · seed %3")
                         .arg(styleName(styles[si]), bi == 0 ? "light" : "dark", seed.name(QColor::HexRgb)));
            for (std::size_t i = 0; i < list.size(); ++i) {
                const int col = int(i) % columns, row = int(i) / columns;
                const QRectF r(origin.x() + gap + col * (swatchW + gap), origin.y() + header + row * (swatchH + gap),
                               swatchW, swatchH);
                const QColor c = list[i].color(s);
                p.fillPath(AppShape::all(10).outerPath(r), c);
                paintBorderSide(&p, r, BorderRadius::circular(10), BorderSide{withOpacity(s.outlineVariant, 0.6), 1});
                const QColor ink = tone(c) < 55 ? QColor(Qt::white) : QColor(Qt::black);
                TextStyle label = AppTextStyle::caption1.apply(theme.bodyTextStyle()).withColor(ink);
                drawText(p, label, r.topLeft() + QPointF(8, 6), list[i].name);
                TextStyle code = AppTextStyle::caption2.apply(theme.bodyTextStyle()).withColor(opacity80(ink));
                drawText(p, code, r.topLeft() + QPointF(8, 26),
                         QStringLiteral("#%1  T%2").arg(c.rgba(), 8, 16, QLatin1Char('0')).arg(tone(c), 0, 'f', 1));
            }
        }
    }
    return image;
}

QImage renderTypeScale() {
    const int width = 1100, rowGap = 10;
    int height = 60;
    for (const AppTextStyle* step : AppTextStyle::values()) height += int(step->lineHeight) + rowGap;
    QImage image(width, height * 2, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int bi = 0; bi < 2; ++bi) {
        const ThemeData theme({.fontFamilyFallback = appFontFamilyFallback(std::nullopt, {"en-US", "zh-CN"}),
                               .brightness = bi == 0 ? Brightness::light : Brightness::dark});
        const ColorScheme& s = theme.colorScheme();
        const int top = bi * height;
        p.fillRect(QRect(0, top, width, height), theme.scaffoldBackgroundColor());
        const QFontInfo info(fontOf(theme.bodyTextStyle()));
        drawText(p, AppTextStyle::footnote.apply(theme.bodyTextStyle()).withColor(s.onSurfaceVariant),
                 QPointF(20, top + 16), QStringLiteral("body family: %1 (resolved: %2)")
                                            .arg(theme.bodyTextStyle().fontFamily.value_or("-"), info.family()));
        double y = top + 50;
        for (const AppTextStyle* step : AppTextStyle::values()) {
            const TextStyle& base = step->size < 20 ? theme.bodyTextStyle() : theme.displayTextStyle();
            const TextStyle regular = step->apply(base);
            const TextStyle strong = step->apply(base, true);
            // Line box guide.
            p.fillRect(QRectF(20, y, 4, step->lineHeight), s.primary);
            drawText(p, AppTextStyle::caption1.apply(theme.bodyTextStyle()).withColor(s.onSurfaceVariant),
                     QPointF(32, y), QStringLiteral("%1  %2/%3").arg(step->name).arg(step->size).arg(step->lineHeight));
            drawText(p, regular, QPointF(210, y), QStringLiteral("Connected 已连接"));
            drawText(p, strong, QPointF(620, y), QStringLiteral("Emphasised 强调"));
            y += step->lineHeight + rowGap;
        }
    }
    return image;
}

// A one-line label in the theme's footnote style.
class Caption : public QWidget {
public:
    Caption(const QString& text, QWidget* parent, QPoint at) : QWidget(parent), text_(text) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(at.x(), at.y(), 300, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawText(p, AppTextStyle::footnote.of(this).withColor(Theme::of(this).colorScheme().onSurfaceVariant),
                 QPointF(0, 0), text_);
    }

private:
    QString text_;
};

// One theme column: nested surface levels, shapes, an elevated popup and an input border.
QWidget* buildSurfaceColumn(const ThemeDataPtr& theme, QWidget* parent) {
    auto* page = new Surface(parent);
    new Theme(theme, page);
    const ColorScheme& s = theme->colorScheme();
    page->setColor(colorOf(SurfaceLevel::page, s));
    page->resize(520, 620);

    auto* card = new Surface(page);
    new SurfaceScope(SurfaceLevel::card, card);
    card->setColor(colorOf(SurfaceLevel::card, s));
    card->setShape(AppShape::all(20));
    card->setElevation(6);
    card->setGeometry(20, 20, 480, 250);

    auto* block = new Surface(card);
    block->setColor(colorOf(raisedSurfaceLevel(card), s));
    block->setShape(AppShape::all(14));
    block->setGeometry(20, 20, 440, 130);

    auto* inset = new Surface(block);
    inset->setColor(colorOf(SurfaceLevel::inset, s));
    inset->setShape(AppShape::all(10).withSide(BorderSide{s.outlineVariant, 1}));
    inset->setGeometry(20, 20, 400, 60);

    auto* pill = new Surface(card);
    pill->setColor(s.primary);
    pill->setShape(AppShape::pill());
    pill->setGeometry(20, 170, 200, 44);

    auto* ring = new Surface(card);
    ring->setColor(s.secondaryContainer);
    ring->setShape(AppShape::all(12).withSide(focusRingSide(s)));
    ring->setGeometry(240, 170, 220, 44);

    auto* sheet = new Surface(page);
    sheet->setColor(s.surfaceContainerHigh);
    sheet->setShape(AppShape::of(AppRadius::vertical(24, 0)));
    sheet->setGeometry(20, 290, 230, 150);

    auto* popupHost = new QWidget(page);
    popupHost->setGeometry(270, 290, 230, 150);
    new ElevatedSurfaceTheme(popupHost);
    auto* popup = new Surface(popupHost);
    popup->setColor(colorOf(SurfaceLevel::card, Theme::of(popupHost).colorScheme()));
    popup->setShape(AppShape::all(16));
    popup->setElevation(10);
    popup->setGeometry(10, 10, 210, 130);

    new Caption("card (elevation 6)", card, {24, 152});
    new Caption("block", block, {24, 92});
    new Caption("inset with outline side", inset, {14, 6});
    new Caption("sheet: vertical(24, 0)", sheet, {16, 14});
    new Caption("elevated popup", popup, {16, 14});
    return page;
}

class FieldPainter : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ColorScheme& s = Theme::of(this).colorScheme();
        const AppInputBorder border(BorderSide{s.outline, 1});
        const QRectF r(0, 0, 480, 52);
        border.paintInterior(&p, r, colorOf(SurfaceLevel::inset, s));
        border.paint(&p, r);
        const AppInputBorder focused = border.copyWith(focusRingSide(s));
        const QRectF r2(0, 70, 480, 52);
        focused.paintInterior(&p, r2, colorOf(SurfaceLevel::inset, s));
        focused.paint(&p, r2);
        const TextStyle hint = AppTextStyle::body.of(this).withColor(s.onSurfaceVariant);
        drawText(p, hint, QPointF(16, 15), "Search lines");
        drawText(p, AppTextStyle::body.of(this), QPointF(16, 85), "Focused field");
    }
};

QImage renderSurfaces(const QColor& seed) {
    QWidget root;
    root.resize(1040, 620);
    for (int bi = 0; bi < 2; ++bi) {
        const Brightness b = bi == 0 ? Brightness::light : Brightness::dark;
        const ColorScheme scheme = seededColorScheme(b, seed);
        const ThemeDataPtr theme =
            ThemeData::create({.colorScheme = scheme, .elevatedColorScheme = elevated(scheme)});
        QWidget* column = buildSurfaceColumn(theme, &root);
        column->move(bi * 520, 0);
        auto* fields = new FieldPainter(column);
        fields->setGeometry(20, 460, 480, 140);
    }
    root.show();
    return root.grab().toImage();
}

bool save(const QImage& image, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    if (!image.save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders the kit's colour schemes, type scale and surfaces to PNG files.");
    parser.addHelpOption();
    parser.addOption({"seed", "Seed colour as RRGGBB (default F47735).", "rrggbb", "F47735"});
    parser.addOption({"out", "Output folder (default ./vessa-gallery).", "dir", "vessa-gallery"});
    parser.process(app);

    const QColor seed(QLatin1Char('#') + parser.value("seed"));
    if (!seed.isValid()) {
        QTextStream(stderr) << "invalid seed: " << parser.value("seed") << "\n";
        return 2;
    }
    QDir dir(parser.value("out"));
    if (!dir.mkpath(".")) {
        QTextStream(stderr) << "cannot create " << dir.path() << "\n";
        return 1;
    }
    const bool ok = save(renderSchemes(seed), dir, "schemes.png") && save(renderTypeScale(), dir, "type_scale.png") &&
                    save(renderSurfaces(seed), dir, "surfaces.png");
    return ok ? 0 : 1;
}
