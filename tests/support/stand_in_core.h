// The stand-in core as a child process, driven the way the application drives it: the core service
// on a socket of the test's own, a handler that records each call's wire name, and the controller
// over that handler. Start it in SetUp and close it in TearDown.
//
//   test::TestHome home;
//   test::StandInCore standIn{home.root() / "TervaneSocket_1.sock"};
//   ASSERT_TRUE(standIn.start());
//   ... container override: coreHandlerProvider.overrideWithValue(&standIn.controller)
//   standIn.close();
#pragma once

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/core/core_controller.h"
#include "app/core/core_service.h"
#include "tests/support/recorded_core.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#ifndef ORBELLE_CORE_EXECUTABLE
#error "the test target defines ORBELLE_CORE_EXECUTABLE as the stand-in core's path"
#endif

namespace orbelle::test {

class StandInCore {
public:
    explicit StandInCore(const std::filesystem::path& socketPath)
        : service(CoreService::build(socketPath.string(), ORBELLE_CORE_EXECUTABLE)), core(*service),
          controller(core) {}

    // Starts the process and waits for its link; false when it did not come up in time.
    bool start() { return settles(service->start()); }
    // Initialises the core with empty geo databases in the data directory: the tests ship none and
    // the stand-in reads none.
    bool init(std::int64_t version = 1) {
        auto home = startSettled(appPath().homeDirPath());
        if (!settled(*home) || home->error) return false;
        const std::filesystem::path dir = home->get();
        std::filesystem::create_directories(dir);
        for (const char* name : CoreController::kGeoFileNames)
            std::ofstream(dir / name);
        return settles(controller.init(version));
    }
    // Ends the process; work still talking to it fails from then on.
    bool close() { return settles(service->close()); }

    std::unique_ptr<CoreService> service;
    RecordedCore core;
    CoreController controller;

private:
    static constexpr int kWaitMs = 15000;

    template <class T> static bool settled(const Settled<T>& out) {
        QDeadlineTimer deadline(kWaitMs);
        while (!out.done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    template <class T> static bool settles(QCoro::Task<T> task) {
        auto out = startSettled(std::move(task));
        return settled(*out) && !out->error;
    }
};

} // namespace orbelle::test
