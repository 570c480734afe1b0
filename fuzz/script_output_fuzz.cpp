// What a profile's user script hands back as the configuration. A refusal is MessageException;
// an accepted result is an object that can be copied, written as the profile's YAML and printed.
#include "app/common/errors.h"
#include "app/common/yaml.h"
#include "app/plugins/kelp_api/script_eval.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/task_loop.h"

#include <nlohmann/json.hpp>

namespace {

std::string output;

// A named coroutine: GCC emits a coroutine lambda inside an extern "C" function twice.
QCoro::Task<std::string> giveOutput(std::string, std::string) {
    co_return output;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace orbelle;
    fuzz::prepareTaskRun();
    scriptEvaluator() = giveOutput;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    output.assign(fuzz::textOf(data, size));
    Json config = Json::object({{"proxies", Json::array()}});
    Json result;
    try {
        result = fuzz::runToEnd(handleEvaluate("main = (config) => config", config));
    } catch (const MessageException&) {
        return 0;
    }
    fuzz::expect(config.contains("proxy-providers"), "the script's input has its providers map");
    fuzz::expect(result.is_object(), "a script's result is an object");
    const Json copy = result;
    (void)writeYaml(copy);
    (void)copy.dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}
