// This test program links the program's script-engine loader, and no script module lies beside it:
// the case of an installation that lost the module.
#include "app/common/errors.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "app/plugins/kelp_api/script_eval.h"
#include "tests/support/capture_log.h"
#include "tests/support/wait_task.h"

#include "app/common/json.h"
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(ScriptModule, AMissingModuleFailsEveryScriptWithItsReasonAndLogsIt) {
    test::CaptureLog log;
    test::waitTask(kelpLib().init());
    for (int i = 0; i < 2; ++i) { // the second script too, though the module is looked for once
        Json config = Json::object();
        try {
            test::waitTask(handleEvaluate("function main(c) { return c; }", config));
            ADD_FAILURE() << "a script ran without the script engine";
        } catch (const MessageException& e) {
            EXPECT_EQ(e.message(), "the script engine module is not available");
        }
    }
    EXPECT_TRUE(log.containsSubstring("The script engine module is not available: "))
        << ::testing::PrintToString(log.lines());
    kelpLib().shutdown();
}

} // namespace
} // namespace orbelle
