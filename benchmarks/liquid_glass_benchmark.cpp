// Frames of a 1280 x 880 window with glass: a page of list rows under a bar, a dock and a menu.
// A changed frame scrolls the rows by a pixel; an unchanged one repaints with nothing moved.
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/theme/seeded_color_scheme.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

using namespace vessa;

namespace {

class GlassBenchRow : public QWidget {
public:
    GlassBenchRow(int index, const ColorScheme& scheme, QWidget* parent)
        : QWidget(parent), index_(index), scheme_(scheme) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The row is inset by 16 at the sides and 4 above and below, leaving a 56-high card in a
        // 64-high row.
        const QRectF r = QRectF(rect()).adjusted(16, 4, -16, -4);
        p.fillPath(AppShape::all(12).outerPath(r), colorOf(SurfaceLevel::card, scheme_));
        // Rows 0, 3, 6 and so on get the tertiary colour, the others the primary.
        p.setBrush(index_ % 3 ? scheme_.primary : scheme_.tertiary);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(r.left() + 14, r.center().y() - 14, 28, 28));
        p.setPen(scheme_.onSurface);
        p.drawText(r.adjusted(56, 6, -16, -26), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Line %1 · Frankfurt").arg(index_ + 1));
        p.setPen(scheme_.onSurfaceVariant);
        p.drawText(r.adjusted(56, 26, -16, -6), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1 ms · vless · reality").arg(30 + index_ * 7));
    }

private:
    int index_;
    ColorScheme scheme_;
};

// Holds the window and the image it is painted into. The host is a child of window and goes with
// it, so the raw pointers are not deleted here.
struct GlassBenchWindow {
    QWidget window;
    LiquidGlassHost* host;
    QWidget* page;
    QImage frame;
    int scroll = 0;

    explicit GlassBenchWindow(double ratio) {
        const ColorScheme scheme = seededColorScheme(Brightness::light, QColor(0xF4, 0x77, 0x35));
        window.resize(1280, 880);
        host = new LiquidGlassHost(true, &window);
        host->setGeometry(window.rect());
        host->setDevicePixelRatioOverride(ratio);
        auto* content = new QWidget;
        host->setChild(content);
        page = new QWidget(content);
        // Twenty rows of 64 make 1280, taller than the 880 window, so the rows still reach the
        // bottom edge after a one-pixel shift up.
        page->setGeometry(0, 0, 1280, 20 * 64);
        for (int i = 0; i < 20; ++i)
            (new GlassBenchRow(i, scheme, page))->setGeometry(0, i * 64, 1280, 64);
        // The panes are created after page under the same parent, which stacks them above the
        // rows.
        auto* bar = new LiquidGlass(LiquidGlassStyle::regular(scheme), content);
        bar->setGeometry(16, 8, 1248, 56);
        auto* dock = new LiquidGlass(LiquidGlassStyle::pill(scheme), content);
        dock->setGeometry(340, 800, 600, 64);
        auto* menu = new LiquidGlass(LiquidGlassStyle::menu(scheme), content);
        // Margins of 30 on each side leave 300 x 360 of the 360 x 420 geometry for the contents.
        menu->setContentsMargins(30, 30, 30, 30);
        menu->setShadows(menuShadows(scheme));
        menu->setBorderRadius(BorderRadius::circular(24));
        menu->setGeometry(870, 50, 360, 420);
        window.show();
        // A ratio of 2 gives 2560 x 1760 pixels. With the ratio also set on the image, painting
        // still uses 1280 x 880 coordinates.
        frame = QImage(QSize(1280, 880) * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        // Painting, capturing and painting again here keeps first-time work out of the timed
        // loops.
        paint();
        host->capture();
        paint();
    }

    void paint() {
        QPainter p(&frame);
        window.render(&p);
    }
    // Alternates between 0 and -1, so each call really moves the page while the rows never drift
    // away over many iterations.
    void scrollOnePixel() {
        scroll = scroll ? 0 : -1;
        page->move(0, scroll);
    }
};

// The argument is the device pixel ratio handed to GlassBenchWindow, so each benchmark runs at 1
// and at 2.
void glassBenchArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}

void BM_GlassCaptureChanged(benchmark::State& state) {
    GlassBenchWindow w(double(state.range(0)));
    for (auto _ : state) {
        // The move is inside the timed loop, so its small cost is part of the result.
        w.scrollOnePixel();
        w.host->capture();
    }
}
BENCHMARK(BM_GlassCaptureChanged)->Apply(glassBenchArgs);

// Nothing moves between captures, and the constructor has already made one, so even the first
// iteration repeats a known picture.
void BM_GlassCaptureUnchanged(benchmark::State& state) {
    GlassBenchWindow w(double(state.range(0)));
    for (auto _ : state)
        w.host->capture();
}
BENCHMARK(BM_GlassCaptureUnchanged)->Apply(glassBenchArgs);

// Whole frames: the capture and painting the whole window (rows, panes from their pictures).
void BM_GlassFrameChanged(benchmark::State& state) {
    GlassBenchWindow w(double(state.range(0)));
    for (auto _ : state) {
        // The order is that of a frame: move the rows, capture what lies behind the glass, then
        // paint. Painting before the capture would show panes made from the previous position.
        w.scrollOnePixel();
        w.host->capture();
        w.paint();
    }
}
BENCHMARK(BM_GlassFrameChanged)->Apply(glassBenchArgs);

void BM_GlassFrameUnchanged(benchmark::State& state) {
    GlassBenchWindow w(double(state.range(0)));
    for (auto _ : state) {
        w.host->capture();
        w.paint();
    }
}
BENCHMARK(BM_GlassFrameUnchanged)->Apply(glassBenchArgs);

// The same window painted with glass switched off, for comparison.
void BM_WindowFrameWithoutGlass(benchmark::State& state) {
    GlassBenchWindow w(double(state.range(0)));
    // The extra paint after switching the glass off keeps the first frame in the new state out of
    // the timing. The loop then scrolls as BM_GlassFrameChanged does but makes no capture, so the
    // difference between the two is the cost of the glass.
    w.host->setGlassEnabled(false);
    w.paint();
    for (auto _ : state) {
        w.scrollOnePixel();
        w.paint();
    }
}
BENCHMARK(BM_WindowFrameWithoutGlass)->Apply(glassBenchArgs);

} // namespace
