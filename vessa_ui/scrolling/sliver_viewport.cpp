/*
 * Lays slivers end to end along one scroll axis, adjusts the scroll offset until the layout
 * settles, then gives the widgets their rectangles. Adding a sliver, a resize, a layout request or
 * a new offset leads to layoutSlivers, which repeats layoutSequence for a limited number of
 * rounds. That pass gives the slivers, in order, a window in their own coordinates and moves it on
 * by the geometry they return. The extents found in layout are kept for place, so layout has to
 * come first. The accessibility calls number rows by walking the same slivers in the same order.
 */
#include "vessa_ui/scrolling/sliver_viewport.h"

#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/scrolling/vessa_list_view.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

// Both ends are clamped to the painted window, so a range outside it gives 0. With scrollOffset 30
// and 100 left to paint, the window is 30 to 130 and a range from 0 to 50 has 20 painted.
double sliverPaintOffset(const SliverConstraints& c, double from, double to) {
    const double a = c.scrollOffset;
    const double b = c.scrollOffset + c.remainingPaintExtent;
    return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingPaintExtent);
}

// cacheOrigin is zero or negative, so this window can begin before the scroll offset. With offset
// 300, origin -250 and 1100 of cache it runs from 50 to 1150: a range from 0 to 200 counts 150
// here, while sliverPaintOffset gives 0 for it.
double sliverCacheOffset(const SliverConstraints& c, double from, double to) {
    const double a = c.scrollOffset + c.cacheOrigin;
    const double b = a + c.remainingCacheExtent;
    return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingCacheExtent);
}

// A list and its state share an index, so both vectors grow together. Appending a list may move
// the states, so a reference from an earlier join must not be used after it.
SliverLayoutPass::State& SliverLayoutPass::join(SliverVessaList* list) {
    auto it = std::find(lists_.begin(), lists_.end(), list);
    if (it == lists_.end()) {
        lists_.push_back(list);
        it = lists_.end() - 1;
    }
    const auto index = std::size_t(it - lists_.begin());
    if (states_.size() < lists_.size()) states_.resize(lists_.size());
    return states_[index];
}

Sliver::~Sliver() = default;

// ---- box ----

SliverBox::SliverBox(QWidget* child) : child_(child) {}

// Qt may have destroyed the child already; the QPointer is then null and the delete does nothing.
SliverBox::~SliverBox() {
    delete child_.data();
}

void SliverBox::attach(SliverViewport* viewport) {
    Sliver::attach(viewport);
    if (!child_) return;
    // setParent hides a widget, and layout gives a hidden child no extent, so show must follow. A
    // child meant to stay hidden has to be hidden after it is added.
    child_->setParent(viewport);
    child_->show();
}

SliverGeometry SliverBox::layout(const SliverConstraints& c, SliverLayoutPass&) {
    crossExtent_ = c.crossAxisExtent;
    extent_ = 0;
    if (child_ && !child_->isHidden() && viewport_) {
        if (viewport_->axis() == Axis::vertical) {
            const int width = int(std::lround(crossExtent_));
            // -1 marks a child whose height does not depend on its width; its size hint is used
            // instead. An invalid hint is negative and ends up as 0.
            const int h = child_->hasHeightForWidth() ? child_->heightForWidth(width) : -1;
            extent_ = std::max(0, h >= 0 ? h : child_->sizeHint().height());
        } else {
            extent_ = std::max(0, child_->sizeHint().width());
        }
    }
    SliverGeometry g;
    g.scrollExtent = extent_;
    g.paintExtent = sliverPaintOffset(c, 0, extent_);
    g.cacheExtent = sliverCacheOffset(c, 0, extent_);
    g.maxPaintExtent = extent_;
    return g;
}

// Uses the extents of the last layout, so a child that was hidden then gets a rectangle of no
// length.
void SliverBox::place(double origin, double crossStart) {
    if (!child_ || !viewport_) return;
    const QRect r = viewport_->sliverRect(origin, extent_, crossStart, crossExtent_);
    if (child_->geometry() != r) child_->setGeometry(r);
}

void SliverBox::collectAccessibleWidgets(std::vector<QWidget*>& out) const {
    if (child_ && !child_->isHidden()) out.push_back(child_);
}

bool SliverBox::holds(const QWidget* widget) const {
    return widget == child_;
}

// ---- padding ----

SliverPadding::SliverPadding(QMarginsF padding, std::unique_ptr<Sliver> child)
    : padding_(padding), child_(std::move(child)) {}

SliverPadding::~SliverPadding() = default;

void SliverPadding::attach(SliverViewport* viewport) {
    Sliver::attach(viewport);
    // The inner sliver needs the viewport as well: a SliverBox without one reports an extent of 0.
    child_->attach(viewport);
}

// Until the sliver is attached the axis is unknown and counts as vertical, here and in the three
// methods below.
double SliverPadding::before() const {
    return viewport_ && viewport_->axis() == Axis::horizontal ? padding_.left() : padding_.top();
}

double SliverPadding::after() const {
    return viewport_ && viewport_->axis() == Axis::horizontal ? padding_.right() : padding_.bottom();
}

double SliverPadding::crossBefore() const {
    return viewport_ && viewport_->axis() == Axis::horizontal ? padding_.top() : padding_.left();
}

double SliverPadding::crossPadding() const {
    return viewport_ && viewport_->axis() == Axis::horizontal ? padding_.top() + padding_.bottom()
                                                              : padding_.left() + padding_.right();
}

SliverGeometry SliverPadding::layout(const SliverConstraints& c, SliverLayoutPass& pass) {
    const double lead = before();
    const double mainPadding = lead + after();
    SliverConstraints inner = c;
    // Shifts the window into the child's coordinates. With a lead of 20, offset 50 and cache
    // origin -50, the child gets 30 and -30. At offset 5 the child gets 0, and the 15 of lead
    // still showing come off its paint extent.
    inner.scrollOffset = std::max(0.0, c.scrollOffset - lead);
    inner.cacheOrigin = std::min(0.0, c.cacheOrigin + lead);
    inner.remainingPaintExtent = c.remainingPaintExtent - sliverPaintOffset(c, 0, lead);
    inner.remainingCacheExtent = c.remainingCacheExtent - sliverCacheOffset(c, 0, lead);
    inner.crossAxisExtent = std::max(0.0, c.crossAxisExtent - crossPadding());
    inner.precedingScrollExtent = c.precedingScrollExtent + lead;
    const SliverGeometry child = child_->layout(inner, pass);
    // The correction goes up unchanged and the other extents stay 0, because layoutSequence drops
    // the pass as soon as it sees one.
    if (child.scrollOffsetCorrection != 0) return SliverGeometry{child.scrollOffsetCorrection, 0, 0, 0, 0};

    const double trailFrom = lead + child.scrollExtent;
    const double paddingPaint =
        sliverPaintOffset(c, 0, lead) + sliverPaintOffset(c, trailFrom, trailFrom + after());
    const double paddingCache =
        sliverCacheOffset(c, 0, lead) + sliverCacheOffset(c, trailFrom, trailFrom + after());
    SliverGeometry g;
    g.scrollExtent = mainPadding + child.scrollExtent;
    // The sum is capped so that the padding and child together never claim more than this sliver
    // was offered.
    g.paintExtent = std::min(paddingPaint + child.paintExtent, c.remainingPaintExtent);
    g.cacheExtent = std::min(paddingCache + child.cacheExtent, c.remainingCacheExtent);
    g.maxPaintExtent = mainPadding + child.maxPaintExtent;
    return g;
}

void SliverPadding::place(double origin, double crossStart) {
    child_->place(origin + before(), crossStart + crossBefore());
}

// ---- viewport ----

SliverViewport::SliverViewport(Axis axis, QWidget* parent) : Scrollable(axis, parent) {
    // Focus by Tab or click is what brings the scrolling keys to keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    installKitAccessibility();
}

SliverViewport::~SliverViewport() {
    // Slivers delete their widgets while the viewport still stands.
    slivers_.clear();
}

Sliver* SliverViewport::addSliver(std::unique_ptr<Sliver> sliver) {
    Sliver* s = sliver.get();
    slivers_.push_back(std::move(sliver));
    s->attach(this);
    // Posted rather than run here, so slivers added in one go are laid out together.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    return s;
}

void SliverViewport::setCacheExtent(double extent) {
    // Used from the next layout on; setting it does not start one.
    cacheExtent_ = std::max(0.0, extent);
}

double SliverViewport::mainAxisExtent() const {
    return axis() == Axis::vertical ? height() : width();
}

QRect SliverViewport::sliverRect(double mainStart, double mainExtent, double crossStart,
                                 double crossExtent) const {
    // Both edges are rounded, not the start and the length, so neighbours meet without a gap. A
    // sliver at 10.4 of extent 10.4 covers 10 to 21, and the next, at 20.8, starts at 21.
    int a = int(std::lround(mainStart));
    int b = int(std::lround(mainStart + mainExtent));
    // Mirrors the range within the view: in a height of 500, 0 to 100 becomes 400 to 500.
    if (reversed()) {
        const int end = axis() == Axis::vertical ? height() : width();
        const int from = end - b;
        b = end - a;
        a = from;
    }
    const int c = int(std::lround(crossStart));
    const int cross = int(std::lround(crossExtent));
    return axis() == Axis::vertical ? QRect(c, a, cross, b - a) : QRect(a, c, b - a, cross);
}

std::vector<SliverVessaList*> SliverViewport::lists() const {
    std::vector<SliverVessaList*> out;
    for (const auto& sliver : slivers_)
        sliver->collectLists(out);
    return out;
}

int SliverViewport::accessibleRowCount() const {
    int count = 0;
    for (const SliverVessaList* list : lists())
        count += list->itemCount();
    return count;
}

QWidget* SliverViewport::accessibleRow(int index) const {
    if (index < 0) return nullptr;
    for (const SliverVessaList* list : lists()) {
        if (index < list->itemCount()) return list->rowOf(index);
        // Turns the index into one relative to the next list: with lists of 3 and 5 rows, index 4
        // becomes row 1 of the second.
        index -= list->itemCount();
    }
    return nullptr;
}

int SliverViewport::accessibleRowIndex(const QWidget* widget) const {
    if (!widget || widget->parentWidget() != this) return -1;
    int before = 0;
    for (const SliverVessaList* list : lists()) {
        if (const int index = list->indexOfRow(widget); index >= 0) return before + index;
        before += list->itemCount();
    }
    return -1;
}

// False just for a widget that a sliver holds and that is not a row now, such as the child of a
// SliverBox.
bool SliverViewport::accessibleMayBeRow(const QWidget* widget) const {
    if (accessibleRowIndex(widget) >= 0) return true;
    return std::none_of(slivers_.begin(), slivers_.end(),
                        [widget](const auto& sliver) { return sliver->holds(widget); });
}

std::vector<QWidget*> SliverViewport::accessibleChildren() const {
    std::vector<QWidget*> out;
    for (const auto& sliver : slivers_)
        sliver->collectAccessibleWidgets(out);
    // Then what else the view shows (its scrollbar); spacers and rows kept off screen stay silent.
    for (QObject* object : children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isHidden()) continue;
        const bool held = std::any_of(slivers_.begin(), slivers_.end(),
                                      [widget](const auto& sliver) { return sliver->holds(widget); });
        if (!held) out.push_back(widget);
    }
    return out;
}

// On a correction it returns at once and leaves total unset, so the caller must check the result
// first.
double SliverViewport::layoutSequence(double pixels, SliverLayoutPass& pass, double* total) {
    const double viewport = mainAxisExtent();
    const double cross = axis() == Axis::vertical ? width() : height();
    double scrollOffset = pixels;
    double layoutOffset = 0;
    double preceding = 0;
    double cacheOrigin = -cacheExtent_;
    double remainingCache = viewport + 2 * cacheExtent_;
    origins_.assign(slivers_.size(), 0.0);
    for (std::size_t i = 0; i < slivers_.size(); ++i) {
        const double sliverScrollOffset = std::max(0.0, scrollOffset);
        // The cache cannot reach back past the sliver's own start. At offset 0 with a cache of 250
        // the origin becomes 0 and cacheCorrection is -250, so a 600 view offers 850 of its 1100.
        const double correctedCacheOrigin = std::max(cacheOrigin, -sliverScrollOffset);
        const double cacheCorrection = cacheOrigin - correctedCacheOrigin;
        SliverConstraints c;
        c.scrollOffset = sliverScrollOffset;
        c.precedingScrollExtent = preceding;
        c.remainingPaintExtent = std::max(0.0, viewport - layoutOffset);
        c.viewportExtent = viewport;
        c.crossAxisExtent = cross;
        c.cacheOrigin = correctedCacheOrigin;
        c.remainingCacheExtent = std::max(0.0, remainingCache + cacheCorrection);
        const SliverGeometry g = slivers_[i]->layout(c, pass);
        if (g.scrollOffsetCorrection != 0) return g.scrollOffsetCorrection;
        // Nothing pins here: a sliver starts where the slivers before it end.
        origins_[i] = -scrollOffset;
        // Turns negative once a sliver starts inside the view. From 300, slivers of 200 and 250
        // leave -150: the next one's origin is 150, and the offset it is given is 0.
        scrollOffset -= g.scrollExtent;
        preceding += g.scrollExtent;
        layoutOffset += g.paintExtent;
        if (g.cacheExtent != 0) {
            // Takes off the part cut from the front as well as what the sliver used. In the case
            // above, a first sliver of 100 leaves 1100 - 350 = 750, which is 850 - 100.
            remainingCache -= g.cacheExtent - cacheCorrection;
            cacheOrigin = std::min(correctedCacheOrigin + g.cacheExtent, 0.0);
        }
    }
    *total = preceding;
    return 0;
}

void SliverViewport::layoutSlivers() {
    // Moving the offset or placing widgets can call back into layout; the flag turns such nested
    // calls into no-ops.
    if (inLayout_ || !position()) return;
    inLayout_ = true;
    ScrollPosition* p = position();
    const double viewport = mainAxisExtent();
    p->applyViewportDimension(viewport);
    std::vector<SliverVessaList*> lists;
    for (const auto& sliver : slivers_)
        sliver->collectLists(lists);
    // Made once outside the loop, so a list's state carries over when a correction starts another
    // round.
    SliverLayoutPass pass(std::move(lists));
    // The limit keeps corrections that never settle from looping forever.
    for (int round = 0; round < 10; ++round) {
        const double pixels = p->pixels();
        double total = 0;
        if (const double correction = layoutSequence(pixels, pass, &total); correction != 0) {
            // Rows measured above the view moved the content: keep what is seen where it was.
            p->correctPixels(std::max(0.0, pixels + correction));
            continue;
        }
        // 1000 of content in a view of 600 scrolls by 400; content that fits scrolls by 0.
        const double maxExtent = std::max(0.0, total - viewport);
        // Fewer rows than the offset needs (a list shrank under it): settle at the new end.
        if (!p->isScrolling() && p->pixels() > maxExtent) {
            p->correctPixels(maxExtent);
            continue;
        }
        if (p->applyContentDimensions(0.0, maxExtent)) break;
    }
    // Waits until the rounds are over, since a further round may still want what an earlier one
    // left out.
    for (const auto& sliver : slivers_)
        sliver->finishLayout();
    for (std::size_t i = 0; i < slivers_.size() && i < origins_.size(); ++i)
        slivers_[i]->place(origins_[i], 0);
    // A list laid out twice with different regions: once more when this round is over.
    if (pass.needsLayoutDelayed()) QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    // Until this line a direct call returns at the guard, which is why the extra layout above is
    // posted.
    inLayout_ = false;
}

// The argument is unused because layoutSlivers reads the offset from the position.
void SliverViewport::applyPixels(double) {
    // A new offset may need rows that do not exist yet.
    layoutSlivers();
}

bool SliverViewport::event(QEvent* event) {
    // Qt also posts this event when a child's size hint changes, as the viewport has no QLayout to
    // take it.
    if (event->type() == QEvent::LayoutRequest) layoutSlivers();
    return Scrollable::event(event);
}

void SliverViewport::resizeEvent(QResizeEvent* event) {
    Scrollable::resizeEvent(event);
    layoutSlivers();
}

void SliverViewport::keyPressEvent(QKeyEvent* event) {
    ScrollPosition* p = position();
    // The keys move the view the way they point; reversed, the start of the content is below.
    const double page = mainAxisExtent() * 0.8 * (reversed() ? -1 : 1);
    // Without a position the four keys are still accepted but move nothing.
    double target = p ? p->pixels() : 0;
    const double start = p ? (reversed() ? p->maxScrollExtent() : p->minScrollExtent()) : 0;
    const double end = p ? (reversed() ? p->minScrollExtent() : p->maxScrollExtent()) : 0;
    switch (event->key()) {
    case Qt::Key_PageDown:
        target += page;
        break;
    case Qt::Key_PageUp:
        target -= page;
        break;
    case Qt::Key_Home:
        target = start;
        break;
    case Qt::Key_End:
        target = end;
        break;
    default:
        Scrollable::keyPressEvent(event);
        return;
    }
    // A page is 0.8 of the view, 480 of 600, so some content stays in sight. From 300 with a
    // maximum of 400, Page Down asks for 780 and stops at 400.
    if (p) p->jumpTo(std::clamp(target, p->minScrollExtent(), p->maxScrollExtent()));
    event->accept();
}

} // namespace vessa
