// The embedded web view on Qt WebEngine: what the desktop program registers as the application's
// web view factory. The engine starts with the first view; each view's page (and with the last one
// the render process) ends with the view.
#pragma once

#include "app/features/platform_web_view.h"

#include <string>

namespace orbelle {

EmbeddedWebViewFactory webEngineWebViewFactory();

// The name of a failed load's kind: the network error's name in upper case with underscores
// (CONNECTION_REFUSED) where it is known, else the error domain and code ("CONNECTION_-123").
// `domain` is a QWebEngineLoadingInfo::ErrorDomain.
std::string webEngineErrorKind(int domain, int code);

// The largest document a page is given inline; larger ones fail to load.
constexpr qsizetype kWebEngineInlineDocumentLimit = 2 * 1024 * 1024;

} // namespace orbelle
