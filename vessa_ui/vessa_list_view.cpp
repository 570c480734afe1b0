/*
 * Shows a scrolling list that creates widgets just for the rows near the viewport. Scrolling,
 * resizing, layout requests and count changes all lead to layoutRows, which lets the layout ask
 * for and measure children, settles the scroll position, retires children that fell out and places
 * the rest. With spacing, gaps are children too: item i is child 2i, and gaps take the odd
 * indexes. Each widget sits either in children_, when laid out, or in kept_, when hidden but
 * preserved.
 */
#include "vessa_ui/vessa_list_view.h"

#include "vessa_ui/view_scope.h"

#include <QKeyEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vessa {

VessaListView::VessaListView(VessaListArgs args, QWidget* parent)
    : Scrollable(args.axis, parent), args_(std::move(args)) {
    setFocusPolicy(Qt::StrongFocus);
}

VessaListView::~VessaListView() = default;

int VessaListView::childCount() const {
    return vessaListChildCount(args_.itemCount, args_.spacing);
}

void VessaListView::setItemCount(int count) {
    count = std::max(0, count);
    if (count == args_.itemCount) return;
    // Set before childCount(), which reads it; the loop below then drops live and kept children
    // past the new end. They are deleted at once, so pointers to those rows are dead on return.
    args_.itemCount = count;
    const int children = childCount();
    for (auto* map : {&children_, &kept_})
        for (auto it = map->begin(); it != map->end();) {
            if (it->first >= children) {
                delete it->second;
                it = map->erase(it);
            } else {
                ++it;
            }
        }
    layoutRows();
}

void VessaListView::rebuild() {
    for (auto* map : {&children_, &kept_}) {
        for (auto& [index, widget] : *map)
            delete widget;
        map->clear();
    }
    // Forgets the layout's state along with the widgets, so the next pass starts afresh and calls
    // the builder again for the rows it needs.
    layout_ = EstimatedListLayout();
    layoutRows();
}

// Null for a row outside the current layout, even when its widget is waiting in kept_.
QWidget* VessaListView::rowOf(int index) const {
    const int child = args_.spacing > 0 ? index * 2 : index;
    auto it = children_.find(child);
    return it == children_.end() ? nullptr : it->second;
}

int VessaListView::rowCount() const {
    int rows = 0;
    for (const auto& [index, widget] : children_)
        if (vessaListItemOfChild(index, args_.spacing)) ++rows;
    return rows;
}

double VessaListView::offsetOfItem(int index) {
    // The upper bound is childCount() itself, one past the last child, so an index too large gives
    // the end of the content.
    const int child = std::clamp(args_.spacing > 0 ? index * 2 : index, 0, childCount());
    const double leading = args_.axis == Axis::vertical ? args_.padding.top() : args_.padding.left();
    return leading + layout_.extents().offsetForIndex(child);
}

// Tries the live children, then the kept ones, and builds last. A kept widget leaves kept_ as it
// returns to children_, so no widget is owned by both maps and its state survives scrolling away.
QWidget* VessaListView::ensureChild(int childIndex) {
    if (auto it = children_.find(childIndex); it != children_.end()) return it->second;
    QWidget* widget = nullptr;
    if (auto it = kept_.find(childIndex); it != kept_.end()) {
        widget = it->second;
        kept_.erase(it);
    } else if (std::optional<int> item = vessaListItemOfChild(childIndex, args_.spacing)) {
        widget = args_.itemBuilder ? args_.itemBuilder(this, *item) : nullptr;
        // A missing builder or a null result still yields an empty widget, because measuring and
        // placing need one for each child.
        if (!widget) widget = new QWidget(this);
        widget->setParent(this);
        // Screen readers hear the row's place in the list.
        widget->setProperty("vessaListIndex", *item);
        ++builtInLastLayout_;
    } else {
        widget = new QWidget(this);
        // Gaps let mouse events through to the list beneath them.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    children_.emplace(childIndex, widget);
    return widget;
}

double VessaListView::measureChild(int childIndex, double crossAxisExtent) {
    // Created even when the extent is fixed and nothing is measured, since placeRows can only
    // place children that exist.
    QWidget* widget = ensureChild(childIndex);
    if (!vessaListItemOfChild(childIndex, args_.spacing)) return args_.spacing;
    if (args_.itemExtent) return *args_.itemExtent;
    if (args_.axis == Axis::horizontal) return widget->sizeHint().width();
    const int width = int(std::lround(crossAxisExtent));
    if (widget->hasHeightForWidth()) return widget->heightForWidth(width);
    // A widget without a layout or hint of its own reports a height of -1, which must not become a
    // negative extent.
    return std::max(0, widget->sizeHint().height());
}

// Translates the scroll position into what the layout sees past the leading padding. With a
// viewport of 600, a leading padding of 20 and a cache of 250, pixels at 5 give offset 0 and 585
// left to paint, as 15 of padding still show. At 120 the offset is 100, the cache starts at -100
// and spans 600 + 250 + 100 = 950.
ListLayoutConstraints VessaListView::constraintsFor(double pixels) const {
    const bool vertical = args_.axis == Axis::vertical;
    const double viewport = vertical ? height() : width();
    const double leading = vertical ? args_.padding.top() : args_.padding.left();
    const double crossPadding = vertical ? args_.padding.left() + args_.padding.right()
                                         : args_.padding.top() + args_.padding.bottom();
    ListLayoutConstraints c;
    c.scrollOffset = std::max(0.0, pixels - leading);
    const double covered = std::clamp(leading - pixels, 0.0, viewport);
    c.remainingPaintExtent = viewport - covered;
    c.viewportExtent = viewport;
    c.cacheOrigin = -std::min(c.scrollOffset, args_.cacheExtent);
    c.remainingCacheExtent = c.remainingPaintExtent + args_.cacheExtent - c.cacheOrigin;
    c.precedingScrollExtent = leading;
    c.crossAxisExtent = std::max(0.0, (vertical ? width() : height()) - crossPadding);
    return c;
}

void VessaListView::layoutRows() {
    // Changing the position or the rows during a layout can lead back here; the flag makes such
    // nested calls return at once.
    if (inLayout_ || !position()) return;
    inLayout_ = true;
    builtInLastLayout_ = 0;
    ScrollPosition* p = position();
    const bool vertical = args_.axis == Axis::vertical;
    const double viewport = vertical ? height() : width();
    const double padding = vertical ? args_.padding.top() + args_.padding.bottom()
                                    : args_.padding.left() + args_.padding.right();
    p->applyViewportDimension(viewport);
    const auto estimate = [this](std::optional<int> index, double) {
        return vessaListEstimate(index, args_.itemExtent, args_.estimatedExtent, args_.spacing);
    };
    const auto measure = [this](int index, double cross) { return measureChild(index, cross); };
    // Measuring can change the offset or the extent, which calls for another pass. The limit of 8
    // ends the loop even if the values never settle.
    for (int pass = 0; pass < 8; ++pass) {
        const double pixels = p->pixels();
        const ListLayoutGeometry g =
            layout_.layout(childCount(), constraintsFor(pixels), estimate, measure, pass > 0);
        if (g.scrollOffsetCorrection != 0) {
            // Rows measured above the view moved the content: keep what is seen where it was.
            p->correctPixels(std::max(0.0, pixels + g.scrollOffsetCorrection));
            continue;
        }
        // A content of 1000 with padding of 40 in a viewport of 600 scrolls to 440; shorter
        // content gives 0.
        const double maxExtent = std::max(0.0, g.scrollExtent + padding - viewport);
        // Fewer items than the offset needs (the list shrank under it): settle at the new end.
        if (!p->isScrolling() && p->pixels() > maxExtent) {
            p->correctPixels(maxExtent);
            continue;
        }
        if (p->applyContentDimensions(0.0, maxExtent)) break;
    }

    // Rows that left the layout go, unless they asked to be kept.
    std::unordered_set<int> live;
    for (const ListLayoutChild& child : layout_.children())
        live.insert(child.index);
    for (auto it = children_.begin(); it != children_.end();) {
        if (live.contains(it->first)) {
            ++it;
            continue;
        }
        if (KeepScope::wantsKeepAlive(it->second)) {
            it->second->hide();
            kept_.emplace(it->first, it->second);
        } else {
            // Deferred deletion keeps the row alive until control is back in the event loop, as
            // its own event handler may have started this layout. Hiding takes it off the screen
            // meanwhile.
            it->second->deleteLater();
            it->second->hide();
        }
        it = children_.erase(it);
    }
    placeRows(p->pixels());
    inLayout_ = false;
}

void VessaListView::placeRows(double pixels) {
    const bool vertical = args_.axis == Axis::vertical;
    const double leading = vertical ? args_.padding.top() : args_.padding.left();
    const double crossStart = vertical ? args_.padding.left() : args_.padding.top();
    const double cross = constraintsFor(pixels).crossAxisExtent;
    for (const ListLayoutChild& child : layout_.children()) {
        auto it = children_.find(child.index);
        if (it == children_.end()) continue;
        const double start = leading + child.offset - pixels;
        // Both edges are rounded, not the size, so neighbours share an edge. A row at 10.4 with
        // extent 20.4 spans 10 to 31, and the next starts at 31; rounding the size to 20 would
        // leave a one-pixel gap.
        const int a = int(std::lround(start));
        const int b = int(std::lround(start + child.extent));
        if (vertical)
            it->second->setGeometry(int(std::lround(crossStart)), a, int(std::lround(cross)), b - a);
        else
            it->second->setGeometry(a, int(std::lround(crossStart)), b - a, int(std::lround(cross)));
        it->second->show();
    }
}

// The argument is unused because layoutRows reads the offset from the position, which it may also
// correct.
void VessaListView::applyPixels(double) {
    // A new offset may need rows that do not exist yet.
    layoutRows();
}

bool VessaListView::event(QEvent* event) {
    // Qt posts this to the parent when a child's size hint changes, so the rows are measured
    // again.
    if (event->type() == QEvent::LayoutRequest) layoutRows();
    return Scrollable::event(event);
}

void VessaListView::resizeEvent(QResizeEvent* event) {
    Scrollable::resizeEvent(event);
    layoutRows();
}

void VessaListView::keyPressEvent(QKeyEvent* event) {
    ScrollPosition* p = position();
    // A page is 80% of the viewport: 480 of 600, which leaves 120 of the previous content in view.
    const double page = (args_.axis == Axis::vertical ? height() : width()) * 0.8;
    double target = p ? p->pixels() : 0;
    switch (event->key()) {
    case Qt::Key_PageDown:
        target += page;
        break;
    case Qt::Key_PageUp:
        target -= page;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = p ? p->maxScrollExtent() : 0;
        break;
    default:
        Scrollable::keyPressEvent(event);
        // Returns before accept(), leaving the base class to decide whether other keys are
        // handled.
        return;
    }
    if (p) p->jumpTo(std::clamp(target, p->minScrollExtent(), p->maxScrollExtent()));
    event->accept();
}

} // namespace vessa
