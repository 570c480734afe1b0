// A camera for the scan page's tests: its start can be held open and finished by the test, it can
// fail, and detections and torch states are set by hand.
#pragma once

#include "app/services/qr_scanner.h"

#include <QObject>
#include <QWidget>

#include <coroutine>

#include <string>
#include <utility>
#include <vector>

namespace orbelle::test {

// A camera whose start can be held open and then finished by the test.
class FakeQrScanner : public QrScanner {
public:
    QCoro::Task<> start() override {
        ++starts;
        events.push_back("start");
        QrScannerState s = state();
        s.starting = true;
        s.error.reset();
        setState(s);
        if (holdStart) {
            held = true;
            co_await Hold{this};
        }
        s = state();
        s.starting = false;
        if (failWith) {
            s.error = failWith;
            setState(s);
            throw QrScannerException(*failWith);
        }
        s.running = true;
        setState(s);
        events.push_back("started");
    }
    QCoro::Task<> pause() override {
        events.push_back("pause");
        QrScannerState s = state();
        s.running = false;
        setState(s);
        co_return;
    }
    void stop() override {
        events.push_back("stop");
        QrScannerState s = state();
        s.running = false;
        setState(s);
    }
    void toggleTorch() override {}
    QWidget* createPreview(QWidget* parent) override { return new QWidget(parent); }
    void setTorch(TorchState torch) {
        QrScannerState s = state();
        s.torch = torch;
        setState(s);
    }

    void finishStart() {
        if (!held) return;
        held = false;
        std::exchange(waiter, {}).resume();
    }
    void detect(std::vector<std::optional<std::string>> codes) { report(codes); }

    bool holdStart = false;
    bool held = false;
    int starts = 0;
    std::optional<QrScannerError> failWith;
    std::vector<std::string> events;

private:
    // Suspends a held start until finishStart resumes it.
    struct Hold {
        FakeQrScanner* scanner;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { scanner->waiter = handle; }
        void await_resume() const {}
    };
    std::coroutine_handle<> waiter;
};

} // namespace orbelle::test
