// A data directory of the test's own: a service scope in which it gives the application's paths.
#pragma once

#include "app/common/app_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <filesystem>
#include <optional>
#include <string>

namespace orbelle::test {

// An AppPath whose data directory is "<temp>/home", the application's while alive.
class TestHome {
public:
    TestHome() : paths_(platform()), scope_({appPathService.overrideWith(paths_)}) {}
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path root() const { return dir_.path(); }

private:
    AppPath::Platform platform() {
        AppPath::Platform p;
        p.supportDirectory = [this] { return home().string(); };
        p.temporaryDirectory = [this] { return (root() / "tmp").string(); };
        p.downloadDirectory = [] { return std::optional<std::string>{}; };
        p.cacheDirectory = [this] { return (root() / "cache").string(); };
        p.executablePath = [] { return std::string("/opt/orbelle/Orbelle"); };
        return p;
    }
    TempDir dir_;
    AppPath paths_;
    ServiceScope scope_;
};

} // namespace orbelle::test
