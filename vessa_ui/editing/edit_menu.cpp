/*
 * Lays out, paints and runs a bar of commands beside an anchor rectangle, which can unfold into a
 * card of rows. The model's setters signal the widget, which keeps no geometry: painting and hit
 * testing both recompute the layout from the model, the widget's size and the media padding, then
 * blend it by two animation values, one for opening and one for unfolding. A press inside the pane
 * runs a command or unfolds the card when released on the same cell. A press outside is passed to
 * the widget below and pops the route, which also builds the page and restores the focus after the
 * push.
 */
#include "vessa_ui/editing/edit_menu.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vessa {

using namespace std::chrono_literals;

namespace {
constexpr double kEditBarHeight = 44;
constexpr double kEditBarPadding = 4;
// Also the diameter of the round overflow button: 36 plus 4 above and 4 below fills the bar's
// height of 44.
constexpr double kEditOverflowWidth = 36;
constexpr double kEditScreenMargin = 16;
constexpr double kEditAnchorGap = 15;
constexpr double kEditCardRow = 42;
constexpr double kEditCardPadding = 8;
constexpr double kEditCardMaxWidth = 250;

// Not clamped, so a t past 1 carries the rectangle beyond b; the unfold spring relies on this to
// overshoot.
QRectF editMenuLerpRect(const QRectF& a, const QRectF& b, double t) {
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(mix(a.left(), b.left()), mix(a.top(), b.top()), mix(a.width(), b.width()),
                  mix(a.height(), b.height()));
}

QColor editMenuPressOverlay(bool dark) {
    return dark ? QColor::fromRgba(0x40CCCCCC) : QColor::fromRgba(0x66BCBCBC);
}
} // namespace

// Signals even when the new list equals the old one, so each call folds an open menu back to the
// bar.
void EditMenuModel::setItems(std::vector<PopupMenuItem> items) {
    items_ = std::move(items);
    Q_EMIT itemsChanged();
}

void EditMenuModel::setAnchor(const QRectF& anchor) {
    if (anchor == anchor_) return;
    anchor_ = anchor;
    Q_EMIT anchorChanged();
}

double editMenuCellWidth(double labelWidth) {
    // Labels are centred in their cells, so the 32 gives 16 on each side. A label 57.2 wide gets
    // 58 + 32 = 90.
    return std::ceil(labelWidth) + 32;
}

int editMenuFittingCells(const std::vector<double>& widths, double maxWidth, bool* allFit) {
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    if (2 * kEditBarPadding + sum <= maxWidth) {
        if (allFit) *allFit = true;
        return int(widths.size());
    }
    if (allFit) *allFit = false;
    // The overflow cell is reserved before any command is counted. Three cells of 100 in 300 need
    // 308, so they do not all fit; counting from 44 gives 144, then 244, and the third would reach
    // 344, so two fit.
    double total = 2 * kEditBarPadding + kEditOverflowWidth;
    int count = 0;
    for (double w : widths) {
        if (total + w > maxWidth) break;
        total += w;
        ++count;
    }
    // A first command too wide for the bar is still counted; the layout then limits the bar to
    // maxWidth and cellRect cuts the cell short.
    return std::max(1, count);
}

EditMenuLayout editMenuLayout(QSizeF size, const QMarginsF& padding, const QMarginsF& insets,
                              const QRectF& anchor, const std::vector<double>& widths) {
    EditMenuLayout l;
    const double W = size.width(), H = size.height();
    const double top = padding.top();
    // On a window narrower than both margins the area shrinks to zero width instead of turning
    // negative: a width of 20 gives right = 16 and maxWidth = 0.
    const double right = std::max(W - kEditScreenMargin, kEditScreenMargin);
    // The larger of the bottom padding and the keyboard inset counts, not their sum, and bottom
    // never rises above top.
    const double bottom = std::max(H - std::max(padding.bottom(), insets.bottom()), top);
    l.area = QRectF(QPointF(kEditScreenMargin, top), QPointF(right, bottom));
    l.maxWidth = right - kEditScreenMargin;
    l.fittingCells = editMenuFittingCells(widths, l.maxWidth, &l.allFit);
    const double fittingSum = std::accumulate(widths.begin(), widths.begin() + l.fittingCells, 0.0);
    const double barWidth = l.allFit
                                ? 2 * kEditBarPadding + fittingSum
                                : std::min(l.maxWidth, fittingSum + 2 * kEditBarPadding + kEditOverflowWidth);

    const double below = anchor.bottom() + kEditAnchorGap;
    const double above = anchor.top() - kEditAnchorGap - kEditBarHeight;
    const bool roomBelow = bottom >= below + kEditBarHeight;
    // An anchor centred in the upper part of the area prefers the bar below, any other prefers it
    // above; the other side is taken only when the preferred one lacks room and the other has it.
    // With the area from 40 to 800, an anchor at 500 to 520 puts the bar above, at 500 - 15 - 44 =
    // 441.
    if (l.area.center().y() > anchor.center().y())
        l.below = roomBelow || above < top;
    else
        l.below = above < top && roomBelow;
    // The inner max keeps the upper limit from falling under the lower one, which std::clamp
    // requires. When neither side has room, the bar is pushed back into the area and may cover the
    // anchor.
    const double barTop = std::clamp(l.below ? below : above, top, std::max(top, bottom - kEditBarHeight));
    const double barLeft = std::clamp(anchor.center().x() - barWidth / 2, kEditScreenMargin,
                                      std::max(kEditScreenMargin, right - barWidth));
    l.bar = QRectF(barLeft, barTop, barWidth, kEditBarHeight);

    const double cardHeight =
        std::min(double(widths.size()) * kEditCardRow + 2 * kEditCardPadding, bottom - top);
    const double cardWidth = std::min(kEditCardMaxWidth, l.maxWidth);
    const double cardLeft = std::clamp(anchor.center().x() - cardWidth / 2, kEditScreenMargin,
                                       std::max(kEditScreenMargin, right - cardWidth));
    // The card starts level with the bar and moves up only as far as it must. Five rows need 5 *
    // 42 + 16 = 226, so with bottom at 800 a bar at 700 gives a card at 574.
    const double cardTop = std::clamp(barTop, top, std::max(top, bottom - cardHeight));
    l.card = QRectF(cardLeft, cardTop, cardWidth, cardHeight);
    l.hold = (l.allFit ? l.bar : l.bar.united(l.card)).adjusted(-4, -4, 4, 4);
    return l;
}

EditMenuPaneFrame editMenuPaneFrame(const EditMenuLayout& l, double o, double u) {
    EditMenuPaneFrame f;
    f.rect = editMenuLerpRect(l.bar, l.card, u);
    f.scale = 0.2 + 0.8 * o;
    // Scaling is about the middle of the edge nearest the anchor, so the pane appears to grow out
    // of the selection.
    f.pivot = QPointF(f.rect.left() + f.rect.width() / 2, l.below ? f.rect.top() : f.rect.bottom());
    // 22 is half the bar's height and makes the folded pane a pill; the unfolded card ends at 24.
    f.radius = 22 + 2 * u;
    // The opacities are clamped because the spring can take u outside 0..1; the rectangle, scale
    // and radius follow it freely.
    f.barOpacity = std::clamp(1 - u, 0.0, 1.0);
    f.cardOpacity = std::clamp(u, 0.0, 1.0);
    return f;
}

CurvePtr editMenuOpenCurve() {
    static const CurvePtr curve = std::make_shared<SpringCurve>(SpringDescription{1, 522.9, 38.87}, 0.405);
    return curve;
}

CurvePtr editMenuUnfoldCurve() {
    static const CurvePtr curve = std::make_shared<SpringCurve>(SpringDescription{1, 300, 30}, 0.45);
    return curve;
}

// ---- the menu ----

EditMenu::EditMenu(EditMenuRoute* route, QWidget* parent)
    : QWidget(parent), route_(route), unfold_(new AnimationController(450ms, this)) {
    setObjectName("edit-menu");
    setAttribute(Qt::WA_NoSystemBackground);
    connect(unfold_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(route->model().get(), &EditMenuModel::itemsChanged, this, &EditMenu::foldOnNewItems);
    connect(route->model().get(), &EditMenuModel::anchorChanged, this, qOverload<>(&QWidget::update));
    new SurfaceScope(Theme::brightnessOf(this) == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card,
                     this);
}

EditMenu::~EditMenu() = default;

// pressed_ is an index into the old list and could name another command in the new one, so it is
// dropped. Setting the value to 0 folds the card at once, without animation.
void EditMenu::foldOnNewItems() {
    pressed_.reset();
    unfold_->setValue(0);
    update();
}

void EditMenu::unfold() {
    unfold_->forward();
}

double EditMenu::unfoldValue() const {
    return editMenuUnfoldCurve()->transform(std::clamp(unfold_->value(), 0.0, 1.0));
}

double EditMenu::openValue() const {
    // Without a route or its animation the menu counts as fully open.
    return route_ && route_->opened() ? route_->opened()->value() : 1.0;
}

std::vector<double> EditMenu::cellWidths() const {
    std::vector<double> widths;
    if (!route_) return widths;
    TextPainter painter;
    // Must stay the style the bar's labels are painted with, or the cells would no longer match
    // their text.
    painter.setStyle(AppTextStyle::subheadline.of(this));
    painter.setSoftWrap(false);
    for (const PopupMenuItem& item : route_->model()->items()) {
        painter.setText(item.label);
        widths.push_back(editMenuCellWidth(painter.maxIntrinsicWidth()));
    }
    return widths;
}

EditMenuLayout EditMenu::currentLayout() const {
    const MediaQueryData& media = MediaQuery::of(this);
    QRectF anchor = route_ ? route_->model()->anchor() : QRectF();
    return editMenuLayout(QSizeF(size()), media.padding, media.viewInsets, anchor, cellWidths());
}

QRectF EditMenu::paneRectOnScreen() const {
    const EditMenuPaneFrame f = editMenuPaneFrame(currentLayout(), openValue(), unfoldValue());
    QTransform t;
    // These calls reach a point in reverse order: it is moved so the pivot is the origin, scaled,
    // then moved back. paintEvent applies the same three steps, so hits match the pane as drawn.
    t.translate(f.pivot.x(), f.pivot.y());
    t.scale(f.scale, f.scale);
    t.translate(-f.pivot.x(), -f.pivot.y());
    return t.mapRect(f.rect);
}

std::optional<QRectF> EditMenu::cellRect(int index) const {
    const EditMenuLayout l = currentLayout();
    const double u = unfoldValue();
    const int count = route_ ? int(route_->model()->items().size()) : 0;
    // Halfway through unfolding, hits switch from bar cells to card rows. The rectangles are those
    // of the resting layout, without the opening scale or the blend between bar and card.
    if (u >= 0.5) {
        if (index < 0 || index >= count) return std::nullopt;
        // Cutting the row to the card leaves an empty rectangle for rows past its bottom edge, so
        // they cannot be hit when the card is shortened to fit the screen.
        return QRectF(l.card.left() + kEditCardPadding,
                      l.card.top() + kEditCardPadding + index * kEditCardRow,
                      l.card.width() - 2 * kEditCardPadding, kEditCardRow)
            .intersected(l.card);
    }
    const std::vector<double> widths = cellWidths();
    if (index < 0) {
        if (l.allFit) return std::nullopt;
        return QRectF(l.bar.right() - kEditBarPadding - kEditOverflowWidth, l.bar.top() + 4,
                      kEditOverflowWidth, kEditOverflowWidth);
    }
    if (index >= l.fittingCells) return std::nullopt;
    double x = l.bar.left() + kEditBarPadding;
    for (int i = 0; i < index; ++i)
        x += widths[std::size_t(i)];
    // The last cell may not run under the overflow button, which matters when a single command is
    // wider than the bar.
    const double right = l.allFit ? l.bar.right() : l.bar.right() - kEditBarPadding - kEditOverflowWidth;
    return QRectF(x, l.bar.top(), std::min(widths[std::size_t(index)], right - x), kEditBarHeight);
}

std::optional<int> EditMenu::cellAt(QPointF point) const {
    // Cells do not respond until the menu is half open, though a press on the pane is still kept
    // from the widget below.
    if (!paneRectOnScreen().contains(point) || openValue() < 0.5) return std::nullopt;
    const int count = route_ ? int(route_->model()->items().size()) : 0;
    // Starts at -1 to include the overflow cell, which has no rectangle once the card has taken
    // over or when everything fits.
    for (int i = -1; i < count; ++i)
        if (const auto r = cellRect(i); r && r->contains(point)) return i;
    return std::nullopt;
}

void EditMenu::run(int cell) {
    if (cell < 0) {
        unfold();
        return;
    }
    if (!route_) return;
    const auto& items = route_->model()->items();
    if (cell >= int(items.size())) return;
    // A copy: the command may hand the menu new items.
    const std::function<void()> action = items[std::size_t(cell)].onTap;
    if (action) action();
}

bool EditMenu::event(QEvent* event) {
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate ||
        event->type() == QEvent::TouchEnd)
        event->ignore(); // touches come back as synthesized mouse presses
    return QWidget::event(event);
}

void EditMenu::paintEvent(QPaintEvent*) {
    if (!route_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = colorScheme(this);
    const bool dark = scheme.isDark();
    const EditMenuLayout l = currentLayout();
    const double o = openValue(), u = unfoldValue();
    const EditMenuPaneFrame f = editMenuPaneFrame(l, o, u);
    const auto& items = route_->model()->items();

    p.translate(f.pivot);
    p.scale(f.scale, f.scale);
    p.translate(-f.pivot);
    p.setOpacity(std::clamp(o, 0.0, 1.0));

    // The opaque pane: a soft shadow, then the surface.
    const QPainterPath pane = roundedSuperellipsePath(f.rect, BorderRadius::circular(f.radius));
    // Three nested shapes, the widest and faintest first, with opacity factors 0.03, 0.06 and
    // 0.09. Each is shifted down by 2, and together they build a soft edge.
    for (int i = 3; i >= 1; --i) {
        QColor shadow = withOpacity(scheme.shadow, 0.6 * 0.05 * (4 - i));
        p.fillPath(roundedSuperellipsePath(f.rect.adjusted(-i, -i + 2, i, i + 2),
                                           BorderRadius::circular(f.radius + i)),
                   shadow);
    }
    p.fillPath(pane, colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, scheme));
    // While the pane is still smaller than the card, the rows are drawn at full size and this clip
    // hides what sticks out.
    p.setClipPath(pane);

    const TextStyle label = AppTextStyle::subheadline.of(this).withColor(scheme.onSurface);
    const double baseOpacity = p.opacity();
    if (f.barOpacity > 0) {
        p.save();
        p.setOpacity(baseOpacity * f.barOpacity);
        p.translate(f.rect.topLeft() - l.bar.topLeft());
        TextPainter text;
        text.setStyle(label);
        text.setSoftWrap(false);
        for (int i = 0; i < l.fittingCells; ++i) {
            const QRectF cell = *cellRect(i);
            if (i > 0)
                p.fillRect(QRectF(cell.left() - 0.5, cell.center().y() - 9, 1, 18),
                           withOpacity(scheme.onSurface, 0.14));
            if (pressed_ == i)
                p.fillPath(roundedSuperellipsePath(cell.adjusted(2, 6, -2, -6), BorderRadius::circular(1000)),
                           editMenuPressOverlay(dark));
            text.setText(items[std::size_t(i)].label);
            text.layout(0, cell.width());
            p.save();
            // Keeps a long label out of its neighbours; the restore below brings back the pane's
            // clip.
            p.setClipRect(cell);
            text.paint(&p, QPointF(cell.center().x() - text.size().width() / 2,
                                   cell.center().y() - text.size().height() / 2));
            p.restore();
        }
        if (const auto more = cellRect(-1)) {
            p.setPen(Qt::NoPen);
            p.setBrush(pressed_ == -1
                           ? alphaBlend(editMenuPressOverlay(dark), withOpacity(scheme.onSurface, 0.05))
                           : withOpacity(scheme.onSurface, 0.05));
            p.drawEllipse(*more);
            p.save();
            p.translate(more->center() - QPointF(9, 9));
            GlyphPainter(popupChevronGlyph(), 0, scheme.onSurface).paint(&p, QSizeF(18, 18));
            p.restore();
        }
        p.restore();
    }
    if (f.cardOpacity > 0) {
        p.save();
        p.setOpacity(baseOpacity * f.cardOpacity);
        // Rows are placed where the finished card will be, then shifted to follow the moving
        // pane's corner. The shift is zero once u reaches 1.
        p.translate(f.rect.topLeft() - l.card.topLeft());
        TextPainter text;
        text.setStyle(AppTextStyle::body.of(this).withColor(scheme.onSurface));
        text.setSoftWrap(false);
        text.setOverflow(TextOverflow::ellipsis);
        text.setMaxLines(1);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QRectF row(l.card.left() + kEditCardPadding,
                             l.card.top() + kEditCardPadding + double(i) * kEditCardRow,
                             l.card.width() - 2 * kEditCardPadding, kEditCardRow);
            // Below 0.5 pressed_ refers to a bar cell, so the row with the same index must not
            // light up; the limit matches cellRect.
            if (u >= 0.5 && pressed_ == int(i))
                p.fillPath(roundedSuperellipsePath(row, BorderRadius::circular(16)),
                           editMenuPressOverlay(dark));
            double x = row.left() + 12;
            if (items[i].glyph) {
                p.save();
                p.translate(x, row.center().y() - 10);
                GlyphPainter(items[i].glyph, 0, scheme.onSurface).paint(&p, QSizeF(20, 20));
                p.restore();
                x += 20 + 12;
            }
            text.setText(items[i].label);
            // With a glyph the label starts 12 + 20 + 12 = 44 into the row. The max stops a very
            // narrow card from asking for a negative width.
            text.layout(0, std::max(0.0, row.right() - 12 - x));
            text.paint(&p, QPointF(x, row.center().y() - text.size().height() / 2));
        }
        p.restore();
    }
}

QWidget* EditMenu::widgetBelow(QPointF global) const {
    return widgetBelowPopup(window(), route_ ? route_->view() : nullptr, global);
}

void EditMenu::forward(QMouseEvent* event) {
    forwardMouseEvent(passTarget_, event);
}

void EditMenu::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (paneRectOnScreen().contains(event->position())) {
        // Empty when the press lands on the pane between cells; the release then does nothing and
        // the menu stays open.
        pressed_ = cellAt(event->position());
        update();
        return;
    }
    // Outside the pane: the press closes the menu and still reaches what lies below.
    passTarget_ = widgetBelow(event->globalPosition());
    // The target is kept in passTarget_, so the moves and the release of this press go to the same
    // widget although the menu is closing.
    forward(event);
    if (route_) route_->dismiss();
}

void EditMenu::mouseMoveEvent(QMouseEvent* event) {
    if (passTarget_) {
        forward(event);
        return;
    }
    // Sliding off the cell cancels the press for good: coming back to it before the release does
    // not arm it again.
    if (pressed_ && cellAt(event->position()) != pressed_) {
        pressed_.reset();
        update();
    }
}

void EditMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (passTarget_) {
        forward(event);
        passTarget_ = nullptr;
        return;
    }
    const std::optional<int> cell = pressed_;
    // Cleared before run, since the command may replace the items. Pressing cell 1 and releasing
    // on cell 2 runs neither.
    pressed_.reset();
    update();
    if (cell && cellAt(event->position()) == cell) run(*cell);
}

// A wheel turn closes the menu over the pane as well as outside it, and is not passed to the
// widget below.
void EditMenu::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (route_) route_->dismiss();
}

// ---- the route ----

EditMenuRoute::EditMenuRoute(std::shared_ptr<EditMenuModel> model, bool elevated)
    : model_(std::move(model)), elevated_(elevated) {}

EditMenuRoute::~EditMenuRoute() = default;

void EditMenuRoute::dismiss() {
    // pop acts on the navigator's current route, so without the check a late dismiss could close a
    // route opened on top of this one.
    if (isCurrent() && navigator()) navigator()->pop();
}

QWidget* EditMenuRoute::buildPage(QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName("edit-menu-page");
    if (elevated_) new ElevatedSurfaceTheme(holder);
    opened_ = new CurvedAnimation(animation(), editMenuOpenCurve(), cubic(0.42, 0, 1, 1));
    menu_ = new EditMenu(this, holder);
    // openValue is read only while painting or hit testing, so each step of the opening needs a
    // repaint to show.
    connect(opened_, &Animation::valueChanged, menu_.data(), qOverload<>(&QWidget::update));
    // The menu fills the page.
    class EditMenuFill : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The layout measures the menu's own size and the anchor is in the navigator's
            // coordinates, so the menu must cover the whole page. Returning false lets the holder
            // handle the resize as well.
            if (event->type() == QEvent::Resize)
                for (QObject* child : watched->children())
                    if (auto* w = qobject_cast<QWidget*>(child))
                        w->setGeometry(static_cast<QWidget*>(watched)->rect());
            return false;
        }
    };
    holder->installEventFilter(new EditMenuFill(holder));
    return holder;
}

void EditMenuRoute::didPush() {
    // The field keeps its focus (and its selection) while the bar is open.
    QPointer<QWidget> focused = QApplication::focusWidget();
    PopupRoute::didPush();
    // The QPointer is null if the widget was destroyed during the push, and then no focus is
    // restored.
    if (focused) focused->setFocus(Qt::OtherFocusReason);
}

} // namespace vessa
