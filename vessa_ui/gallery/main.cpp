// The kit's gallery program (vessa_ui/gallery/), on top of every layer of the kit.
//
// Renders colour schemes from a seed, the type scale, the surfaces, the glyphs, frames of the kit's
// motions, its pressable controls and its small controls to PNG files.
//   vessa_gallery [--seed RRGGBB] [--out DIR]
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/animated_visibility.h"
#include "vessa_ui/effects/theme_cross_fade.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/gallery/app_gallery.h"
#include "vessa_ui/gallery/controls_page.h"
#include "vessa_ui/gallery/feedback_gallery.h"
#include "vessa_ui/gallery/liquid_glass_gallery.h"
#include "vessa_ui/gallery/navigation_gallery.h"
#include "vessa_ui/gallery/overlays_gallery.h"
#include "vessa_ui/gallery/press_page.h"
#include "vessa_ui/gallery/shapes_gallery.h"
#include "vessa_ui/gallery/sheets_gallery.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

using namespace vessa;

namespace {

// One swatch: the label and a function that reads its colour from a scheme, so a single list
// serves all the schemes drawn by renderSchemes.
struct Role {
    const char* name;
    std::function<QColor(const ColorScheme&)> color;
};

std::vector<Role> roles() {
    std::vector<Role> list;
// The role list macro applies this to each role name. For a name such as primary, #n gives the
// label "primary" and s.n reads the field primary, so a role added to the list gets a swatch with
// no edit here.
#define VESSA_GALLERY_ROLE(n) list.push_back({#n, [](const ColorScheme& s) { return s.n; }});
    VESSA_COLOR_ROLES(VESSA_GALLERY_ROLE)
#undef VESSA_GALLERY_ROLE
    list.push_back({"success", [](const ColorScheme& s) { return success(s); }});
    // These colours are computed by functions instead of being fields, so they are outside the
    // macro's reach and must be added by hand.
    list.push_back({"successContainer", [](const ColorScheme& s) { return successContainer(s); }});
    list.push_back({"warning", [](const ColorScheme& s) { return warning(s); }});
    list.push_back({"warningContainer", [](const ColorScheme& s) { return warningContainer(s); }});
    list.push_back({"destructive", [](const ColorScheme& s) { return destructive(s); }});
    list.push_back({"chromeSurface", [](const ColorScheme& s) { return chromeSurface(s); }});
    return list;
}

const char* styleName(ColorStyle style) {
    // There is no default case, so a compiler that checks switches over enums can point out a
    // style that has no name here.
    switch (style) {
    case ColorStyle::vivid:
        return "vivid";
    case ColorStyle::tinted:
        return "tinted";
    case ColorStyle::soft:
        return "soft";
    case ColorStyle::monochrome:
        return "monochrome";
    }
    // Reached only for a value that matches none of the cases.
    return "";
}

QFont fontOf(const TextStyle& style) {
    return style.toFont();
}

// Draws one line of text with the style's line height, the baseline centred in the line box.
void drawText(QPainter& p, const TextStyle& style, const QPointF& topLeft, const QString& text) {
    const QFont font = fontOf(style);
    p.setFont(font);
    // A style without a colour draws with whatever pen the painter already has.
    if (style.color) p.setPen(*style.color);
    const QFontMetricsF metrics(font);
    // Without a line height of its own the style falls back to the font's height, and the centring
    // below then adds nothing.
    const double line = style.lineHeight().value_or(metrics.height());
    // Half of the space left over goes above the glyphs. With a line height of 22, an ascent of 15
    // and a descent of 4, the baseline lies (22 - 19) / 2 + 15 = 16.5 below the top.
    const double baseline =
        topLeft.y() + (line - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    p.drawText(QPointF(topLeft.x(), baseline), text);
}

// Lays out eight panels, the four colour styles downwards and light and dark across. A panel
// repeats the same role list with colours read from its own scheme, so a role stays at the same
// place in every panel.
QImage renderSchemes(const QColor& seed) {
    const std::vector<Role> list = roles();
    const int columns = 8, swatchW = 150, swatchH = 54, gap = 6, header = 40;
    // Rounds up so that a partly filled last row still gets its height: 45 roles in 8 columns give
    // (45 + 7) / 8 = 6 rows.
    const int rows = int((list.size() + columns - 1) / columns);
    const int panelW = columns * (swatchW + gap) + gap;
    const int panelH = header + rows * (swatchH + gap) + gap;
    const ColorStyle styles[] = {ColorStyle::vivid, ColorStyle::tinted, ColorStyle::soft,
                                 ColorStyle::monochrome};
    QImage image(panelW * 2, panelH * 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Supplies only fonts and sizes here; the text colours are replaced with ones chosen for the
    // panel or the swatch.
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
                // Item 10 goes to column 2, row 1, which is 6 + 2 * 156 = 318 right of the panel's
                // origin and 40 + 60 = 100 below it.
                const int col = int(i) % columns, row = int(i) / columns;
                const QRectF r(origin.x() + gap + col * (swatchW + gap),
                               origin.y() + header + row * (swatchH + gap), swatchW, swatchH);
                const QColor c = list[i].color(s);
                p.fillPath(AppShape::all(10).outerPath(r), c);
                paintBorderSide(&p, r, BorderRadius::circular(10),
                                BorderSide{withOpacity(s.outlineVariant, 0.6), 1});
                // The ink follows the swatch's own tone, not the scheme's brightness: a tone of
                // 54.9 gets white text and 55 gets black, in light and dark panels alike.
                const QColor ink = tone(c) < 55 ? QColor(Qt::white) : QColor(Qt::black);
                TextStyle label = AppTextStyle::caption1.apply(theme.bodyTextStyle()).withColor(ink);
                drawText(p, label, r.topLeft() + QPointF(8, 6), list[i].name);
                TextStyle code =
                    AppTextStyle::caption2.apply(theme.bodyTextStyle()).withColor(opacity80(ink));
                // The eight hex digits start with alpha, so a translucent role can be told from an
                // opaque one: opaque F47735 prints as #fff47735. The tone after it has one
                // decimal.
                drawText(p, code, r.topLeft() + QPointF(8, 26),
                         QStringLiteral("#%1  T%2")
                             .arg(c.rgba(), 8, 16, QLatin1Char('0'))
                             .arg(tone(c), 0, 'f', 1));
            }
        }
    }
    return image;
}

// Goes through the type steps twice, first to find the height of one theme's half and then to draw
// it, so the spacing in both loops has to stay the same.
QImage renderTypeScale() {
    const int width = 1100, rowGap = 10;
    // Covers the 50 pixels above the first step and leaves 10 at the foot. That spare room also
    // takes up the fractions of line heights that the sum below cuts off.
    int height = 60;
    for (const AppTextStyle* step : AppTextStyle::values())
        height += int(step->lineHeight) + rowGap;
    QImage image(width, height * 2, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int bi = 0; bi < 2; ++bi) {
        // The samples mix Latin and Chinese text, so the fallback families are asked for with both
        // languages.
        const ThemeData theme({.fontFamilyFallback = appFontFamilyFallback(std::nullopt, {"en-US", "zh-CN"}),
                               .brightness = bi == 0 ? Brightness::light : Brightness::dark});
        const ColorScheme& s = theme.colorScheme();
        const int top = bi * height;
        p.fillRect(QRect(0, top, width, height), theme.scaffoldBackgroundColor());
        // QFontInfo reports the font the system really matched, while the style only holds the
        // family asked for. Printing both shows when a family was substituted.
        const QFontInfo info(fontOf(theme.bodyTextStyle()));
        drawText(p, AppTextStyle::footnote.apply(theme.bodyTextStyle()).withColor(s.onSurfaceVariant),
                 QPointF(20, top + 16),
                 QStringLiteral("body family: %1 (resolved: %2)")
                     .arg(theme.bodyTextStyle().fontFamily.value_or("-"), info.family()));
        double y = top + 50;
        for (const AppTextStyle* step : AppTextStyle::values()) {
            // The split follows size alone: a step of 19 uses the body family, one of 20 the
            // display family.
            const TextStyle& base = step->size < 20 ? theme.bodyTextStyle() : theme.displayTextStyle();
            const TextStyle regular = step->apply(base);
            const TextStyle strong = step->apply(base, true);
            // Line box guide.
            p.fillRect(QRectF(20, y, 4, step->lineHeight), s.primary);
            drawText(p, AppTextStyle::caption1.apply(theme.bodyTextStyle()).withColor(s.onSurfaceVariant),
                     QPointF(32, y),
                     QStringLiteral("%1  %2/%3").arg(step->name).arg(step->size).arg(step->lineHeight));
            drawText(p, regular, QPointF(210, y), QStringLiteral("Connected 已连接"));
            drawText(p, strong, QPointF(620, y), QStringLiteral("Emphasised 强调"));
            // Advances by the step's own line height, so the guide bars of neighbouring steps stay
            // exactly rowGap apart.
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
        // The box is fixed at 300 by 18, and a child is also clipped by its parent, so a text that
        // is too long gets cut off instead of wrapping.
        setGeometry(at.x(), at.y(), 300, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The style and colour are looked up from the widget's place in the tree when it paints,
        // so a caption inside the popup takes the popup's theme, not the page's.
        drawText(p, AppTextStyle::footnote.of(this).withColor(Theme::of(this).colorScheme().onSurfaceVariant),
                 QPointF(0, 0), text_);
    }

private:
    QString text_;
};

// One theme column: nested surface levels, shapes, an elevated popup and an input border.
QWidget* buildSurfaceColumn(const ThemeDataPtr& theme, QWidget* parent) {
    auto* page = new Surface(parent);
    // The theme belongs to the page and is attached before any child is built, because the lookups
    // made further down and while painting have to find it.
    new Theme(theme, page);
    const ColorScheme& s = theme->colorScheme();
    page->setColor(colorOf(SurfaceLevel::page, s));
    page->resize(520, 620);

    auto* card = new Surface(page);
    // Marks the card's level before the block is created; the block asks for its raised level
    // through the card.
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
    // Has to exist before the popup's colour is chosen, since that colour comes from
    // Theme::of(popupHost) and not from the scheme used for the rest of the column.
    new ElevatedSurfaceTheme(popupHost);
    auto* popup = new Surface(popupHost);
    popup->setColor(colorOf(SurfaceLevel::card, Theme::of(popupHost).colorScheme()));
    popup->setShape(AppShape::all(16));
    popup->setElevation(10);
    popup->setGeometry(10, 10, 210, 130);

    // Positions are relative to the surface that owns the caption. The block's caption at (24, 92)
    // sits in a block at (20, 20) in a card at (20, 20), so it appears at (64, 132) on the page.
    new Caption("card (elevation 6)", card, {24, 152});
    new Caption("block", block, {24, 92});
    new Caption("inset with outline side", inset, {14, 6});
    new Caption("sheet: vertical(24, 0)", sheet, {16, 14});
    new Caption("elevated popup", popup, {16, 14});
    return page;
}

// Paints an input border at rest and one with the focus ring as plain pictures; there is no
// editable field and no real focus behind them.
class FieldPainter : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ColorScheme& s = Theme::of(this).colorScheme();
        const AppInputBorder border(BorderSide{s.outline, 1});
        const QRectF r(0, 0, 480, 52);
        // The interior goes first, so the border line is drawn over the fill's edge.
        border.paintInterior(&p, r, colorOf(SurfaceLevel::inset, s));
        border.paint(&p, r);
        // Only the side is replaced, so the corners and the rest of the border match the resting
        // field.
        const AppInputBorder focused = border.copyWith(focusRingSide(s));
        const QRectF r2(0, 70, 480, 52);
        focused.paintInterior(&p, r2, colorOf(SurfaceLevel::inset, s));
        focused.paint(&p, r2);
        const TextStyle hint = AppTextStyle::body.of(this).withColor(s.onSurfaceVariant);
        // The second text is 70 lower, as its field is: 15 + 70 = 85.
        drawText(p, hint, QPointF(16, 15), "Search lines");
        drawText(p, AppTextStyle::body.of(this), QPointF(16, 85), "Focused field");
    }
};

// Builds real widgets under one root and grabs them together. The root lives on the stack and owns
// both columns, so they are deleted when it goes out of scope.
QImage renderSurfaces(const QColor& seed) {
    QWidget root;
    root.resize(1040, 620);
    for (int bi = 0; bi < 2; ++bi) {
        const Brightness b = bi == 0 ? Brightness::light : Brightness::dark;
        const ColorScheme scheme = seededColorScheme(b, seed);
        // The elevated scheme is passed along with the base one so that the popup's own theme has
        // a scheme to differ by.
        const ThemeDataPtr theme =
            ThemeData::create({.colorScheme = scheme, .elevatedColorScheme = elevated(scheme)});
        QWidget* column = buildSurfaceColumn(theme, &root);
        column->move(bi * 520, 0);
        auto* fields = new FieldPainter(column);
        fields->setGeometry(20, 460, 480, 140);
    }
    // Shown only after the columns are in place: showing a parent shows the children it already
    // has, while a child added to a visible parent stays hidden until it is shown itself.
    root.show();
    return root.grab().toImage();
}

// Sample glyphs made of every kind of primitive.
struct SampleGlyph {
    const char* name;
    GlyphPtr glyph;
};

std::vector<SampleGlyph> sampleGlyphs() {
    using V = std::vector<GlyphVertex>;
    // The order matters beyond the glyph page: renderMotion takes the glyph at index 4, the badge,
    // so an entry put in before it changes the animated glyph.
    return {
        {"search", glyphOf({std::make_shared<GlyphCircle>(GlyphRole::body, 10.3, 10.3, 6.9),
                            std::make_shared<GlyphPolyline>(GlyphRole::line,
                                                            V{{15.4, 15.4, 0}, {20.5, 20.5, 0}}, false)})},
        {"check", glyphOf({std::make_shared<GlyphPolyline>(
                      GlyphRole::line, V{{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}, false)})},
        {"chevron",
         glyphOf({std::make_shared<GlyphPolyline>(
                     GlyphRole::line, V{{8.75, 5.5, 0}, {15.25, 12, 0.4}, {8.75, 18.5, 0}}, false)},
                 true)},
        {"bag", glyphOf({std::make_shared<GlyphPolyline>(
                             GlyphRole::body,
                             V{{5, 8.4, 2.2}, {19, 8.4, 2.2}, {19, 20.5, 2.4}, {5, 20.5, 2.4}}, true),
                         std::make_shared<GlyphArc>(GlyphRole::detail, 12, 8.4, 4.1, std::numbers::pi,
                                                    std::numbers::pi)})},
        {"badge",
         glyphOf({std::make_shared<GlyphPolyline>(GlyphRole::body,
                                                  V{{12, 2.9, 1.5},
                                                    {19.6, 5.5, 2.0},
                                                    {19.6, 12.5, 5.0},
                                                    {12, 21.1, 2.5},
                                                    {4.4, 12.5, 5.0},
                                                    {4.4, 5.5, 2.0}},
                                                  true),
                  std::make_shared<GlyphCircle>(GlyphRole::detail, 12, 10.2, 1.6, true),
                  std::make_shared<GlyphPolyline>(GlyphRole::detail, V{{12, 11, 0}, {12, 14.6, 0}}, false)})},
        {"heart",
         glyphOf({std::make_shared<GlyphPath>(
             GlyphRole::body, "M12 20.2C7.2 16.4 3.6 13.3 3.6 9.2 3.6 6.6 5.6 4.6 8.2 4.6c1.6 0 3 .8 "
                              "3.8 2 .8-1.2 2.2-2 3.8-2 2.6 0 4.6 2 4.6 4.6 0 4.1-3.6 7.2-8.4 11z")})},
        {"nodes", glyphOf({std::make_shared<GlyphCircle>(GlyphRole::body, 6, 7, 2.4),
                           std::make_shared<GlyphCircle>(GlyphRole::body, 18, 7, 2.4),
                           std::make_shared<GlyphCircle>(GlyphRole::body, 12, 18, 2.4),
                           std::make_shared<GlyphLink>(GlyphRole::line, QPointF(6, 7), QPointF(18, 7)),
                           std::make_shared<GlyphLink>(GlyphRole::line, QPointF(18, 7), QPointF(12, 18)),
                           std::make_shared<GlyphLink>(GlyphRole::line, QPointF(12, 18), QPointF(6, 7))})},
        {"window", glyphOf({std::make_shared<GlyphBox>(GlyphRole::body, 3, 4.5, 21, 19.5, 3.5),
                            std::make_shared<GlyphOval>(GlyphRole::detail, 8, 9, 16, 15)})},
        {"sidebar 0", Glyphs::sidebar(0)},
        {"sidebar 0.5", Glyphs::sidebar(0.5)},
        {"sidebar 1", Glyphs::sidebar(1)},
    };
}

// Draws a table for each brightness, one glyph per row. The first five columns go from outline to
// full, the sixth is full at half opacity and the seventh shows the glyph as in right-to-left
// text.
QImage renderGlyphs(const QColor& seed) {
    const std::vector<SampleGlyph> glyphs = sampleGlyphs();
    const double fills[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    const int cell = 64, labelW = 110, header = 36;
    const int columns = 5 + 2; // the fills, then translucent and right-to-left
    // The panel is 110 + 7 * 64 + 16 = 574 wide; with the eleven sample glyphs it is 36 + 11 * 64
    // + 10 = 750 high.
    const int panelW = labelW + columns * cell + 16;
    const int panelH = header + int(glyphs.size()) * cell + 10;
    QImage image(panelW * 2, panelH, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData base;
    for (int bi = 0; bi < 2; ++bi) {
        const ColorScheme s = seededColorScheme(bi == 0 ? Brightness::light : Brightness::dark, seed);
        const int left = bi * panelW;
        p.fillRect(QRect(left, 0, panelW, panelH), colorOf(SurfaceLevel::page, s));
        const TextStyle label =
            AppTextStyle::caption1.apply(base.bodyTextStyle()).withColor(s.onSurfaceVariant);
        const char* heads[] = {"fill 0", "0.25", "0.5", "0.75", "1", "50 %", "RTL"};
        for (int c = 0; c < columns; ++c)
            drawText(p, label, QPointF(left + labelW + c * cell + 8, 10), heads[c]);
        for (std::size_t r = 0; r < glyphs.size(); ++r) {
            const int top = header + int(r) * cell;
            drawText(p, label, QPointF(left + 12, top + 24), glyphs[r].name);
            for (int c = 0; c < columns; ++c) {
                // The test also guards the array, which has only the five fills; the two extra
                // columns must not index it.
                const double fill = c < 5 ? fills[c] : 1.0;
                QColor color = c == 5 ? withOpacity(s.primary, 0.5) : s.onSurface;
                p.save();
                // A glyph 48 wide in a cell of 64 leaves 8 on each side.
                p.translate(left + labelW + c * cell + 8, top + 8);
                // Only glyphs that follow the text direction are mirrored, so the others look the
                // same here as in the first column.
                if (c == 6 && glyphs[r].glyph->matchTextDirection) {
                    // Flipping alone would turn the glyph into negative x. Moved by 48 first, x 0
                    // lands on 48 and x 48 on 0, so the mirror image fills the same box.
                    p.translate(48, 0);
                    p.scale(-1, 1);
                }
                GlyphPainter(glyphs[r].glyph, c == 6 ? 0.0 : fill, color).paint(&p, QSizeF(48, 48));
                p.restore();
            }
        }
    }
    return image;
}

// A row of frames of one motion: `frame(i)` renders frame i into a cell.
struct Strip {
    QString title;
    std::vector<QImage> frames;
    // Runs parallel to frames: the layout reads captions[i] for every frame i, so the two have to
    // be filled together.
    std::vector<QString> captions;
};

// Records five strips and then lays them out as rows of one image. The animated ones step a manual
// clock by fixed amounts, so the frames depend on the clock and not on how fast the program runs.
// Each strip is built in its own block, so its widgets and controllers are gone before the next
// one moves the clock they share.
QImage renderMotion(const QColor& seed) {
    using namespace std::chrono_literals;
    ManualFrameClock clock(std::chrono::microseconds(1000));
    const ColorScheme light = seededColorScheme(Brightness::light, seed);
    const ColorScheme dark = seededColorScheme(Brightness::dark, seed);
    const QSize cellSize(112, 84);
    std::vector<Strip> strips;

    // The page push: the push spring (300 ms, no bounce) from 0 to 1 at 9 per second, settling
    // at 449 ms, drawn as a card sliding over the page below.
    {
        Strip strip{"card push spring, k 438.649 c 41.888 v0 9: settles at 449 ms", {}, {}};
        // The 300 ms are not the limit of this run: animateWith hands the value to the spring,
        // which goes on until it settles.
        AnimationController controller(300ms);
        auto spring = std::make_shared<SpringSimulation>(SpringDescription::withDurationAndBounce(0.3, 0),
                                                         0.0, 1.0, 9.0, Tolerance{0.001, 0.001, 0.01}, true);
        controller.animateWith(std::make_shared<ArrivingSimulation>(spring, 1.0));
        // One pump without advancing, then no advance at 0 ms in the loop, so the captions count
        // from this frame. The strips below start in the same way.
        clock.pump();
        // Thirteen frames, the last ones after the spring has settled, so its resting state is
        // seen too.
        for (int ms = 0; ms <= 480; ms += 40) {
            if (ms > 0) clock.advance(40ms);
            const double v = controller.value();
            QImage cell(cellSize, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&cell);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillRect(cell.rect(), colorOf(SurfaceLevel::page, light));
            const double w = cellSize.width();
            // The page below moves left by 30 % of the width while the card travels all of it. At
            // v 0.5 in a cell 112 wide it is at -16.8 and the card's left edge at 56.
            const QRectF below(-0.3 * w * v, 0, w, cellSize.height());
            p.fillRect(below.adjusted(8, 8, -8, -8), light.surfaceContainerHighest);
            // Dims the lower page by up to 10 %: alpha is 12 at v 0.5 and 25 at v 1. It is drawn
            // before the card, which therefore stays undimmed.
            p.fillRect(cell.rect(), QColor(0, 0, 0, int(255 * 0.1 * v)));
            const QRectF card((1 - v) * w, 0, w, cellSize.height());
            p.fillPath(AppShape::all(10).outerPath(card), light.surface);
            paintBorderSide(&p, card, BorderRadius::circular(10), BorderSide{light.outlineVariant, 1});
            p.fillRect(QRectF(card.left() + 10, 12, 60, 8), light.primary);
            // Stored only after the last drawing call; anything painted later would not be in the
            // stored copy.
            strip.frames.push_back(cell);
            strip.captions.push_back(QStringLiteral("%1 ms  %2").arg(ms).arg(v, 0, 'f', 3));
        }
        strips.push_back(std::move(strip));
    }

    // A glyph selected: it fills along the in-out cubic and swells once.
    {
        Strip strip{"animated glyph selected (350 ms fill, pop 1 + 0.1 sin)", {}, {}};
        QWidget host;
        host.resize(cellSize);
        new Theme(ThemeData::create({.colorScheme = light}), &host);
        // The background is painted from the palette's Window colour only with auto fill on; the
        // glyph alone would not give the cell its page colour.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, colorOf(SurfaceLevel::page, light));
        host.setPalette(palette);
        // Starts unselected, so that the change made after show() has something to animate.
        auto* icon = new AnimatedGlyph(sampleGlyphs()[4].glyph, false, &host);
        icon->setIconSize(56);
        icon->setColor(light.primary);
        icon->setGeometry(QRect(QPoint(0, 0), cellSize));
        host.show();
        // The selection changes after the host is shown and before the first pump, so the first
        // frame already belongs to the motion.
        icon->setSelected(true);
        clock.pump();
        // Runs to 400 ms, 50 past the fill named in the title, so the end state is in the strip.
        for (int ms = 0; ms <= 400; ms += 40) {
            if (ms > 0) clock.advance(40ms);
            strip.frames.push_back(host.grab().toImage());
            strip.captions.push_back(QStringLiteral("%1 ms").arg(ms));
        }
        strips.push_back(std::move(strip));
    }

    // The sidebar hiding: it collapses towards the start while sliding out and fading.
    {
        Strip strip{"animated visibility, sidebar motion, hiding (300 ms)", {}, {}};
        QWidget host;
        host.resize(cellSize);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, colorOf(SurfaceLevel::page, light));
        host.setPalette(palette);
        // Starts visible; the hiding below needs an open state to leave from.
        auto* visibility = new AnimatedVisibility(VisibilityMotion::sidebar, true, &host);
        auto* panel = new Surface;
        // The theme is attached to the panel itself, as the host in this strip has none.
        new Theme(ThemeData::create({.colorScheme = light}), panel);
        panel->setColor(light.secondaryContainer);
        // Gives the panel a width to collapse from; it has no content that would ask for one.
        panel->setMinimumSize(70, cellSize.height());
        visibility->setChild(panel);
        auto* content = new Surface(&host);
        content->setColor(light.surfaceContainerHighest);
        content->setShape(AppShape::all(8));
        host.show();
        // Does the work of a layout by hand: the content takes the room the collapsing part gives
        // up. For a width hint of 70 it starts at 76 and is 30 wide; at 0 it starts at 6 and is
        // 100 wide.
        auto layout = [&] {
            const int w = visibility->sizeHint().width();
            visibility->setGeometry(0, 0, w, cellSize.height());
            content->setGeometry(w + 6, 6, cellSize.width() - w - 12, cellSize.height() - 12);
        };
        // Places both parts in the open state before the hiding starts.
        layout();
        visibility->setVisibility(false);
        clock.pump();
        for (int ms = 0; ms <= 330; ms += 30) {
            if (ms > 0) clock.advance(30ms);
            // The width hint changes as the clock moves, so the geometry is set again after each
            // step and before the grab; otherwise the picture would show the previous width.
            layout();
            strip.frames.push_back(host.grab().toImage());
            strip.captions.push_back(QStringLiteral("%1 ms").arg(ms));
        }
        strips.push_back(std::move(strip));
    }

    // A theme switch cross-fading from light to dark.
    {
        Strip strip{"theme cross-fade, light to dark (200 ms)", {}, {}};
        // On the heap without a parent, so it has to be deleted by hand at the end of the block.
        auto* host = new Surface;
        host->resize(cellSize);
        auto* theme = new Theme(ThemeData::create({.colorScheme = light}), host);
        host->setColor(colorOf(SurfaceLevel::page, light));
        auto* card = new Surface(host);
        card->setGeometry(10, 10, cellSize.width() - 20, cellSize.height() - 20);
        card->setShape(AppShape::all(12));
        card->setColor(light.primaryContainer);
        // Added while the host still has its light colours, which are what the fade starts from.
        new ThemeCrossFade(host);
        host->show();
        // The surfaces were given fixed colours, so changing the theme is not enough: their
        // colours are set again too. All three changes come before the pump, so the fade leads to
        // a finished dark state.
        theme->setData(ThemeData::create({.colorScheme = dark}));
        host->setColor(colorOf(SurfaceLevel::page, dark));
        card->setColor(dark.primaryContainer);
        clock.pump();
        for (int ms = 0; ms <= 220; ms += 20) {
            if (ms > 0) clock.advance(20ms);
            strip.frames.push_back(host->grab().toImage());
            strip.captions.push_back(QStringLiteral("%1 ms").arg(ms));
        }
        // Takes the theme, the card and the cross-fade with it, so none of those pointers may be
        // used after this line.
        delete host;
        strips.push_back(std::move(strip));
    }

    // The curves the kit names, plotted.
    {
        Strip strip{
            "curves: ease, easeOut, easeInOut, fastOutSlowIn, enter, emphasized, elasticOut, droplet spring",
            {},
            {}};
        const std::vector<std::pair<QString, CurvePtr>> curves = {
            {"ease", Curves::ease()},
            {"easeOut", Curves::easeOut()},
            {"easeInOut", Curves::easeInOut()},
            {"fastOutSlowIn", Curves::fastOutSlowIn()},
            {"enter", cubic(0.05, 0.7, 0.1, 1.0)},
            {"emphasized", Curves::easeInOutCubicEmphasized()},
            {"elasticOut", std::make_shared<ElasticOutCurve>(0.4)},
            {"droplet 0.5 s", std::make_shared<SpringCurve>(dropletSpring(), 0.5)},
        };
        // No clock here: one cell per curve, with its name as the caption.
        for (const auto& [name, curve] : curves) {
            QImage cell(cellSize, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&cell);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillRect(cell.rect(), colorOf(SurfaceLevel::page, light));
            // The frame is 92 by 54, with 14 pixels free above it for curves that go beyond 1.
            const QRectF plot(10, 14, cellSize.width() - 20, cellSize.height() - 30);
            p.setPen(QPen(light.outlineVariant, 1));
            p.drawRect(plot);
            QPainterPath path;
            for (int i = 0; i <= 100; ++i) {
                const double t = i / 100.0;
                // Y grows downwards, so values are taken off the bottom edge: 0 is at 68, 1 at 14,
                // and an overshoot of 1.2 at 3.2, above the frame but still in the cell.
                const QPointF pt(plot.left() + t * plot.width(),
                                 plot.bottom() - curve->transform(t) * plot.height());
                i == 0 ? path.moveTo(pt) : path.lineTo(pt);
            }
            p.setPen(QPen(light.primary, 2));
            p.drawPath(path);
            strip.frames.push_back(cell);
            strip.captions.push_back(name);
        }
        strips.push_back(std::move(strip));
    }

    const int titleH = 26, captionH = 20, gap = 8;
    // The longest strip sets the image width. With 13 frames that is 8 + 13 * 120 = 1568; shorter
    // strips leave background on the right.
    std::size_t maxFrames = 0;
    for (const Strip& s : strips)
        maxFrames = std::max(maxFrames, s.frames.size());
    const int width = gap + int(maxFrames) * (cellSize.width() + gap);
    // One row takes 26 + 84 + 20 + 8 = 138, so five strips and the closing gap make 698.
    const int rowH = titleH + cellSize.height() + captionH + gap;
    QImage image(width, rowH * int(strips.size()) + gap, QImage::Format_ARGB32_Premultiplied);
    image.fill(colorOf(SurfaceLevel::card, light));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData base;
    const TextStyle title =
        AppTextStyle::subheadline.apply(base.bodyTextStyle(), true).withColor(light.onSurface);
    const TextStyle caption =
        AppTextStyle::caption2.apply(base.bodyTextStyle()).withColor(light.onSurfaceVariant);
    for (std::size_t r = 0; r < strips.size(); ++r) {
        const int top = gap + int(r) * rowH;
        drawText(p, title, QPointF(gap, top), strips[r].title);
        for (std::size_t i = 0; i < strips[r].frames.size(); ++i) {
            const int x = gap + int(i) * (cellSize.width() + gap);
            p.drawImage(QPoint(x, top + titleH), strips[r].frames[i]);
            drawText(p, caption, QPointF(x, top + titleH + cellSize.height() + 2), strips[r].captions[i]);
        }
    }
    return image;
}

// Written paths go to stdout and errors to stderr, so the output can be read as a list of files.
// The result lets main stop at the first failure.
bool save(const QImage& image, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    // No format is given, so QImage takes it from the file name's suffix.
    if (!image.save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which loads the platform plugin when constructed. Offscreen
    // lets the program run without a display; a platform already set in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Needed before any of the pages is rendered, since widgets and fonts depend on it.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Renders the kit's colour schemes, type scale, surfaces, glyphs, motion frames and pressable "
        "controls to PNG files.");
    parser.addHelpOption();
    parser.addOption({"seed", "Seed colour as RRGGBB (default F47735).", "rrggbb", "F47735"});
    parser.addOption({"out", "Output folder (default ./vessa-gallery).", "dir", "vessa-gallery"});
    // Ends the program itself for --help and for unknown options, so the code below sees only
    // accepted arguments.
    parser.process(app);

    // The # is added here, so the option is given without one: "#F47735" would become "##F47735"
    // and be refused. QColor also accepts other digit counts, so F73 works as FF7733.
    const QColor seed(QLatin1Char('#') + parser.value("seed"));
    if (!seed.isValid()) {
        QTextStream(stderr) << "invalid seed: " << parser.value("seed") << "\n";
        // Exit code 2 means a bad argument; 1 means that a folder or file could not be written.
        return 2;
    }
    QDir dir(parser.value("out"));
    // Creates missing parent folders as well and succeeds when the folder is already there, so a
    // repeated run writes into the same place.
    if (!dir.mkpath(".")) {
        QTextStream(stderr) << "cannot create " << dir.path() << "\n";
        return 1;
    }
    // The && chain renders a page only when the one before it was saved. After a failed write the
    // remaining pages are not rendered, while the files already written stay. A new page belongs
    // in this chain so that its failure reaches the exit code.
    const bool ok =
        save(renderSchemes(seed), dir, "schemes.png") && save(renderTypeScale(), dir, "type_scale.png") &&
        save(renderSurfaces(seed), dir, "surfaces.png") && save(renderGlyphs(seed), dir, "glyphs.png") &&
        save(renderMotion(seed), dir, "motion.png") &&
        save(renderLiquidGlassGallery(seed), dir, "liquid_glass.png") &&
        save(renderShapesGallery(seed), dir, "shapes.png") && save(renderPressPage(seed), dir, "press.png") &&
        save(renderControlsPage(seed), dir, "controls.png") &&
        save(renderNavigationGallery(seed), dir, "navigation.png") &&
        save(renderIndicatorsPage(seed), dir, "indicators.png") &&
        save(renderStatusPage(seed), dir, "status.png") && save(renderListsPage(seed), dir, "lists.png") &&
        save(renderBannersPage(seed), dir, "banners.png") && save(renderAppPage(seed), dir, "app.png") &&
        save(renderOverlaysGallery(seed), dir, "overlays.png") &&
        save(renderSheetsGallery(seed), dir, "sheets.png");
    return ok ? 0 : 1;
}
