/*
 * Holds the rows of a long list as widgets in two maps keyed by child index: children_ for the
 * current layout, kept_ for hidden rows that asked to stay. layout() has EstimatedListLayout ask
 * for extents, which builds widgets through measureChild() and ensureChild(); finishLayout() then
 * drops what left the layout, and place() gives the rest their rectangles. place() needs a
 * layout() before it, for the child offsets and the cross extent. With spacing above 0, item i is
 * child 2i and spacers lie between, so child and item indices must not be mixed.
 */
#include "vessa_ui/scrolling/vessa_list_view.h"

#include "vessa_ui/foundation/view_scope.h"

#include <QAccessible>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vessa {

namespace {
// A row goes when it scrolls away unless it, or something in it, asked to be kept.
bool vessaRowWantsKeepAlive(const QWidget* row) {
    // findChildren() searches the whole subtree but leaves out the row itself, so the row is asked
    // first.
    if (KeepScope::wantsKeepAlive(row)) return true;
    const auto inside = row->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(),
                       [](const QWidget* w) { return KeepScope::wantsKeepAlive(w); });
}
} // namespace

SliverVessaList::SliverVessaList(SliverVessaListArgs args) : args_(std::move(args)) {}

SliverVessaList::~SliverVessaList() {
    for (auto* map : {&children_, &kept_})
        for (auto& [index, widget] : *map)
            delete widget;
}

int SliverVessaList::childCount() const {
    return vessaListChildCount(args_.itemCount, args_.spacing);
}

void SliverVessaList::relayoutViewport() {
    if (viewport_) viewport_->layoutSlivers();
}

void SliverVessaList::setItemCount(int count) {
    count = std::max(0, count);
    if (count == args_.itemCount) return;
    args_.itemCount = count;
    if (viewport_ && QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent change(viewport_, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&change);
    }
    // childCount() reads the count stored above, so indices at or past it belong to items that are
    // gone. Kept rows are checked too, or one could come back through ensureChild() if the list
    // grew again.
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
    relayoutViewport();
}

void SliverVessaList::rebuild() {
    for (auto* map : {&children_, &kept_}) {
        for (auto& [index, widget] : *map)
            delete widget;
        map->clear();
    }
    // The extents measured for the old rows go too, so the new ones start from estimates.
    layout_ = EstimatedListLayout();
    relayoutViewport();
}

QWidget* SliverVessaList::rowOf(int index) const {
    const int child = args_.spacing > 0 ? index * 2 : index;
    auto it = children_.find(child);
    return it == children_.end() ? nullptr : it->second;
}

// A spacer or a kept, hidden row gives -1, though holds() answers true for both.
int SliverVessaList::indexOfRow(const QWidget* widget) const {
    for (const auto& [index, child] : children_)
        if (child == widget)
            if (std::optional<int> item = vessaListItemOfChild(index, args_.spacing)) return *item;
    return -1;
}

void SliverVessaList::collectAccessibleWidgets(std::vector<QWidget*>& out) const {
    std::vector<std::pair<int, QWidget*>> rows;
    for (const auto& [index, child] : children_)
        if (vessaListItemOfChild(index, args_.spacing)) rows.emplace_back(index, child);
    // The hash map has no order; sorting by child index gives the rows in list order.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, child] : rows)
        out.push_back(child);
}

bool SliverVessaList::holds(const QWidget* widget) const {
    for (const auto* map : {&children_, &kept_})
        for (const auto& [index, child] : *map)
            if (child == widget) return true;
    return false;
}

int SliverVessaList::rowCount() const {
    int rows = 0;
    for (const auto& [index, widget] : children_)
        if (vessaListItemOfChild(index, args_.spacing)) ++rows;
    return rows;
}

double SliverVessaList::offsetOfItem(int index) {
    const int child = std::clamp(args_.spacing > 0 ? index * 2 : index, 0, childCount());
    return layout_.extents().offsetForIndex(child);
}

// Looks in children_ first, then takes back a kept row with its state, and builds as a last
// resort. A kept row moves from one map to the other, so an index is never in both.
QWidget* SliverVessaList::ensureChild(int childIndex) {
    if (auto it = children_.find(childIndex); it != children_.end()) return it->second;
    QWidget* widget = nullptr;
    if (auto it = kept_.find(childIndex); it != kept_.end()) {
        widget = it->second;
        kept_.erase(it);
    } else if (std::optional<int> item = vessaListItemOfChild(childIndex, args_.spacing)) {
        widget = args_.itemBuilder ? args_.itemBuilder(viewport_, *item) : nullptr;
        // A missing builder or a null result still gets an empty widget, so the maps hold no null
        // pointers for the other methods to check.
        if (!widget) widget = new QWidget(viewport_);
        widget->setParent(viewport_);
        ++builtInRound_;
    } else {
        widget = new QWidget(viewport_);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    children_.emplace(childIndex, widget);
    return widget;
}

double SliverVessaList::measureChild(int childIndex, double crossAxisExtent) {
    // Needed even where the extent is known without the widget, because place() can position only
    // what it finds in children_.
    QWidget* widget = ensureChild(childIndex);
    if (!vessaListItemOfChild(childIndex, args_.spacing)) return args_.spacing;
    if (args_.itemExtent) return *args_.itemExtent;
    if (viewport_ && viewport_->axis() == Axis::horizontal) return widget->sizeHint().width();
    const int width = int(std::lround(crossAxisExtent));
    if (widget->hasHeightForWidth()) return widget->heightForWidth(width);
    // A plain widget without a layout hints -1, which becomes an extent of 0.
    return std::max(0, widget->sizeHint().height());
}

SliverGeometry SliverVessaList::layout(const SliverConstraints& c, SliverLayoutPass& pass) {
    SliverLayoutPass::State& state = pass.join(this);
    const bool sameRound = state.laidOut;
    const double targetStart = c.scrollOffset + c.cacheOrigin;
    // Laid out again in this round with another region: the lists after this one laid out against
    // the old one, so all of them go once more after the round.
    if (sameRound &&
        (state.targetStart != targetStart || state.remainingCacheExtent != c.remainingCacheExtent))
        pass.markNeedsLayoutDelayed();
    // state refers into the pass, so the old region has to be compared before this line overwrites
    // it.
    state = {true, targetStart, c.remainingCacheExtent};
    crossExtent_ = c.crossAxisExtent;

    const auto estimate = [this](std::optional<int> index, double) {
        return vessaListEstimate(index, args_.itemExtent, args_.estimatedExtent, args_.spacing);
    };
    const auto measure = [this](int index, double cross) { return measureChild(index, cross); };
    return layout_.layout(childCount(), c, estimate, measure, sameRound);
}

void SliverVessaList::finishLayout() {
    // A round may run layout() more than once; the counter sums those runs and restarts here.
    builtInLastLayout_ = std::exchange(builtInRound_, 0);
    // Rows that left the layout go, unless they asked to be kept.
    std::unordered_set<int> live;
    for (const ListLayoutChild& child : layout_.children())
        live.insert(child.index);
    for (auto it = children_.begin(); it != children_.end();) {
        if (live.contains(it->first)) {
            ++it;
            continue;
        }
        // The row is still a child of the viewport, both when kept and until deleteLater() takes
        // effect, and would stay painted at its old place.
        it->second->hide();
        if (vessaRowWantsKeepAlive(it->second))
            kept_.emplace(it->first, it->second);
        else
            it->second->deleteLater();
        it = children_.erase(it);
    }
}

void SliverVessaList::place(double origin, double crossStart) {
    if (!viewport_) return;
    for (const ListLayoutChild& child : layout_.children()) {
        auto it = children_.find(child.index);
        if (it == children_.end()) continue;
        const QRect r = viewport_->sliverRect(origin + child.offset, child.extent, crossStart, crossExtent_);
        if (it->second->geometry() != r) it->second->setGeometry(r);
        // Qt leaves a child added to a visible parent hidden until it is shown, and a row back
        // from kept_ was hidden by finishLayout().
        it->second->show();
    }
}

// ---- view ----

VessaListView::VessaListView(VessaListArgs args, QWidget* parent)
    : SliverViewport(args.axis, parent), padding_(args.padding) {
    setCacheExtent(args.cacheExtent);
// Expands to one moved value per field in the order of the shared field list, which is also the
// member order of SliverVessaListArgs.
#define VESSA_LIST_ITEM_TAKE(T, name, initial) std::move(args.name),
    auto list =
        std::make_unique<SliverVessaList>(SliverVessaListArgs{VESSA_LIST_ITEM_FIELDS(VESSA_LIST_ITEM_TAKE)});
#undef VESSA_LIST_ITEM_TAKE
    list_ = list.get();
    addSliver(std::make_unique<SliverPadding>(args.padding, std::move(list)));
}

VessaListView::~VessaListView() = default;

// Adds the padding at the start of the scroll axis: with 16 on top, an item at 200 in the list
// starts at 216.
double VessaListView::offsetOfItem(int index) {
    const double leading = axis() == Axis::vertical ? padding_.top() : padding_.left();
    return leading + list_->offsetOfItem(index);
}

} // namespace vessa
