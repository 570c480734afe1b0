// Shared main of every test executable: an offscreen QApplication, then GoogleTest.
#include "common/print.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("OrbelleTests");
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("ORBELLE_TEST_LOG")) orbelle::commonPrint().setStdoutEnabled(false);
    return RUN_ALL_TESTS();
}
