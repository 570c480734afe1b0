// The web engine as a module the program loads when its first web page opens: a program that never
// opens one never maps or relocates the engine's libraries.
#include "webview/webengine_web_view.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT orbelle::EmbeddedWebView*
orbelleCreateWebEngineView(orbelle::EmbeddedWebViewSource* source, orbelle::EmbeddedWebViewEvents* events,
                           QWidget* parent) {
    static const orbelle::EmbeddedWebViewFactory factory = orbelle::webEngineWebViewFactory();
    return factory(std::move(*source), std::move(*events), parent);
}
