/*
 * Presents caller-built content as a bottom sheet, a side sheet, a centred form sheet or a page,
 * depending on whether the view is mobile. The entry points wrap the content or hand its builder
 * on, then push a route on a navigator; the side and form sheet routes build their widgets here.
 * Neither of those uses a Qt layout for the sheet itself: a frame's `place()` computes the
 * geometry and runs again whenever something it depends on changes. For the side sheet that
 * includes each step of the route's animation, which also fades the barrier.
 */
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/foundation/fill_host.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/snap_sheet.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vessa {

namespace {
// A host whose height follows its content's.
class SheetContentHost : public QWidget {
public:
    // The provider is created before the builder runs, so it is already in place on the host while
    // the content is being built. A missing builder, or one returning null, leaves an empty host
    // of height 0.
    SheetContentHost(const SheetBuilder& builder, SheetType type, QWidget* parent) : QWidget(parent) {
        setObjectName("sheet-content");
        new SheetProvider(type, this);
        content_ = builder ? builder(this) : nullptr;
        if (content_) {
            content_->setParent(this);
            content_->show();
            content_->installEventFilter(this);
        }
    }
    QWidget* content() const { return content_; }
    bool hasHeightForWidth() const override { return true; }
    // Qt reports -1 for a widget without a height for its width or without a size hint, hence the
    // clamp to 0 in both branches.
    int heightForWidth(int width) const override {
        if (!content_) return 0;
        if (content_->hasHeightForWidth()) return std::max(0, content_->heightForWidth(width));
        return std::max(0, content_->sizeHint().height());
    }
    QSize sizeHint() const override {
        return content_ ? QSize(content_->sizeHint().width(), heightForWidth(width())) : QSize(0, 0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The content sits in no layout, so a change of its own layout would stop here;
        // `updateGeometry` passes it on to whatever sizes the host.
        if (watched == content_ && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (content_) content_->setGeometry(rect());
    }

private:
    QPointer<QWidget> content_;
};

RouteFuture showBottomSheet(QWidget* context, SheetBuilder builder) {
    const QString label = UiLocalizations::of(context).close();
    // The content is built only when the route asks for its page. The scroll controller offered by
    // the snap sheet is not handed to the content.
    auto route = std::make_unique<SnapSheetRoute>(
        [builder = std::move(builder)](QWidget* parent, ScrollController*) -> QWidget* {
            return new SheetContentHost(builder, SheetType::bottomSheet, parent);
        },
        alertScrim(colorScheme(context)), label, true);
    return sheetNavigatorOf(context)->push(std::move(route));
}

RouteFuture showSideSheetFor(QWidget* context, SheetBuilder builder, bool allowDragBack) {
    // The host is added here and not in `showModalSideSheet`, which gives its builder straight to
    // the route. Content shown through that function directly therefore gets no `SheetProvider`
    // from this code.
    return showModalSideSheet(
        context,
        [builder = std::move(builder)](QWidget* parent) -> QWidget* {
            return new SheetContentHost(builder, SheetType::sideSheet, parent);
        },
        alertScrim(colorScheme(context)), allowDragBack);
}

// The side sheet's barrier: its colour follows the motion along the ease curve; a press closes.
class SideSheetBarrier : public QWidget {
public:
    SideSheetBarrier(ModalSideSheetRoute* route, QWidget* parent) : QWidget(parent), route_(route) {
        setObjectName("sheet-barrier");
        setAccessibleName(route->barrierLabel());
        setAccessibleDescription(route->barrierOnTapHint());
        curve_ = new CurvedAnimation(route->animation(), Curves::ease());
        // Parenting the curve to the barrier ties its lifetime to the widget that reads it while
        // painting.
        curve_->setParent(this);
        connect(route->animation(), &Animation::valueChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!route_) return;
        QColor c = route_->barrierColor();
        if (c.alpha() == 0) return;
        // The colour's own alpha is the ceiling: a barrier of alpha 0.4 is painted at 0.2 when the
        // curve stands at 0.5. The clamp keeps the factor within 0 to 1 should the curve leave
        // that range.
        c.setAlphaF(float(c.alphaF() * std::clamp(curve_->value(), 0.0, 1.0)));
        QPainter(this).fillRect(rect(), c);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The press is accepted even when nothing is popped, so it does not travel on to the
        // parent widget. A route that is no longer current ignores it, so pressing again during
        // the closing motion cannot pop the route below.
        event->accept();
        if (route_ && route_->isCurrent() && route_->navigator()) route_->navigator()->maybePop();
    }

private:
    QPointer<ModalSideSheetRoute> route_;
    CurvedAnimation* curve_;
};
} // namespace

// ---- entry points ----

RouteFuture showSheet(QWidget* context, SheetBuilder builder) {
    if (isMobileView(context)) return showBottomSheet(context, std::move(builder));
    return showSideSheetFor(context, std::move(builder), true);
}

RouteFuture showFormSheet(QWidget* context, SheetBuilder builder) {
    if (isMobileView(context)) return showBottomSheet(context, std::move(builder));
    return sheetNavigatorOf(context)->push(std::make_unique<FormSheetRoute>(
        std::move(builder), alertScrim(colorScheme(context)), UiLocalizations::of(context).close()));
}

RouteFuture showExtend(QWidget* context, SheetBuilder builder, ExtendProps props) {
    if (isMobileView(context) || props.alwaysPage) {
        // Built now, with the caller's context.
        QWidget* page = new SheetContentHost(builder, SheetType::page, nullptr);
        // The page exists before the route asks for it, and the same widget is moved under
        // whichever parent the route supplies. The guarded pointer covers a later request after
        // the page was destroyed: that one gets a blank widget instead of a dangling pointer.
        QPointer<QWidget> built(page);
        return BaseNavigator::push(
            context,
            [built](QWidget* parent) -> QWidget* {
                if (!built) return new QWidget(parent);
                built->setParent(parent);
                return built.data();
            },
            props.allowDragBack);
    }
    return showSideSheetFor(context, std::move(builder), props.allowDragBack);
}

RouteFuture showModalSideSheet(QWidget* context, SheetBuilder builder, QColor barrierColor,
                               bool allowDragBack) {
    const QString close = UiLocalizations::of(context).close();
    return sheetNavigatorOf(context)->push(
        std::make_unique<ModalSideSheetRoute>(std::move(builder), barrierColor, close, close, allowDragBack));
}

// ---- side sheet ----

double sideSheetWidthFor(double windowWidth) {
    // Two fifths of the window within fixed limits: a window of 800 gives 320, raised to 360; 1200
    // gives 480; 1600 gives 640, cut to 560.
    return std::clamp(0.4 * windowWidth, 360.0, 560.0);
}

ModalSideSheetRoute::ModalSideSheetRoute(SheetBuilder builder, QColor barrierColor, QString barrierLabel,
                                         QString barrierOnTapHint, bool allowDragBack)
    : builder_(std::move(builder)), barrierColor_(barrierColor), barrierLabel_(std::move(barrierLabel)),
      barrierOnTapHint_(std::move(barrierOnTapHint)), allowDragBack_(allowDragBack) {}

bool ModalSideSheetRoute::setClipDetails(QMarginsF insets) {
    // Returns true only when the insets changed, so a caller can tell whether there is anything to
    // act on.
    if (insets == clipDetails_) return false;
    clipDetails_ = insets;
    return true;
}

QWidget* ModalSideSheetRoute::buildPage(QWidget* parent) {
    auto* sheet = new Surface(parent);
    sheet->setObjectName("side-sheet");
    new ElevatedSurfaceTheme(sheet);
    sheet->setShape(AppShape::all(0));
    // Presses go on to the swipe-back detector around it; the frame's mask keeps them from the barrier.
    sheet->setAbsorbHits(false);
    auto* content = builder_ ? builder_(sheet) : nullptr;
    if (content) {
        content->setParent(sheet);
        content->show();
        class Fill : public QObject {
        public:
            Fill(QWidget* host, QWidget* content) : QObject(host), content_(content) {}
            bool eventFilter(QObject* watched, QEvent* event) override {
                auto* host = static_cast<Surface*>(watched);
                // The cast holds because this filter is installed on the sheet alone. Colour is
                // set on show and on a theme change, as it depends on the colour scheme found from
                // the sheet's place in the widget tree. Returning false lets the sheet handle the
                // same events itself.
                if (event->type() == QEvent::Resize && content_) content_->setGeometry(host->rect());
                if (event->type() == QEvent::Show || event->type() == Theme::changeEventType())
                    host->setColor(colorOf(SurfaceLevel::page, colorScheme(host)));
                return false;
            }

        private:
            QPointer<QWidget> content_;
        };
        sheet->installEventFilter(new Fill(sheet, content));
    }
    return sheet;
}

QWidget* ModalSideSheetRoute::buildTransitions(QWidget* view, QWidget* page) {
    // Order matters: siblings created later lie on top, so the barrier has to come before the
    // frame. The frame starts without a sheet because the detector needs the frame first; it then
    // finds the detector through the property set below, and `place()` does nothing until that is
    // set.
    new SideSheetBarrier(this, view);
    auto* frame = new SideSheetFrame(this, nullptr, view);
    QWidget* detector = dragBackDetector(frame, page);
    detector->setParent(frame);
    frame_ = frame;
    frame->setProperty("sideSheetDetector", QVariant::fromValue(static_cast<QObject*>(detector)));
    return frame;
}

SideSheetFrame::SideSheetFrame(ModalSideSheetRoute* route, QWidget* sheet, QWidget* parent)
    : QWidget(parent), route_(route), sheet_(sheet) {
    setObjectName("side-sheet-frame");
    installKitAccessibility();
    setAccessibleName(routeLabel());
    connect(route->animation(), &Animation::valueChanged, this, [this] { place(); });
}

double SideSheetFrame::progress() const {
    if (!route_) return 0;
    const double t = std::clamp(route_->animation()->value(), 0.0, 1.0);
    // Follows a swipe linearly; a sharp ease-out otherwise.
    if (route_->isDraggingBack()) return t;
    // Read as the usual x1, y1, x2, y2 control points, this curve is half-way at an eighth of the
    // time: `t` 0.125 gives 0.5. Under a swipe the same `t` stays 0.125, so the sheet keeps pace
    // with the finger.
    static const CurvePtr curve = cubic(0, 0, 0, 1);
    return curve->transform(t);
}

double SideSheetFrame::sheetWidth() const {
    // The width follows the window, not the frame, when the media query knows it. The outer limit
    // keeps the sheet inside a narrower frame: 300 wide gives 300 although the minimum is 360.
    return std::min(
        sideSheetWidthFor(MediaQuery::of(this).size.isValid() ? MediaQuery::of(this).size.width() : width()),
        double(width()));
}

QString SideSheetFrame::routeLabel() const {
    const TargetPlatform platform = Theme::of(this).platform();
    if (platform == TargetPlatform::iOS || platform == TargetPlatform::macOS) return {};
    return UiLocalizations::of(this).dialog();
}

KitAccessibleInfo SideSheetFrame::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::Dialog;
    return info;
}

void SideSheetFrame::place() {
    auto* detector = qobject_cast<QWidget*>(property("sideSheetDetector").value<QObject*>());
    if (!detector) return;
    const double w = sheetWidth();
    // The sheet keeps its full width and slides in from the right. In a frame and window of 1200
    // the sheet is 480 wide; at progress 0.5 its left edge is at 960 and its right half lies
    // beyond the frame.
    const QRect rect(int(std::lround(width() - w * progress())), 0, int(std::lround(w)), height());
    if (detector->geometry() != rect) detector->setGeometry(rect);
    // Beside the sheet, presses reach the barrier below the frame.
    const QRegion region = rect.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(rect);
    if (mask() != region) setMask(region);
    // Sliding changes only the position, so the route hears of new insets only when the size
    // differs, not at every step. The right inset equals the sheet's width.
    if (rect.size() != reported_) {
        reported_ = rect.size();
        if (route_) route_->setClipDetails(QMarginsF(0, 0, rect.width(), 0));
    }
}

void SideSheetFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// ---- form sheet ----

QRectF formSheetRect(QSizeF size, QMarginsF padding, double keyboard, double contentHeight) {
    // The card is centred in what remains after the padding, a margin of 40 on each side and the
    // keyboard. For 1000 by 800 without padding and content 500 high, the area is 920 by 720 and
    // the card 440 by 500 at (280, 150). A keyboard of 300 leaves a height of 420, so the card
    // shrinks to 420 and starts at 40. The lower limits of 0 keep a tiny window from giving
    // negative sizes.
    const QRectF area(padding.left() + 40, padding.top() + 40,
                      std::max(0.0, size.width() - padding.left() - padding.right() - 80),
                      std::max(0.0, size.height() - padding.top() - padding.bottom() - 80 - keyboard));
    const double w = std::min(440.0, area.width());
    const double h = std::min({720.0, area.height(), std::max(0.0, contentHeight)});
    return QRectF(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
}

FormSheetRoute::FormSheetRoute(SheetBuilder builder, QColor barrierColor, QString barrierLabel)
    : builder_(std::move(builder)), barrierColor_(barrierColor), barrierLabel_(std::move(barrierLabel)) {}

QWidget* FormSheetRoute::buildPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("form-sheet-page");
    new ElevatedSurfaceTheme(page);
    // The content host starts without a parent; the frame's constructor moves it into the card,
    // which owns it from then on.
    auto* frame = new FormSheetFrame(new SheetContentHost(builder_, SheetType::formSheet, nullptr), page);
    frame_ = frame;
    keepFillingHost(page, frame);
    return page;
}

FormSheetFrame::FormSheetFrame(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    setObjectName("form-sheet");
    installKitAccessibility();
    card_ = new Surface(this);
    card_->setObjectName("form-sheet-card");
    card_->setShape(AppShape::all(34));
    card_->setClipBehavior(Clip::antiAlias);
    card_->setAbsorbHits(true);
    // The padding below already makes room for the keyboard.
    media_ = new MediaQuery(MediaQueryData(), card_);
    if (content_) {
        content_->setParent(card_);
        content_->show();
        // The content has no layout above it, so the frame watches it for layout requests and
        // places the card anew when one arrives.
        content_->installEventFilter(this);
    }
}

KitAccessibleInfo FormSheetFrame::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::Dialog;
    return info;
}

void FormSheetFrame::place() {
    const MediaQueryData& outer = MediaQuery::of(this);
    MediaQueryData inner = outer;
    inner.viewInsets.setBottom(0);
    media_->setData(inner);
    card_->setColor(colorOf(SurfaceLevel::page, colorScheme(this)));
    const QSizeF size(width(), height());
    // This must match the width `formSheetRect` arrives at, with the same 440 and 80, because the
    // content's height is measured for it. If the two drifted apart, the card would be as high as
    // the content needs at some other width.
    const double available =
        std::min(440.0, std::max(0.0, size.width() - outer.padding.left() - outer.padding.right() - 80));
    double contentHeight = 0;
    if (content_) {
        const int w = int(std::lround(available));
        contentHeight =
            content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    }
    const QRectF rect = formSheetRect(size, outer.padding, outer.viewInsets.bottom(), contentHeight);
    // `toAlignedRect` rounds outwards, so the card is never smaller than the computed rectangle.
    card_->setGeometry(rect.toAlignedRect());
    if (content_) content_->setGeometry(card_->rect());
}

bool FormSheetFrame::event(QEvent* event) {
    // `place()` reads the media query and the theme, so a change of either needs a new pass, just
    // as a resize does. It runs before the base class handles the event.
    if (event->type() == QEvent::Show || event->type() == MediaQuery::changeEventType() ||
        event->type() == Theme::changeEventType())
        place();
    return QWidget::event(event);
}

bool FormSheetFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) place();
    return QWidget::eventFilter(watched, event);
}

void FormSheetFrame::mousePressEvent(QMouseEvent* event) {
    // Beside the card a press is a press on the barrier.
    event->accept();
    // A press that reaches the frame within the card's rectangle is swallowed without closing
    // anything. Outside it the route is popped, but only while it is current, so a sheet already
    // closing does not take the route beneath it along.
    if (card_->geometry().contains(event->position().toPoint())) return;
    if (ModalRoute* route = ModalRoute::of(this); route && route->isCurrent() && route->navigator())
        route->navigator()->maybePop();
}

void FormSheetFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace vessa
