#pragma once
// The kit's one- or two-line list row: leading, title, subtitle and trailing slots in one fixed
// geometry (at least 56 tall, a leading column at least 24 wide, 16 between columns, title baseline
// 32 and subtitle baseline 52). The row paints nothing; cards and list items around it do. Slots
// take the list text styles, and icons and icon buttons in it the accessory colour.
//
// The geometry is the pure function `listRowLayout`; the widget measures its children and applies it.
#include "vessa_ui/foundation/box_constraints.h"
#include "vessa_ui/theme/theme.h"

#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vessa {

enum class ListRowAlignment { center };
enum class ListRowSlot { leading, title, subtitle, trailing };

// A text slot laid out at a width: its height and first alphabetic baseline (none: use the height).
struct ListRowTextBox {
    double height = 0;
    std::optional<double> baseline = std::nullopt;
};
using ListRowTextMeasure = std::function<ListRowTextBox(double width)>;

struct ListRowInput {
    BoxConstraints constraints;
    QMarginsF padding;
    VisualDensity density;
    bool rightToLeft = false;
    double minVerticalPadding = 10;
    // The leading and trailing children's sizes under the accessory constraints (none: no child).
    std::function<QSizeF(const BoxConstraints&)> leading = nullptr;
    std::function<QSizeF(const BoxConstraints&)> trailing = nullptr;
    ListRowTextMeasure title;
    ListRowTextMeasure subtitle = nullptr;
};

struct ListRowGeometry {
    QSizeF size;
    // The width the title and subtitle are laid out at.
    double textWidth = 0;
    double titleY = 0;
    bool compact = false;
    // Child rectangles in the row's coordinates (padding included); empty for absent slots.
    QRectF leading, title, subtitle, trailing;
    // The row less its padding: only this part counts as the row for hits.
    QRectF content;
};

ListRowGeometry listRowLayout(const ListRowInput& input);

// The row's padding after the horizontal safe area: the sides keep clear of it, top and bottom
// ignore it.
QMarginsF listRowEffectivePadding(const QMarginsF& padding, const QMarginsF& safeArea);

// What a point of the row hits: a slot, the row itself (inside the content rectangle) or nothing.
enum class ListRowHit { none, row, leading, title, subtitle, trailing };
ListRowHit listRowHitTest(const ListRowGeometry& geometry, QPointF point);

struct ListRowParams {
    QWidget* leading = nullptr;
    QWidget* title = nullptr; // required
    QWidget* subtitle = nullptr;
    QWidget* trailing = nullptr;
    QMarginsF padding = QMarginsF(16, 0, 16, 0);
    double minVerticalPadding = 10;
};

class ListRow : public QWidget {
    Q_OBJECT
public:
    explicit ListRow(const ListRowParams& params, QWidget* parent = nullptr);
    ~ListRow() override;

    QWidget* slot(ListRowSlot slot) const;
    // Replaces a slot's child (deleting the old one); none empties it (the title cannot be emptied).
    void setSlot(ListRowSlot slot, QWidget* child);
    void setPadding(const QMarginsF& padding);
    void setMinVerticalPadding(double padding);
    QMarginsF effectivePadding() const;

    // The layout at `width` (the row's width when none).
    ListRowGeometry geometryAt(std::optional<double> width = std::nullopt) const;
    ListRowHit hitTest(QPointF point) const { return listRowHitTest(geometryAt(), point); }
    // The title's first baseline in the row's coordinates.
    double baseline() const;

    // The accessory colour of plain texts and icons in the leading and trailing slots.
    static QColor accessoryForeground(const QWidget* context);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void adopt(ListRowSlot slot, QWidget* child);
    void restyle();
    void relayout();
    ListRowInput inputFor(const BoxConstraints& constraints) const;
    double intrinsicWidth(bool maximum) const;

    QPointer<QWidget> slots_[4];
    QMarginsF padding_;
    double minVerticalPadding_;
    bool restyling_ = false;
};

} // namespace vessa
