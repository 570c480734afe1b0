// Drives a QCoro task from a test without an event loop: start it, let the fake clock move, then
// take its outcome (a Settled: done(), value, error, get()).
#pragma once

#include "app/common/async_utils.h"

#include <QCoroTask>
#include <gtest/gtest.h>

#include <exception>
#include <memory>

namespace orbelle::test {

template <class T> std::shared_ptr<Settled<T>> start(QCoro::Task<T> task) {
    return startSettled(std::move(task));
}

// For tasks that finish without waiting for time.
template <class T> auto runTask(QCoro::Task<T> task) {
    return start(std::move(task))->get();
}

// The error of type E the finished task failed with; otherwise a test failure, and `fallback`.
template <class E, class T> E errorOfType(const Settled<T>& outcome, E fallback) {
    try {
        outcome.get();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not the expected error: " << e.what();
        return fallback;
    }
    ADD_FAILURE() << "the task did not fail";
    return fallback;
}

} // namespace orbelle::test
