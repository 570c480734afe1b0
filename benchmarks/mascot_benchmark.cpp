// One mascot frame painted at size 240 and pixel ratio 2, connected and connecting, the drivers
// stepping 16 ms between frames.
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

void paintMascotFrames(benchmark::State& state, WrenlyMascotState mascotState) {
    vessa::ManualFrameClock clock(std::chrono::microseconds(16000));
    QWidget host;
    host.resize(300, 300);
    new vessa::Theme(vessa::ThemeData::create({.colorScheme = vessa::seededColorScheme(
                                                   vessa::Brightness::dark, QColor(0xF4, 0x77, 0x35))}),
                     &host);
    new vessa::MediaQuery(vessa::MediaQueryData{.devicePixelRatio = 2}, &host);
    auto* mascot =
        new WrenlyMascot({.state = mascotState, .size = 240, .theme = WrenlyMascotTheme::dark}, &host);
    host.show();
    QImage frame(QSize(480, 490), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        clock.pump();
        frame.fill(Qt::transparent);
        QPainter p(&frame);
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
BENCHMARK(BM_MascotFrameConnected)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MascotFrameConnecting)->Unit(benchmark::kMicrosecond);

} // namespace
