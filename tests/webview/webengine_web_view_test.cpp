// The service page's web view on the real web engine, against two loopback origins. The engine
// needs a display: the test runs this program again on a private X server, where the WebEngineLive
// tests do the work.
#include "app/features/platform_web_view.h"
#include "app/services/dialogs.h"
#include "testing/screen_harness.h"
#include "tests/support/xvfb_server.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef ORBELLE_HAVE_WEBENGINE
#include "webview/webengine_web_view.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace {

using namespace orbelle;

// The presence of this variable, not its value, splits the two runs. The parent test skips itself
// where it is set, so the helper never starts another helper, and the WebEngineLive fixture skips
// where it is not set.
constexpr const char* kChildVariable = "ORBELLE_WEBENGINE_CHILD";

// Set before the application object exists, as the engine asks.
const bool webEngineSharesContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Starts this same executable with a filter for the WebEngineLive tests and judges them from
// outside, by exit status, exit code and printed text. An engine crash therefore ends the helper
// process and shows here as a failed expectation along with its output.
TEST(WebEngineWebView, PassesOnAPrivateDisplay) {
    if (qEnvironmentVariableIsSet(kChildVariable)) GTEST_SKIP() << "the helper run itself";
#ifndef ORBELLE_HAVE_WEBENGINE
    GTEST_SKIP() << "Qt WebEngine Widgets (qt6-webengine-dev) is not installed: the web view is not built";
#else
    if (!orbelle::test::XvfbServer::available()) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(webEngineSharesContexts);
    orbelle::test::XvfbServer x;
    const QString display = x.start();
    ASSERT_FALSE(display.isEmpty());
    // The helper inherits the whole environment of this run; the inserts below replace or add
    // single entries in the copy, and this process keeps its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(kChildVariable, "1");
    // Tests run as root in CI, where the engine's sandbox cannot start; the program keeps it.
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // The engine keeps process-wide allocations until exit, and its own (uninstrumented) code frees
    // some objects through a base of another size.
    env.insert("ASAN_OPTIONS", "detect_leaks=0:new_delete_type_mismatch=0");
    QProcess child;
    child.setProcessEnvironment(env);
    // Standard error joins standard output, so the engine's messages stand beside the test results
    // in the one text that each failure prints.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WebEngineLive.*"});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The limit covers the whole helper run, while a single waitUntil in it gives up after 20
    // seconds by default.
    const bool finished = child.waitForFinished(150000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    // The kill comes before the assertion, because a failed ASSERT returns from the test at once.
    // The output has been read by then, so it shows how far the helper got.
    if (!finished) child.kill();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    // Skipped tests leave the exit code at 0, so without this line a helper that skipped its work
    // would count as a pass.
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
#endif
}

#ifdef ORBELLE_HAVE_WEBENGINE

// A loopback HTTP server: fixed pages by path, 404 for the rest; it remembers every path asked for.
class WebOrigin : public QObject {
public:
    WebOrigin() {
        server_.listen(QHostAddress::LocalHost, 0);
        // One signal may stand for several waiting connections, hence the loop until
        // nextPendingConnection() returns null.
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }
    QString origin() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }
    QUrl url(const QString& path) const { return QUrl(origin() + path); }
    void page(const std::string& path, const std::string& html) { pages_[path] = html; }
    // Paths answered with 404 count too, since a request is noted before its page is looked up. A
    // false answer means that no complete request for the path has arrived so far.
    bool asked(const std::string& path) const {
        return std::find(asked_.begin(), asked_.end(), path) != asked_.end();
    }

private:
    // Answers one request per connection: it gathers bytes until the header is complete, notes the
    // path, sends the page or a 404 and closes. This runs from socket signals, so nothing is
    // served unless the test's thread processes events.
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A header may arrive in pieces. Each readyRead appends its piece to the connection's
            // own buffer, and the handler returns until the blank line that ends the header is
            // there.
            buffers_[socket] += socket->readAll();
            const QByteArray& request = buffers_[socket];
            if (!request.contains("\r\n\r\n")) return;
            // For "GET /second HTTP/1.1" the split gives three parts, and part 1 is "/second". A
            // query string would stay in the path and has to match the registered key exactly.
            const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
            std::string path = line.size() > 1 ? line[1].toStdString() : "/";
            // The reference `request` points into this map entry and must not be used after the
            // erase; `path` is a copy of its own. Erasing also keeps old bytes from a later socket
            // that gets the same address.
            buffers_.erase(socket);
            asked_.push_back(path);
            const auto found = pages_.find(path);
            const QByteArray body = found == pages_.end() ? QByteArray("<html><body>missing</body></html>")
                                                          : QByteArray::fromStdString(found->second);
            QByteArray answer = found == pages_.end() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n";
            answer += "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body;
            socket->write(answer);
            // The socket closes only after the queued answer has been written, so the body is not
            // cut off. The disconnected signal then deletes the socket.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server_;
    std::map<std::string, std::string> pages_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    // Kept in order of arrival, with repeats.
    std::vector<std::string> asked_;
};

// Polls the condition and processes this thread's events between checks. The web view and both
// loopback servers depend on those events, so a blocking sleep here would stall the very thing
// waited for. A condition that already holds returns true without processing events, and a timeout
// returns false, so callers wrap the call in ASSERT_TRUE.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class WebEngineLive : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running, so no engine page is opened on
        // the caller's own display.
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs in the helper on a private display";
        // Addresses meant for the system browser are recorded here and not opened, which lets the
        // tests count them and compare them.
        dialogs_.setUrlLauncher([this](const QUrl& url) {
            launched_.push_back(url);
            return true;
        });
        // The landing page of the other origin, and pages of the home origin.
        other_.page("/landing", "<html><body>elsewhere</body></html>");
        home_.page("/page", "<html><body><a id='same' href='/second'>on</a>"
                            "<a id='other' href='" +
                                other_.origin().toStdString() + "/landing'>off</a></body></html>");
        home_.page("/second", "<html><body>second</body></html>");
        // The image path has no registered page and so answers 404: the document loads while one
        // of its parts fails.
        home_.page("/with-image", "<html><body><img src='/no-such.png'>text</body></html>");
    }

    // The page is given its content place, a size and a visible host, but loading goes on after
    // the return. Callers wait with waitUntil before they look at the result.
    PlatformWebView* open(PlatformWebViewParams params) {
        auto* page = new PlatformWebView(1, std::move(params));
        host_.setContent(page);
        host_.host()->resize(800, 600);
        host_.show();
        return page;
    }
    // The document is given as text. Its relative link "/second" resolves against baseUrl and so
    // stays on the home origin, while the other link names the second server in full.
    // allowExternal keeps its default here.
    PlatformWebViewParams chat() {
        PlatformWebViewParams params;
        params.title = "Chat";
        params.baseUrl = home_.url("/");
        params.html = "<html><body><a id='same' href='/second'>on</a><a id='other' href='" + other_.origin() +
                      "/landing'>off</a></body></html>";
        return params;
    }
    // Loaded by address, unlike chat(), and with allowExternal set, so links to another origin go
    // to the launcher.
    PlatformWebViewParams legal(const QString& path) {
        PlatformWebViewParams params;
        params.title = "Terms";
        params.baseUrl = home_.url("/");
        params.url = home_.url(path);
        params.allowExternal = true;
        return params;
    }
    // Null while the page holds no engine view. click() and the direct runJavaScript calls use the
    // result unchecked, so they need a page that has loaded.
    static QWebEnginePage* enginePage(PlatformWebView* page) {
        auto* view = page->findChild<QWebEngineView*>();
        return view ? view->page() : nullptr;
    }
    // A failed page has no web view, so it does not count as loaded although it is no longer
    // loading.
    static bool loaded(PlatformWebView* page) { return page->webView() && !page->loading(); }
    // runJavaScript returns before the script has run, so a test must wait for an effect of the
    // click and cannot check right after it.
    static void click(PlatformWebView* page, const char* id) {
        enginePage(page)->runJavaScript(QString("document.getElementById('%1').click()").arg(id));
    }

    Dialogs dialogs_;
    // Built from dialogs_, so it has to be declared after it. host_ follows and is destroyed
    // before the scope, which keeps the overrides in place for as long as the host exists.
    ServiceScope scope_{{dialogsService.overrideWith(dialogs_),
                         embeddedWebViewFactoryService.overrideWithValue(webEngineWebViewFactory())}};
    ::test::ScreenHost host_{{.size = QSize(800, 600), .manualClock = false}};
    WebOrigin home_;
    WebOrigin other_;
    std::vector<QUrl> launched_;
};

TEST_F(WebEngineLive, ChatKeepsOtherOriginsOutAndMakesNoWindows) {
    PlatformWebView* page = open(chat());
    ASSERT_TRUE(waitUntil([&] { return loaded(page); }));
    EXPECT_FALSE(page->canGoBack());
    click(page, "other");
    enginePage(page)->runJavaScript(QString("window.open('%1/landing')").arg(other_.origin()));
    // A navigation on the page's own origin after them: once it lands, both were decided.
    click(page, "same");
    // loaded() was already true for the first document, so the request for /second is what shows
    // that the new navigation took place.
    ASSERT_TRUE(waitUntil([&] { return home_.asked("/second") && loaded(page); }));
    ASSERT_TRUE(waitUntil([&] { return page->canGoBack(); }));
    EXPECT_FALSE(other_.asked("/landing"));
    EXPECT_TRUE(launched_.empty());
    // Still one engine view: window.open made no second one inside the page.
    EXPECT_EQ(page->findChildren<QWebEngineView*>().size(), 1);
    EXPECT_FALSE(page->failed());
}

TEST_F(WebEngineLive, LegalPageSendsOtherOriginsToTheBrowserAndStays) {
    PlatformWebView* page = open(legal("/page"));
    ASSERT_TRUE(waitUntil([&] { return loaded(page) && home_.asked("/page"); }));
    click(page, "other");
    ASSERT_TRUE(waitUntil([&] { return !launched_.empty(); }));
    EXPECT_EQ(launched_.front(), other_.url("/landing"));
    enginePage(page)->runJavaScript(QString("window.open('%1/landing')").arg(other_.origin()));
    // The script's window.open ends at the launcher just like the clicked link, raising the count
    // from one to two.
    ASSERT_TRUE(waitUntil([&] { return launched_.size() == 2; }));
    EXPECT_FALSE(other_.asked("/landing"));
    EXPECT_EQ(page->currentAddress(), home_.url("/page"));
    EXPECT_FALSE(page->failed());
    EXPECT_EQ(page->findChildren<QWebEngineView*>().size(), 1);
    // Back only after a navigation inside the page; it leads back to the first document. (Loaded
    // as the user's own step: the engine skips, going back, entries a script added unasked.)
    EXPECT_FALSE(page->canGoBack());
    enginePage(page)->load(home_.url("/second"));
    ASSERT_TRUE(waitUntil([&] { return page->canGoBack(); }));
    EXPECT_EQ(page->currentAddress(), home_.url("/second"));
    page->goBack();
    ASSERT_TRUE(
        waitUntil([&] { return !page->canGoBack() && page->currentAddress() == home_.url("/page"); }));
}

// Three outcomes: a 404 on the document itself, a 404 on an image inside a good document, and a
// refused connection. The first and the last must fail the page; the second must not.
TEST_F(WebEngineLive, FailuresOfTheMainDocumentShowTheirCode) {
    PlatformWebView* missing = open(legal("/missing"));
    ASSERT_TRUE(waitUntil([&] { return missing->failed(); }));
    EXPECT_EQ(missing->errorCode(), "WV_HTTP_404");
    EXPECT_EQ(missing->webView(), nullptr);

    // Retry: a new view, loading again, without the old history.
    const int generation = missing->generation();
    missing->prepare();
    EXPECT_TRUE(missing->loading());
    EXPECT_EQ(missing->generation(), generation + 1);
    EXPECT_FALSE(missing->canGoBack());
    ASSERT_TRUE(waitUntil([&] { return missing->failed(); }));

    PlatformWebView* image = open(legal("/with-image"));
    // Waiting for the image request as well makes sure the failing part was really asked for
    // before the page is judged.
    ASSERT_TRUE(waitUntil([&] { return loaded(image) && home_.asked("/no-such.png"); }));
    EXPECT_FALSE(image->failed());

    // A port nobody listens on.
    QTcpServer closed;
    // Listening once yields a port that was free a moment ago; after close() a connection to it is
    // refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    PlatformWebViewParams refused = legal("/");
    refused.url = QUrl(QString("http://127.0.0.1:%1/").arg(port));
    refused.baseUrl = *refused.url;
    PlatformWebView* down = open(refused);
    ASSERT_TRUE(waitUntil([&] { return down->failed(); }));
    // The code is an optional and the next line dereferences it, so the test must stop here if it
    // is empty.
    ASSERT_TRUE(down->errorCode());
    // rfind with position 0 can match only at the start, which makes this a prefix check. What
    // follows the prefix is left open.
    EXPECT_EQ(down->errorCode()->rfind("WV_LOAD_", 0), 0u) << *down->errorCode();
}

// A listed code gives its name without the domain, as -102 gives CONNECTION_REFUSED. The unlisted
// -9999 falls back to the domain's name and the number, which for domain 6 is DNS_-9999.
TEST(WebEngineErrorKind, NamesKnownErrorsAndFallsBackToDomainAndCode) {
    EXPECT_EQ(webEngineErrorKind(2 /* connection */, -102), "CONNECTION_REFUSED");
    EXPECT_EQ(webEngineErrorKind(1 /* internal */, -7), "TIMED_OUT");
    EXPECT_EQ(webEngineErrorKind(6 /* dns */, -9999), "DNS_-9999");
}

#endif

} // namespace
