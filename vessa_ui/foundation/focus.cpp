/*
 * Tracks whether focus was last moved by a key, and moves focus by geometry with Tab and the
 * arrows. A shared application filter, active while an adapter exists, keeps the key state.
 * PageTraversalPolicy catches key presses and picks a target: arrows compare screen rectangles,
 * Tab walks regions in reading order. Both search the scope around the focused widget first and
 * then go outward level by level to the window, where only Tab wraps round.
 */
#include "vessa_ui/foundation/focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vessa {

// ---- the key tracker ----

FocusMovedByKey& FocusMovedByKey::instance() {
    // Never deleted, so an adapter destroyed late in shutdown can still call detach().
    static FocusMovedByKey* tracker = new FocusMovedByKey;
    return *tracker;
}

void FocusMovedByKey::attach() {
    // Counts the adapters, so only the first installs the filter and only the last detach()
    // removes it.
    if (attached_++ == 0 && qApp) qApp->installEventFilter(this);
}

void FocusMovedByKey::detach() {
    if (attached_ == 0) return;
    if (--attached_ == 0) {
        if (qApp) qApp->removeEventFilter(this);
        moved_ = false; // silently: nobody is listening for the key state any more
    }
}

void FocusMovedByKey::setMoved(bool moved) {
    if (moved == moved_) return;
    moved_ = moved;
    Q_EMIT movedChanged(moved);
}

namespace {
bool isTraversalKey(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

bool isArrowKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// Arrows move the caret there.
bool focusInTextField() {
    // Decided by input-method support, not by class, so custom editors count as well.
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->testAttribute(Qt::WA_InputMethodEnabled);
}
} // namespace

bool FocusMovedByKey::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setMoved(false);
        break;
    case QEvent::KeyPress: {
        // Once set, further keys change nothing until a pointer press clears it.
        if (moved_) break;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (isTraversalKey(key) || (isArrowKey(key) && !focusInTextField())) setMoved(true);
        break;
    }
    default:
        break;
    }
    return false; // never consumes
}

RemoteFocusAdapter::RemoteFocusAdapter(QWidget* host) : Scope(host, scopeKind()) {
    FocusMovedByKey::instance().attach();
}

RemoteFocusAdapter::~RemoteFocusAdapter() {
    FocusMovedByKey::instance().detach();
}

PageFocusScope* PageFocusScope::of(const QWidget* widget) {
    return static_cast<PageFocusScope*>(Scope::nearest(widget, scopeKind()));
}

// ---- geometry ----

namespace {
// A candidate counts once its centre reaches the edge faced, even if it overlaps: to the right of
// a rect ending at x = 100, one spanning 90 to 130 (centre 110) is ahead and one spanning 60 to
// 120 (centre 90) is not.
bool ahead(const QRectF& rect, const QRectF& c, TraversalDirection d) {
    const QPointF centre = c.center();
    switch (d) {
    case TraversalDirection::up:
        return centre.y() <= rect.top();
    case TraversalDirection::down:
        return centre.y() >= rect.bottom();
    case TraversalDirection::left:
        return centre.x() <= rect.left();
    case TraversalDirection::right:
        return centre.x() >= rect.right();
    }
    return false;
}

bool vertical(TraversalDirection d) {
    return d == TraversalDirection::up || d == TraversalDirection::down;
}

// Whether the two overlap sideways to the direction; edges that merely touch do not count.
bool inBand(const QRectF& rect, const QRectF& c, TraversalDirection d) {
    if (vertical(d)) return c.left() < rect.right() && c.right() > rect.left();
    return c.top() < rect.bottom() && c.bottom() > rect.top();
}

double along(const QRectF& rect, const QRectF& c, TraversalDirection d) {
    double gap = 0;
    switch (d) {
    case TraversalDirection::up:
        gap = rect.top() - c.bottom();
        break;
    case TraversalDirection::down:
        gap = c.top() - rect.bottom();
        break;
    case TraversalDirection::left:
        gap = rect.left() - c.right();
        break;
    case TraversalDirection::right:
        gap = c.left() - rect.right();
        break;
    }
    return std::max(0.0, gap);
}

double across(const QRectF& rect, const QRectF& c, TraversalDirection d) {
    return vertical(d) ? std::abs(c.center().x() - rect.center().x())
                       : std::abs(c.center().y() - rect.center().y());
}

// Ties keep the earliest index; an empty list gives none.
template <class Key> std::optional<std::size_t> minimumBy(const std::vector<std::size_t>& indices, Key key) {
    std::optional<std::size_t> best;
    for (std::size_t i : indices)
        if (!best || key(i) < key(*best)) best = i;
    return best;
}
} // namespace

std::optional<std::size_t> nearestInDirection(const QRectF& rect, const std::vector<QRectF>& candidates,
                                              TraversalDirection d) {
    std::vector<std::size_t> aheadList, band;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!ahead(rect, candidates[i], d)) continue;
        aheadList.push_back(i);
        if (inBand(rect, candidates[i], d)) band.push_back(i);
    }
    if (!band.empty())
        return minimumBy(band, [&](std::size_t i) {
            return std::pair(along(rect, candidates[i], d), across(rect, candidates[i], d));
        });
    // Off the band, up and down give up here while left and right take the candidate least offset
    // sideways. inDirection() makes its own wider vertical search within the scope.
    if (vertical(d)) return std::nullopt;
    return minimumBy(aheadList, [&](std::size_t i) {
        return std::pair(across(rect, candidates[i], d), along(rect, candidates[i], d));
    });
}

// Repeatedly takes the topmost rect and gathers those that overlap its height into a row, sorted
// along the reading direction. With A at x 0, y 10 to 30, B at x 50, y 0 to 20 and C at x 0, y 40
// to 60, B sets the first band but the left-to-right order is A, B, C.
std::vector<std::size_t> readingOrder(const std::vector<QRectF>& rects, bool rightToLeft) {
    std::vector<std::size_t> left(rects.size()), order;
    for (std::size_t i = 0; i < rects.size(); ++i)
        left[i] = i;
    while (!left.empty()) {
        const std::size_t top =
            *std::min_element(left.begin(), left.end(), [&](std::size_t a, std::size_t b) {
                return std::pair(rects[a].top(), rects[a].left()) <
                       std::pair(rects[b].top(), rects[b].left());
            });
        const QRectF band = rects[top];
        std::vector<std::size_t> row, rest;
        for (std::size_t i : left)
            (rects[i].top() < band.bottom() && rects[i].bottom() > band.top() ? row : rest).push_back(i);
        std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
            return rightToLeft ? rects[a].right() > rects[b].right() : rects[a].left() < rects[b].left();
        });
        order.insert(order.end(), row.begin(), row.end());
        left = std::move(rest);
    }
    return order;
}

// ---- traversal ----

namespace {
// Screen coordinates make widgets under different parents comparable.
QRectF globalRect(const QWidget* w) {
    return QRectF(QPointF(w->mapToGlobal(QPoint(0, 0))), QSizeF(w->size()));
}

// A widget with a focus proxy passes focus on, so it is left out lest one stop be counted twice.
bool takesFocus(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// The widget standing for the scope `node` is in: a page's host, else the window (the outermost level).
QWidget* scopeHostOf(QWidget* node) {
    if (PageFocusScope* scope = PageFocusScope::of(node)) return scope->host();
    return node->window();
}

// Null at the window ends the outward loops. The search starts at the parent so that the host's
// own scope is not found again.
QWidget* enclosingLevel(QWidget* scopeHost) {
    if (scopeHost->isWindow() || !scopeHost->parentWidget()) return nullptr;
    return scopeHostOf(scopeHost->parentWidget());
}

// Under a scope marked to be skipped, looking from `node` up to (not including) `level`.
bool underSkippedScope(const QWidget* node, const QWidget* level) {
    // The level itself is not tested, so focus already inside a skipped scope can still move
    // within it.
    for (const QWidget* w = node; w && w != level; w = w->parentWidget())
        if (auto* scope = static_cast<PageFocusScope*>(Scope::attachedTo(w, PageFocusScope::scopeKind()));
            scope && scope->skipTraversal())
            return true;
    return false;
}

std::vector<QWidget*> focusablesIn(QWidget* level) {
    std::vector<QWidget*> out;
    if (takesFocus(level)) out.push_back(level);
    for (QWidget* w : level->findChildren<QWidget*>())
        if (takesFocus(w) && !underSkippedScope(w, level)) out.push_back(w);
    return out;
}

std::vector<QRectF> rectsOf(const std::vector<QWidget*>& widgets) {
    std::vector<QRectF> rects;
    for (QWidget* w : widgets)
        rects.push_back(globalRect(w));
    return rects;
}

bool holdsFocusable(QWidget* w, QWidget* level) {
    if (!w->isVisible() || underSkippedScope(w, level)) return false;
    if (takesFocus(w)) return true;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (takesFocus(c) && !underSkippedScope(c, level)) return true;
    return false;
}

// The focusable widgets under `w` in reading order by region: the children that hold any are put
// in reading order (a column beside another comes whole before it), each read through before the
// next, a widget before what it contains.
void appendInReadingOrder(QWidget* w, QWidget* level, bool rightToLeft, std::vector<QWidget*>& out) {
    if (takesFocus(w) && !underSkippedScope(w, level)) out.push_back(w);
    // Children that hold no focusable widget are dropped before sorting, so their rects cannot
    // shape the rows.
    std::vector<QWidget*> regions;
    for (QObject* child : w->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow() &&
            holdsFocusable(static_cast<QWidget*>(child), level))
            regions.push_back(static_cast<QWidget*>(child));
    for (std::size_t i : readingOrder(rectsOf(regions), rightToLeft))
        appendInReadingOrder(regions[i], level, rightToLeft, out);
}

// These keep Tab for typing; a read-only one lets it move the focus.
bool isTabTextEditor(const QWidget* w) {
    if (auto* edit = qobject_cast<const QTextEdit*>(w))
        return !edit->tabChangesFocus() && !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(w))
        return !edit->tabChangesFocus() && !edit->isReadOnly();
    return false;
}

std::optional<TraversalDirection> directionOf(int key) {
    switch (key) {
    case Qt::Key_Up:
        return TraversalDirection::up;
    case Qt::Key_Down:
        return TraversalDirection::down;
    case Qt::Key_Left:
        return TraversalDirection::left;
    case Qt::Key_Right:
        return TraversalDirection::right;
    default:
        return std::nullopt;
    }
}
} // namespace

PageTraversalPolicy::PageTraversalPolicy(QWidget* host) : QObject(host), host_(host) {
    // Arrows reach the host when the focused control leaves them unhandled; Tab is handled by the
    // focused widget itself, so it is looked at on its way in.
    host->installEventFilter(this);
    if (qApp) qApp->installEventFilter(this);
}

PageTraversalPolicy::~PageTraversalPolicy() {
    if (qApp) qApp->removeEventFilter(this);
}

bool PageTraversalPolicy::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The window's focus widget: key events reach only the active window anyway.
    QWidget* focus = host_->window()->focusWidget();
    // Several policies may see the same key through the application filter; each acts only when
    // the focus is at or below its host.
    if (!focus || !(focus == host_ || host_->isAncestorOf(focus))) return false;
    // Arrows on the numeric keypad carry KeypadModifier; dropping it lets them pass the NoModifier
    // test.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (watched == host_) {
        const std::optional<TraversalDirection> direction = directionOf(key->key());
        // False lets the arrow go on to the host and its parents.
        if (direction && mods == Qt::NoModifier) return inDirection(focus, *direction);
    }
    // Tab is looked at on its way to the focused widget, which may be the host itself.
    if (watched != focus) return false;
    const bool tab = key->key() == Qt::Key_Tab && !(mods & ~Qt::ShiftModifier);
    const bool backtab =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
    if ((!tab && !backtab) || isTabTextEditor(focus)) return false;
    // Shift+Tab sent as Key_Tab sets both flags, and backtab decides, so it goes back.
    return next(focus, !backtab);
}

// Tries the widgets in line within the scope, then for up and down those off the line, then the
// enclosing levels. Returning false leaves the key unconsumed.
bool PageTraversalPolicy::inDirection(QWidget* node, TraversalDirection direction) {
    if (!node) return false;
    QWidget* scopeHost = scopeHostOf(node);
    const QRectF rect = globalRect(node);
    // Within the node's own scope first.
    std::vector<QWidget*> inside = focusablesIn(scopeHost);
    std::erase(inside, node);
    if (std::optional<std::size_t> i = nearestInDirection(rect, rectsOf(inside), direction)) {
        focusAcross(inside[*i], direction);
        return true;
    }
    if (vertical(direction)) {
        // Up and down within the scope also reach controls off the band: the nearest ahead.
        const std::vector<QRectF> rects = rectsOf(inside);
        std::vector<std::size_t> aheadList;
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (ahead(rect, rects[i], direction)) aheadList.push_back(i);
        // The gap ahead ranks first: going down, a control 20 px below and 300 px aside beats one
        // 60 px below and 120 px aside.
        if (auto best = minimumBy(aheadList, [&](std::size_t i) {
                return std::pair(along(rect, rects[i], direction), across(rect, rects[i], direction));
            })) {
            focusAcross(inside[*best], direction);
            return true;
        }
    }
    QWidget* target = findOutside(scopeHost, rect, direction);
    if (!target) return false;
    focusAcross(target, direction);
    return true;
}

// Measures from the focused widget's rect, not the page's, at each level. Widgets inside the scope
// were already tried, and its ancestors contain it and so lie in no direction from it.
QWidget* PageTraversalPolicy::findOutside(QWidget* scopeHost, const QRectF& rect,
                                          TraversalDirection direction) const {
    for (QWidget* level = enclosingLevel(scopeHost); level; level = enclosingLevel(level)) {
        std::vector<QWidget*> candidates;
        for (QWidget* w : focusablesIn(level))
            if (w != scopeHost && !scopeHost->isAncestorOf(w) && !w->isAncestorOf(scopeHost))
                candidates.push_back(w);
        if (std::optional<std::size_t> i = nearestInDirection(rect, rectsOf(candidates), direction))
            return candidates[*i];
    }
    return nullptr;
}

void PageTraversalPolicy::focusAcross(QWidget* target, TraversalDirection) {
    target->setFocus(Qt::OtherFocusReason);
    // Scrolled into view just far enough: it lands at the edge it was approached from.
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            // Only the nearest scroll area is adjusted here; the loop stops at it.
            area->ensureWidgetVisible(target, 0, 0);
            break;
        }
}

// At an outer level the whole scope just left counts as one block, from first to last. If a
// window's order is A, P1, P2, B and the page holds P1 and P2, Tab on P2 finds nothing further
// inside and goes on to B, and Shift+Tab on P1 goes to A.
bool PageTraversalPolicy::next(QWidget* node, bool forward) {
    QWidget* scopeHost = scopeHostOf(node);
    for (QWidget* level = scopeHost; level; level = enclosingLevel(level)) {
        std::vector<QWidget*> ordered;
        appendInReadingOrder(level, level, level->layoutDirection() == Qt::RightToLeft, ordered);
        // Position of the node (or of the scope it came from) in this level's order.
        auto belongs = [&](QWidget* w) {
            return w == node || (level != scopeHost && (w == scopeHost || scopeHost->isAncestorOf(w)));
        };
        auto first = std::find_if(ordered.begin(), ordered.end(), belongs);
        // A node can be missing here, say when it takes focus by click only; the search then goes
        // on outward.
        if (first == ordered.end()) {
            // The window itself holds the focus (nothing had it yet): Tab starts at one end.
            if (node != level || enclosingLevel(level) || ordered.empty()) continue;
            (forward ? ordered.front() : ordered.back())
                ->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        // base() points one past the element the reverse search found, hence the step back to it.
        auto last = std::find_if(ordered.rbegin(), ordered.rend(), belongs).base() - 1;
        if (forward && last + 1 != ordered.end()) {
            (*(last + 1))->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!forward && first != ordered.begin()) {
            (*(first - 1))->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        // At the window's ends Tab comes round to the other end.
        if (!enclosingLevel(level)) {
            QWidget* target = forward ? ordered.front() : ordered.back();
            // When the far end is the node or part of its scope there is nowhere to wrap to, and
            // false leaves Tab to the focused widget.
            if (belongs(target)) return false;
            target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

// Modifiers must match exactly once the keypad and group-switch bits are dropped: Ctrl+Shift+C
// does not match Ctrl+C.
bool SingleActivator::accepts(const QKeyEvent& event) const {
    if (event.type() != QEvent::KeyPress || event.key() != key) return false;
    if (event.isAutoRepeat() && !includeRepeats) return false;
    const Qt::KeyboardModifiers mods = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return mods == modifiers;
}

// On macOS Qt::ControlModifier is the Command key by default.
SingleActivator controlSingleActivator(Qt::Key key) {
    return {key, Qt::ControlModifier, true};
}

} // namespace vessa
