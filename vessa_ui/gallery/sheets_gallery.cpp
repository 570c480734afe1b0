/*
 * Pictures sheets inside complete, short-lived apps. For each cell, sheetCell builds an app with a
 * small home page, hands that page to a callback that opens a sheet, runs the manual clock until
 * things have settled and grabs the window. sheetRows supplies the callbacks, some of which also
 * move the sheet to its upper stop or scroll its list. Time has to pass between these steps,
 * because the clock moves only when the code advances it.
 */
#include "vessa_ui/gallery/sheets_gallery.h"

#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/gallery/gallery_grid.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/overlays/snap_sheet.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/sheet_header.h"
#include "vessa_ui/shell/vessa_app.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

// A sheet's content: a tool bar with a title over a few settings rows.
QWidget* sheetContent(QWidget* parent, bool handle) {
    auto* content = new QWidget(parent);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->setSpacing(8);
    auto* title = new Text("Choose a line");
    layout->addWidget(new SheetToolBar(title, handle));
    std::vector<QWidget*> rows;
    for (const char* name : {"Tokyo 1", "Singapore 2", "Frankfurt", "Los Angeles"})
        rows.push_back(
            new DecorationListItem({.title = new Text(name), .trailing = new Text("42 ms"), .onTap = [] {}}));
    layout->addWidget(generateSection(rows, QString("Lines")));
    return content;
}

// A scrolled list under a floating tool bar on its scrim, with a bottom bar.
QWidget* headerContent(QWidget* parent, ScrollController* controller, const QColor& scrim) {
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    // The top and bottom margins keep the ends of the list reachable: the first row can rest below
    // the floating tool bar, and the last can scroll clear of the bottom bar, whose minimum height
    // of 56 plus 16 gives the 72.
    rows->setContentsMargins(16, 64, 16, 72);
    rows->setSpacing(8);
    for (int i = 0; i < 14; ++i)
        rows->addWidget(new DecorationListItem({.title = new Text(QString("Line %1").arg(i + 1)),
                                                .trailing = new Text("42 ms"),
                                                .onTap = [] {}}));
    // Takes up spare height when the view is taller than the rows, so they are not stretched
    // apart.
    rows->addStretch(1);
    auto* view = new ScrollView(Axis::vertical);
    // The controller comes from the caller, which gets it from the route's builder, so the list
    // can be scrolled from outside this function.
    view->setController(controller);
    view->setContent(list);
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(16, 4, 16, 0);
    titleRow->addWidget(new Text("Lines"));
    auto* bottom = new QWidget;
    bottom->setMinimumHeight(56);
    auto* bar = new QVBoxLayout(bottom);
    bar->setContentsMargins(16, 8, 16, 8);
    bar->addWidget(new Text("4 lines selected"));
    auto* body = new FloatingHeaderBody(scrim, new SheetToolBar(title, true), view, bottom, parent);
    return body;
}

// Builds an app of the given size, lets open put a sheet on its home page and returns the picture.
// The app is local, so the sheet and its route end with the cell.
GalleryCell sheetCell(ManualFrameClock& clock, const ThemeDataPtr& theme, const QString& caption, QSize size,
                      bool mobile, const std::function<void(QWidget* page)>& open) {
    // Filled in by the home builder, which captures it by reference; it is declared before the app
    // so that it outlives it. The QPointer clears itself if the page is destroyed.
    QPointer<QWidget> home;
    VessaApp app({.home =
                      [&home, theme](QWidget* parent) {
                          auto* page = new Surface(parent);
                          page->setColor(colorOf(SurfaceLevel::page, theme->colorScheme()));
                          auto* layout = new QVBoxLayout(page);
                          layout->setContentsMargins(16, 16, 16, 16);
                          layout->addWidget(generateSection(
                              {new DecorationListItem({.title = new Text("Connection"), .onTap = [] {}}),
                               new DecorationListItem({.title = new Text("Profiles"), .onTap = [] {}})},
                              QString("Home")));
                          layout->addStretch();
                          home = page;
                          return static_cast<QWidget*>(page);
                      },
                  .theme = theme,
                  .themeMode = ThemeMode::light,
                  .textScale = 1.0});
    // States the view's size and whether it is mobile, instead of leaving that to the machine the
    // gallery runs on. The bottom sheet and the side sheet both come from showSheet; what differs
    // is this setup and the handle flag.
    new ViewScope({QSizeF(size), mobile, QSizeF(), QSizeF()}, &app);
    app.resize(size);
    app.show();
    // Gives the app time to bring up its home page before a sheet is opened on it.
    clock.advance(500ms);
    // Skipped when no home page was built; the cell then shows the bare app.
    if (home) open(home);
    // Runs out whatever open has started, such as a move to the upper stop. Posted events, layout
    // requests among them, are then delivered before the grab.
    clock.advance(1500ms);
    QApplication::processEvents();
    return {caption, app.grab().toImage()};
}

std::vector<GalleryRow> sheetRows(ManualFrameClock& clock, const ThemeDataPtr& theme) {
    // The grid cell used below is 520 x 640, the larger width and the larger height of these two,
    // so both sizes fit.
    const QSize phone(360, 640), desk(520, 520);
    // The outer call chooses the stop and returns the callback that sheetCell runs later with the
    // page. The clock is held by reference and must outlive the cells.
    auto bottom = [&clock](bool top) {
        return [&clock, top](QWidget* page) {
            showSheet(page, [](QWidget* parent) { return sheetContent(parent, true); });
            clock.advance(700ms);
            // showSheet is used here without a result, so the route is fetched from the navigator.
            // The cast gives null if the current route is of another kind, and the stop is then
            // left alone.
            auto* route = dynamic_cast<SnapSheetRoute*>(Navigator::of(page)->currentRoute());
            if (route && top) {
                // A full sheet (not fitting its content) so both stops differ.
                route->model()->settleTowards(1);
            }
        };
    };
    // Pushes the route directly, where bottom() goes through showSheet. Its builder ignores the
    // scroll controller because this content has no scroll view.
    auto full = [&clock](bool top) {
        return [&clock, top](QWidget* page) {
            Navigator::of(page)->push(std::make_unique<SnapSheetRoute>(
                [](QWidget* parent, ScrollController*) { return sheetContent(parent, true); },
                alertScrim(colorScheme(page)), "Close"));
            // The opening has to run before the model is told to move. The move started below is
            // then finished by the 1500 ms in sheetCell.
            clock.advance(700ms);
            auto* route = dynamic_cast<SnapSheetRoute*>(Navigator::of(page)->currentRoute());
            if (route && top) route->model()->settleTowards(1);
        };
    };
    return {
        {"Bottom sheet",
         {sheetCell(clock, theme, "fits content, floating", phone, true, bottom(false)),
          sheetCell(clock, theme, "lower stop, floating", phone, true, full(false)),
          sheetCell(clock, theme, "top stop, docked", phone, true, full(true))}},
        {"Sheet header",
         {sheetCell(clock, theme, "floating header over a scrolled list, bottom bar", phone, true,
                    [&clock, theme](QWidget* page) {
                        // Worked out once and copied into the builder, which the route holds and
                        // may run after this callback's locals are gone.
                        const QColor scrim = colorOf(SurfaceLevel::page, elevated(theme->colorScheme()));
                        auto route = std::make_unique<SnapSheetRoute>(
                            [scrim](QWidget* parent, ScrollController* c) {
                                return headerContent(parent, c, scrim);
                            },
                            alertScrim(colorScheme(page)), "Close");
                        // Taken before the move, since the unique_ptr is empty afterwards. The
                        // navigator owns the route from then on, so the pointer holds only while
                        // the route is on it.
                        SnapSheetRoute* r = route.get();
                        Navigator::of(page)->push(std::move(route));
                        clock.advance(700ms);
                        r->model()->settleTowards(1);
                        clock.advance(700ms);
                        // Comes last, after the sheet has opened and settled at the upper stop. A
                        // controller without a position has no list to scroll, so both are
                        // checked.
                        if (ScrollController* c = r->scrollController(); c && c->position()) c->jumpTo(130);
                    })}},
        {"Desktop sheets",
         {sheetCell(clock, theme, "side sheet", desk, false,
                    [](QWidget* page) {
                        showSheet(page, [](QWidget* parent) { return sheetContent(parent, false); });
                    }),
          sheetCell(clock, theme, "form sheet", desk, false,
                    [](QWidget* page) {
                        showFormSheet(page, [](QWidget* parent) { return sheetContent(parent, false); });
                    })}},
    };
}

} // namespace

// Three matches the longest row, the bottom sheets.
QImage renderSheetsGallery(const QColor& seed) {
    return renderGalleryGrid(seed, QSize(520, 640), 3, sheetRows);
}
