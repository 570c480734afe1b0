/*
 * Lays out the floating pieces of a sheet by hand, without Qt layouts: each widget places its
 * child in its resize handler and reacts to LayoutRequest when a child's size changes.
 * FloatingHeaderBody stacks a full-size body, a header over its top and an optional lifted bottom
 * bar. The header owns a scrim that lives in the header's parent, so moves, resizes, restacking,
 * visibility and reparenting of the header have to be carried over to it. Hit areas travel upward:
 * the tool bar reports its region, and the header turns it into its own mask.
 */
#include "vessa_ui/shell/sheet_header.h"
#include "vessa_ui/foundation/fill_host.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_behavior.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vessa {

// Gives ten stops: one at the top edge, then nine spaced evenly over the fade. The solid share is
// measured on the header's part only, so with height 100, extent 20 and fraction 0.5 the fade
// starts at 80 * 0.5 / 100 = 0.4 and its middle stop sits at 0.7. The alpha of `color` is
// replaced, not multiplied.
QGradientStops floatingHeaderScrimStops(const QColor& color, double solidFraction, double extent,
                                        double height) {
    // A height of zero or less would divide by zero, so the fade then starts at 0. The clamp keeps
    // the positions within the 0 to 1 range a gradient accepts, also when extent exceeds height.
    const double s = height > 0 ? std::clamp((height - extent) * solidFraction / height, 0.0, 1.0) : 0.0;
    auto at = [&color](double alpha) {
        QColor c = color;
        c.setAlphaF(float(alpha));
        return c;
    };
    QGradientStops stops;
    stops.reserve(10);
    stops.append({0.0, at(0.9)});
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        // The ends are pinned to exact values, so the fade starts at exactly 0.9 alpha and ends
        // fully transparent whatever rounding the curve has.
        const double e = i == 0 ? 0.0 : i == 8 ? 1.0 : Curves::easeInOut()->transform(t);
        stops.append({s + (1 - s) * t, at(0.9 * (1 - e))});
    }
    return stops;
}

// ---- floating header ----

class FloatingHeader::Scrim : public QWidget {
public:
    Scrim(FloatingHeader* header, QWidget* parent) : QWidget(parent), header_(header) {
        setObjectName("floating-header-scrim");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // Reads the header's current values on each paint, so a setter only has to store its value and
    // call update() on the scrim.
    void paintEvent(QPaintEvent*) override {
        if (!header_ || height() <= 0) return;
        QLinearGradient gradient(width() / 2.0, 0, width() / 2.0, height());
        gradient.setStops(floatingHeaderScrimStops(header_->color(), header_->solidFraction(),
                                                   header_->extent(), height()));
        QPainter painter(this);
        painter.fillRect(rect(), gradient);
        // The cover goes over the gradient and stops at the header's own height, leaving the strip
        // of `extent` below it with the fade alone.
        if (header_->cover() > 0) {
            QColor solid = header_->color();
            solid.setAlphaF(float(std::min(1.0, header_->cover())));
            painter.fillRect(QRect(0, 0, width(), header_->height()), solid);
        }
    }

private:
    // A guarded pointer, because the scrim is the header's sibling and Qt's parent ownership does
    // not tie their lifetimes.
    QPointer<FloatingHeader> header_;
};

FloatingHeader::FloatingHeader(FloatingHeaderArgs args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), child_(args_.child) {
    setObjectName("floating-header");
    // From here child_ is the one reference to the child. It becomes null when the child is
    // deleted, which the raw pointer in args_ would not.
    args_.child = nullptr;
    if (child_) {
        child_->setParent(this);
        // setParent() hides a widget, so it has to be shown again.
        child_->show();
    }
    placeScrim();
}

FloatingHeader::~FloatingHeader() {
    // The scrim belongs to the header's parent, so Qt would not remove it along with the header.
    // If the parent has already deleted it, the guarded pointer is null and the delete does
    // nothing.
    delete scrim_.data();
}

void FloatingHeader::setColor(const QColor& color) {
    if (color == args_.color) return;
    args_.color = color;
    if (scrim_) scrim_->update();
}

void FloatingHeader::setSolidFraction(double fraction) {
    if (fraction == args_.solidFraction) return;
    args_.solidFraction = fraction;
    if (scrim_) scrim_->update();
}

// Clamps before comparing, so repeated values beyond the range, such as 1.2 and then 1.5, cause
// one repaint at most.
void FloatingHeader::setCover(double cover) {
    cover = std::clamp(cover, 0.0, 1.0);
    if (cover == cover_) return;
    cover_ = cover;
    if (scrim_) scrim_->update();
}

// Unlike the other setters this changes the scrim's size, so it is placed anew and not just
// repainted.
void FloatingHeader::setExtent(double extent) {
    if (extent == args_.extent) return;
    args_.extent = extent;
    placeScrim();
}

// Brings the scrim in line with the header and may be called at any time. It creates the scrim on
// first use, drops it when the header has moved to another parent, and leaves none while there is
// no parent. A header 56 high with extent 20 gets a scrim 76 high at the same position.
void FloatingHeader::placeScrim() {
    QWidget* parent = parentWidget();
    // Deleting clears the guarded pointer, so the check below makes a new scrim in the new parent.
    if (scrim_ && scrim_->parentWidget() != parent) delete scrim_.data();
    if (!parent) return;
    if (!scrim_) scrim_ = new Scrim(this, parent);
    const QRect g = geometry();
    scrim_->setGeometry(g.x(), g.y(), g.width(), g.height() + int(std::lround(args_.extent)));
    // stackUnder() works between siblings only, which the parent check above ensures.
    scrim_->stackUnder(this);
    // isVisibleTo() asks whether the header would show once its parent does, so the scrim gets the
    // right state even before the parent is on screen.
    scrim_->setVisible(isVisibleTo(parent));
    scrim_->update();
}

// The child's region is in its own coordinates and is shifted by its position into the header's.
// Call this after the child has been placed. A mask also clips painting, so it is dropped when the
// region covers the whole header.
void FloatingHeader::updateHitRegion() {
    const QRegion region = child_ ? kitHitRegion(child_).translated(child_->pos()) : QRegion();
    // Qt takes an empty mask for none: a header without hit area lets every press through.
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty() || region == QRegion(rect()))
        clearMask();
    else
        setMask(region);
}

bool FloatingHeader::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    // Raising or lowering the header does not move its sibling, so the scrim is put back directly
    // beneath it.
    case QEvent::ZOrderChange:
        placeScrim();
        break;
    case QEvent::LayoutRequest:
        updateGeometry();
        updateHitRegion();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void FloatingHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A child whose height depends on its width keeps that height even if the header is given
    // another; others fill the header.
    if (child_)
        child_->setGeometry(0, 0, width(),
                            child_->hasHeightForWidth() ? child_->heightForWidth(width()) : height());
    updateHitRegion();
    placeScrim();
}

void FloatingHeader::moveEvent(QMoveEvent* event) {
    // The scrim is not a child of the header, so it does not move along by itself.
    QWidget::moveEvent(event);
    placeScrim();
}

// The hints cover the child alone. The scrim's extra reach is left out, so it overlaps the content
// without taking layout space.
QSize FloatingHeader::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize(0, 0);
}

QSize FloatingHeader::minimumSizeHint() const {
    return child_ ? child_->minimumSizeHint() : QSize(0, 0);
}

bool FloatingHeader::hasHeightForWidth() const {
    return child_ && child_->hasHeightForWidth();
}

int FloatingHeader::heightForWidth(int width) const {
    return child_ ? child_->heightForWidth(width) : 0;
}

// Only a SheetToolBar gets a region of its own; other widgets take hits over their full rectangle,
// and null gives an empty region.
QRegion kitHitRegion(const QWidget* widget) {
    if (!widget) return {};
    if (const auto* bar = qobject_cast<const SheetToolBar*>(widget)) return bar->hitRegion();
    return QRegion(widget->rect());
}

// ---- tool bar ----

SheetDragHandle::SheetDragHandle(QWidget* parent) : QWidget(parent) {
    setObjectName("sheet-drag-handle");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Centred across, with 2.0 keeping the half pixel of an odd difference. At width 100 the pill
// starts at x = 36, and it spans y 6 to 10, ending level with the bar's top gap.
QRectF SheetDragHandle::pillRect() const {
    return QRectF((width() - 28) / 2.0, 6, 28, 4);
}

void SheetDragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(AppShape::all(2).outerPath(pillRect()), colorScheme(this).onSurfaceVariant);
}

namespace {
constexpr int kSheetToolBarGap = 10;
// A missing or hidden child counts as 0, and so does the height of -1 that an invalid size hint
// carries.
int sheetToolBarChildHeight(const QWidget* child, int width) {
    if (!child || child->isHidden()) return 0;
    if (child->hasHeightForWidth()) return std::max(0, child->heightForWidth(width));
    return std::max(0, child->sizeHint().height());
}
} // namespace

SheetToolBar::SheetToolBar(QWidget* child, bool showsHandle, QWidget* parent)
    : QWidget(parent), child_(child) {
    setObjectName("sheet-tool-bar");
    if (showsHandle) handle_ = new SheetDragHandle(this);
    if (child_) {
        child_->setParent(this);
        child_->show();
    }
    layoutChildren();
}

// Both gaps are counted with or without a child: a child 36 high makes 56, an empty bar 20. The
// handle adds nothing, as it lies inside the top gap.
int SheetToolBar::heightForWidth(int width) const {
    return 2 * kSheetToolBarGap + sheetToolBarChildHeight(child_, width);
}

QSize SheetToolBar::sizeHint() const {
    const int w = child_ ? child_->sizeHint().width() : 0;
    return {std::max(w, handle_ ? 28 : 0), heightForWidth(std::max(w, 0))};
}

// The width of 0 lets the bar shrink freely, while the height is what the child needs at the
// current width.
QSize SheetToolBar::minimumSizeHint() const {
    return {0, heightForWidth(width())};
}

QRegion SheetToolBar::hitRegion() const {
    // With the handle the whole bar is the sheet's to drag; without it only the content takes hits.
    if (handle_ || !child_) return handle_ ? QRegion(rect()) : QRegion();
    return QRegion(child_->geometry());
}

// Only a child with a Fixed horizontal policy stays narrower than the bar. In a bar 300 wide, a
// fixed child with a hint of 120 lands at x = 90, y = 10.
void SheetToolBar::layoutChildren() {
    if (handle_) handle_->setGeometry(0, 0, width(), kSheetToolBarGap);
    if (!child_) return;
    const int h = sheetToolBarChildHeight(child_, width());
    // Centred across: a child narrower than the bar keeps its width.
    const int w = child_->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed
                      ? std::min(width(), child_->sizeHint().width())
                      : width();
    child_->setGeometry((width() - w) / 2, kSheetToolBarGap, w, h);
}

bool SheetToolBar::event(QEvent* event) {
    // A changed child may leave the bar's own size as it is, in which case no resize follows, so
    // the children are placed here as well as in resizeEvent.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layoutChildren();
    }
    return QWidget::event(event);
}

void SheetToolBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// ---- overhang lift ----

SheetOverhangLift::SheetOverhangLift(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName("sheet-overhang-lift");
    if (child_) {
        child_->setParent(this);
        child_->show();
    }
    follow();
}

// Negative because y grows downward: a notifier value of 40 moves the widget up by 40.
double SheetOverhangLift::translation() const {
    return overhang_ ? -overhang_->value() : 0.0;
}

// Looks up the nearest overhang notifier and switches to it. An unchanged notifier returns early,
// so it is not connected twice; otherwise the old connection is cut first, so only the current
// notifier moves the widget.
void SheetOverhangLift::follow() {
    DoubleNotifier* next = SheetOverhangScope::of(this);
    if (next == overhang_) return;
    disconnect(connection_);
    overhang_ = next;
    if (next) connection_ = connect(next, &DoubleNotifier::valueChanged, this, [this] { sync(); });
    sync();
}

void SheetOverhangLift::setLaidOutGeometry(const QRect& rect) {
    laidOut_ = rect;
    placed_ = true;
    sync();
}

// Computes the position from the laid-out rectangle and not from the current geometry, so lifts do
// not add up. Laid out at y = 500, a value of 40 gives 460 and a later 25 gives 475. Until the
// parent has laid the widget out there is no base to move from, and nothing happens.
void SheetOverhangLift::sync() {
    if (!placed_) return;
    const QRect target = laidOut_.translated(0, int(std::lround(translation())));
    if (geometry() != target) setGeometry(target);
}

bool SheetOverhangLift::event(QEvent* event) {
    // A new parent can bring a different surrounding scope, so the notifier is looked up again in
    // both cases.
    if (event->type() == QEvent::ParentChange || event->type() == SheetOverhangScope::changeEventType())
        follow();
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

void SheetOverhangLift::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

QSize SheetOverhangLift::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize();
}

bool SheetOverhangLift::hasHeightForWidth() const {
    return child_ && child_->hasHeightForWidth();
}

int SheetOverhangLift::heightForWidth(int width) const {
    return child_ ? child_->heightForWidth(width) : 0;
}

// ---- body ----

FloatingHeaderBody::FloatingHeaderBody(QColor color, QWidget* header, QWidget* body, QWidget* bottom,
                                       QWidget* parent)
    : QWidget(parent), body_(body) {
    setObjectName("floating-header-body");
    // The body's vertical views show the scrollbar, touch platforms too.
    bodyHost_ = new QWidget(this);
    // Attached to the body's host and not to this widget, so the behaviour does not extend to the
    // header or the bottom bar.
    new ScrollConfiguration(std::make_shared<ShowBarScrollBehavior>(), bodyHost_);
    if (body_) {
        body_->setParent(bodyHost_);
        body_->show();
    }
    header_ = new FloatingHeader({.color = color, .solidFraction = 0.5, .extent = 0, .child = header}, this);
    if (bottom) {
        auto* surface = new Surface;
        // The surface paints no colour or shape of its own and lets hits pass outside the bar's
        // content.
        surface->setColor(std::nullopt);
        surface->setShape(std::nullopt);
        surface->setAbsorbHits(false);
        bottom->setParent(surface);
        bottom->show();
        keepFillingHost(surface, bottom);
        bottom_ = new SheetOverhangLift(surface, this);
        // The surface's hint is its content's.
        surface->setMinimumHeight(bottom->sizeHint().height());
    }
    // Stacking from back to front is body, header, bottom bar. Raising the header also brings its
    // scrim along, through the header's ZOrderChange handling.
    header_->raise();
    if (bottom_) bottom_->raise();
    layoutChildren();
}

int FloatingHeaderBody::headerHeight() const {
    if (!header_) return 0;
    return header_->hasHeightForWidth() ? header_->heightForWidth(width()) : header_->sizeHint().height();
}

// Measures the widget inside the surface at the current width, and falls back to the lift's own
// hint when the surface has no child widget.
int FloatingHeaderBody::bottomHeight() const {
    if (!bottom_) return 0;
    QWidget* surface = bottom_->child();
    QWidget* content =
        surface ? surface->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!content) return bottom_->sizeHint().height();
    return content->hasHeightForWidth() ? content->heightForWidth(width()) : content->sizeHint().height();
}

// The body gets the full area and runs beneath both header and bottom bar, so neither one reduces
// its height.
void FloatingHeaderBody::layoutChildren() {
    bodyHost_->setGeometry(rect());
    if (body_) body_->setGeometry(bodyHost_->rect());
    header_->setGeometry(0, 0, width(), headerHeight());
    if (bottom_) {
        const int h = bottomHeight();
        // Goes through the lift and not setGeometry(), which the next sync would override. With
        // height 600 and a bar of 80 the laid-out top is 520, before any lift.
        bottom_->setLaidOutGeometry(QRect(0, height() - h, width(), h));
    }
}

bool FloatingHeaderBody::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) layoutChildren();
    return QWidget::event(event);
}

void FloatingHeaderBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Header and bottom bar float over the body, so they add nothing to the hint.
QSize FloatingHeaderBody::sizeHint() const {
    return body_ ? body_->sizeHint() : QSize();
}

} // namespace vessa
