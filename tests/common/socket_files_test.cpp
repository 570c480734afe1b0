// The program's socket files: which ones a process still listens on, and which a start removes as
// leftovers.
#include "app/common/socket_files.h"

#include "tests/support/temp_dir.h"

#include <QFile>
#include <QLocalServer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace orbelle {
namespace {

TEST(SocketFilesTest, AStartRemovesTheProgramsSocketsNobodyListensOn) {
    test::TempDir dir;
    const std::string root = dir.path().string();
    // Sockets bound and left behind, as a killed process leaves them.
    QLocalServer live;
    ASSERT_TRUE(live.listen(QString::fromStdString(root + "/TervaneSocket_1.sock")));
    auto leave = [&](const std::string& name) {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        EXPECT_TRUE(server.listen(QString::fromStdString(root + "/" + name)));
        // Closing removes the file; a copy of it made meanwhile stays, unlistened.
        EXPECT_EQ(::link((root + "/" + name).c_str(), (root + "/" + name + ".keep").c_str()), 0);
        server.close();
        std::filesystem::rename(root + "/" + name + ".keep", root + "/" + name);
    };
    leave("TervaneSocket_2.sock");
    leave("instance-0123456789abcdef.sock");
    leave("someone-else.sock");
    QFile plain(QString::fromStdString(root + "/TervaneSocket_3.sock"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly)); // not a socket: never touched

    EXPECT_TRUE(someoneListensOn(root + "/TervaneSocket_1.sock"));
    EXPECT_FALSE(someoneListensOn(root + "/TervaneSocket_2.sock"));
    std::vector<std::string> removed = removeStaleSocketFiles(root);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{root + "/TervaneSocket_2.sock",
                                                 root + "/instance-0123456789abcdef.sock"}));
    for (const char* kept : {"/TervaneSocket_1.sock", "/someone-else.sock", "/TervaneSocket_3.sock"})
        EXPECT_TRUE(std::filesystem::exists(root + kept)) << kept;

    // A server that moves its socket into place (Qt's, with access options) is still seen as live.
    QLocalServer moved;
    moved.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(moved.listen(QString::fromStdString(root + "/instance-moved.sock")));
    EXPECT_TRUE(removeStaleSocketFiles(root).empty());
    EXPECT_TRUE(std::filesystem::exists(root + "/instance-moved.sock"));
}

TEST(SocketFilesTest, TheFilesRegisteredForTheExitGoThenAndOnlySockets) {
    test::TempDir dir;
    const std::string root = dir.path().string();
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(root + "/instance-1.sock")));
    QFile plain(QString::fromStdString(root + "/instance-2.sock"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    removeAtExit(root + "/instance-1.sock");
    removeAtExit(root + "/instance-2.sock");
    removeFilesAtExit();
    EXPECT_FALSE(std::filesystem::exists(root + "/instance-1.sock"));
    EXPECT_TRUE(std::filesystem::exists(root + "/instance-2.sock"));
}

} // namespace
} // namespace orbelle
