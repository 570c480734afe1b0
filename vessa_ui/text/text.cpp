/*
 * Resolves a label's style from the widgets above it, breaks the text into lines and paints them.
 * DefaultTextStyle::of gathers the ambient style, Text::effective lays the label's own settings
 * over it, and configure passes the result to a TextPainter. The painter's layout() fixes line
 * positions, elision and size, which painting, hit testing and caret placement then read, so it
 * has to run before them. Text holds two painters: one laid out at the label's current width for
 * drawing, the other for size hints at trial widths. Changes go through restyle, which also
 * reports whether text is cut.
 */
#include "vessa_ui/text/text.h"

#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vessa {

// ---- ambient style ----

DefaultTextStyle::DefaultTextStyle(const DefaultTextStyleData& data, QWidget* host)
    : Scope(host, scopeKind()), data_(data) {}

// Builds an ordinary scope and flags it afterwards. From a flagged scope of() takes only the
// style; its other fields have no effect on the result.
DefaultTextStyle* DefaultTextStyle::merge(const TextStyle& style, QWidget* host) {
    auto* scope = new DefaultTextStyle(DefaultTextStyleData{.style = style}, host);
    scope->mergeStyle_ = true;
    return scope;
}

void DefaultTextStyle::setData(const DefaultTextStyleData& data) {
    if (data == data_) return;
    data_ = data;
    // The data is already in place here, so a dependent that reacts by calling of() reads the new
    // values.
    notifyDependents(changeEventType());
}

void DefaultTextStyle::setStyle(const TextStyle& style) {
    DefaultTextStyleData next = data_;
    next.style = style;
    setData(next);
}

TextStyle DefaultTextStyle::styleFromWidget(const QWidget* widget) {
    TextStyle s;
    s.inherit = false;
    if (!widget) return s;
    const QFont font = widget->font();
    const QStringList families = font.families();
    if (!families.isEmpty()) {
        // The first family becomes the main one and the others keep their order as fallbacks.
        s.fontFamily = families.front();
        if (families.size() > 1) s.fontFamilyFallback = families.mid(1);
    } else {
        s.fontFamily = font.family();
    }
    // A font set in points has no positive pixel size, so its points are converted at 96 per inch:
    // 12 points become 16.
    s.fontSize = font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF() * 96.0 / 72.0;
    s.fontWeight = int(font.weight());
    // Percentage spacing is in another unit and is left out.
    if (font.letterSpacingType() == QFont::AbsoluteSpacing) s.letterSpacing = font.letterSpacing();
    s.color = widget->palette().color(QPalette::WindowText);
    return s;
}

// Walks up from the context itself, collecting merge scopes until the first full scope ends the
// search. Without a full scope, the context's own font and palette form the base.
DefaultTextStyleData DefaultTextStyle::of(const QWidget* context) {
    std::vector<const DefaultTextStyle*> merges;
    const DefaultTextStyle* base = nullptr;
    for (const QWidget* w = context; w && !base; w = w->parentWidget()) {
        if (auto* scope = static_cast<const DefaultTextStyle*>(Scope::attachedTo(w, scopeKind()))) {
            if (scope->mergeStyle_)
                merges.push_back(scope);
            else
                base = scope;
        }
    }
    DefaultTextStyleData data = base ? base->data_ : DefaultTextStyleData{.style = styleFromWidget(context)};
    // The list runs from nearest to outermost, so it is applied backwards: the nearest scope
    // merges last and wins where several set the same property.
    for (auto it = merges.rbegin(); it != merges.rend(); ++it)
        data.style = data.style.merge((*it)->data_.style);
    return data;
}

// ---- layout ----

struct TextPainter::Impl {
    struct Line {
        int index;           // in the layout
        QString elided;      // painted instead of the line when set
        double x = 0;        // of an elided line
        double baseline = 0; // of an elided line
        // The elided line with its style ranges, when the text has any.
        std::shared_ptr<QTextLayout> elidedLayout = nullptr;
    };
    QFont font;
    std::unique_ptr<QTextLayout> layout;
    std::vector<Line> lines;
    // Cached result of maxIntrinsicWidth. A setter whose value that method reads must reset it.
    std::optional<double> intrinsic;
};

TextPainter::TextPainter() : d(std::make_unique<Impl>()) {}
TextPainter::~TextPainter() = default;

void TextPainter::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    d->intrinsic.reset();
    invalidate();
}

void TextPainter::setStyle(const TextStyle& style) {
    if (style == style_) return;
    style_ = style;
    d->intrinsic.reset();
    invalidate();
}

void TextPainter::setTextAlign(TextAlign align) {
    // The unwrapped width does not depend on alignment, so the cached intrinsic width survives.
    // The same holds for soft wrap, overflow, line limit and width basis below.
    if (align != align_) invalidate();
    align_ = align;
}
void TextPainter::setSoftWrap(bool softWrap) {
    if (softWrap != softWrap_) invalidate();
    softWrap_ = softWrap;
}
void TextPainter::setOverflow(TextOverflow overflow) {
    if (overflow != overflow_) invalidate();
    overflow_ = overflow;
}
void TextPainter::setMaxLines(std::optional<int> maxLines) {
    if (maxLines != maxLines_) invalidate();
    maxLines_ = maxLines;
}
void TextPainter::setWidthBasis(TextWidthBasis basis) {
    if (basis != widthBasis_) invalidate();
    widthBasis_ = basis;
}
void TextPainter::setStyleRanges(std::vector<TextStyleRange> ranges) {
    if (ranges == ranges_) return;
    ranges_ = std::move(ranges);
    d->intrinsic.reset();
    invalidate();
}

void TextPainter::setRightToLeft(bool rtl) {
    if (rtl != rtl_) {
        invalidate();
        // The intrinsic layout is built with the text direction, so unlike the alignment this
        // drops the cached width.
        d->intrinsic.reset();
    }
    rtl_ = rtl;
}

namespace {
// Hard breaks as QTextLayout understands them.
QString textWithLineSeparators(QString text) {
    // One character replaces one character, so style ranges and cursor offsets mean the same in
    // the layout as in text_.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

QTextCharFormat textRangeFormat(const TextStyle& style) {
    QTextCharFormat format;
    // The colour stays the painter's, so a button's foreground reaches every run.
    format.setFont(style.toFont());
    return format;
}

// The ranges that fall into [from, from + length), moved to start at 0.
QList<QTextLayout::FormatRange> textRangeFormats(const std::vector<TextStyleRange>& ranges, int from,
                                                 int length) {
    QList<QTextLayout::FormatRange> out;
    for (const TextStyleRange& r : ranges) {
        // A range of start 3 and length 5, cut to 4 with length 10, covers 4 to 8 and comes out as
        // start 0, length 4.
        const int start = std::max(r.start, from);
        const int end = std::min(r.start + r.length, from + length);
        if (end <= start) continue;
        out.push_back({start - from, end - start, textRangeFormat(r.style)});
    }
    return out;
}

// Lays the text out as a single line with a width so large that it sets no practical limit;
// layout() uses it to measure and draw elided lines that have style ranges.
std::shared_ptr<QTextLayout> textRunLayout(const QString& text, const QFont& font,
                                           const QList<QTextLayout::FormatRange>& formats) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setLineWidth(1e9);
    layout->endLayout();
    return layout;
}

double textRunWidth(const QTextLayout& layout) {
    return layout.lineCount() ? layout.lineAt(0).naturalTextWidth() : 0;
}
} // namespace

// Lays the text out without wrapping and returns the widest line. Hard breaks still start new
// lines, so "ab" over "abcd" gives the width of "abcd". The result stays cached until a setter
// resets it.
double TextPainter::maxIntrinsicWidth() const {
    if (d->intrinsic) return *d->intrinsic;
    QTextLayout layout(textWithLineSeparators(text_), style_.toFont());
    if (!ranges_.empty()) layout.setFormats(textRangeFormats(ranges_, 0, int(text_.size())));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(rtl_ ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    double widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e9);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    d->intrinsic = widest;
    return widest;
}

// Without an explicit line height this is ascent plus descent, with no leading added, in line with
// the boxes layout() stacks.
double TextPainter::preferredLineHeight() const {
    if (std::optional<double> h = style_.lineHeight()) return *h;
    const QFontMetricsF metrics(style_.toFont());
    return metrics.ascent() + metrics.descent();
}

int TextPainter::lineCount() const {
    return int(d->lines.size());
}

// Breaks the text, decides which lines stay, places each on its baseline and replaces cut lines by
// elided ones. Repeating the call with the same widths costs nothing while the last layout is
// still valid.
void TextPainter::layout(double minWidth, double maxWidth) {
    if (laidOut_ && minWidth == minWidth_ && maxWidth == maxWidth_) return;
    laidOut_ = true;
    minWidth_ = minWidth;
    maxWidth_ = maxWidth;
    exceeded_ = ellipsized_ = overflowsWidth_ = false;
    d->lines.clear();
    d->font = style_.toFont();
    const QFontMetricsF metrics(d->font);

    const double intrinsic = maxIntrinsicWidth();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a minWidth above maxWidth therefore wins.
    double width = std::clamp(intrinsic, minWidth, std::max(minWidth, maxWidth));
    const bool ellipsis = overflow_ == TextOverflow::ellipsis;

    d->layout = std::make_unique<QTextLayout>(textWithLineSeparators(text_), d->font);
    if (!ranges_.empty()) d->layout->setFormats(textRangeFormats(ranges_, 0, int(text_.size())));
    QTextOption option;
    option.setWrapMode(softWrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(rtl_ ? Qt::RightToLeft : Qt::LeftToRight);
    switch (align_) {
    case TextAlign::start:
        option.setAlignment(Qt::AlignLeading);
        break;
    case TextAlign::end:
        option.setAlignment(Qt::AlignTrailing);
        break;
    case TextAlign::left:
        // Without AlignAbsolute, Qt mirrors left and right in right-to-left text. The start and
        // end cases above leave it out because they want that mirroring.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case TextAlign::right:
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case TextAlign::center:
        option.setAlignment(Qt::AlignHCenter);
        break;
    }
    d->layout->setTextOption(option);
    std::vector<QTextLine> all;
    d->layout->beginLayout();
    for (QTextLine line = d->layout->createLine(); line.isValid(); line = d->layout->createLine()) {
        // A hair wider than the layout: text exactly as wide as its box stays on one line.
        line.setLineWidth(std::isfinite(width) ? width + 0.1 : 1e9);
        all.push_back(line);
    }
    d->layout->endLayout();

    // Lines past the limit stay in the QTextLayout but get no entry in d->lines, so painting and
    // hit testing pass over them. A negative limit counts as none.
    std::size_t kept = all.size();
    if (maxLines_ && *maxLines_ >= 0 && all.size() > std::size_t(*maxLines_)) {
        kept = std::size_t(*maxLines_);
        exceeded_ = true;
    }
    // Shrinks the box to the widest line that stays: lines of 80 and 95 under a maximum of 120
    // give 95, or minWidth if that is larger.
    if (widthBasis_ == TextWidthBasis::longestLine) {
        double longest = 0;
        for (std::size_t i = 0; i < kept; ++i)
            longest = std::max(longest, all[i].naturalTextWidth());
        width = std::clamp(longest, minWidth, std::max(minWidth, maxWidth));
    }

    // The value -1 marks a missing line height; each line then uses its own ascent and descent.
    const double explicitBox = style_.lineHeight().value_or(-1);
    const bool even = style_.leadingDistribution.value_or(TextLeadingDistribution::proportional) ==
                      TextLeadingDistribution::even;
    double y = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        QTextLine& line = all[i];
        const double ascent = line.ascent(), descent = line.descent();
        const double box = explicitBox > 0 ? explicitBox : ascent + descent;
        double baseline = ascent;
        // With ascent 12, descent 4 and a box of 24, even spacing halves the spare 8 and puts the
        // baseline at 16. Proportional spacing scales the ascent by 24/16 and puts it at 18.
        if (explicitBox > 0)
            baseline = even ? (box - (ascent + descent)) / 2 + ascent
                            : box * ascent / std::max(1e-9, ascent + descent);
        // QTextLine is placed by its top, so the ascent is taken off again to land the glyphs on
        // the computed baseline.
        line.setPosition(QPointF(0, y + baseline - ascent));
        if (i == 0) firstBaseline_ = y + baseline;

        Impl::Line entry{line.lineNumber(), {}, 0, y + baseline};
        const bool lastKept = i + 1 == kept;
        // Half a pixel of tolerance, so that rounding and the slightly wider line width above do
        // not count as overflow.
        const bool tooWide = line.naturalTextWidth() > width + 0.5;
        // Two cases end in an ellipsis: the last line kept when others were dropped, and, without
        // soft wrap, every line that is too wide by itself.
        if (ellipsis && ((lastKept && exceeded_) || (!softWrap_ && tooWide))) {
            // When lines were dropped, the string runs on to the end of the text, so the last line
            // fills up with what would have followed before it is cut. Otherwise it holds this
            // line alone.
            QString rest = text_.mid(line.textStart(), lastKept && exceeded_ ? -1 : line.textLength());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            if (elided == rest && exceeded_ && lastKept) {
                // The rest fits, yet lines were left out: this line still ends in an ellipsis.
                QString head = text_.mid(line.textStart(), line.textLength());
                const QString mark(QChar(0x2026));
                // Stops at an empty head, so a very narrow box still shows the mark by itself.
                while (!head.isEmpty() && metrics.horizontalAdvance(head + mark) > width)
                    head.chop(1);
                elided = head + mark;
            }
            double w = metrics.horizontalAdvance(elided);
            if (!ranges_.empty()) {
                // Other fonts measure differently: the longest head that fits with its ellipsis.
                const int restStart = line.textStart();
                const QString mark(QChar(0x2026));
                // Lays out the first keep characters of the rest, with the ranges shifted to its
                // start. The mark lies beyond the ranges and so takes the base font.
                auto layoutOf = [&](int keep, bool marked) {
                    QList<QTextLayout::FormatRange> formats = textRangeFormats(ranges_, restStart, keep);
                    return textRunLayout(rest.left(keep) + (marked ? mark : QString()), d->font, formats);
                };
                std::shared_ptr<QTextLayout> run = layoutOf(int(rest.size()), false);
                if (textRunWidth(*run) > width || (exceeded_ && lastKept)) {
                    // Binary search for the longest head. If the rest is too wide by itself, at
                    // least one character must go, hence the 1 taken off; if it fits and only
                    // later lines are missing, all of it may stay before the mark.
                    int lo = 0, hi = int(rest.size()) - (textRunWidth(*run) > width ? 1 : 0);
                    while (lo < hi) {
                        // Rounds up so that the search ends: with lo 3 and hi 4, mid is 4, and
                        // either outcome closes the gap. Rounding down would try 3 forever.
                        const int mid = (lo + hi + 1) / 2;
                        if (textRunWidth(*layoutOf(mid, true)) <= width)
                            lo = mid;
                        else
                            hi = mid - 1;
                    }
                    // With lo at 0 this is the mark alone, whether or not it fits.
                    run = layoutOf(lo, true);
                    elided = rest.left(lo) + mark;
                }
                entry.elidedLayout = run;
                w = textRunWidth(*run);
            }
            // A non-null string tells paint() not to draw the original line; if there is an
            // elidedLayout as well, that one is drawn instead of the string.
            entry.elided = elided;
            const bool alignRight = align_ == TextAlign::right || (align_ == TextAlign::start && rtl_) ||
                                    (align_ == TextAlign::end && !rtl_);
            // Elided lines are drawn apart from the QTextLayout and its alignment, so their offset
            // is worked out here. In a width of 100, a line of 60 starts at 20 centred, 40 on the
            // right and 0 on the left.
            entry.x = align_ == TextAlign::center ? (width - w) / 2 : alignRight ? width - w : 0;
            ellipsized_ = true;
        } else if (tooWide) {
            // The line stays as it is; the flag only lets Text::isCut report it.
            overflowsWidth_ = true;
        }
        d->lines.push_back(std::move(entry));
        y += box;
    }
    // A limit of 0 gives no height at all. If there are no lines for another reason, the text
    // still takes up one preferred line.
    if (kept == 0) {
        firstBaseline_ = metrics.ascent();
        y = maxLines_ && *maxLines_ == 0 ? 0 : preferredLineHeight();
    }
    size_ = QSizeF(std::isfinite(width) ? width : intrinsic, y);
}

// Takes the first line whose bottom lies below the point. A point above the text falls to the
// first line and one beneath it to the last line kept. Without a layout or lines the answer is 0.
int TextPainter::offsetAt(QPointF point) const {
    if (!laidOut_ || !d->layout || d->lines.empty()) return 0;
    const Impl::Line* nearest = &d->lines.front();
    for (const Impl::Line& line : d->lines) {
        const QTextLine l = d->layout->lineAt(line.index);
        nearest = &line;
        if (point.y() < l.y() + l.height()) break;
    }
    const QTextLine l = d->layout->lineAt(nearest->index);
    return std::clamp(l.xToCursor(point.x()), 0, int(text_.size()));
}

// Gives one rectangle per kept line that the range from start up to, but not including, end
// touches. An empty or reversed range gives none.
std::vector<QRectF> TextPainter::rangeRects(int start, int end) const {
    std::vector<QRectF> rects;
    if (!laidOut_ || !d->layout || start >= end) return rects;
    for (const Impl::Line& line : d->lines) {
        const QTextLine l = d->layout->lineAt(line.index);
        const int from = std::max(start, l.textStart());
        const int to = std::min(end, l.textStart() + l.textLength());
        if (from >= to) continue;
        const double a = l.cursorToX(from), b = l.cursorToX(to);
        // In right-to-left text the later offset lies further left, so the two edges are put in
        // order first.
        rects.emplace_back(std::min(a, b), l.y(), std::abs(b - a), l.height());
    }
    return rects;
}

// Returns a rectangle of zero width and the line's height. Before a layout it stands at the origin
// with the preferred line height.
QRectF TextPainter::caretRect(int offset) const {
    if (!laidOut_ || !d->layout || d->lines.empty()) return QRectF(0, 0, 0, preferredLineHeight());
    // The first line that holds the offset (a line's end is also the next line's start).
    const Impl::Line* at = &d->lines.back();
    for (const Impl::Line& line : d->lines) {
        const QTextLine l = d->layout->lineAt(line.index);
        if (offset <= l.textStart() + l.textLength()) {
            at = &line;
            break;
        }
    }
    const QTextLine l = d->layout->lineAt(at->index);
    // An offset in dropped text lies past every kept line, so the caret stops at the end of the
    // last one.
    const int clamped = std::clamp(offset, l.textStart(), l.textStart() + l.textLength());
    return QRectF(l.cursorToX(clamped), l.y(), 0, l.height());
}

// Draws the result of the last layout and nothing if there is none. A colour passed in takes
// precedence over the style's; without either, black is used.
void TextPainter::paint(QPainter* painter, QPointF offset, std::optional<QColor> color) const {
    if (!laidOut_ || !d->layout) return;
    painter->save();
    painter->setFont(d->font);
    painter->setPen(color ? *color : style_.color.value_or(QColor(Qt::black)));
    for (const Impl::Line& line : d->lines) {
        if (line.elidedLayout && line.elidedLayout->lineCount()) {
            const QTextLine run = line.elidedLayout->lineAt(0);
            // Another font in the run can change its ascent, so the run is placed by its baseline
            // and stays level with the other lines.
            line.elidedLayout->draw(painter, offset + QPointF(line.x, line.baseline - run.ascent()));
        } else if (!line.elided.isNull())
            painter->drawText(offset + QPointF(line.x, line.baseline), line.elided);
        else
            d->layout->lineAt(line.index).draw(painter, offset);
    }
    if (style_.decoration == TextDecoration::underline &&
        style_.decorationStyle == TextDecorationStyle::doubleLine)
        paintDoubleUnderline(painter, offset, color);
    painter->restore();
}

void TextPainter::paintDoubleUnderline(QPainter* painter, QPointF offset, std::optional<QColor> color) const {
    const QFontMetricsF metrics(d->font);
    const double width = std::max(1.0, metrics.lineWidth());
    // The decoration's own colour comes first, then the colour passed in, then the style's, then
    // black.
    const QColor c =
        style_.decorationColor.value_or(color ? *color : style_.color.value_or(QColor(Qt::black)));
    for (const Impl::Line& line : d->lines) {
        double x = line.x, baseline = line.baseline, length = 0;
        if (!line.elided.isNull()) {
            length = metrics.horizontalAdvance(line.elided);
        } else {
            const QTextLine run = d->layout->lineAt(line.index);
            x = run.x();
            baseline = run.y() + run.ascent();
            length = run.naturalTextWidth();
        }
        const double y = baseline + metrics.underlinePos();
        // The second stroke starts two thicknesses down, leaving a gap of one: with a thickness of
        // 1 the strokes cover 0 to 1 and 2 to 3 below the underline position.
        for (double line2 : {y, y + 2 * width})
            painter->fillRect(QRectF(offset.x() + x, offset.y() + line2, length, width), c);
    }
}

// ---- label ----

Text::Text(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), painter_(std::make_unique<TextPainter>()),
      measure_(std::make_unique<TextPainter>()) {
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, since wrapped text grows taller as it gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    restyle();
}

Text::~Text() = default;

void Text::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    restyle();
}

void Text::setStyle(const std::optional<TextStyle>& style) {
    if (style == style_) return;
    style_ = style;
    restyle();
}

void Text::setTextAlign(std::optional<TextAlign> align) {
    align_ = align;
    restyle();
}

void Text::setSoftWrap(std::optional<bool> softWrap) {
    softWrap_ = softWrap;
    restyle();
}

void Text::setOverflow(std::optional<TextOverflow> overflow) {
    overflow_ = overflow;
    restyle();
}

void Text::setMaxLines(std::optional<int> maxLines) {
    maxLines_ = maxLines;
    restyle();
}

void Text::setStyleRanges(std::vector<TextStyleRange> ranges) {
    if (ranges == ranges_) return;
    ranges_ = std::move(ranges);
    restyle();
}

// Resolves what the label draws with now. The label's style merges into the ambient one, while its
// other settings replace theirs; an unset one leaves the ambient value, so an empty maxLines_
// cannot lift an ambient limit.
DefaultTextStyleData Text::effective() const {
    DefaultTextStyleData data = DefaultTextStyle::of(this);
    if (style_) data.style = data.style.merge(*style_);
    if (align_) data.textAlign = *align_;
    if (softWrap_) data.softWrap = *softWrap_;
    if (overflow_) data.overflow = *overflow_;
    if (maxLines_) data.maxLines = maxLines_;
    return data;
}

// Copies everything that affects layout into a painter. The setters ignore equal values, so
// calling this before every measurement does not by itself discard a finished layout.
void Text::configure(TextPainter& painter) const {
    const DefaultTextStyleData data = effective();
    painter.setText(text_);
    painter.setStyle(data.style);
    painter.setTextAlign(data.textAlign);
    painter.setSoftWrap(data.softWrap);
    painter.setOverflow(data.overflow);
    painter.setMaxLines(data.maxLines);
    painter.setWidthBasis(data.widthBasis);
    painter.setRightToLeft(layoutDirection() == Qt::RightToLeft);
    painter.setStyleRanges(ranges_);
}

namespace {
// The theme and default style a text last resolved its look under (see Text::event's Show).
constexpr const char* textBuiltThemeKey = "_vessaTextTheme";
constexpr const char* textBuiltStyleKey = "_vessaTextStyle";

// The address serves only as a mark to compare with a later one and is not turned back into a
// pointer.
quintptr textThemeIdentity(const QWidget* text) {
    return reinterpret_cast<quintptr>(&Theme::of(text));
}

quintptr textStyleIdentity(const QWidget* text) {
    return reinterpret_cast<quintptr>(Scope::nearest(text, DefaultTextStyle::scopeKind()));
}
} // namespace

// Brings the label in line with its current settings and surroundings. It first records the theme
// and style scope in force, so that the next Show can tell whether they changed, then asks for new
// geometry and a repaint and checks for cut text.
void Text::restyle() {
    setProperty(textBuiltThemeKey, QVariant::fromValue(textThemeIdentity(this)));
    setProperty(textBuiltStyleKey, QVariant::fromValue(textStyleIdentity(this)));
    configure(*painter_);
    updateGeometry();
    update();
    updateCut();
}

// Text counts as cut if lines were dropped, a line was elided or ran too wide, or the text is more
// than half a pixel taller than the label. The layout is brought to the current width first, since
// the flags come from it.
bool Text::isCut() const {
    painter_->layout(0, width());
    return painter_->didExceedMaxLines() || painter_->didEllipsize() || painter_->didOverflowWidth() ||
           painter_->size().height() > height() + 0.5;
}

void Text::updateCut() {
    const bool cut = isCut();
    if (cut == cut_) return;
    // Stored before the signal, so a slot that leads back here with the same result does not emit
    // again.
    cut_ = cut;
    Q_EMIT cutChanged(cut);
}

double Text::firstBaseline() const {
    painter_->layout(0, width());
    return painter_->firstBaseline();
}

// Configures the second painter afresh for each query and drops the cached sizes when its revision
// has moved. Trial widths from a layout thus never disturb the lines painter_ holds for drawing.
TextPainter& Text::measure() const {
    configure(*measure_);
    if (measure_->revision() != measuredRevision_) {
        measuredRevision_ = measure_->revision();
        sizeHint_.reset();
        lineHeight_.reset();
        heights_.clear();
    }
    return *measure_;
}

QSize Text::sizeHint() const {
    TextPainter& painter = measure();
    if (!sizeHint_) {
        painter.layout();
        // Rounded up, so a fraction of a pixel does not make the text wrap or get cut at its own
        // preferred size.
        sizeHint_ = QSize(int(std::ceil(painter.size().width())), int(std::ceil(painter.size().height())));
    }
    return *sizeHint_;
}

QSize Text::minimumSizeHint() const {
    TextPainter& painter = measure();
    if (!lineHeight_) lineHeight_ = int(std::ceil(painter.preferredLineHeight()));
    // The width may shrink to nothing, but one line's height is kept.
    return QSize(0, *lineHeight_);
}

// Returns the rounded-up height at a trial width. The last four widths are remembered, the oldest
// leaving first, until measure() clears them.
int Text::heightForWidth(int width) const {
    TextPainter& painter = measure();
    for (const auto& [w, h] : heights_)
        if (w == width) return h;
    painter.layout(0, width);
    const int height = int(std::ceil(painter.size().height()));
    // A few widths cover a layout's passes (its hint, its trial widths, the final one).
    if (heights_.size() >= 4) heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
}

bool Text::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
    case QEvent::LayoutDirectionChange:
        restyle();
        break;
    case QEvent::Show:
        // Built before an ancestor joined its window: no change event reached this text.
        if (property(textBuiltThemeKey).value<quintptr>() != textThemeIdentity(this) ||
            property(textBuiltStyleKey).value<quintptr>() != textStyleIdentity(this))
            restyle();
        break;
    default:
        // These event types come from function calls, so they cannot be case labels and are
        // compared here.
        if (event->type() == DefaultTextStyle::changeEventType() || event->type() == Theme::changeEventType())
            restyle();
        break;
    }
    return QWidget::event(event);
}

void Text::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes the line breaks and a new height what fits, so either can change whether
    // text is cut.
    updateCut();
}

// Gives the offset from the label to the painter's box, shared by painting, hit testing and the
// caret so that they agree. In a label of 200, a box of 120 starts at 40 centred and at 80 on the
// right.
QPointF Text::paintOrigin() const {
    painter_->layout(0, width());
    // A line narrower than the label still aligns across the label's whole width.
    const double room = width() - painter_->size().width();
    const DefaultTextStyleData data = effective();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = 0;
    if (room > 0) {
        if (data.textAlign == TextAlign::center)
            x = room / 2;
        else if (data.textAlign == TextAlign::right || (data.textAlign == TextAlign::start && rtl) ||
                 (data.textAlign == TextAlign::end && !rtl))
            x = room;
    }
    return QPointF(x, 0);
}

void Text::setSelectionHighlight(std::optional<std::pair<int, int>> range, const QColor& color) {
    // While there is no range, a different colour alone changes nothing on screen and is not
    // stored.
    if (range == highlight_ && (!range || color == highlightColor_)) return;
    highlight_ = range;
    highlightColor_ = color;
    update();
}

int Text::offsetAt(QPoint local) const {
    // paintOrigin also lays the text out at the current width, which the painter needs before it
    // can map a point.
    return painter_->offsetAt(QPointF(local) - paintOrigin());
}

QRectF Text::caretRect(int offset) const {
    const QPointF origin = paintOrigin(); // lays the text out first
    return painter_->caretRect(offset).translated(origin);
}

void Text::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(rect());
    const QPointF origin = paintOrigin();
    // Filled before the text is painted, so the glyphs stay on top of the highlight.
    if (highlight_)
        for (const QRectF& r : painter_->rangeRects(highlight_->first, highlight_->second))
            p.fillRect(r.translated(origin), highlightColor_);
    painter_->paint(&p, origin);
}

} // namespace vessa
