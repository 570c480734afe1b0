// Icons given as text: an inline raster picture, an inline SVG, one still loading and the fallback
// tile, each in the 40 × 40 box the account screens give them.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/common/async_utils.h"
#include "app/common/service.h"
#include "app/widgets/icon_file_cache.h"
#include "app/widgets/target_icon.h"
#include "testing/screen_harness.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <stdexcept>

namespace {

// A file cache whose lookups never answer, so a URL icon stays loading.
struct PendingIconCache final : orbelle::FileCache {
    // Nothing completes this, so a coroutine waiting on its future stays suspended and the icon
    // gets neither a file nor an error.
    orbelle::Completer<std::optional<orbelle::CachedFile>> never;
    QCoro::Task<std::optional<orbelle::CachedFile>> getFileFromCache(std::string) override {
        co_return co_await never.future();
    }
    QCoro::Task<orbelle::CachedFile> downloadFile(std::string) override {
        throw std::runtime_error("offline");
        // Not reached, but the co_return makes this function a coroutine. The exception is
        // therefore stored in the task and appears where it is awaited, instead of being thrown at
        // the call.
        co_return {};
    }
    void logDiagnostic(const std::string&) override {}
};

std::string iconScreenPng() {
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the area around the rounded tile must be cleared
    // explicitly.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor("#f2994a"));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 32), 12, 12);
    // Painting has to be finished before the image is saved below.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + out.toBase64().toStdString();
}

std::string iconScreenSvg() {
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
                           "<rect x='2' y='2' width='20' height='20' rx='6' fill='#2f80ed'/>"
                           "<path d='M7 12l3 3 7-7' stroke='white' stroke-width='2.4' fill='none'/></svg>";
    // Base64 also spares the text from URL escaping; the # in the fill colour would otherwise
    // start a fragment.
    return "data:image/svg+xml;base64," + svg.toBase64().toStdString();
}

QImage renderIconCell(vessa::Brightness brightness, const std::string& target) {
    // Static, so it outlives each cell's host and any lookup still suspended in it. The scope is
    // declared before the host for the same reason: it is destroyed after the widgets.
    static PendingIconCache pending;
    orbelle::ServiceScope scope({orbelle::iconFileCacheService.overrideWith(pending)});
    test::ScreenHost host({.brightness = brightness, .size = QSize(120, 88)});
    auto* page = new QWidget;
    host.setContent(page);
    auto* row = new QHBoxLayout(page);
    auto* icon = new orbelle::CommonTargetIcon(target, orbelle::targetIconFallback);
    icon->setFixedSize(40, 40);
    row->addWidget(icon, 0, Qt::AlignCenter);
    host.show();
    // Handling posted events can post new ones, such as a layout request after a resize, so
    // several rounds are run. The clock is not moved.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
    return host.render();
}

QImage renderIcons(vessa::Brightness brightness) {
    std::vector<screens::SheetRow> rows;
    // The two data URLs carry their picture with them. The third target has to be looked up, and
    // PendingIconCache leaves that lookup open, which keeps the cell loading.
    rows.push_back({"icons from outside",
                    {{"raster", renderIconCell(brightness, iconScreenPng())},
                     {"SVG", renderIconCell(brightness, iconScreenSvg())},
                     {"loading", renderIconCell(brightness, "https://icons.example/cover.png")},
                     {"fallback", renderIconCell(brightness, "")}}});
    return screens::renderSheet("Icons", brightness, rows);
}

const screens::RegisterScreen kIconScreens("target-icons", renderIcons);

} // namespace
