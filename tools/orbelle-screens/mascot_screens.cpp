// The mascot in every state and expression, its motions, the expression icons, the brand mark, the
// play/pause glyph and the application's fonts.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/widgets/app_fonts.h"
#include "app/widgets/app_glyphs.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/wrenly_mascot.h"
#include "testing/screen_harness.h"

#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/emoji_text.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/media_query.h"

#include <QPainter>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// Indexed by the numeric value of WrenlyMascotState, so the order must follow that enum. The grid
// loop's bound of 5 has to change together with this list.
const char* const kMascotStateNames[] = {"idle", "connecting", "connected", "disconnected", "failed"};
// Indexed by WrenlyMascotExpression in the same way. The grid and the icon sheet both loop up to
// 10 over it.
const char* const kMascotExpressionNames[] = {"guest",     "free",      "paid",         "noPlan",
                                              "expired",   "exhausted", "disconnected", "connecting",
                                              "connected", "failed"};

WrenlyMascotTheme mascotThemeOf(vessa::Brightness brightness) {
    return brightness == vessa::Brightness::dark ? WrenlyMascotTheme::dark : WrenlyMascotTheme::light;
}

// The host's pixels under `widget`, page colour included.
QImage mascotGrab(test::ScreenHost& host, QWidget* widget) {
    // The grab is taken from the host, because the widget alone would lack the page colour behind
    // it. The widget must be a direct child of the host, as its geometry is relative to its
    // parent.
    return host.host()->grab(widget->geometry()).toImage();
}

// Makes one row for each state with 11 cells, 55 in total. All mascots share one host, so each has
// to be gone before the next is grabbed.
std::vector<screens::SheetRow> mascotGridRows(vessa::Brightness brightness) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(200, 200)});
    host.show();
    std::vector<screens::SheetRow> rows;
    for (int s = 0; s < 5; ++s) {
        screens::SheetRow row{QStringLiteral("state %1").arg(kMascotStateNames[s]), {}};
        // The round with -1 leaves the expression unset, so that the first cell shows the state's
        // own look. The rounds 0 to 9 set one explicitly.
        for (int e = -1; e < 10; ++e) {
            WrenlyMascotConfig config{
                .state = WrenlyMascotState(s), .size = 120, .theme = mascotThemeOf(brightness)};
            if (e >= 0) config.expression = WrenlyMascotExpression(e);
            auto* mascot = new WrenlyMascot(config, host.host());
            // A 120 px mascot at 40 leaves 40 px on each side of the 200 px host, enough for the
            // wider area grabbed below.
            mascot->move(40, 40);
            mascot->show();
            // Part-way into the idle loop, so the bob, sway and rings show.
            host.clock()->advance(700ms);
            row.cells.push_back({e < 0 ? QStringLiteral("(own)") : QString(kMascotExpressionNames[e]),
                                 host.host()->grab(mascot->geometry().adjusted(-10, -6, 10, 6)).toImage()});
            // Deleted at once and not later, since a mascot left on the host would appear in the
            // next cell, which uses the same spot.
            delete mascot;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Frames of one change of state, `step` apart from the change.
screens::SheetRow mascotMotionRow(vessa::Brightness brightness, const QString& title, WrenlyMascotState from,
                                  WrenlyMascotState to, std::chrono::milliseconds step, int frames,
                                  bool reduceMotion = false) {
    // Each row has its own host, because reduced motion is fixed when the host is constructed.
    test::ScreenHost host(
        {.brightness = brightness, .size = QSize(320, 280), .disableAnimations = reduceMotion});
    host.show();
    auto* mascot =
        new WrenlyMascot({.state = from, .size = 150, .theme = mascotThemeOf(brightness)}, host.host());
    // (320 - 150) / 2 = 85 centres the mascot horizontally.
    mascot->move(85, 60);
    mascot->show();
    // Lets the starting state run for a while, so the change begins from a moving pose and not
    // from the very first frame.
    host.clock()->advance(500ms);
    // Starts from a copy of the current config, so the state is the only thing that differs and
    // the change is seen as a pure transition.
    WrenlyMascotConfig config = mascot->config();
    config.state = to;
    mascot->setConfig(config);
    screens::SheetRow row{title, {}};
    // Wide enough for the connected ripples, which spread past the stage.
    const QRect area = mascot->geometry().adjusted(-70, -50, 70, 40);
    for (int i = 0; i < frames; ++i) {
        // Frame 0 is taken right after the change, before any time passes. The caption i * step is
        // therefore the time since the change: with 46 ms steps, frame 10 reads 460 ms.
        if (i > 0) host.clock()->advance(step);
        row.cells.push_back(
            {QStringLiteral("%1 ms").arg(i * step.count()), host.host()->grab(area).toImage()});
    }
    return row;
}

QImage renderMascotGrid(vessa::Brightness brightness) {
    return screens::renderSheet("WrenlyMascot: states × expressions, size 120", brightness,
                                mascotGridRows(brightness));
}

QImage renderMascotMotion(vessa::Brightness brightness) {
    std::vector<screens::SheetRow> rows;
    // Ten steps of 90 ms reach 900 ms, the full length of the ripples, and the 720 ms pop ends at
    // the ninth frame.
    rows.push_back(mascotMotionRow(brightness, "idle → connected (pop 720 ms, ripples 900 ms)",
                                   WrenlyMascotState::idle, WrenlyMascotState::connected, 90ms, 11));
    // Ten steps of 46 ms span exactly the 460 ms of the shake.
    rows.push_back(mascotMotionRow(brightness, "connecting → failed (shake and drops, 460 ms)",
                                   WrenlyMascotState::connecting, WrenlyMascotState::failed, 46ms, 11));
    // The frames cover 2400 ms, which is one round of the dots and three quarters of the ring's
    // 3.2 s.
    rows.push_back(mascotMotionRow(brightness, "idle → connecting (comet ring 3.2 s, dots 2.4 s)",
                                   WrenlyMascotState::idle, WrenlyMascotState::connecting, 240ms, 11));
    // The settle is over by the second frame, so the remaining ones show the idle state that
    // follows.
    rows.push_back(mascotMotionRow(brightness, "connected → idle (settle 460 ms, dashed ring)",
                                   WrenlyMascotState::connected, WrenlyMascotState::idle, 460ms, 11));
    // Three frames at 0, 300 and 600 ms are enough to show whether anything still moves when
    // animations are disabled.
    rows.push_back(mascotMotionRow(brightness, "reduced motion: idle → connected (no driver runs)",
                                   WrenlyMascotState::idle, WrenlyMascotState::connected, 300ms, 3, true));
    return screens::renderSheet("WrenlyMascot motion, size 150", brightness, rows);
}

QImage renderExpressionIcons(vessa::Brightness brightness) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(200, 160)});
    host.show();
    screens::SheetRow row{"WrenlyExpressionIcon (112 px, badge 33.6 px)", {}};
    for (int e = 0; e < 10; ++e) {
        auto* icon = new WrenlyExpressionIcon(WrenlyMascotExpression(e), host.host());
        icon->move(20, 20);
        icon->show();
        // The cell is grabbed before the icon is deleted, and the deletion clears the spot for the
        // next icon on the shared host.
        row.cells.push_back({kMascotExpressionNames[e], mascotGrab(host, icon)});
        delete icon;
    }
    return screens::renderSheet("Expression icons", brightness, {row});
}

// Renders `widget` at a pixel ratio into an image at least `minWidth` wide, the widget at its left.
QImage renderAtRatio(test::ScreenHost& host, QWidget* widget, double ratio, int minWidth) {
    // The minimum width keeps small widgets from making very narrow cells: with a minimum of 84, a
    // 24 px widget gets an 84 px image, while an 88 px one keeps its own width.
    const QSize logical(std::max(widget->width(), minWidth), widget->height());
    // The image is allocated in device pixels, so 84 x 24 at ratio 2 becomes 168 x 48. Setting the
    // ratio on it afterwards lets the drawing go on in logical units.
    QImage image((QSizeF(logical) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(vessa::colorOf(vessa::SurfaceLevel::page, host.colorScheme()));
    // Passing only DrawChildren leaves out the widget's window background, which would cover the
    // page colour just filled in.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage renderBrandAndGlyphs(vessa::Brightness brightness) {
    std::vector<screens::SheetRow> rows;
    // The pixel ratio is fixed when a host is constructed, so each ratio needs its own.
    for (const double ratio : {1.0, 2.0}) {
        test::ScreenHost host({.brightness = brightness, .size = QSize(200, 200), .devicePixelRatio = ratio});
        host.show();
        screens::SheetRow row{QStringLiteral("BrandLogo at pixel ratio %1").arg(ratio), {}};
        for (const double size : {24.0, 26.0, 28.0, 46.0, 88.0}) {
            // The logo lives on the stack with the host as parent. It is destroyed at the end of
            // each round, before the host, so the host never deletes it.
            BrandLogo logo(size, host.host());
            logo.resize(logo.sizeHint());
            // The caption gives the logical size and the decoded width, so the two can be compared
            // at both ratios.
            row.cells.push_back({QStringLiteral("%1 (%2 px)").arg(size).arg(logo.decodedWidth()),
                                 renderAtRatio(host, &logo, ratio, 84)});
        }
        rows.push_back(std::move(row));
    }
    test::ScreenHost host({.brightness = brightness});
    for (const double side : {96.0, 26.0}) {
        screens::SheetRow row{QStringLiteral("AppGlyphs::playPause at %1 px").arg(side), {}};
        for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            // The box is at least 40 px, so a 26 px glyph is inset by (40 - 26) / 2 = 7 px, while
            // a 96 px one fills its box. At ratio 2 the images are 80 and 192 pixels wide.
            const double box = std::max(side, 40.0);
            const QSize pixels(qRound(box) * 2, qRound(box) * 2);
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(vessa::colorOf(vessa::SurfaceLevel::page, host.colorScheme()));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate((box - side) / 2, (box - side) / 2);
            vessa::GlyphPainter(AppGlyphs::playPause(t), 0.0, host.colorScheme().onSurface)
                .paint(&p, QSizeF(side, side));
            // Painting has to be finished before the image is copied into the cell.
            p.end();
            row.cells.push_back({QStringLiteral("t = %1").arg(t), image});
        }
        rows.push_back(std::move(row));
    }
    return screens::renderSheet("Brand mark and glyphs", brightness, rows);
}

QImage renderFonts(vessa::Brightness brightness) {
    test::ScreenHost host({.brightness = brightness});
    const vessa::ThemeData& theme = *host.theme();
    const vessa::ColorScheme& scheme = host.colorScheme();
    const vessa::TextStyle body =
        vessa::AppTextStyle::body.apply(theme.bodyTextStyle()).withColor(scheme.onSurface);
    // Must outlive the loop below, which passes its address for every sample.
    const vessa::EmojiFontData emoji{kTwemojiFamily, emojiPattern()};
    struct Sample {
        QString caption;
        vessa::TextStyle style;
        QString text;
    };
    // The first two samples share their text, so the two fonts can be compared directly. The third
    // mixes emoji with words, digits and a plain "#", so that it splits into several runs. Its
    // emoji are written as UTF-8 bytes, hence fromUtf8.
    const Sample samples[] = {
        {"body", body, QStringLiteral("Tokyo 03 · 128 ms · 1.5 MB/s")},
        {"JetBrainsMono", toJetBrainsMono(body), QStringLiteral("Tokyo 03 · 128 ms · 1.5 MB/s")},
        {"emoji runs", body,
         QString::fromUtf8(
             "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 Tokyo  \xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 Seattle  "
             "1\xEF\xB8\x8F\xE2"
             "\x83\xA3 first  \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
             "family  # 1")},
    };
    std::vector<screens::SheetRow> rows;
    for (const Sample& sample : samples) {
        QImage image(QSize(460, 40) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(vessa::colorOf(vessa::SurfaceLevel::page, scheme));
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Runs are laid out one at a time, each starting where the last one ended. With runs 40
        // and 22 px wide, the third starts at 8 + 40 + 22 = 70. Nothing wraps, so a sample has to
        // fit into the 460 px.
        double x = 8;
        for (const vessa::TextRun& run : vessa::emojiRunsOf(sample.text, sample.style, &emoji)) {
            vessa::TextPainter painter;
            painter.setText(run.text);
            painter.setStyle(run.style);
            painter.layout();
            painter.paint(&p, QPointF(x, 8));
            x += painter.size().width();
        }
        p.end();
        // The cell has no caption of its own because the row title already names the sample.
        rows.push_back({sample.caption, {{QString(), image}}});
    }
    return screens::renderSheet("Fonts", brightness, rows);
}

// Since --only matches any part of a name, "wrenly-mascot" selects this sheet and the motion
// sheet, and "wrenly" adds the expression icons.
const screens::RegisterScreen kMascotGridScreen("wrenly-mascot", renderMascotGrid);
const screens::RegisterScreen kMascotMotionScreen("wrenly-mascot-motion", renderMascotMotion);
const screens::RegisterScreen kExpressionIconScreen("wrenly-expression-icons", renderExpressionIcons);
const screens::RegisterScreen kBrandGlyphScreen("brand-and-glyphs", renderBrandAndGlyphs);
const screens::RegisterScreen kFontScreen("fonts", renderFonts);

} // namespace
