// The "launch_at_startup" channel over the autostart entry, in a temporary XDG_CONFIG_HOME.
#include "app/services/auto_launch.h"
#include "runner/launch_at_startup.h"
#include "tests/runner/runner_channel.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace orbelle::test {
namespace {

// Runs the autostart channel end to end inside one process: app sends a call through messenger,
// handler answers it using launch, and the result shows up as a file under a temporary config
// directory. The tests compare that file with what the channel reports. XDG_CONFIG_HOME is shared
// by the whole process, so the fixture swaps it for each test and puts it back afterwards.
class LaunchAtStartupTest : public ::testing::Test {
protected:
    LaunchAtStartupTest() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        // The members, launch included, are built before this body runs, so the tests rely on the
        // variable being read at call time.
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    ~LaunchAtStartupTest() override {
        // An unset variable is restored as unset, not as an empty string.
        if (saved_)
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path entry() const { return config_.path() / "autostart" / "orbelle.desktop"; }
    Json enabled() { return app.call("launchAtStartupIsEnabled").value; }

    TempDir config_;
    std::optional<std::string> saved_;
    ChannelMessenger messenger;
    AutoLaunch launch; // the system environment: this executable, XDG_CONFIG_HOME
    // Holds references to messenger and launch, so it is declared after them and destroyed first.
    LaunchAtStartupHandler handler{messenger, launch};
    AppChannel app{"launch_at_startup", messenger};
};

TEST_F(LaunchAtStartupTest, EnablingWritesTheEntryAndReadsBackTrue) {
    EXPECT_EQ(enabled(), Json(false));
    EXPECT_TRUE(app.call("launchAtStartupSetEnabled", Json{{"setEnabledValue", true}}).value.is_null());
    EXPECT_TRUE(std::filesystem::exists(entry()));
    EXPECT_EQ(enabled(), Json(true));

    EXPECT_TRUE(app.call("launchAtStartupSetEnabled", Json{{"setEnabledValue", false}}).value.is_null());
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(enabled(), Json(false));
}

TEST_F(LaunchAtStartupTest, MissingOrIllTypedValuesChangeNothing) {
    // Starting enabled makes a bad value taken as false visible: the entry would vanish.
    ASSERT_TRUE(app.call("launchAtStartupSetEnabled", Json{{"setEnabledValue", true}}).value.is_null());
    const std::string before = readFile(entry());

    // No arguments (or no map): null.
    for (const Json& args : {Json(), Json::array(), Json("true")}) {
        SCOPED_TRACE(args.dump());
        const ChannelAnswer answer = app.call("launchAtStartupSetEnabled", args);
        // Checked separately because call() leaves value null on an error too.
        EXPECT_FALSE(answer.isError());
        EXPECT_TRUE(answer.value.is_null());
    }
    // A map without a boolean value: an error.
    for (const Json& args :
         {Json{{"setEnabledValue", "false"}}, Json::object(), Json{{"setEnabledValue", 0}}}) {
        SCOPED_TRACE(args.dump());
        const ChannelAnswer answer = app.call("launchAtStartupSetEnabled", args);
        EXPECT_EQ(answer.code, "bad_args");
    }
    EXPECT_EQ(readFile(entry()), before);
    EXPECT_EQ(enabled(), Json(true));
    EXPECT_TRUE(app.call("launchAtLogout").notImplemented);
}

} // namespace
} // namespace orbelle::test
