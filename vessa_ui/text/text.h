// The kit's text layer (vessa_ui/text/): the label and its ambient style, text metrics, emoji runs
// and selection colours. It stands on the theme.
#pragma once
// The kit's plain-text label and the ambient text style it reads.
//
// `DefaultTextStyle` hands a style, alignment, wrapping, overflow and a line limit down the tree;
// `Surface` and the press surfaces set one. Without any scope, the style grows from the widget's own
// font and palette. `Text` lays its string out with QTextLayout in that style (its own style merged
// over it), honours the line height, the line limit, ellipsis or clip and soft wrap, and reports
// whether it had to cut anything. `TextPainter` is the layout on its own, for controls that paint
// text themselves.
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/theme/text_style.h"

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;

namespace vessa {

enum class TextAlign { start, end, left, right, center };
enum class TextOverflow { clip, ellipsis };
// Whether a label is as wide as its parent allows or as its longest line.
enum class TextWidthBasis { parent, longestLine };

struct DefaultTextStyleData {
    TextStyle style = {};
    TextAlign textAlign = TextAlign::start;
    bool softWrap = true;
    TextOverflow overflow = TextOverflow::clip;
    std::optional<int> maxLines = std::nullopt;
    TextWidthBasis widthBasis = TextWidthBasis::parent;
    bool operator==(const DefaultTextStyleData&) const = default;
};

class DefaultTextStyle : public Scope {
    Q_OBJECT
public:
    // Replaces the ambient values below `host`.
    DefaultTextStyle(const DefaultTextStyleData& data, QWidget* host);
    // Puts `style` over the ambient style and keeps the ambient rest.
    static DefaultTextStyle* merge(const TextStyle& style, QWidget* host);

    const DefaultTextStyleData& data() const { return data_; }
    void setData(const DefaultTextStyleData& data);
    void setStyle(const TextStyle& style);

    // The ambient values at `context`; grown from its font and palette when there is no scope.
    static DefaultTextStyleData of(const QWidget* context);
    // The style a widget's own font and palette describe.
    static TextStyle styleFromWidget(const QWidget* widget);
    static const void* scopeKind() { return ScopeIdentity<DefaultTextStyle>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<DefaultTextStyle>::changeEventType(); }

private:
    DefaultTextStyleData data_;
    bool mergeStyle_ = false;
};

// A stretch of a painter's text drawn in another style (an emoji run in its own font family).
struct TextStyleRange {
    int start = 0;
    int length = 0;
    TextStyle style;
    bool operator==(const TextStyleRange&) const = default;
};

// Lays out one plain string, optionally with stretches in other styles; paint it after `layout`.
class TextPainter {
public:
    TextPainter();
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    void setTextAlign(TextAlign align);
    void setSoftWrap(bool softWrap);
    void setOverflow(TextOverflow overflow);
    void setMaxLines(std::optional<int> maxLines);
    void setWidthBasis(TextWidthBasis basis);
    void setRightToLeft(bool rtl);
    // Ranges outside the text are cut to it.
    void setStyleRanges(std::vector<TextStyleRange> ranges);

    const QString& text() const { return text_; }
    const TextStyle& style() const { return style_; }
    // Counts the changes of what the layout depends on: a measure taken at one revision holds until
    // the next.
    std::uint64_t revision() const { return revision_; }

    // Lays the text out no narrower than `minWidth` and no wider than `maxWidth` (infinite allowed).
    void layout(double minWidth = 0, double maxWidth = std::numeric_limits<double>::infinity());
    QSizeF size() const { return size_; }
    int lineCount() const;
    // Lines were left out for the line limit.
    bool didExceedMaxLines() const { return exceeded_; }
    // A line was cut short with an ellipsis.
    bool didEllipsize() const { return ellipsized_; }
    // A line is wider than the layout (it will be clipped).
    bool didOverflowWidth() const { return overflowsWidth_; }
    // The width of the longest line laid out without wrapping.
    double maxIntrinsicWidth() const;
    // The height of one line in this style.
    double preferredLineHeight() const;
    // Distance from the top to the first line's baseline.
    double firstBaseline() const { return firstBaseline_; }

    // The character boundary nearest to `point` (layout coordinates); 0 before the first layout.
    int offsetAt(QPointF point) const;
    // Rectangles covering the characters [start, end), one per line.
    std::vector<QRectF> rangeRects(int start, int end) const;
    // The zero-wide caret before the character at `offset`, a line high.
    QRectF caretRect(int offset) const;

    // Paints at `offset` in `color` (the style's colour when none).
    void paint(QPainter* painter, QPointF offset, std::optional<QColor> color = std::nullopt) const;

private:
    struct Impl;
    void invalidate() {
        laidOut_ = false;
        ++revision_;
    }
    void paintDoubleUnderline(QPainter* painter, QPointF offset, std::optional<QColor> color) const;

    QString text_;
    TextStyle style_;
    TextAlign align_ = TextAlign::start;
    bool softWrap_ = true;
    TextOverflow overflow_ = TextOverflow::clip;
    std::optional<int> maxLines_;
    TextWidthBasis widthBasis_ = TextWidthBasis::parent;
    bool rtl_ = false;
    std::vector<TextStyleRange> ranges_;

    std::uint64_t revision_ = 0;
    bool laidOut_ = false;
    double minWidth_ = -1, maxWidth_ = -1;
    QSizeF size_;
    bool exceeded_ = false, ellipsized_ = false, overflowsWidth_ = false;
    double firstBaseline_ = 0;
    std::unique_ptr<Impl> d;
};

// A plain-text label (text from outside is never markup). Unset values come from the ambient
// `DefaultTextStyle`; its own style is merged over the ambient one.
class Text : public QWidget {
    Q_OBJECT
public:
    explicit Text(const QString& text = QString(), QWidget* parent = nullptr);
    ~Text() override;

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setStyle(const std::optional<TextStyle>& style);
    void setTextAlign(std::optional<TextAlign> align);
    void setSoftWrap(std::optional<bool> softWrap);
    void setOverflow(std::optional<TextOverflow> overflow);
    void setMaxLines(std::optional<int> maxLines);
    void setStyleRanges(std::vector<TextStyleRange> ranges);

    // What the label draws with: the ambient values with its own put over them.
    DefaultTextStyleData effective() const;
    // Whether the label could not show all of its text at its current size (lines left out,
    // ellipsis, clipped width or height).
    bool isCut() const;
    // The first line's baseline from the top at the current width.
    double firstBaseline() const;
    // A selected range painted behind the text (a selection area selecting across labels); none
    // clears it.
    void setSelectionHighlight(std::optional<std::pair<int, int>> range, const QColor& color = QColor());
    const std::optional<std::pair<int, int>>& selectionHighlight() const { return highlight_; }
    // The character boundary nearest to `local`.
    int offsetAt(QPoint local) const;
    // The zero-wide caret at `offset`, in the label.
    QRectF caretRect(int offset) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void cutChanged(bool cut);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void configure(TextPainter& painter) const;
    // The measuring painter configured from the current style; clears the measures it outdated.
    TextPainter& measure() const;
    QPointF paintOrigin() const;
    void restyle();
    void updateCut();

    QString text_;
    std::optional<TextStyle> style_;
    std::optional<TextAlign> align_;
    std::optional<bool> softWrap_;
    std::optional<TextOverflow> overflow_;
    std::optional<int> maxLines_;
    std::vector<TextStyleRange> ranges_;
    std::unique_ptr<TextPainter> painter_;
    // Layouts ask a label's size at a few widths many times over: the answers are kept until its
    // text or style changes, and measured apart from the painted layout, which a query never moves.
    mutable std::unique_ptr<TextPainter> measure_;
    mutable std::uint64_t measuredRevision_ = 0;
    mutable std::optional<QSize> sizeHint_;
    mutable std::optional<int> lineHeight_;
    mutable std::vector<std::pair<int, int>> heights_; // width, height: the latest few
    bool cut_ = false;
    std::optional<std::pair<int, int>> highlight_;
    QColor highlightColor_;
};

} // namespace vessa
