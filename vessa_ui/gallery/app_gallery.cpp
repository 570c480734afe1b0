/*
 * Renders sample app pages into images and arranges them in a grid. renderAppPage hands appRows to
 * the grid renderer; appRows makes every cell through appCell, which builds a whole app around a
 * page, moves the manual clock forward, runs an optional step on the finished page and grabs the
 * window. The page functions come in two kinds: those that fill a page while it is being built,
 * and those that act on it once it is shown. All cells share one clock, so its time runs on from
 * cell to cell.
 */
#include "vessa_ui/gallery/app_gallery.h"
#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/gallery/gallery_grid.h"
#include "vessa_ui/scrolling/scrollbar.h"
#include "vessa_ui/scrolling/sliver_viewport.h"
#include "vessa_ui/scrolling/vessa_list_view.h"
#include "vessa_ui/shell/vessa_app.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

// The colour comes from the theme passed in, since the page is filled before it is returned to the
// app and cannot be relied on to find an inherited theme yet.
QWidget* appGalleryPage(QWidget* parent, const ThemeDataPtr& theme,
                        const std::function<void(QWidget*)>& fill) {
    auto* page = new Surface(parent);
    page->setColor(colorOf(SurfaceLevel::page, theme->colorScheme()));
    fill(page);
    return page;
}

// `fill` runs while the app builds its home page; `after` runs on the same page once it has been
// shown and the clock has moved, so it can use what needs the page inside the app.
GalleryCell appCell(ManualFrameClock& clock, const ThemeDataPtr& theme, const QString& caption,
                    const std::function<void(QWidget*)>& fill,
                    const std::function<void(QWidget*)>& after = nullptr) {
    // Declared before the app because the home builder holds a reference to it, so it is destroyed
    // after the app. As a QPointer it turns null if the page is deleted, and `after` is then
    // skipped.
    QPointer<QWidget> home;
    VessaApp app({.home =
                      [fill, theme, &home](QWidget* parent) {
                          home = appGalleryPage(parent, theme, fill);
                          return home.data();
                      },
                  .theme = theme,
                  .themeMode = ThemeMode::light,
                  .textScale = 1.0,
                  .minTextScale = 0.8,
                  .maxTextScale = 1.4});
    app.resize(360, 460);
    app.show();
    // The manual clock moves only when told, so this gives opening animations 1.5 s of frames
    // before the picture is taken.
    clock.advance(1500ms);
    if (after && home) after(home);
    // Delivers posted events, such as layout requests left by `after`, so that the grab shows
    // their result.
    QApplication::processEvents();
    // The image holds its own pixels, so it remains valid when the app is destroyed on return.
    return {caption, app.grab().toImage()};
}

// Returns the list so that a caller can adjust it further, as reversedList does; the page's layout
// makes the page its parent.
VessaListView* addLongList(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new VessaListView({.itemCount = 5000,
                                    .itemBuilder = [](QWidget*, int index) -> QWidget* {
                                        auto* row = new QWidget;
                                        auto* l = new QVBoxLayout(row);
                                        l->setContentsMargins(16, 0, 16, 0);
                                        auto* item = new DecorationListItem(
                                            {.title = new Text(QString("Line %1").arg(index + 1)),
                                             .subtitle = index % 3 == 0 ? new Text("Tokyo, 42 ms") : nullptr,
                                             .trailing = new Text(QString::number(20 + index % 70)),
                                             .onTap = [] {}});
                                        l->addWidget(item);
                                        return row;
                                    },
                                    .spacing = 4,
                                    .estimatedExtent = 64,
                                    .padding = QMarginsF(0, 8, 0, 8)});
    layout->addWidget(list);
    return list;
}

void longList(QWidget* page) {
    addLongList(page);
}

// The same list reversed: offset 0 shows the first line at the bottom.
void reversedList(QWidget* page) {
    addLongList(page)->setReverse(true);
}

// A heading as a sliver of its own, padded by a padding sliver, in the section-title style.
std::unique_ptr<Sliver> sliverHeading(const QWidget* page, const QString& text) {
    auto* label = new Text(text);
    // The style and colour are resolved once, here, from the page's theme, so the page must
    // already be inside the app.
    label->setStyle(AppTextStyle::subheadline.apply(Theme::of(page).bodyTextStyle(), true)
                        .withColor(colorScheme(page).onSurfaceVariant));
    return std::make_unique<SliverPadding>(QMarginsF(20, 16, 20, 8), std::make_unique<SliverBox>(label));
}

// An empty viewport; its slivers come once the page has joined the app (the headings take its
// theme as they arrive).
void sliverViewport(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SliverViewport(Axis::vertical, page));
}

// A header, the favourite lines and all lines in one scrolling viewport.
void slivers(QWidget* page) {
    // Looks for the viewport that sliverViewport put on the page, so the two functions must be
    // used together as `fill` and `after`; without a viewport nothing is added.
    auto* view = page->findChild<SliverViewport*>();
    if (!view) return;
    view->addSliver(sliverHeading(page, "Favourites"));
    auto rows = [](QString prefix, int count) {
        SliverVessaListArgs args;
        args.itemCount = count;
        args.estimatedExtent = 64;
        args.spacing = 4;
        // The prefix is captured by value because the builder is kept and called after this lambda
        // has returned.
        args.itemBuilder = [prefix](QWidget*, int index) -> QWidget* {
            auto* row = new QWidget;
            auto* l = new QVBoxLayout(row);
            // No side margins here, unlike the long list: the padding sliver around the rows
            // already insets them by 16.
            l->setContentsMargins(0, 0, 0, 0);
            // The product is taken before the remainder, so values stay within 30 to 89: index 1
            // gives 37, and index 9 gives 30 + 63 % 60 = 33.
            l->addWidget(
                new DecorationListItem({.title = new Text(QString("%1 %2").arg(prefix).arg(index + 1)),
                                        .trailing = new Text(QString::number(30 + index * 7 % 60)),
                                        .onTap = [] {}}));
            return row;
        };
        return args;
    };
    view->addSliver(std::make_unique<SliverPadding>(QMarginsF(16, 0, 16, 16),
                                                    std::make_unique<SliverVessaList>(rows("Favourite", 3))));
    view->addSliver(sliverHeading(page, "All lines"));
    view->addSliver(std::make_unique<SliverPadding>(QMarginsF(16, 0, 16, 8),
                                                    std::make_unique<SliverVessaList>(rows("Line", 2000))));
    // The slivers arrive after appCell has moved the clock and no further frame follows, so the
    // layout is asked for directly before the grab.
    view->layoutSlivers();
    QApplication::processEvents();
}

void settings(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 0);
    auto* proxy = new DecorationListItem(
        {.title = new Text("System proxy"), .trailing = new Switch(true, [](bool) {}), .onTap = [] {}});
    auto* dns =
        new DecorationListItem({.title = new Text("DNS"), .trailing = new Text("Auto"), .onTap = [] {}});
    layout->addWidget(
        generateSection({proxy, dns}, QString("Network"), QString("Applies on the next connect.")));
    layout->addWidget(
        generateSection({new DecorationListItem({.title = new Text("About"), .onTap = [] {}})}));
    // Takes up the spare height, so the sections stay at the top instead of being spread over the
    // page.
    layout->addStretch();
}

// Scrolls the page's list a little and, when `hover`, rests the pointer on its scrollbar.
std::function<void(QWidget*)> scrolled(ManualFrameClock& clock, bool hover) {
    // Holds the clock by reference, so the returned function may be called only while that clock
    // exists. A page without a list is left as it is.
    return [&clock, hover](QWidget* page) {
        auto* list = page->findChild<VessaListView*>();
        if (!list) return;
        list->position()->jumpTo(4000);
        // Lets the list and its scrollbar react to the jump before the thumb's place is read
        // below.
        clock.advance(300ms);
        ScrollbarThumb* bar = list->kitScrollbar();
        if (!bar || !hover) return;
        // The thumb's geometry is in the host's coordinates, while the mouse event needs a
        // position local to the bar.
        const QPointF at = bar->mapFromParent(bar->geometryInHost().thumb.center());
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // Sent synchronously, so the bar has handled the move before the clock advances and the
        // event on the stack is no longer needed. No button is held, which makes it a hover and
        // not a drag.
        QApplication::sendEvent(bar, &move);
        clock.advance(200ms);
    };
}

// Braced lists are evaluated from left to right, so the cells are rendered one after another in
// reading order, each app gone before the next is built.
std::vector<GalleryRow> appRows(ManualFrameClock& clock, const ThemeDataPtr& theme) {
    return {
        {"VessaApp",
         {appCell(clock, theme, "long list, 5,000 rows", longList),
          appCell(clock, theme, "settings", settings)}},
        {"Slivers",
         {appCell(clock, theme, "header, favourites and all lines in one viewport", sliverViewport, slivers),
          appCell(clock, theme, "reversed: line 1 at the bottom", reversedList)}},
        {"Scrollbar",
         {appCell(clock, theme, "after a scroll", longList, scrolled(clock, false)),
          appCell(clock, theme, "hovered", longList, scrolled(clock, true))}}};
}

} // namespace

// The cell size repeats the 360 by 460 that appCell gives its window, and the 2 matches the two
// cells in each row of appRows; change them together.
QImage renderAppPage(const QColor& seed) {
    return renderGalleryGrid(seed, QSize(360, 460), 2, appRows);
}
