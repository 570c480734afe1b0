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

// The longest data address the engine loads; a document whose address would be longer fails to load
// ("DOCUMENT_TOO_LARGE") instead of showing an empty page.
constexpr qsizetype kWebEngineInlineDocumentLimit = 2 * 1024 * 1024;
// The length of the data address of a document of `bytes` bytes: its base64 and a generous prefix.
constexpr qsizetype webEngineInlineAddressSize(qsizetype bytes) {
    return (bytes + 2) / 3 * 4 + 64;
}

} // namespace orbelle
