#include "app/common/app_asset.h"
#include "app/common/app_path.h"

#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orbelle {
namespace {

// Callers tell a missing asset (a tray icon scale the program does not ship) from a failed read.
TEST(AppAsset, ReadsFromBesideTheProgramAndTellsMissingFromUnreadable) {
    test::TempDir dir;
    AppPath::Platform platform;
    platform.executablePath = [&dir] { return (dir.path() / "Orbelle").string(); };
    AppPath paths(platform);
    ServiceScope scope({appPathService.overrideWith(paths)});
    std::filesystem::create_directories(dir.path() / "assets" / "images");
    std::ofstream(dir.path() / "assets" / "images" / "icon.png") << "png bytes";

    EXPECT_EQ(test::waitTask(loadAppAsset("assets/images/icon.png")), QByteArray("png bytes"));
    EXPECT_THROW(test::waitTask(loadAppAsset("assets/images/2.0x/icon.png")), AssetNotFoundException);
    // A folder exists but cannot be read as an asset: a plain error, not "missing".
    try {
        test::waitTask(loadAppAsset("assets/images"));
        ADD_FAILURE() << "a folder was read";
    } catch (const AssetNotFoundException&) {
        ADD_FAILURE() << "a folder counted as missing";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("assets/images"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace orbelle
