// Shared main of every test executable: an offscreen QApplication, then GoogleTest.
#include "app/common/print.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// The sanitizers ask for these before main; ctest cannot hand them over as environment.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=0";
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ORBELLE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:suppressions=" ORBELLE_UBSAN_SUPPRESSIONS;
}

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("OrbelleTests");
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("ORBELLE_TEST_LOG")) orbelle::commonPrint().setStdoutEnabled(false);
    return RUN_ALL_TESTS();
}
