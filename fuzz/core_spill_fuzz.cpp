// A spilled answer file: the core writes an answer too large for one message into its responses
// folder and names the file. Whatever the file holds, resolving it gives a response or a
// "spill_error", never an exception, and the file is gone afterwards. The first byte chooses the
// method the answer belongs to (the connection list has a result model of its own).
#include "app/common/app_path.h"
#include "app/common/service.h"
#include "app/core/core_spill.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/task_loop.h"

namespace {

namespace fs = std::filesystem;

fs::path home() {
    return orbelle::fuzz::scratchDirectory() / "home";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace orbelle;
    fuzz::prepareTaskRun();
    AppPath::Platform platform;
    const std::string root = fuzz::scratchDirectory().string();
    platform.supportDirectory = [] { return home().string(); };
    platform.temporaryDirectory = [root] { return root + "/tmp"; };
    platform.downloadDirectory = [root]() -> std::optional<std::string> { return root + "/downloads"; };
    platform.cacheDirectory = [root] { return root + "/cache"; };
    platform.executablePath = [root] { return root + "/bin/Orbelle"; };
    static AppPath path(platform);
    // The scope lives as long as the process: every input runs under it.
    static ServiceScope scope({appPathService.overrideWith(path)});
    fs::create_directories(home() / "responses");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    const CoreMethod method = (in.byte() & 1) != 0 ? CoreMethod::connectionList : CoreMethod::proxyList;
    const std::string bytes = in.rest();
    const fs::path file = home() / "responses" / "answer.json";
    fuzz::writeWhole(file, bytes);
    CoreMethodResponse spilled;
    spilled.id = "7";
    spilled.file = file.string();
    const CoreMethodResponse resolved = fuzz::runToEnd(resolveSpilledResponse(spilled, method));
    fuzz::expect(resolved.id == spilled.id, "a resolved answer keeps its call's id");
    fuzz::expect(!fs::exists(file), "a spilled file is removed once read");
    return 0;
}
