// The core as the application finds it: the build places the stand-in core and the geo databases
// beside each program that starts it, so the path service's own lookup starts and initialises it.
#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/core/core_service.h"
#include "tests/support/core_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace orbelle {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

TEST(CoreBesideProgram, TheProgramsOwnLookupFindsTheCoreAndItsGeoDatabasesAndStartsIt) {
    test::TempDir dir;
    AppPath::Platform platform = AppPath::Platform::system(); // the executable's real folder
    const std::string root = dir.path().string();
    platform.supportDirectory = [root] { return root + "/home"; };
    platform.temporaryDirectory = [root] { return root + "/tmp"; };
    platform.cacheDirectory = [root] { return root + "/cache"; };
    AppPath paths(platform);
    ServiceScope scope({appPathService.overrideWith(paths)});

    const std::string core = paths.corePath();
    ASSERT_TRUE(fs::exists(core)) << core;
    EXPECT_EQ(::access(core.c_str(), X_OK), 0) << core;

    auto service = CoreService::build(root + "/TervaneSocket_9.sock", core);
    CoreController controller(*service); // the bundled assets beside the program
    const auto finish = [](auto task) {
        auto out = test::start(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return out->done(); }, 15000));
        return out;
    };
    EXPECT_FALSE(finish(service->start())->error);
    EXPECT_FALSE(finish(controller.init(1))->error);
    for (const char* name : CoreController::kGeoFileNames)
        EXPECT_TRUE(fs::exists(fs::path(root) / "home" / name)) << name;
    EXPECT_TRUE(finish(service->isInit())->get());
    finish(service->close());
}

} // namespace
} // namespace orbelle
