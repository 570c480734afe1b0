/*
 * Draws a sheet of still frames of a card page transition between two sample pages, once in light
 * and once in dark colours. renderNavigationGallery() walks the schemes, the row settings and four
 * controller values, and asks navigationGalleryFrame() for one picture per cell. That function
 * builds a new widget tree with its own manual clock, lets the push run to its end, then sets the
 * route's controller to the wanted value and grabs the host. No widget or clock is carried from
 * one cell to the next.
 */
#include "vessa_ui/gallery/navigation_gallery.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QPainter>

#include <memory>

using namespace vessa;

namespace {

// A page with a title and a few rows, so that its motion is easy to follow.
class NavigationGalleryPage : public QWidget {
public:
    NavigationGalleryPage(QString title, QColor accent, QWidget* parent)
        : QWidget(parent), title_(std::move(title)), accent_(accent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = colorScheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), colorOf(SurfaceLevel::page, s));
        QFont font = p.font();
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.setPen(s.onSurface);
        p.drawText(QRectF(16, 40, width() - 32, 32), Qt::AlignLeft | Qt::AlignVCenter, title_);
        for (int i = 0; i < 5; ++i) {
            const QRectF row(16, 92 + i * 60, width() - 32, 50);
            p.fillPath(AppShape::all(12).outerPath(row), colorOf(SurfaceLevel::card, s));
            // The first dot takes the page's accent, which tells Home (primary) from Details
            // (tertiary) while both are partly visible.
            p.setBrush(i == 0 ? accent_ : s.surfaceContainerHighest);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(row.left() + 12, row.top() + 13, 24, 24));
            // Bars grow by 17 px a row. At the 240 px host width the last is 158 px wide and ends
            // at x = 222, just inside the row's right edge at 224.
            p.fillRect(QRectF(row.left() + 48, row.top() + 16, 90 + 17 * i, 8), s.onSurfaceVariant);
        }
    }

private:
    QString title_;
    QColor accent_;
};

// Built from the same PageBuilder as a plain CardPageRoute through the inherited constructors; the
// two differ only in the answer of recedesBelow().
class NavigationGalleryRecedingRoute : public CardPageRoute {
public:
    using CardPageRoute::CardPageRoute;
    bool recedesBelow() const override { return true; }
};

// Title and accent are captured by value, so the builder stays valid when a route calls it after
// the arguments are gone.
PageBuilder navigationGalleryPage(const QString& title, QColor accent) {
    return [title, accent](QWidget* parent) { return new NavigationGalleryPage(title, accent, parent); };
}

// One frame: the navigator of `host` grabbed after `pose` set the routes' values.
QImage navigationGalleryFrame(const ColorScheme& scheme, bool recedes, double value, bool swipe,
                              bool rounded) {
    // Declared before the host so that it is destroyed after it: widgets torn down with the host
    // still have their clock.
    ManualFrameClock clock(std::chrono::microseconds(16667));
    QWidget host;
    host.resize(240, 420);
    if (rounded) {
        // A display with rounded corners: the moving card is cut to them.
        MediaQueryData data;
        data.displayCornerRadii = BorderRadius::circular(28);
        new MediaQuery(data, &host);
    }
    new Theme(ThemeData::create({.colorScheme = scheme}), &host);
    new ViewScope({QSizeF(240, 420), true, QSizeF(), QSizeF()}, &host);
    auto* navigator = new Navigator(&host);
    navigator->setGeometry(host.rect());
    navigator->add(std::make_unique<HomeRoute>(navigationGalleryPage("Home", scheme.primary)));
    std::unique_ptr<CardPageRoute> route =
        recedes ? std::make_unique<NavigationGalleryRecedingRoute>(
                      navigationGalleryPage("Details", scheme.tertiary))
                : std::make_unique<CardPageRoute>(navigationGalleryPage("Details", scheme.tertiary));
    // push() takes the unique_ptr and leaves `route` null, so the raw pointer is kept to reach the
    // controller afterwards.
    CardPageRoute* top = route.get();
    navigator->push(std::move(route));
    host.show();
    // Runs the push to its end, or for at most 60 frames (about one second). A push still running
    // could overwrite the value set below.
    for (int i = 0; i < 60 && (clock.hasTickers() || clock.postFrameCallbackCount()); ++i)
        clock.pump();
    // The gesture is open while the value is set and the host is grabbed, so the frame shows the
    // transition as a finger would drive it.
    if (swipe) navigator->didStartUserGesture();
    top->controller()->setValue(value);
    QImage image = host.grab().toImage();
    if (swipe) navigator->didStopUserGesture();
    return image;
}

} // namespace

QImage renderNavigationGallery(const QColor& seed) {
    const ColorScheme schemes[] = {seededColorScheme(Brightness::light, seed),
                                   seededColorScheme(Brightness::dark, seed)};
    const double values[] = {0.15, 0.4, 0.7, 0.95};
    const int cellW = 240, cellH = 420, gap = 12, label = 22;
    struct Row {
        const char* name;
        bool recedes;
        bool swipe;
        bool rounded;
    };
    const Row rows[] = {{"sliding in", false, false, false},
                        {"receding below", true, false, false},
                        {"swiped back", false, true, false},
                        {"rounded display", false, false, true}};
    const int rowCount = int(std::size(rows)) * 2;
    // Four cells across and eight rows down, with a gap on every side: 12 + 4 * 252 = 1020 wide, 8
    // * 454 + 12 = 3644 high.
    QImage image(gap + 4 * (cellW + gap), rowCount * (cellH + label + gap) + gap,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&image);
    int y = gap;
    for (const ColorScheme& scheme : schemes) {
        for (const Row& row : rows) {
            for (int i = 0; i < 4; ++i) {
                const int x = gap + i * (cellW + gap);
                p.setPen(Qt::white);
                p.drawText(QRect(x, y, cellW, label), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("%1 %2, %3")
                               .arg(row.name)
                               .arg(values[i], 0, 'f', 2)
                               .arg(scheme.brightness == Brightness::light ? "light" : "dark"));
                p.drawImage(QPoint(x, y + label),
                            navigationGalleryFrame(scheme, row.recedes, values[i], row.swipe, row.rounded));
            }
            // y runs on across the schemes, so the dark half starts at 12 + 4 * 454 = 1828.
            y += cellH + label + gap;
        }
    }
    return image;
}
