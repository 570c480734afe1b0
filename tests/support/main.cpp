// Shared main of every test executable: an offscreen QApplication, then GoogleTest.
#include "app/common/print.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

// The sanitizers ask for these before main; ctest cannot hand them over as environment.
#ifdef ORBELLE_SYMBOLIZER
#define ORBELLE_SYMBOLIZER_OPTION ":external_symbolizer_path=" ORBELLE_SYMBOLIZER
#else
#define ORBELLE_SYMBOLIZER_OPTION ""
#endif
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=0" ORBELLE_SYMBOLIZER_OPTION;
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ORBELLE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:suppressions=" ORBELLE_UBSAN_SUPPRESSIONS;
}

namespace {
// ctest runs a program as shards (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX, GTEST_OUTPUT); a test that
// starts this program again as a helper process must not hand those on, or the helper would run
// its own shard of the tests it was asked for and overwrite this shard's report. GoogleTest has
// read them by the time the environment is set up.
class ShardVariablesKeptHere final : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"})
            unsetenv(name);
    }
};
// ctest runs many of these programs at once: each gets its own settings, data, cache and runtime
// folders, so no test reads what another process's test left in the user's real ones.
void giveThisProcessItsOwnFolders(const QTemporaryDir& root) {
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = root.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv(name, QFile::encodeName(path).constData(), 1);
    }
}
} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A test program started by a test as its helper keeps the folders of the test that started it.
    std::optional<QTemporaryDir> folders;
    if (!std::getenv("ORBELLE_TEST_FOLDERS")) {
        folders.emplace(QDir::tempPath() + "/orbelle-tests-XXXXXX");
        if (folders->isValid()) {
            giveThisProcessItsOwnFolders(*folders);
            setenv("ORBELLE_TEST_FOLDERS", QFile::encodeName(folders->path()).constData(), 1);
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("OrbelleTests");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShardVariablesKeptHere);
    if (!std::getenv("ORBELLE_TEST_LOG")) orbelle::commonPrint().setStdoutEnabled(false);
    const int result = RUN_ALL_TESTS();
    // Objects the last test handed to deleteLater go now: the loop that would delete them is not
    // entered again, and the leak check at exit would report them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
