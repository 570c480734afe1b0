/*
 * Lays out a list row with a leading and a trailing accessory around a title and an optional
 * subtitle. The geometry is a plain calculation: it receives measuring functions, sizes the
 * accessories first, gives the texts the width that is left, and returns a rectangle for each
 * part. The widget supplies those functions from its child widgets and uses the result for size
 * hints, baseline and placement alike, so these agree. It also gives its children colours and text
 * styles; since styles affect the measured heights, restyling has to come before a new layout.
 */
#include "vessa_ui/controls/list_row.h"

#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {
constexpr double kRowMinHeight = 56;
constexpr double kRowTitleGap = 16;
constexpr double kRowLeadingMin = 24;
constexpr double kRowTrailingMin = 32;
constexpr double kRowTitleBaseline = 32;
constexpr double kRowSubtitleBaseline = 52;

// The style and rectangle arrays below are listed as leading, title, subtitle, trailing, so the
// enum's values must keep that order from 0.
int rowSlotIndex(ListRowSlot slot) {
    return int(slot);
}
} // namespace

ListRowGeometry listRowLayout(const ListRowInput& in) {
    ListRowGeometry g;
    const double dh = in.density.horizontal, dv = in.density.vertical;
    const BoxConstraints content = in.constraints.deflate(in.padding).loosen();
    const double W = content.maxWidth;
    BoxConstraints accessory = content;
    // Accessories may be no taller than a row of minimum height, adjusted for density, however
    // high the row itself may grow.
    accessory.maxHeight = std::min(accessory.maxHeight, kRowMinHeight + in.density.baseSizeAdjustment().y());

    // Flags and plain sizes, not optionals: with optimisation GCC takes a read of an optional<QSizeF>
    // behind its own check for a read of uninitialised memory (-Wmaybe-uninitialized).
    const bool hasLeading = bool(in.leading), hasTrailing = bool(in.trailing);
    const QSizeF leading = hasLeading ? in.leading(accessory) : QSizeF();
    const QSizeF trailing = hasTrailing ? in.trailing(accessory) : QSizeF();
    // The minimum for the leading part covers its width alone, while the one for the trailing part
    // includes the gap. At density 0 a leading part 20 wide puts the title at 24 + 16 = 40; a
    // trailing part 10 wide reserves 32, and one 40 wide reserves 56.
    const double titleStart =
        hasLeading ? std::max(kRowLeadingMin, leading.width()) + kRowTitleGap + 2 * dh : 0;
    const double trailingReserve =
        hasTrailing ? std::max(trailing.width() + kRowTitleGap + 2 * dh, kRowTrailingMin) : 0;

    // With 360 available, 40 before and 56 after, the texts get 264. The upper bound is kept at 0
    // or more because std::clamp needs its bounds in order even when the padding leaves no width.
    g.textWidth = std::clamp(W - titleStart - trailingReserve, 0.0, std::max(0.0, W));
    const ListRowTextBox title = in.title(g.textWidth);
    const std::optional<ListRowTextBox> subtitle =
        in.subtitle ? std::optional(in.subtitle(g.textWidth)) : std::nullopt;
    // In right-to-left rows the accessories swap sides, so the text starts after the trailing
    // part's reserve.
    const double titleX = in.rightToLeft ? trailingReserve : titleStart;

    double H = 0, titleY = 0, subtitleY = 0;
    if (!subtitle) {
        // A title 24 high with a padding of 8 needs only 40, so the row is 56 high and the title
        // sits at 16. A title 60 high makes the row 76 and sits at 8.
        H = std::max(kRowMinHeight, title.height + 2 * in.minVerticalPadding);
        titleY = (H - title.height) / 2;
    } else {
        // A text without a baseline is treated as if its baseline were its bottom edge.
        const double titleBaseline = title.baseline.value_or(title.height);
        const double subtitleBaseline = subtitle->baseline.value_or(subtitle->height);
        const double targetTitleY = kRowTitleBaseline - titleBaseline;
        const double targetSubtitleY = kRowSubtitleBaseline + 2 * dv - subtitleBaseline;
        // Each text first aims for its fixed baseline; if the boxes overlap, each gives way by
        // half. A title 28 high with baseline 22 spans 10 to 38, and a subtitle 20 high with
        // baseline 16 starts at 36 at density 0. The overlap of 2 moves them to 9 and 37.
        const double halfOverlap = std::max(targetTitleY + title.height - targetSubtitleY, 0.0) / 2;
        const double idealTitleY = targetTitleY - halfOverlap;
        const double idealSubtitleY = targetSubtitleY + halfOverlap;
        // The baselines are given up when either text would break the vertical padding of a 56
        // high row, and the texts are then stacked directly. In the example above the subtitle
        // would end at 57, so with a padding of 8 the title goes to 8, the subtitle to 36 and the
        // row becomes 64 high.
        g.compact = idealTitleY < in.minVerticalPadding ||
                    idealSubtitleY + subtitle->height + in.minVerticalPadding > kRowMinHeight;
        if (!g.compact) {
            H = kRowMinHeight;
            titleY = idealTitleY;
            subtitleY = idealSubtitleY;
        } else {
            titleY = in.minVerticalPadding;
            subtitleY = in.minVerticalPadding + title.height;
            H = 2 * in.minVerticalPadding + title.height + subtitle->height;
        }
    }

    const QPointF origin(in.padding.left(), in.padding.top());
    g.titleY = titleY;
    g.title = QRectF(origin + QPointF(titleX, titleY), QSizeF(g.textWidth, title.height));
    if (subtitle)
        g.subtitle = QRectF(origin + QPointF(titleX, subtitleY), QSizeF(g.textWidth, subtitle->height));
    if (hasLeading) {
        const double x = in.rightToLeft ? W - leading.width() : 0;
        g.leading = QRectF(origin + QPointF(x, (H - leading.height()) / 2), leading);
    }
    if (hasTrailing) {
        const double x = in.rightToLeft ? 0 : W - trailing.width();
        g.trailing = QRectF(origin + QPointF(x, (H - trailing.height()) / 2), trailing);
    }

    // The constraints can change the computed size, so the content rectangle is taken from the
    // final size and not from W and H.
    const QSizeF inner = in.constraints.deflate(in.padding).constrain(QSizeF(W, H));
    g.size = in.constraints.constrain(QSizeF(inner.width() + in.padding.left() + in.padding.right(),
                                             inner.height() + in.padding.top() + in.padding.bottom()));
    g.content = QRectF(QPointF(), g.size).marginsRemoved(in.padding);
    return g;
}

// At the sides the larger of the two applies, not their sum: a padding of 16 with a safe area of
// 24 gives 24. Top and bottom ignore the safe area, and negative values there become 0.
QMarginsF listRowEffectivePadding(const QMarginsF& padding, const QMarginsF& safeArea) {
    return QMarginsF(std::max(safeArea.left(), padding.left()), std::max(0.0, padding.top()),
                     std::max(safeArea.right(), padding.right()), std::max(0.0, padding.bottom()));
}

// The first rectangle that holds the point wins, so the order decides where parts touch or
// overlap. Slots without a child have an empty rectangle and are passed over; a point in the
// content but in no part counts as the row.
ListRowHit listRowHitTest(const ListRowGeometry& g, QPointF p) {
    if (!g.content.contains(p)) return ListRowHit::none;
    const std::pair<const QRectF*, ListRowHit> order[] = {{&g.leading, ListRowHit::leading},
                                                          {&g.title, ListRowHit::title},
                                                          {&g.subtitle, ListRowHit::subtitle},
                                                          {&g.trailing, ListRowHit::trailing}};
    for (const auto& [rect, hit] : order)
        if (!rect->isEmpty() && rect->contains(p)) return hit;
    return ListRowHit::row;
}

// ---- widget ----

ListRow::ListRow(const ListRowParams& params, QWidget* parent)
    : QWidget(parent), padding_(params.padding), minVerticalPadding_(params.minVerticalPadding) {
    setObjectName("list-row");
    // Both themes start empty and are filled by restyle(), which looks them up on this widget, so
    // they must exist before it runs.
    new IconTheme(IconThemeData{}, this);
    ButtonTheme::merge(std::make_shared<const ButtonThemeData>(), this);
    adopt(ListRowSlot::leading, params.leading);
    // The layout calls the title's measuring function without a check, so a title has to exist at
    // all times; an empty text stands in, and setSlot() refuses to clear it.
    adopt(ListRowSlot::title, params.title ? params.title : new Text);
    adopt(ListRowSlot::subtitle, params.subtitle);
    adopt(ListRowSlot::trailing, params.trailing);
    restyle();
}

ListRow::~ListRow() = default;

QWidget* ListRow::slot(ListRowSlot s) const {
    return slots_[rowSlotIndex(s)].data();
}

void ListRow::adopt(ListRowSlot s, QWidget* child) {
    slots_[rowSlotIndex(s)] = child;
    if (!child) return;
    child->setParent(this);
    // setParent() hides a widget, so it has to be shown again.
    child->show();
}

void ListRow::setSlot(ListRowSlot s, QWidget* child) {
    if (s == ListRowSlot::title && !child) return;
    QWidget* old = slot(s);
    if (old == child) return;
    // The row owns its children: the replaced widget is deleted here, and pointers to it held
    // elsewhere are no longer valid.
    delete old;
    adopt(s, child);
    // The new child needs its text style before it is measured, as the font decides its height.
    restyle();
    updateGeometry();
    relayout();
}

void ListRow::setPadding(const QMarginsF& padding) {
    if (padding == padding_) return;
    padding_ = padding;
    updateGeometry();
    relayout();
}

void ListRow::setMinVerticalPadding(double padding) {
    if (padding == minVerticalPadding_) return;
    minVerticalPadding_ = padding;
    updateGeometry();
    relayout();
}

QMarginsF ListRow::effectivePadding() const {
    return listRowEffectivePadding(padding_, MediaQuery::of(this).padding);
}

QColor ListRow::accessoryForeground(const QWidget* context) {
    const ButtonThemeData theme = ButtonTheme::of(context);
    if (theme.icon)
        if (auto c = theme.icon->foregroundColor.resolve(WidgetStates{})) return *c;
    return colorScheme(context).onSurfaceVariant;
}

void ListRow::restyle() {
    // event() calls this method on button theme changes, and the setData() calls below may raise
    // one; the flag stops it from entering itself again.
    if (restyling_) return;
    restyling_ = true;
    // The colour is looked up from the parent because this widget carries a button theme of its
    // own, and a lookup from here could return the colour stored last time.
    const QWidget* outside = parentWidget() ? parentWidget() : this;
    const QColor accessory = accessoryForeground(outside);
    if (auto* icons = static_cast<IconTheme*>(Scope::attachedTo(this, IconTheme::scopeKind()));
        icons && icons->data().color != accessory) {
        IconThemeData data;
        data.color = accessory;
        icons->setData(data);
    }
    if (auto* buttons = static_cast<ButtonTheme*>(Scope::attachedTo(this, ButtonTheme::scopeKind()))) {
        const ButtonThemeDataPtr& own = buttons->ownData();
        // New data is set only if the colour differs, so an unchanged colour does not set off
        // needless theme changes.
        const bool same = own && own->icon && own->icon->foregroundColor.resolve({}) == accessory;
        if (!same) {
            ButtonThemeData data;
            ButtonStyle icon;
            icon.foregroundColor = WidgetStateProperty<QColor>::all(accessory);
            data.icon = icon;
            buttons->setData(std::make_shared<const ButtonThemeData>(data));
        }
    }
    const ColorScheme& scheme = colorScheme(this);
    const TextStyle accessoryStyle = AppTextStyle::caption2.of(this, true).withColor(scheme.onSurfaceVariant);
    const TextStyle styles[4] = {accessoryStyle, listTitleStyle(this), listSubtitleStyle(this),
                                 accessoryStyle};
    for (int i = 0; i < 4; ++i) {
        QWidget* child = slots_[i].data();
        if (!child) continue;
        DefaultTextStyleData data{.style = styles[i],
                                  .softWrap = true,
                                  .overflow = TextOverflow::clip,
                                  .maxLines = std::nullopt,
                                  .widthBasis = TextWidthBasis::parent};
        // A child keeps a single text style scope: later runs update the one already attached
        // instead of adding another.
        if (auto* existing =
                static_cast<DefaultTextStyle*>(Scope::attachedTo(child, DefaultTextStyle::scopeKind())))
            existing->setData(data);
        else
            new DefaultTextStyle(data, child);
    }
    restyling_ = false;
}

ListRowInput ListRow::inputFor(const BoxConstraints& constraints) const {
    ListRowInput in;
    in.constraints = constraints;
    in.padding = effectivePadding();
    in.density = Theme::of(this).visualDensity();
    in.rightToLeft = layoutDirection() == Qt::RightToLeft;
    in.minVerticalPadding = minVerticalPadding_;
    // A missing child gives an empty function, which the layout reads as an absent part. The
    // functions hold plain widget pointers, so the input should be used at once, as geometryAt()
    // does.
    auto accessory = [](QWidget* w) -> std::function<QSizeF(const BoxConstraints&)> {
        if (!w) return nullptr;
        return [w](const BoxConstraints& c) { return measureWidget(w, c); };
    };
    in.leading = accessory(slot(ListRowSlot::leading));
    in.trailing = accessory(slot(ListRowSlot::trailing));
    auto text = [](QWidget* w) -> ListRowTextMeasure {
        if (!w) return nullptr;
        return [w](double width) {
            ListRowTextBox box;
            // The width is rounded down so that wrapping is measured in no more room than there
            // is: 263.6 is measured at 263. A negative answer means the height does not depend on
            // the width, and the size hint is used.
            const int h = w->hasHeightForWidth() ? w->heightForWidth(int(std::floor(width))) : -1;
            box.height = h >= 0 ? h : w->sizeHint().height();
            if (auto* label = qobject_cast<Text*>(w)) box.baseline = label->firstBaseline();
            return box;
        };
    };
    in.title = text(slot(ListRowSlot::title));
    in.subtitle = text(slot(ListRowSlot::subtitle));
    return in;
}

// Minimum and maximum width are set equal, so the row gets exactly this width and only its height
// is worked out. Without an argument the current width applies.
ListRowGeometry ListRow::geometryAt(std::optional<double> width) const {
    const double w = width.value_or(double(this->width()));
    BoxConstraints c;
    c.minWidth = c.maxWidth = w;
    return listRowLayout(inputFor(c));
}

double ListRow::baseline() const {
    const ListRowGeometry g = geometryAt();
    auto* label = qobject_cast<Text*>(slot(ListRowSlot::title));
    return g.title.top() + (label ? label->firstBaseline() : g.title.height());
}

double ListRow::intrinsicWidth(bool maximum) const {
    const QMarginsF padding = effectivePadding();
    const double dh = Theme::of(this).visualDensity().horizontal;
    auto widthOf = [maximum](QWidget* w) -> double {
        if (!w) return 0;
        return maximum ? w->sizeHint().width() : std::max(0, w->minimumSizeHint().width());
    };
    double total = padding.left() + padding.right();
    if (QWidget* leading = slot(ListRowSlot::leading))
        total += std::max(kRowLeadingMin, widthOf(leading)) + kRowTitleGap + 2 * dh;
    // The texts are stacked, so only the wider one counts. With 16 of padding on each side, a
    // leading part 20 wide, no trailing part, density 0 and texts of 100 and 140, the total is 32
    // + 40 + 140 = 212.
    total += std::max(widthOf(slot(ListRowSlot::title)), widthOf(slot(ListRowSlot::subtitle)));
    if (QWidget* trailing = slot(ListRowSlot::trailing)) total += trailing->sizeHint().width();
    return total;
}

QSize ListRow::sizeHint() const {
    const int w = int(std::ceil(intrinsicWidth(true)));
    return {w, heightForWidth(w)};
}

QSize ListRow::minimumSizeHint() const {
    const int w = int(std::ceil(intrinsicWidth(false)));
    return {w, heightForWidth(std::max(w, 1))};
}

int ListRow::heightForWidth(int width) const {
    return int(std::ceil(geometryAt(double(width)).size.height()));
}

void ListRow::relayout() {
    const ListRowGeometry g = geometryAt();
    const QRectF* rects[4] = {&g.leading, &g.title, &g.subtitle, &g.trailing};
    // Fractional rectangles are widened outwards to whole pixels, so a child is not cut off at its
    // edges.
    for (int i = 0; i < 4; ++i)
        if (QWidget* child = slots_[i].data()) child->setGeometry(rects[i]->toAlignedRect());
}

void ListRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool ListRow::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Rows are often built before they are placed: restyle once they show under their theme.
    if (type == Theme::changeEventType() || type == ButtonTheme::changeEventType() ||
        type == QEvent::ParentChange || type == QEvent::Show) {
        restyle();
    }
    // The row has no Qt layout, so it must answer layout requests from its children itself: it
    // passes the new size on to its parent and places the children again. A theme change goes
    // through both blocks, styles first.
    if (type == MediaQuery::changeEventType() || type == QEvent::LayoutDirectionChange ||
        type == Theme::changeEventType() || type == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

void ListRow::mousePressEvent(QMouseEvent* event) {
    // The padding does not count as the row.
    if (hitTest(event->position()) == ListRowHit::none) {
        event->ignore();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace vessa
