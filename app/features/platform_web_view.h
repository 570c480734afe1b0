// The page that shows a web document of the service inside the application: the support chat (a
// document handed out by the service) and the website's legal pages (loaded by address). The main
// document stays on the page's own origin, permitted outside links go to the browser, and a document
// that cannot be loaded gives way to a panel with a short error code.
//
// The web engine itself lives in the desktop program, which registers a factory for it
// (embeddedWebViewFactoryService); without one the page shows its panel with "WV_INIT_...".
#pragma once

#include "app/common/service.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace orbelle {

// ---- the navigation policy ----

enum class PlatformWebNavigation { allow, cancel, openExternalAndCancel };

// Scheme, host and port equal; a scheme's default port counts as no port.
bool platformSameOrigin(const QUrl& a, const QUrl& b);
// An http or https address with a host and without user information, while outside links are allowed.
bool platformCanOpenExternalUrl(const QUrl& url, bool allowExternal);
// What a navigation of the web view to `url` does. "about" is allowed in every frame; sub-frames
// take http and https only; the main document stays on the origin of `baseUrl`, and leaves it only
// for the browser, when platformCanOpenExternalUrl allows it.
PlatformWebNavigation platformWebNavigation(const QUrl& url, bool mainFrame, const QUrl& baseUrl,
                                            bool allowExternal);

// ---- the embedded web view, as the desktop program provides it ----

// What a web view loads first: a document with its base address, or an address.
struct EmbeddedWebViewSource {
    QUrl baseUrl;
    std::optional<QUrl> url;
    std::optional<QString> html;
};

// What the web view reports. Every callback runs on the UI thread.
struct EmbeddedWebViewEvents {
    std::function<void()> loadStarted;
    std::function<void()> loadStopped;
    // The address the view now shows, after any navigation (history included).
    std::function<void(const QUrl&)> historyUpdated;
    // The main document failed: the error kind in upper case with underscores (CONNECTION_REFUSED).
    std::function<void(const std::string& kind)> mainFrameLoadFailed;
    // The main document came with an HTTP error status (400 or more).
    std::function<void(int status)> mainFrameHttpError;
    // A page asked for a new window; none is ever made.
    std::function<void(const QUrl&)> newWindowRequested;
    // Whether the navigation may go ahead.
    std::function<bool(const QUrl&, bool mainFrame)> navigationRequested;
};

class EmbeddedWebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    virtual void reload() = 0;
    virtual QUrl currentUrl() const = 0;
};

// Makes the view under `parent`; may throw when the engine cannot start.
using EmbeddedWebViewFactory = std::function<EmbeddedWebView*(EmbeddedWebViewSource source,
                                                              EmbeddedWebViewEvents events, QWidget* parent)>;
// Empty unless the program registered its engine.
extern const Service<EmbeddedWebViewFactory> embeddedWebViewFactoryService;

// No web engine is registered in this program.
class WebViewUnavailableException : public std::runtime_error {
public:
    WebViewUnavailableException() : std::runtime_error("No embedded web view is available") {}
};

// The error code of a failure to build the view: "WV_INIT_" and the failure's type name.
std::string platformWebViewInitCode(const std::exception_ptr& error);

// ---- the page ----

struct PlatformWebViewParams {
    QString title;
    // The page's home: the main document stays on its origin; the base address of `html`.
    QUrl baseUrl;
    // Exactly one of the two.
    std::optional<QUrl> url;
    std::optional<QString> html;
    // Links leaving the origin, and new windows, may open in the browser.
    bool allowExternal = false;
    // When given, the failure panel offers "Open in browser".
    std::function<void()> onOpenInBrowser;
};

class Scaffold;

class PlatformWebView : public QWidget {
    Q_OBJECT
public:
    // `key` is the caller's generation: a new key is a new page.
    PlatformWebView(int key, PlatformWebViewParams params, QWidget* parent = nullptr);
    ~PlatformWebView() override;

    int key() const { return key_; }
    const PlatformWebViewParams& params() const { return params_; }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    const std::optional<std::string>& errorCode() const { return errorCode_; }
    bool canGoBack() const { return canGoBack_; }
    int generation() const { return generation_; }
    const QUrl& currentAddress() const { return current_; }
    EmbeddedWebView* webView() const { return webView_; }
    Scaffold* scaffold() const { return scaffold_; }

    // Builds a fresh web view (Retry; Refresh without a view).
    void prepare();
    void reload();
    void goBack();
    void openCurrentExternal();

private:
    void buildWebView();
    void showFailure(std::string code);
    void refreshNavigationState();
    void openExternal(const QUrl& url);
    void rebuild();
    void rebuildBar();
    QWidget* buildFailurePanel();
    bool canOpenExternal() const;
    void dropWebView();

    struct BarKey {
        bool back, failed, open, loading;
        bool operator==(const BarKey&) const = default;
    };
    std::optional<BarKey> builtBar_;

    int key_;
    PlatformWebViewParams params_;
    QUrl current_;
    QPointer<EmbeddedWebView> webView_;
    bool preparing_ = false;
    bool loading_ = true;
    bool failed_ = false;
    std::optional<std::string> errorCode_;
    bool canGoBack_ = false;
    int generation_ = 0;
    Scaffold* scaffold_ = nullptr;
    QWidget* stack_ = nullptr;
    QPointer<QWidget> spinner_;
    QPointer<QWidget> panel_;
};

} // namespace orbelle
