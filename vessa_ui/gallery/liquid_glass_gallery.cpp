/*
 * Paints the glass presets over a deliberately busy page and joins a light and a dark rendering
 * side by side. For each scheme a window is built from a glass host, a quality scope and a content
 * widget; the content holds the sample page first and the panes after it, so the panes stack on
 * top. The window is shown and grabbed, the host captures, and a second grab gives the picture.
 * The page and label are also handed out through two factory functions, which keep their classes
 * private to this file.
 */
#include "vessa_ui/gallery/liquid_glass_gallery.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <vector>

using namespace vessa;

namespace {

// A busy page: stripes of colour and list rows with text, so blur, tint and saturation show.
class GlassGalleryPage : public QWidget {
public:
    GlassGalleryPage(const ColorScheme& scheme, QWidget* parent) : QWidget(parent), scheme_(scheme) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), colorOf(SurfaceLevel::page, scheme_));
        const QColor colors[] = {scheme_.primary, scheme_.tertiary, scheme_.secondaryContainer, scheme_.error,
                                 QColor(0x2E, 0x9C, 0x5A)};
        for (int i = 0; i < 14; ++i) {
            // The bands start beyond both side edges because each is turned by 18 degrees about
            // its own centre, which moves the top right and the bottom left. On a page 720 high,
            // the band starting at x 640 has its centre at 657 and its lower end near 540, so it
            // is still seen.
            const QRectF band(-60 + i * 70, -20, 34, height() + 40);
            p.save();
            p.translate(band.center());
            p.rotate(18);
            p.translate(-band.center());
            p.fillRect(band, withOpacity(colors[i % 5], 0.85));
            p.restore();
        }
        const ThemeData theme({.colorScheme = scheme_});
        const TextStyle title =
            AppTextStyle::body.apply(theme.bodyTextStyle(), true).withColor(scheme_.onSurface);
        const TextStyle caption =
            AppTextStyle::footnote.apply(theme.bodyTextStyle()).withColor(scheme_.onSurfaceVariant);
        // Rows are 58 apart and 48 high, so the twelfth spans 654 to 702 and fits a page 720 high.
        for (int row = 0; row < 12; ++row) {
            const QRectF r(24, 16 + row * 58, width() - 48, 48);
            p.fillPath(AppShape::all(12).outerPath(r),
                       withOpacity(colorOf(SurfaceLevel::card, scheme_), 0.9));
            p.setFont(title.toFont());
            p.setPen(*title.color);
            p.drawText(r.adjusted(16, 4, -16, -22), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Line %1 · Tokyo %2").arg(row + 1).arg(row * 7 % 10));
            p.setFont(caption.toFont());
            p.setPen(*caption.color);
            p.drawText(r.adjusted(16, 24, -16, -4), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("%1 ms · vless · reality").arg(40 + row * 13));
        }
    }

private:
    // Held by value, so the widget can repaint after the caller's scheme is gone.
    ColorScheme scheme_;
};

// A label centred on a pane.
class GlassGalleryLabel : public QWidget {
public:
    GlassGalleryLabel(QString text, const ColorScheme& scheme) : text_(std::move(text)), scheme_(scheme) {
        // The label lies over its pane, so mouse events must pass through to what is beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ThemeData theme({.colorScheme = scheme_});
        const TextStyle style =
            AppTextStyle::subheadline.apply(theme.bodyTextStyle(), true).withColor(scheme_.onSurface);
        p.setFont(style.toFont());
        p.setPen(*style.color);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    ColorScheme scheme_;
};

struct GlassGalleryPreset {
    QString name;
    // Takes only the scheme. Presets that need a further colour, or whose function can be called
    // with one or two arguments, are wrapped in a lambda, since a bare function pointer would not
    // fit this signature.
    std::function<LiquidGlassStyle(const ColorScheme&)> style;
    QRect geometry;
    std::optional<BorderRadius> radius;
    bool shadows = false;
};

QImage renderGlassColumn(const ColorScheme& scheme, const QString& title) {
    const QSize size(640, 720);
    QWidget window;
    window.resize(size);
    auto* host = new LiquidGlassHost(true, &window);
    host->setGeometry(window.rect());
    new LiquidGlassScope(true, LiquidGlassQuality::ultra, &window);
    auto* content = new QWidget;
    host->setChild(content);
    auto* page = new GlassGalleryPage(scheme, content);
    // Copied once and not kept in step by a layout, so content must already have its size here.
    page->setGeometry(content->rect());
    const std::vector<GlassGalleryPreset> presets = {
        {title + " · regular (bar)", &LiquidGlassStyle::regular, {16, 12, 608, 56}, std::nullopt},
        {"pill", &LiquidGlassStyle::pill, {24, 100, 180, 48}, std::nullopt},
        {"tinted primary",
         [](const ColorScheme& s) { return LiquidGlassStyle::tinted(s, s.primary); },
         {228, 100, 180, 48},
         std::nullopt},
        {"lens", &LiquidGlassStyle::lens, {432, 92, 120, 64}, std::nullopt},
        {"menu", &LiquidGlassStyle::menu, {24, 184, 260, 220}, BorderRadius::circular(24), true},
        {"alert", &LiquidGlassStyle::alert, {316, 184, 296, 180}, BorderRadius::circular(28), true},
        {"lensContent", &LiquidGlassStyle::lensContent, {316, 396, 140, 64}, std::nullopt},
        {"banner",
         [](const ColorScheme& s) { return LiquidGlassStyle::banner(s); },
         {24, 436, 588, 72},
         BorderRadius::circular(22)},
        {"banner (error)",
         [](const ColorScheme& s) { return LiquidGlassStyle::banner(s, s.errorContainer); },
         {24, 532, 588, 72},
         BorderRadius::circular(22)},
        {"regular (dock)", &LiquidGlassStyle::regular, {120, 632, 400, 64}, std::nullopt},
    };
    for (const GlassGalleryPreset& preset : presets) {
        auto* glass = new LiquidGlass(preset.style(scheme), content);
        glass->setBorderRadius(preset.radius);
        QRect geometry = preset.geometry;
        if (preset.shadows) {
            // Shadows show in the margin around the pane.
            glass->setContentsMargins(30, 30, 30, 30);
            glass->setShadows(menuShadows(scheme));
            // The widget grows by the same 30 pixels as its margins, so the pane keeps its place:
            // the menu's 260 by 220 at (24, 184) becomes 320 by 280 at (-6, 154).
            geometry.adjust(-30, -30, 30, 30);
        }
        glass->setGeometry(geometry);
        glass->setChild(new GlassGalleryLabel(preset.name, scheme));
    }
    // The order counts: the first grab makes the widgets paint and its picture is dropped, then
    // the host captures, and only the grab after that is returned.
    window.show();
    window.grab();
    host->capture();
    return window.grab().toImage();
}

} // namespace

QWidget* newGlassGalleryPage(const ColorScheme& scheme, QWidget* parent) {
    return new GlassGalleryPage(scheme, parent);
}

// The label has no parent yet; the caller has to give it to one or delete it.
QWidget* newGlassGalleryLabel(const QString& text, const ColorScheme& scheme) {
    return new GlassGalleryLabel(text, scheme);
}

QImage renderLiquidGlassGallery(const QColor& seed) {
    const QImage light = renderGlassColumn(seededColorScheme(Brightness::light, seed), "light");
    const QImage dark = renderGlassColumn(seededColorScheme(Brightness::dark, seed), "dark");
    QImage image(light.width() + dark.width(), std::max(light.height(), dark.height()),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(0, 0, light);
    p.drawImage(light.width(), 0, dark);
    return image;
}
