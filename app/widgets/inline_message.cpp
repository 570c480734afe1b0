/*
 * Draws a message box, made of a glyph and a wrapping text on a tinted background, and supplies
 * the shared glyphs and illustrations for messages and empty states. The level selects both the
 * glyph and the colours. Changes of level, theme or direction go through restyle(), which
 * recolours the children and then calls relayout() to place them by hand, since there is no
 * QLayout. The size queries and relayout() use the same measures and must stay in step, or the
 * text would be cut off or leave a gap.
 */
#include "app/widgets/inline_message.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QPainter>

#include <algorithm>
#include <array>

namespace orbelle {

using vessa::Glyph;
using vessa::GlyphCircle;
using vessa::GlyphPolyline;
using vessa::GlyphPtr;
using vessa::GlyphRole;

namespace {

// Across the width these take 12 + 18 + 8 + 12 = 50, and the text gets the rest: 250 in a box 300
// wide.
constexpr double kInlineMessagePadding = 12;
constexpr double kInlineMessageGap = 8;
constexpr double kInlineMessageGlyph = 18;

vessa::GlyphShapePtr inlineLine(GlyphRole role, double x1, double y1, double x2, double y2) {
    return std::make_shared<GlyphPolyline>(role, std::vector<vessa::GlyphVertex>{{x1, y1}, {x2, y2}}, false);
}

// Builds a new glyph at each call; callers go through inlineMessageGlyph(), which keeps one per
// level. Info and error share a circle and differ in the order of the mark: info has its dot at y
// 7.5 above the stroke, error has the stroke from 7.3 to 12.2 above a dot at 16.5.
GlyphPtr inlineLevelGlyph(vessa::BannerLevel level) {
    const auto body = GlyphRole::body, detail = GlyphRole::detail;
    switch (level) {
    case vessa::BannerLevel::info:
        return vessa::glyphOf({std::make_shared<GlyphCircle>(body, 12, 12, 8.8),
                               std::make_shared<GlyphCircle>(detail, 12, 7.5, 1.4, true),
                               inlineLine(detail, 12, 11.8, 12, 16.7)});
    case vessa::BannerLevel::success:
        return vessa::glyphOf(
            {std::make_shared<GlyphCircle>(body, 12, 12, 8.8),
             std::make_shared<GlyphPolyline>(
                 detail, std::vector<vessa::GlyphVertex>{{7.59, 12.3}, {10.49, 15.2}, {16.41, 8.79}},
                 false)});
    case vessa::BannerLevel::warning:
        return vessa::glyphOf(
            {std::make_shared<GlyphPolyline>(
                 body, std::vector<vessa::GlyphVertex>{{12, 1.6, 3}, {21.9, 20.3, 2.5}, {2.1, 20.3, 2.5}},
                 true),
             inlineLine(detail, 12, 9, 12, 12.1),
             std::make_shared<GlyphCircle>(detail, 12, 16.2, 1.4, true)});
    case vessa::BannerLevel::error:
        // The error glyph is built after the switch, so a value outside the enumerators still gets
        // a glyph.
        break;
    }
    return vessa::glyphOf({std::make_shared<GlyphCircle>(body, 12, 12, 8.8),
                           inlineLine(detail, 12, 7.3, 12, 12.2),
                           std::make_shared<GlyphCircle>(detail, 12, 16.5, 1.4, true)});
}

GlyphPtr inlineIllustrationGlyph(NullStatusIllustration illustration) {
    const auto body = GlyphRole::body, detail = GlyphRole::detail, line = GlyphRole::line;
    switch (illustration) {
    case NullStatusIllustration::data:
        return vessa::glyphOf({std::make_shared<vessa::GlyphBox>(body, 3, 3.5, 21, 8.5, 1.8),
                               std::make_shared<vessa::GlyphBox>(body, 4.5, 10.8, 19.5, 20.5, 2.2),
                               inlineLine(detail, 10, 14.2, 14, 14.2)});
    case NullStatusIllustration::permission:
        // The path starts and ends at y 10.5, where the box begins. Its arc has radius 3.5 and
        // spans x 8.5 to 15.5, a width of 7, so it is exactly a half circle.
        return vessa::glyphOf(
            {std::make_shared<vessa::GlyphBox>(body, 5, 10.5, 19, 20.8, 2.5),
             std::make_shared<vessa::GlyphPath>(line, "M8.5 10.5V7A3.5 3.5 0 0 1 15.5 7V10.5"),
             inlineLine(detail, 12, 14.4, 12, 17)});
    case NullStatusIllustration::camera:
        return vessa::glyphOf(
            {std::make_shared<GlyphPolyline>(body,
                                             std::vector<vessa::GlyphVertex>{{3, 7.5, 2.6},
                                                                             {8.2, 7.5, 0.6},
                                                                             {9.6, 5, 0.8},
                                                                             {14.4, 5, 0.8},
                                                                             {15.8, 7.5, 0.6},
                                                                             {21, 7.5, 2.6},
                                                                             {21, 19.5, 2.6},
                                                                             {3, 19.5, 2.6}},
                                             true),
             std::make_shared<GlyphCircle>(detail, 12, 13.4, 3.4)});
    case NullStatusIllustration::error:
        break;
    }
    // Returns the message box's own error glyph, so both uses share one object and compare equal.
    return inlineMessageGlyph(vessa::BannerLevel::error);
}

// Adapts one enum value to the kit's interface. The glyph is taken once from nullStatusGlyph(), so
// repeated calls of glyph() hand out the same pointer.
class InlineAppIllustration final : public vessa::Illustration {
public:
    explicit InlineAppIllustration(NullStatusIllustration value)
        : value_(value), glyph_(nullStatusGlyph(value)) {}
    GlyphPtr glyph() const override { return glyph_; }
    bool isError() const override { return isErrorIllustration(value_); }

private:
    NullStatusIllustration value_;
    GlyphPtr glyph_;
};

} // namespace

GlyphPtr inlineMessageGlyph(vessa::BannerLevel level) {
    // Shared constants: glyphs compare by identity.
    static const std::array<GlyphPtr, 4> glyphs = {
        inlineLevelGlyph(vessa::BannerLevel::info), inlineLevelGlyph(vessa::BannerLevel::success),
        inlineLevelGlyph(vessa::BannerLevel::warning), inlineLevelGlyph(vessa::BannerLevel::error)};
    // The enumerator's number is the index, so the array has to list the levels in the order of
    // the enum, and the level must be one of its four values.
    return glyphs[std::size_t(level)];
}

InlineMessageColors inlineMessageColorsOf(vessa::BannerLevel level, const vessa::ColorScheme& scheme) {
    return {vessa::bannerFillOf(level, scheme).value_or(scheme.surfaceContainerHighest),
            vessa::bannerContentOf(level, scheme)};
}

GlyphPtr nullStatusGlyph(NullStatusIllustration illustration) {
    static const std::array<GlyphPtr, 4> glyphs = {
        inlineIllustrationGlyph(NullStatusIllustration::data),
        inlineIllustrationGlyph(NullStatusIllustration::permission),
        inlineIllustrationGlyph(NullStatusIllustration::camera),
        inlineIllustrationGlyph(NullStatusIllustration::error)};
    // Indexed by the enumerator: camera is 2 and finds the third entry. A new enumerator needs an
    // entry in the array at the same place.
    return glyphs[std::size_t(illustration)];
}

vessa::IllustrationPtr illustrationOf(NullStatusIllustration illustration) {
    // The first call also fills the glyph tables, because each constructor here asks
    // nullStatusGlyph() for its glyph.
    static const std::array<vessa::IllustrationPtr, 4> values = {
        std::make_shared<InlineAppIllustration>(NullStatusIllustration::data),
        std::make_shared<InlineAppIllustration>(NullStatusIllustration::permission),
        std::make_shared<InlineAppIllustration>(NullStatusIllustration::camera),
        std::make_shared<InlineAppIllustration>(NullStatusIllustration::error)};
    return values[std::size_t(illustration)];
}

// ---- the message box ----

InlineMessage::InlineMessage(const QString& message, vessa::BannerLevel level, QWidget* parent)
    : QWidget(parent), message_(message), level_(level),
      glyph_(new vessa::GlyphIcon(inlineMessageGlyph(level), this)), label_(new vessa::Text(message, this)) {
    // Both children have this widget as their Qt parent, which deletes them, so the raw pointers
    // need no destructor.
    setObjectName("inline-message");
    setAccessibleName(message);
    glyph_->setIconSize(kInlineMessageGlyph);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Comes last because it uses both children. A box created without a parent is styled again
    // when it gets one, through the ParentChange event.
    restyle();
}

void InlineMessage::setMessage(const QString& message) {
    // The colours do not depend on the text, so no restyle is needed. relayout() is called
    // directly because the box may keep its size, and then no resize event would place the label
    // for its new height.
    if (message == message_) return;
    message_ = message;
    label_->setText(message);
    setAccessibleName(message);
    updateGeometry();
    relayout();
}

void InlineMessage::setLevel(vessa::BannerLevel level) {
    if (level == level_) return;
    level_ = level;
    glyph_->setGlyph(inlineMessageGlyph(level));
    // Also renews the size hint, the placement and the painted fill.
    restyle();
}

// Looked up afresh at each call and not stored, so painting and restyle() both follow the current
// scheme.
InlineMessageColors InlineMessage::colors() const {
    return inlineMessageColorsOf(level_, vessa::colorScheme(this));
}

// The text style can change the label's height, so the parent layout is told and the children are
// placed again; update() is needed for the fill, which this widget paints itself.
void InlineMessage::restyle() {
    const InlineMessageColors c = colors();
    glyph_->setColor(c.content);
    label_->setStyle(vessa::AppTextStyle::subheadline.of(this).withColor(c.content));
    updateGeometry();
    relayout();
    update();
}

int InlineMessage::heightForWidth(int width) const {
    // At width 300 the text gets 250. A text 40 high gives 40 + 24 = 64, while one of 16 is lower
    // than the glyph and gives 18 + 24 = 42. Below a width of 50 the text width is held at 0.
    const double textWidth =
        std::max(0.0, width - 2 * kInlineMessagePadding - kInlineMessageGlyph - kInlineMessageGap);
    const double text = label_->heightForWidth(int(textWidth));
    return int(std::ceil(std::max(text, kInlineMessageGlyph) + 2 * kInlineMessagePadding));
}

QSize InlineMessage::sizeHint() const {
    const QSize text = label_->sizeHint();
    // A text that would like 200 asks for a box 250 wide, and the height is then worked out for
    // that same width.
    const int width =
        int(std::ceil(text.width() + 2 * kInlineMessagePadding + kInlineMessageGlyph + kInlineMessageGap));
    return {width, heightForWidth(width)};
}

QSize InlineMessage::minimumSizeHint() const {
    // Room for the glyph, the gap and the padding alone: 50 wide and 42 high, with nothing
    // reserved for text.
    const int width = int(2 * kInlineMessagePadding + kInlineMessageGlyph + kInlineMessageGap);
    return {width, int(kInlineMessageGlyph + 2 * kInlineMessagePadding)};
}

void InlineMessage::relayout() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double inner = std::max(0.0, width() - 2 * kInlineMessagePadding);
    const double textWidth = std::max(0.0, inner - kInlineMessageGlyph - kInlineMessageGap);
    const int textHeight = label_->heightForWidth(int(textWidth));
    // In a box 300 wide, left to right, the glyph starts at 12 and the text at 38. Right to left
    // the glyph starts at 300 - 12 - 18 = 270 and the text at 12, with the same text width of 250.
    const double glyphX = rtl ? width() - kInlineMessagePadding - kInlineMessageGlyph : kInlineMessagePadding;
    const double textX =
        rtl ? kInlineMessagePadding : kInlineMessagePadding + kInlineMessageGlyph + kInlineMessageGap;
    // Top-aligned: the glyph stays level with the first line, however many follow.
    const double glyphY = kInlineMessagePadding;
    glyph_->setGeometry(QRectF(glyphX, glyphY, kInlineMessageGlyph, kInlineMessageGlyph).toRect());
    label_->setGeometry(QRectF(textX, kInlineMessagePadding, textWidth, textHeight).toRect());
}

bool InlineMessage::event(QEvent* event) {
    // A new parent can bring another theme or direction, so it is handled like a change of either.
    // The base class still receives the event.
    if (event->type() == vessa::Theme::changeEventType() ||
        event->type() == vessa::MediaQuery::changeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::LayoutDirectionChange)
        restyle();
    return QWidget::event(event);
}

void InlineMessage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void InlineMessage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Children paint after their parent, so the glyph and the text lie on top of this fill.
    painter.fillPath(vessa::AppShape::all(16).outerPath(QRectF(rect())), colors().fill);
}

} // namespace orbelle
