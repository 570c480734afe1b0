// The page frame: a root page of the desktop view with grouped actions, the More button and the
// loading strip; a page pushed in the mobile view; the side, bottom and form sheets; a form page with
// its error banner, and its Save while saving.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/widgets/form_page.h"
#include "app/widgets/page_glyphs.h"
#include "app/widgets/scaffold.h"
#include "testing/screen_harness.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"

#include <QCoreApplication>
#include <QPainter>

using namespace orbelle;

namespace {

// Rows standing in for a page's content, below the bar's room.
class FrameRows : public QWidget {
public:
    explicit FrameRows(int count) : count_(count) {}
    // Each row takes 62: 52 for the card and 10 for the gap. The extra 100 leaves room for the
    // bar, so eight rows ask for 100 + 8 × 62 = 596, taller than the 520 desktop window.
    QSize sizeHint() const override { return QSize(320, 100 + count_ * 62); }

protected:
    void paintEvent(QPaintEvent*) override {
        const vessa::ColorScheme& s = vessa::colorScheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read on every paint, so the rows follow the current top padding instead of a height
        // fixed at construction.
        const double top = vessa::contentTopPadding(this);
        for (int i = 0; i < count_; ++i) {
            const QRectF row(16, top + i * 62, width() - 32, 52);
            p.fillPath(vessa::AppShape::all(16).outerPath(row), vessa::colorOf(vessa::SurfaceLevel::card, s));
            // The bars stand in for text of uneven length. The upper one cycles through 90, 113,
            // 136 and 159, the lower through 50, 61 and 72, so a pair of widths repeats only after
            // twelve rows.
            p.fillRect(QRectF(row.left() + 16, row.top() + 16, 90 + 23 * (i % 4), 8), s.onSurfaceVariant);
            p.fillRect(QRectF(row.left() + 16, row.top() + 30, 50 + 11 * (i % 3), 6), s.outlineVariant);
        }
    }

private:
    int count_;
};

// Gives the button a callable that does nothing rather than a null pointer, so it has a press
// handler. No caller here passes a glyph, so every action shows the check mark.
vessa::IconButtonData frameAction(const QString& tip, vessa::GlyphPtr glyph = PageGlyphs::check()) {
    return vessa::IconButtonData{.glyph = std::move(glyph),
                                 .onPressed = std::make_shared<const std::function<void()>>([] {}),
                                 .tooltip = tip};
}

// Holds one window with a navigator and a loading home page, ready for a shot to push a page or
// open a sheet on it. The home builder captures this, so a stage must stay where it was
// constructed and not be copied or moved.
struct FrameStage {
    FrameStage(vessa::Brightness brightness, bool mobile)
        : host({.brightness = brightness, .size = mobile ? QSize(390, 640) : QSize(760, 520)}) {
        // The data is copied, changed and set back whole, so everything but the padding keeps the
        // host's values. Only the mobile stage gets the top inset of 28.
        vessa::MediaQueryData data = host.mediaQuery()->data();
        if (mobile) data.padding = QMarginsF(0, 28, 0, 0);
        host.setMediaQuery(data);
        navigator = new vessa::Navigator;
        navigator->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            // home is filled in when the route builds its page, not when the route is added. The
            // sheet shots pass stage.home on, so they rely on the constructor having shown the
            // host and settled.
            home =
                new Scaffold({.body = new FrameRows(8),
                              .title = "Lines",
                              .isLoading = true,
                              .primary = frameAction("Test delay"),
                              .actions = {frameAction("Search"), frameAction("Sort"), frameAction("Filter")}},
                             parent);
            return static_cast<QWidget*>(home);
        }));
        host.setContent(navigator);
        host.show();
        settle();
    }
    // Delivers events and pumps frames until the clock has no tickers and no post-frame callbacks
    // left. The limit of 600 rounds is what ends it when an animation loops.
    void settle() {
        for (int i = 0; i < 600; ++i) {
            // Deferred deletions are requested by type because a plain sendPostedEvents call does
            // not reliably deliver them outside a running event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents();
            // Tested after the events are delivered, since handling them may start a ticker or
            // schedule a callback.
            if (!host.clock()->hasTickers() && !host.clock()->postFrameCallbackCount()) return;
            host.clock()->pump();
        }
    }
    // Loops (the loading strip, spinners) never settle: a fixed number of frames.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            QCoreApplication::sendPostedEvents();
            host.clock()->pump();
        }
    }

    test::ScreenHost host;
    vessa::Navigator* navigator = nullptr;
    Scaffold* home = nullptr;
};

// The home page is already the subject, so nothing is pushed. Thirty frames put the loading strip
// at the same point of its loop on each run.
QImage frameRootPage(vessa::Brightness brightness) {
    FrameStage stage(brightness, false);
    stage.run(30);
    return stage.host.render();
}

QImage framePushedPage(vessa::Brightness brightness) {
    FrameStage stage(brightness, true);
    stage.navigator->push(std::make_unique<vessa::CardPageRoute>([](QWidget* parent) -> QWidget* {
        return new Scaffold(
            {.body = new FrameRows(6), .title = "Advanced", .actions = {frameAction("Reset")}}, parent);
    }));
    // The page below is still loading, so the push gets a fixed 60 frames to play out instead of a
    // wait for idle.
    stage.run(60);
    return stage.host.render();
}

// The call is the same for both forms: mobile only changes the stage's window size and padding,
// and showSheet settles whether the sheet comes from the side or the bottom.
QImage frameSheet(vessa::Brightness brightness, bool mobile) {
    FrameStage stage(brightness, mobile);
    vessa::showSheet(stage.home, [](QWidget* parent) -> QWidget* {
        return new Scaffold(
            {.body = new FrameRows(4), .title = "Devices", .actions = {frameAction("Refresh")}}, parent);
    });
    stage.run(60);
    return stage.host.render();
}

QImage frameFormSheet(vessa::Brightness brightness, bool saving) {
    FrameStage stage(brightness, false);
    vessa::showFormSheet(stage.home, [saving](QWidget* parent) -> QWidget* {
        // The two shots have different content. The error case is a full FormPage with a banner,
        // while the saving case is a plain Scaffold whose confirmation button is marked as loading
        // directly, with no save under way.
        if (!saving)
            return new FormPage({.title = "Proxy chain",
                                 .onSave = [] {},
                                 .error = QString("The port must be a number from 1 to 65535."),
                                 .children = {new FrameRows(2)}},
                                parent);
        vessa::IconButtonData save = frameAction("Save");
        save.isLoading = true;
        return new Scaffold({.body = new FrameRows(2), .title = "Rename", .confirmation = save}, parent);
    });
    stage.run(60);
    return stage.host.render();
}

QImage renderPageFrame(vessa::Brightness brightness) {
    std::vector<screens::SheetRow> rows;
    // Braced initialisers are evaluated left to right, so each stage is built, rendered and
    // destroyed before the next one starts.
    rows.push_back(
        {"pages",
         {{"root page, desktop: a group of two, More, loading strip", frameRootPage(brightness)},
          {"pushed, mobile: back arrow, headline title, one action", framePushedPage(brightness)}}});
    rows.push_back({"sheets",
                    {{"side sheet (desktop)", frameSheet(brightness, false)},
                     {"bottom sheet (mobile): flat bar, centred title", frameSheet(brightness, true)}}});
    rows.push_back({"form sheets",
                    {{"form page with an error: Cancel and Save", frameFormSheet(brightness, false)},
                     {"saving: the confirm spinner", frameFormSheet(brightness, true)}}});
    return screens::renderSheet("Page frame", brightness, rows);
}

const screens::RegisterScreen kPageFrameScreen("page-frame", renderPageFrame);

} // namespace
