// The support screens: the customer-support section, the chat's failure panel on a wide and a narrow
// window, the legal sheet's panel and the web view's panel with its error code. The web engine is
// not part of the gallery, so no live web page is shown.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/features/platform_legal_sheet.h"
#include "app/features/platform_support_page.h"
#include "app/features/platform_support_section.h"
#include "app/features/platform_web_view.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/platform_account.h"
#include "testing/screen_harness.h"
#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {

using namespace orbelle;

// Only the section is shown with a configured client; the three panels are shown with one that has
// no origins.
enum class SupportFace { section, chatPanel, legalPanel, webViewPanel };

// Runs 120 rounds regardless of what the page is doing, so it always ends. Each round destroys
// released objects and handles events before pumping the next frame.
void supportSettle(test::ScreenHost& host) {
    for (int i = 0; i < 120; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        host.clock()->pump();
    }
}

// A client with the configuration given and no reachable origin: every page shows what it shows
// without the service.
std::shared_ptr<PlatformApi> galleryApi(bool configured) {
    // The platform id is set in both cases; only the list of origins depends on `configured`, and
    // without it the client has no address to call.
    auto config = std::make_shared<PlatformConfig>();
    config->platformId = "gallery";
    if (configured) config->apiOrigins = {"https://api.orbelle.example"};
    PlatformApiOptions options;
    options.config = config;
    return std::make_shared<PlatformApi>(std::move(options));
}

// The overriding client is in place before any page is built, because the chat and legal pages are
// handed the host's container at construction.
QImage supportShot(vessa::Brightness brightness, QSize size, SupportFace face) {
    AppLocalizations::load("en");
    test::ScreenHost host({.brightness = brightness,
                           .size = size,
                           .overrides = std::vector<Override>{platformApiProvider.overrideWithValue(
                               galleryApi(face == SupportFace::section))}});
    QWidget* page = nullptr;
    if (face == SupportFace::section) {
        // The section is a part of a page and not a page itself, so it gets a column with margins;
        // the stretch below keeps it at the top at its own height.
        auto* column = new QWidget(host.host());
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(16, 24, 16, 16);
        layout->addWidget(new PlatformSupportSection(std::nullopt, {}, nullptr, column));
        layout->addStretch(1);
        page = column;
    } else if (face == SupportFace::chatPanel) {
        page = new PlatformSupportPage(*host.container(), host.host());
    } else if (face == SupportFace::legalPanel) {
        page = new PlatformLegalSheet(*host.container(), "protocol", host.host());
    } else {
        PlatformWebViewParams params;
        // The title comes from the loaded language, so AppLocalizations::load has to run before
        // this line, as it does at the top of this method.
        params.title = QString::fromStdString(currentAppLocalizations().platformPrivacyPolicy());
        params.baseUrl = QUrl("https://www.orbelle.example/");
        // The page address lies under the base address, so both name the same site.
        params.url = QUrl("https://www.orbelle.example/zhs/privacypolicy/");
        params.allowExternal = true;
        page = new PlatformWebView(1, params, host.host());
    }
    host.setContent(page);
    host.show();
    // The panels appear only once the page has found that it cannot load, so the picture is taken
    // after settling.
    supportSettle(host);
    return host.render();
}

// Each cell is a separate supportShot with its own host and client. Only the chat panel is taken
// at both window sizes; the other faces are shown narrow.
QImage renderSupportScreens(vessa::Brightness brightness) {
    const QSize narrow(390, 844);
    const QSize wide(1100, 760);
    std::vector<screens::SheetRow> rows;
    rows.push_back({"support section and live chat",
                    {{"section, configured", supportShot(brightness, narrow, SupportFace::section)},
                     {"chat panel, narrow", supportShot(brightness, narrow, SupportFace::chatPanel)},
                     {"chat panel, wide", supportShot(brightness, wide, SupportFace::chatPanel)}}});
    rows.push_back({"legal pages and the web view",
                    {{"legal sheet panel", supportShot(brightness, narrow, SupportFace::legalPanel)},
                     {"web view panel", supportShot(brightness, narrow, SupportFace::webViewPanel)}}});
    return screens::renderSheet("Support", brightness, rows);
}

// Runs before main(), adding this sheet to the registry under the name that becomes its file stem.
const screens::RegisterScreen kSupportScreens("support", renderSupportScreens);

} // namespace
