#include "tests/support/screen_turn.h"

#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace orbelle::test {

void screenTurn(vessa::ManualFrameClock& frames, FakeClock& clock, std::chrono::milliseconds appTime,
                std::chrono::milliseconds realFloor, std::optional<std::chrono::microseconds> frameStep) {
    QElapsedTimer turn;
    turn.start();
    // With a floor, no longer than the floor: a stream of events must not stretch every turn.
    const int maxTime = realFloor.count() > 0 ? static_cast<int>(realFloor.count()) : 5;
    QCoreApplication::processEvents(QEventLoop::AllEvents, maxTime);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (frameStep)
        frames.advance(*frameStep);
    else
        frames.pump();
    const qint64 left = realFloor.count() - turn.elapsed();
    if (left > 0) {
        // The loopback service's sockets are served meanwhile.
        QEventLoop wait;
        QTimer::singleShot(left, &wait, &QEventLoop::quit);
        wait.exec();
    }
    clock.advance(appTime);
}

} // namespace orbelle::test
