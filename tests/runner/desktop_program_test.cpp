// The desktop program itself, on a temporary data directory under a private X server: its window
// opens with the home page (or stays hidden on a silent start), the stand-in core runs beside it, a
// second start hands over to the first and brings its window forward, and SIGTERM runs the orderly
// exit, which leaves no core behind.
#include "app/common/app_path.h"
#include "app/services/request.h"
#include "app/widgets/asset_image.h"
#include "app/widgets/wrenly_mascot.h"
#include "runner/desktop_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"
#include "tests/support/xvfb_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSslConfiguration>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef ORBELLE_HAVE_XCB
#include <xcb/xcb.h>
#endif
#ifdef ORBELLE_HAVE_XTEST
#include <xcb/xtest.h>
#endif

namespace orbelle::test {
namespace {

TEST(DesktopProgramNamesTest, TheTrayReadsTheDisplayNameWhileStoredFilesStayWhereTheyWere) {
    TempDir home;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME"), cacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_DATA_HOME", (home.qpath() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.qpath() + "/cache").toUtf8());
    const QString name = QCoreApplication::applicationName(),
                  organization = QCoreApplication::organizationName();
    nameDesktopProgram();
    const std::string data = AppPath::Platform::system().supportDirectory();
    const std::string cache = AppPath::Platform::system().cacheDirectory();
    const QString shownName = QCoreApplication::applicationName();
    pinAppDirectories(false);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationName(organization);
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_CACHE_HOME", cacheHome);

    EXPECT_EQ(shownName.toStdString(), "Orbelle VPN");
    EXPECT_EQ(data, home.qpath().toStdString() + "/data/Orbelle/OrbelleVPN");
    EXPECT_EQ(cache, home.qpath().toStdString() + "/cache/Orbelle/OrbelleVPN");
    // Unpinned, the directories follow the name again (the other tests' own).
    EXPECT_EQ(AppPath::Platform::system().supportDirectory().find("OrbelleVPN"), std::string::npos);
}

// Resident kB of this program's own file mappings.
long residentProgramKb() {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::ifstream smaps("/proc/self/smaps");
    long kb = 0;
    bool ours = false;
    for (std::string line; std::getline(smaps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
            ours =
                line.size() >= self.size() && line.compare(line.size() - self.size(), self.size(), self) == 0;
        } else if (ours && line.rfind("Rss:", 0) == 0) {
            kb += std::stol(line.substr(4));
        }
    }
    return kb;
}

TEST(DesktopProgramStartTest, TheProgramsReadOnlyPagesLeaveTheResidentSet) {
    const long before = residentProgramKb();
    const std::size_t released = releaseProgramPages();
    const long after = residentProgramKb();
    ASSERT_GT(released, 0u);
    EXPECT_LE(after, before - long(released / 1024) / 2);
    EXPECT_GT(residentProgramKb(), 0); // and the program runs on, its code faulted back in
}

// Whether the page at `address` is in this process's page tables.
bool pageMapped(const void* address) {
    const int map = ::open("/proc/self/pagemap", O_RDONLY);
    std::uint64_t entry = 0;
    const off_t at = off_t(std::uintptr_t(address) / std::uintptr_t(::sysconf(_SC_PAGESIZE)) * sizeof entry);
    const bool read = map >= 0 && ::pread(map, &entry, sizeof entry, at) == sizeof entry;
    if (map >= 0) ::close(map);
    return read && (entry >> 63);
}

TEST(DesktopProgramStartTest, FilePagesLeaveTheResidentSetButWrittenOnesKeepWhatWasWritten) {
    TempDir dir;
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::string content;
    for (int i = 0; i < 6; ++i)
        content += std::string(page, char('a' + i));
    writeFile(dir.file("pages"), content);
    const int fd = ::open(dir.file("pages").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, content.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    char* pages = static_cast<char*>(mapped);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(pages[i * page], char('a' + i));
    pages[2 * page] = 'X'; // the process's own copy now
    // The range starts inside the first page and ends inside the last: those two stay.
    const std::size_t released = releaseFilePages(pages + 1, content.size() - 2);

    EXPECT_EQ(released, 3 * page);
    EXPECT_TRUE(pageMapped(pages));
    EXPECT_FALSE(pageMapped(pages + page));
    EXPECT_TRUE(pageMapped(pages + 2 * page));
    EXPECT_FALSE(pageMapped(pages + 3 * page));
    EXPECT_FALSE(pageMapped(pages + 4 * page));
    EXPECT_TRUE(pageMapped(pages + 5 * page));
    // Read again, the dropped pages come back from the file; the written one was never dropped.
    EXPECT_EQ(std::string(pages + 2 * page, 2), "Xc");
    EXPECT_EQ(pages[3 * page], 'd');
    EXPECT_EQ(pages[page], 'b');
    ::munmap(mapped, content.size());
}

TEST(DesktopProgramStartTest, TheCaListsReadAndTheLaunchPicturesDecodeBeginAtOnce) {
    clearAssetImageCache();
    const QString picture = imageAsset(WrenlyMascotExpression::connecting);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int width = assetDecodeWidth(0.76 * 132, screen->devicePixelRatio());
    ASSERT_FALSE(TervaneHttpOverrides::coreRootsPrepared());

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();

    QObject context;
    beginStartupWork(&context);
    EXPECT_TRUE(TervaneHttpOverrides::coreRootsPrepared());
    waitTask(TervaneHttpOverrides::trustCoreRoots());
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_FALSE(TervaneHttpOverrides::coreRootsPrepared());
    QElapsedTimer waited;
    waited.start();
    while (!isAssetImageCached(picture, width) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(isAssetImageCached(picture, width));
}

#ifdef ORBELLE_HAVE_XCB

// The test's own view of the X server: the top-level windows in stacking order, bottom first.
class ProgramTestDisplay {
public:
    explicit ProgramTestDisplay(const QString& display) {
        connection_ = xcb_connect(display.toLatin1().constData(), &screenNumber_);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber_; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
        visual_ = it.data->root_visual;
        depth_ = it.data->root_depth;
    }
    ~ProgramTestDisplay() {
        if (connection_) xcb_disconnect(connection_);
    }
    bool ok() const { return connection_ && !xcb_connection_has_error(connection_) && root_; }

    struct TopLevel {
        xcb_window_t id;
        std::string title;
        bool viewable;
    };

    std::vector<TopLevel> topLevels() {
        std::vector<TopLevel> out;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) return out;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        for (int i = 0; i < n; ++i) {
            TopLevel t{children[i], title(children[i]), false};
            if (auto* a = xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, children[i]), nullptr)) {
                t.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
                free(a);
            }
            out.push_back(t);
        }
        free(tree);
        return out;
    }

    // The viewable window of that title, none without one.
    std::optional<xcb_window_t> find(const std::string& name) {
        for (const TopLevel& t : topLevels())
            if (t.viewable && t.title == name) return t.id;
        return std::nullopt;
    }

    // Whether `upper` is stacked above `lower`.
    bool above(xcb_window_t upper, xcb_window_t lower) {
        int upperAt = -1, lowerAt = -1, i = 0;
        for (const TopLevel& t : topLevels()) {
            if (t.id == upper) upperAt = i;
            if (t.id == lower) lowerAt = i;
            ++i;
        }
        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
    }

    // A plain window of the test's own, mapped on top of the others.
    xcb_window_t mapCover() {
        const xcb_window_t id = xcb_generate_id(connection_);
        xcb_create_window(connection_, depth_, id, root_, 0, 0, 300, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual_, 0, nullptr);
        xcb_map_window(connection_, id);
        xcb_flush(connection_);
        return id;
    }

    int width(xcb_window_t window) {
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (!g) return 0;
        const int w = g->width;
        free(g);
        return w;
    }

#ifdef ORBELLE_HAVE_XTEST
    // A left click at (x, y) of `window`, as the pointer would give it.
    void click(xcb_window_t window, int x, int y) {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            connection_,
            xcb_translate_coordinates(connection_, window, root_, std::int16_t(x), std::int16_t(y)), nullptr);
        if (!at) return;
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, at->dst_x, at->dst_y,
                            0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
        free(at);
    }
#endif

private:
    std::string title(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        if (!reply) return {};
        std::string out(static_cast<const char*>(xcb_get_property_value(reply)),
                        std::size_t(xcb_get_property_value_length(reply)));
        free(reply);
        return out;
    }

    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    xcb_window_t root_ = 0;
    xcb_visualid_t visual_ = 0;
    std::uint8_t depth_ = 0;
};

bool programWaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The pids of the stand-in cores whose parent is `parent`.
std::vector<qint64> programCoresOf(qint64 parent) {
    std::vector<qint64> out;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QByteArray name = text.mid(open + 1, close - open - 1);
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest[0] == "Z") continue;
        if (name == "OrbelleCore" && rest[1].toLongLong() == parent) out.push_back(pid);
    }
    return out;
}

bool programProcessGone(qint64 pid) {
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

class DesktopProgramTest : public ::testing::Test {
protected:
    QProcessEnvironment environment(const QString& display) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home_.qpath() + "/data");
        env.insert("XDG_CONFIG_HOME", home_.qpath() + "/config");
        env.insert("XDG_CACHE_HOME", home_.qpath() + "/cache");
        env.insert("XDG_RUNTIME_DIR", home_.qpath() + "/run");
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Neither the desktop's session bus nor the machine's system bus: no tray host, no
        // NetworkManager, nothing of the real desktop touched.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.qpath() + "/no-session-bus");
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home_.qpath() + "/no-system-bus");
        env.remove("WAYLAND_DISPLAY");
        env.remove("XDG_CURRENT_DESKTOP");
        return env;
    }

    // The private runtime directory the hand-over socket lives in.
    void makeRuntimeDir() const {
        ASSERT_TRUE(QDir().mkpath(home_.qpath() + "/run"));
        QFile::setPermissions(home_.qpath() + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Starts the program; its merged output collects in `output`.
    void start(QProcess& process, const QString& display, std::string& output) const {
        process.setProcessEnvironment(environment(display));
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead,
                         [&process, &output] { output += process.readAll().toStdString(); });
        process.start(ORBELLE_PROGRAM, {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    TempDir home_;
};

TEST_F(DesktopProgramTest, OpensItsWindowRunsTheCoreHandsASecondStartOverAndExitsInOrderOnSigterm) {
    if (!XvfbServer::available()) GTEST_SKIP() << "needs Xvfb";
    makeRuntimeDir();
    // What a killed run left: a core socket nobody listens on. A start removes it.
    const QString sockets = home_.qpath() + "/run/orbelle";
    ASSERT_TRUE(QDir().mkpath(sockets));
    {
        QLocalServer leftover;
        ASSERT_TRUE(leftover.listen(sockets + "/TervaneSocket_9999.sock"));
        ASSERT_EQ(::link(QFile::encodeName(sockets + "/TervaneSocket_9999.sock").constData(),
                         QFile::encodeName(sockets + "/kept").constData()),
                  0);
        leftover.close();
        ASSERT_TRUE(QFile::rename(sockets + "/kept", sockets + "/TervaneSocket_9999.sock"));
    }
    XvfbServer x;
    const QString display = x.start();
    ASSERT_FALSE(display.isEmpty());
    ProgramTestDisplay screen(display);
    ASSERT_TRUE(screen.ok());

    QProcess first;
    std::string output;
    start(first, display, output);

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(programWaitFor([&] { return (window = screen.find("Orbelle VPN")).has_value(); })) << output;
    std::vector<qint64> cores;
    ASSERT_TRUE(programWaitFor([&] {
        cores = programCoresOf(first.processId());
        return !cores.empty();
    })) << output;
    // The application's page ran its launch steps, the core connected to the program, and the
    // window shows the home page's Connect screen.
    EXPECT_TRUE(programWaitFor([&] { return output.find("launch core took") != std::string::npos; }))
        << output;
    EXPECT_NE(output.find("IPC Connected"), std::string::npos) << output;
    EXPECT_TRUE(programWaitFor([&] { return output.find("connect screen painted") != std::string::npos; }))
        << output;
    EXPECT_EQ(output.find("exception:"), std::string::npos) << output;
    // No web page has opened, so no OpenGL driver was loaded for the shared context (a vendor's GLX
    // library, a DRI driver), though the program asks for shared contexts.
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(first.processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        EXPECT_FALSE(mapped.contains("libGLX_")) << "a vendor GLX library is mapped";
        EXPECT_FALSE(mapped.contains("_dri.so")) << "a DRI driver is mapped";
        // Nor has a scan or a picked image asked for the camera module's libraries.
        EXPECT_FALSE(mapped.contains("libQt6Multimedia")) << "Qt Multimedia is mapped";
        EXPECT_FALSE(mapped.contains("libZXing")) << "the QR reader is mapped";
        // Nor has a user script run, so the script engine's Qt Qml is not mapped either.
        EXPECT_FALSE(mapped.contains("libQt6Qml")) << "Qt Qml is mapped";
    }

    // A second start on the same data directory hands over, exits 0 and raises the first window.
    const xcb_window_t cover = screen.mapCover();
    ASSERT_TRUE(programWaitFor([&] { return screen.above(cover, *window); }));
    QProcess second;
    std::string secondOutput;
    start(second, display, secondOutput);
    ASSERT_TRUE(programWaitFor([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondOutput;
    EXPECT_TRUE(programWaitFor([&] { return screen.above(*window, cover); })) << output;
    // The raise can show before the line that reports it has come through the pipe.
    EXPECT_TRUE(programWaitFor([&] {
        return output.find("A second start handed over 0 link(s)") != std::string::npos;
    })) << output;

#ifdef ORBELLE_HAVE_XTEST
    // The window's own close button, at the top right by default. There is no tray here, so the
    // window is minimised rather than hidden (a bare X server has no window manager to iconify it:
    // it stays on screen), and the program runs on, core and all.
    screen.click(*window, screen.width(*window) - 20, 16);
    EXPECT_TRUE(programWaitFor([&] {
        return output.find("minimised instead of hidden") != std::string::npos;
    })) << output;
    EXPECT_TRUE(screen.find("Orbelle VPN").has_value());
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(programCoresOf(first.processId()), cores);
#endif

    // SIGTERM: the orderly exit stops the core and ends the program.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(programWaitFor([&] { return first.state() == QProcess::NotRunning; })) << output;
    output += first.readAll().toStdString();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(first.exitCode(), 0) << output;
    // The orderly exit closed the core before the process ended.
    EXPECT_NE(output.find("[APP] exit\n"), std::string::npos) << output;
    // Its own sockets went with it, and the leftover went at the start.
    EXPECT_TRUE(QDir(sockets).entryList({"*.sock"}, QDir::System | QDir::Files).isEmpty())
        << QDir(sockets).entryList(QDir::System | QDir::Files).join(' ').toStdString() << output;
    for (qint64 core : cores)
        EXPECT_TRUE(programWaitFor([&] { return programProcessGone(core); }, 5000))
            << "core " << core << " left";
}

TEST_F(DesktopProgramTest, ASilentStartKeepsTheWindowHiddenUntilASecondStartAsksForIt) {
    if (!XvfbServer::available()) GTEST_SKIP() << "needs Xvfb";
    makeRuntimeDir();
    // The stored settings ask for a silent start.
    const QString dataDir = home_.qpath() + "/data/Orbelle/OrbelleVPN";
    ASSERT_TRUE(QDir().mkpath(dataDir));
    QFile preferences(dataDir + "/shared_preferences.json");
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    preferences.write(R"({"config": "{\"appSettingProps\": {\"silentLaunch\": true}}"})");
    preferences.close();
    XvfbServer x;
    const QString display = x.start();
    ASSERT_FALSE(display.isEmpty());
    ProgramTestDisplay screen(display);
    ASSERT_TRUE(screen.ok());

    QProcess first;
    std::string output;
    start(first, display, output);
    // The window is settled (shown or hidden) before the core starts; the last launch step
    // comes after it.
    ASSERT_TRUE(programWaitFor([&] { return output.find("launch lineTest took") != std::string::npos; }))
        << output;
    EXPECT_NE(output.find("IPC Connected"), std::string::npos) << output;
    EXPECT_FALSE(screen.find("Orbelle VPN").has_value());
    EXPECT_EQ(output.find("connect screen painted"), std::string::npos) << output;

    QProcess second;
    std::string secondOutput;
    start(second, display, secondOutput);
    ASSERT_TRUE(programWaitFor([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0) << secondOutput;
    EXPECT_TRUE(programWaitFor([&] { return screen.find("Orbelle VPN").has_value(); })) << output;

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(programWaitFor([&] { return first.state() == QProcess::NotRunning; })) << output;
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(first.exitCode(), 0) << output;
}

#endif

} // namespace
} // namespace orbelle::test
