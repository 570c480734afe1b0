// The entry point as a whole program: the error screen and its exit, and a second instance.
#include "tests/support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <string>

namespace orbelle::test {
namespace {

// Holds what is left of a finished run. The output carries stdout and stderr together, because
// start() merges the two channels.
struct ProbeRun {
    int exitCode = -1;
    std::string output;
};

// Starts the probe program as a real child process. All processes of one test share home_, so they
// work on the same data, config and cache directories, and that is what makes a later start in the
// same test a second instance. GoogleTest builds a new fixture for each test, so no lock or
// settings pass from one test to the next.
class StartupProcessTest : public ::testing::Test {
protected:
    // Copies the environment of the test process, then overwrites the entries that would lead to
    // the user's own directories, display or session bus. The extra entries go in last, so a case
    // can replace any of them.
    QProcessEnvironment environment(const std::map<QString, QString>& extra = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home_.qpath() + "/data");
        env.insert("XDG_CONFIG_HOME", home_.qpath() + "/config");
        env.insert("XDG_CACHE_HOME", home_.qpath() + "/cache");
        // Qt's offscreen platform draws without a display server, so the windows work on a machine
        // that has none.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.qpath() + "/no-bus"); // never autolaunch
        for (const auto& [key, value] : extra)
            env.insert(key, value);
        return env;
    }
    // Returns void because a fatal ASSERT needs it. A failed ASSERT leaves only this function, so
    // the caller goes on and must cope with a process that did not start.
    void start(QProcess& process, const QStringList& args,
               const std::map<QString, QString>& extra = {}) const {
        process.setProcessEnvironment(environment(extra));
        // Merged channels let one search find a line whichever stream it was written to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(ORBELLE_STARTUP_PROBE, args);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    ProbeRun run(const QStringList& args, const std::map<QString, QString>& extra = {}) const {
        QProcess process;
        start(process, args, extra);
        // EXPECT rather than ASSERT, since this function returns a value. After a timeout the
        // result is still built from whatever output arrived.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), process.readAll().toStdString()};
    }
    // Reads until the text turns up anywhere in seen, and adds each new chunk to it, so a line
    // split over two reads is still found and the caller keeps everything read so far. It returns
    // false when a single wait brings no data. The 60 seconds limit each wait, not the whole call.
    static bool waitForLine(QProcess& process, std::string& seen, const std::string& line) {
        while (seen.find(line) == std::string::npos) {
            if (!process.waitForReadyRead(60000)) return false;
            seen += process.readAll().toStdString();
        }
        return true;
    }

    TempDir home_;
};

TEST_F(StartupProcessTest, AStartThatCannotBeginShowsTheErrorPageTakesNoLockAndExitsWithOne) {
    struct Case {
        const char* name;
        QStringList args;
        std::map<QString, QString> env;
    };
    // One case fails through its arguments and the other through its environment; both must end in
    // the same page, the same stack and the same exit code.
    const std::vector<Case> cases = {
        {"platform config given twice",
         {"--platform-config", "/tmp/a.json", "--platform-config", "/tmp/b.json"},
         {}},
        {"failing engine library", {}, {{"ORBELLE_PROBE_FAIL_ENGINE", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so its map is copied before the variable common to both cases is
        // added.
        std::map<QString, QString> env = c.env;
        env["ORBELLE_PROBE_PRESS_EXIT"] = "1";
        const ProbeRun result = run(c.args, env);
        EXPECT_NE(result.output.find("root: error"), std::string::npos) << result.output;
        // The stack where the start-up caught the failure, not a placeholder.
        EXPECT_NE(result.output.find("stack: #0 "), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("(no stack trace)"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("lock held: 0"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("another instance"), std::string::npos) << result.output;
        // The orderly exit would shut the tray and log its core step; this exit skips it.
        EXPECT_EQ(result.output.find("log: [APP] exit\n"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("tray: "), std::string::npos) << result.output;
        EXPECT_EQ(result.exitCode, 1) << result.output;
    }
}

TEST_F(StartupProcessTest, ASecondProcessOnTheSameDataDirectoryLogsAndExitsWithZeroBeforeTheSettings) {
    // This process has to stay alive while the second one runs, and the test ends it itself
    // further down.
    QProcess first;
    start(first, {}, {{"ORBELLE_PROBE_QUIT_AFTER_MS", "60000"}});
    std::string firstOutput;
    // The second process may start only after this line has appeared. Started sooner, the two
    // would race and either could become the owner of the data directory.
    ASSERT_TRUE(waitForLine(first, firstOutput, "launch lineTest took")) << firstOutput;
    // The launch's own window calls are over by now; take what is still on its way.
    first.waitForReadyRead(300);
    firstOutput += first.readAll().toStdString();

    const ProbeRun second = run({});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("log: [APP] another instance owns the data directory, exiting"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("root:"), std::string::npos) << second.output;
    // The word stem matches migrate, migrating and migration alike.
    EXPECT_EQ(second.output.find("migrat"), std::string::npos) << second.output;
    // The window is set up from the settings: none of its calls means they were never read.
    EXPECT_EQ(second.output.find("window: "), std::string::npos) << second.output;

    // The bare reopen brings the first one's window forward.
    auto shows = [](const std::string& out) {
        // Counts the hits by searching again from one character past the last one. Two "window:
        // show" lines give 2, and no line gives 0.
        std::size_t n = 0;
        for (std::size_t at = out.find("window: show"); at != std::string::npos;
             at = out.find("window: show", at + 1))
            ++n;
        return n;
    };
    // The launch may already have shown the window, so a plain search for the text would prove
    // nothing. The count comes from output read before the second process started; what the first
    // one printed since then is still unread and is picked up by the loop.
    const std::size_t before = shows(firstOutput);
    // Ends at the first additional show, or when 20 seconds pass without output, in which case the
    // comparison after it fails.
    while (shows(firstOutput) == before && first.waitForReadyRead(20000))
        firstOutput += first.readAll().toStdString();
    EXPECT_GT(shows(firstOutput), before) << firstOutput;
    EXPECT_NE(firstOutput.find("tray: "), std::string::npos) << firstOutput;

    // Waiting after the kill makes sure the child is gone before its QProcess object is destroyed.
    first.kill();
    first.waitForFinished(10000);
}

} // namespace
} // namespace orbelle::test
