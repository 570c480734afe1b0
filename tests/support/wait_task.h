// Runs the event loop until a task finishes (bounded), then returns its value or rethrows its
// error. For tasks that need the event loop (worker threads, sockets, child processes).
#pragma once

#include "app/common/async_utils.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <stdexcept>

namespace orbelle::test {

template <class T> T waitTask(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto out = startSettled(std::move(task));
    QElapsedTimer timer;
    timer.start();
    while (!out->done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!out->done()) throw std::runtime_error("task did not finish in time");
    return out->take();
}

} // namespace orbelle::test
