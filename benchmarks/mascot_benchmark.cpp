// One mascot frame painted at size 240 and pixel ratio 2, connected and connecting, and at the
// Connect screen's sizes 171 and 240 and pixel ratio 1, disconnected (at 240 as the screen repaints
// it: the moving part on the page colour); the drivers step 16 ms between frames.
// The CPU time is the whole process's: the raster engine may hand parts of a fill to other threads.
#include "app/widgets/wrenly_mascot.h"

#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace orbelle;

namespace {

void paintMascotFrames(benchmark::State& state, WrenlyMascotState mascotState, double size = 240,
                       double dpr = 2, QColor ground = Qt::transparent) {
    vessa::ManualFrameClock clock(std::chrono::microseconds(16000));
    QWidget host;
    host.resize(300, 300);
    new vessa::Theme(vessa::ThemeData::create({.colorScheme = vessa::seededColorScheme(
                                                   vessa::Brightness::dark, QColor(0xF4, 0x77, 0x35))}),
                     &host);
    new vessa::MediaQuery(vessa::MediaQueryData{.devicePixelRatio = dpr}, &host);
    auto* mascot =
        new WrenlyMascot({.state = mascotState, .size = size, .theme = WrenlyMascotTheme::dark}, &host);
    host.show();
    QImage frame((QSizeF(size, size * 1.02) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        clock.pump();
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        if (ground.alpha() == 255)
            // As the Connect screen repaints it: the area a resting frame repaints, on the page colour.
            mascot->paintStage(p, QRectF(mascot->motionBounds().toAlignedRect()), ground);
        else
            mascot->paintStage(p);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_MascotFrameConnected(benchmark::State& state) {
    paintMascotFrames(state, WrenlyMascotState::connected);
}
void BM_MascotFrameConnecting(benchmark::State& state) {
    paintMascotFrames(state, WrenlyMascotState::connecting);
}
void BM_MascotFrameDisconnected171(benchmark::State& state) {
    paintMascotFrames(state, WrenlyMascotState::disconnected, 171, 1);
}
void BM_MascotFrameDisconnected240OnGround(benchmark::State& state) {
    paintMascotFrames(state, WrenlyMascotState::disconnected, 240, 1, QColor(0xF6, 0xEE, 0xE8));
}
BENCHMARK(BM_MascotFrameConnected)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MascotFrameConnecting)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MascotFrameDisconnected171)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MascotFrameDisconnected240OnGround)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
