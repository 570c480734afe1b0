#pragma once
// Settings-style grouped lists: a section is a header (or a plain gap), a group of rows sharing one
// rounded card outline, and an optional footer. Each row learns its place from ItemPositionProvider;
// DecorationListItem makes a row a pressable card of that shape and draws a hairline under every
// row but the last. The line hides next to a pressed, key-focused or selected row, starts under the
// title, ends 14 short of the trailing edge and sits on whole device pixels.
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/values/item_position.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vessa {

class Card;
class ListRow;
class Text;
class WidgetStatesController;

// The place of row `index` in a group of `length`.
ItemPosition itemPositionFor(int index, int length);
// Top corners 24 for the first row, bottom corners 24 for the last.
BorderRadius listItemRadiusOf(ItemPosition position);

// Separator geometry, in logical pixels.
namespace separator_rules {
constexpr double endIndent = 14;
// max(1, round(0.75 dpr)) device pixels.
double thickness(double devicePixelRatio);
// How far the box bottom at `globalBottom` (logical) lies below the device pixel boundary at or just
// above it, in device pixels; none for a position that is not finite.
std::optional<double> pixelOverhang(double globalBottom, double devicePixelRatio);
// The line of a row of `size` whose title starts at `start` (in the row's coordinates).
QRectF lineRect(QSizeF size, const std::optional<QRectF>& start, bool rightToLeft, double devicePixelRatio,
                double overhang);
} // namespace separator_rules

// A column of rows, each told its position. The rows are the group's own list.
class ListGroup : public QWidget {
    Q_OBJECT
public:
    explicit ListGroup(const std::vector<QWidget*>& rows, QWidget* parent = nullptr);
    const std::vector<QPointer<QWidget>>& rows() const { return rows_; }

private:
    std::vector<QPointer<QWidget>> rows_;
};

ListGroup* generateGroup(const std::vector<QWidget*>& rows);
// Header (or gap) when there are rows, the group (also when empty), the footer when there are rows.
QWidget* generateSection(const std::vector<QWidget*>& rows,
                         const std::optional<QString>& title = std::nullopt,
                         const std::optional<QString>& footer = std::nullopt);

// A section title as tall as a section-sized tonal button, so buttons beside it line up.
class ListHeader : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit ListHeader(const QString& title, QWidget* parent = nullptr);
    Text* titleLabel() const { return title_; }
    // Padding from the header padding, pulled in by half of (36 − one headline line).
    QMarginsF headerPadding() const;
    KitAccessibleInfo accessibleInfo() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    Text* title_;
};

class ListFooter : public QWidget {
    Q_OBJECT
public:
    explicit ListFooter(const QString& footer, QWidget* parent = nullptr);
    Text* label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QMarginsF footerPadding() const;
    void restyle();
    Text* label_;
};

// A plain gap as tall as the header padding's top.
class ListSectionGap : public QWidget {
    Q_OBJECT
public:
    explicit ListSectionGap(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

class DecorationListItem;

// The hairline under a decorated row, painted over it.
class ListRowSeparator : public QWidget {
    Q_OBJECT
public:
    explicit ListRowSeparator(DecorationListItem* item);
    ~ListRowSeparator() override;

    bool separated() const { return separated_; }
    void setSeparated(bool separated);
    bool emphasized() const { return emphasized_; }
    void setEmphasized(bool emphasized);
    void setStates(WidgetStatesController* states);
    bool highlighted() const { return highlighted_; }

    // The line as it would be painted now; none when hidden.
    std::optional<QRectF> currentLine() const;
    // The separators of the rows before and after, found through the nearest multi-child parent.
    ListRowSeparator* neighbour(bool next) const;
    // Repaints asked for by the pixel realignment.
    int realignCount() const { return realignCount_; }
    std::optional<double> paintedOverhang() const { return paintedOverhang_; }

    // One pass over every watched separator; runs after frames while none follow.
    static void checkPixelAlignment();
    static std::size_t watchedCount();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class DecorationListItem;
    void recomputeHighlight();
    std::optional<double> overhangNow() const;
    // Whether another check is needed.
    bool realign();
    void watch();
    void unwatch();

    DecorationListItem* item_;
    bool highlighted_ = false;
    bool separated_ = true;
    bool emphasized_ = false;
    QPointer<WidgetStatesController> states_;
    QMetaObject::Connection statesConnection_;
    std::optional<double> paintedOverhang_;
    std::optional<double> pendingOverhang_;
    bool repaintRequested_ = false;
    int realignCount_ = 0;
    bool watched_ = false;
};

struct DecorationListItemParams {
    QWidget* title = nullptr; // required
    QWidget* subtitle = nullptr;
    QWidget* leading = nullptr;
    QWidget* trailing = nullptr;
    QMarginsF padding = QMarginsF(16, 0, 16, 0);
    std::function<void()> onTap = nullptr;
    double minVerticalPadding = 10;
    bool selected = false;
    // Fills the card with the error-container colours (a form row with a problem).
    bool error = false;
};

class DecorationListItem : public QWidget {
    Q_OBJECT
public:
    explicit DecorationListItem(const DecorationListItemParams& params, QWidget* parent = nullptr);
    ~DecorationListItem() override;

    void setSelected(bool selected);
    void setError(bool error);
    bool hasError() const { return params_.error; }
    std::optional<ItemPosition> position() const { return position_; }
    Card* card() const { return card_; }
    ListRow* row() const { return row_; }
    ListRowSeparator* separator() const { return separator_; }
    WidgetStatesController* statesController() const { return states_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(bool rebuild = false);
    void place();

    DecorationListItemParams params_;
    WidgetStatesController* states_;
    Card* card_ = nullptr;
    ListRow* row_ = nullptr;
    ListRowSeparator* separator_ = nullptr;
    std::optional<ItemPosition> position_;
    bool shown_ = false;
};

} // namespace vessa
