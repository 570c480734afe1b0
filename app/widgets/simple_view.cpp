/*
 * Supplies the parts the simple screens are built from: text styles, a centred page frame, a
 * scrolled body with one or two columns, sections, flag tiles, badges, buttons and a segmented
 * control, with helpers for delays, times and proxy choice. Text sizes come from metricsOf() by
 * way of simpleTextStyle(), and isSimplePageWide() is the one test for the wide layout. The
 * widgets place their children by hand and either look colours up while painting or set them again
 * on a parent or theme change. The factory functions read the theme once, when called, so a page
 * using them can rebuild itself through rebuildOnThemeChange().
 */
#include "app/widgets/simple_view.h"
#include "app/widgets/named_box.h"

#include "app/common/app_path.h"
#include "app/common/clock.h"
#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/provider.h"
#include "app/providers/state/proxies_state.h"
#include "app/services/dialogs.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/widget_swap.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace orbelle {

// The role's number is the index, so the rows must keep the order of SimpleTextStyle, and a new
// role needs both a row and a larger array size.
SimpleTextMetrics metricsOf(SimpleTextStyle role) {
    static constexpr std::array<SimpleTextMetrics, 11> kRoles{{{11, 17},
                                                               {12, 19},
                                                               {14, 22},
                                                               {18, 28},
                                                               {15, 23},
                                                               {17, 26},
                                                               {19, 29},
                                                               {27, 42},
                                                               {29, 45},
                                                               {31, 40},
                                                               {23, 36}}};
    return kRoles[std::size_t(role)];
}

// An explicit weight overrides `strong`, which otherwise chooses between 600 and 400. The colour
// is fixed at the call, so a style already set on a label does not follow a later theme change.
vessa::TextStyle simpleTextStyle(SimpleTextStyle role, const QWidget* context, bool muted, bool strong,
                                 std::optional<int> weight) {
    const SimpleTextMetrics m = metricsOf(role);
    vessa::TextStyle style =
        vessa::AppTextStyle::custom(context, m.size, m.lineHeight, weight.value_or(strong ? 600 : 400));
    style.letterSpacing = 0;
    const vessa::ColorScheme& scheme = vessa::colorScheme(context);
    style.color = muted ? scheme.onSurfaceVariant : scheme.onSurface;
    return style;
}

// `context` serves only to find the style; the label is made without a parent, and the caller has
// to put it into a widget or layout that will own it.
vessa::Text* simpleText(const std::string& text, SimpleTextStyle role, const QWidget* context, bool muted,
                        bool strong) {
    auto* label = new vessa::Text(QString::fromStdString(text));
    label->setStyle(simpleTextStyle(role, context, muted, strong));
    return label;
}

// Larger text needs more room, so the width is divided by the scale: 900 is wide at scale 1, but
// at 1.25 it counts as 720 and is narrow. Exactly 780 is wide. A scale of zero or less is taken as
// 1, which also avoids dividing by zero.
bool isSimplePageWide(double maxWidth, double textScale) {
    return maxWidth / (textScale > 0 ? textScale : 1.0) >= 780;
}

double simpleTextScale(const QWidget* context) {
    return vessa::MediaQuery::of(context).textScaleFactor;
}

// ---- page frame ----

SimplePageFrame::SimplePageFrame(QWidget* parent) : QWidget(parent) {}

// The frame owns its content and deletes the old one at once. Passing the same widget again must
// return first, or it would be deleted and then used. Null just empties the frame.
void SimplePageFrame::setContent(QWidget* content) {
    if (content_ == content) return;
    delete content_;
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->show();
    }
    // New content does not resize the frame, so no resize event would come to place it. The
    // handler ignores its argument, which is why null will do.
    resizeEvent(nullptr);
}

bool SimplePageFrame::isWide(const QWidget* context, double maxWidth) {
    return isSimplePageWide(maxWidth, simpleTextScale(context));
}

void SimplePageFrame::resizeEvent(QResizeEvent*) {
    if (!content_) return;
    const int w = std::min(width(), int(kMaxWidth));
    // Told before the content gets its geometry, so that whatever the callback changes is in place
    // when the content is resized.
    if (onLayout) onLayout(QSizeF(w, height()));
    content_->setGeometry((width() - w) / 2, 0, w, height());
}

// ---- page body ----

// The scrolled content of a page body: places the shown blocks itself, so that its height for a
// width is exact and a block that grows or shrinks moves the ones below it.
class SimplePageBodyColumn final : public QWidget {
public:
    explicit SimplePageBodyColumn(SimplePageBody* body) : QWidget(body), body_(body) {}

    bool hasHeightForWidth() const override { return true; }
    // Measuring runs the same code as placing, with `apply` off, so the height announced and the
    // positions given cannot drift apart.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(body_->width(), heightForWidth(body_->width())); }

    // updateGeometry() announces that the height may have changed. The blocks are placed here as
    // well because an unchanged width brings no resize event.
    void relayout() {
        updateGeometry();
        place(width(), true);
    }

    // The blocks for this width; the others are hidden.
    const std::vector<QWidget*>& shown(int width) const {
        if (body_->platformOnly_ && body_->wideChildren_ && wide(width)) return *body_->wideChildren_;
        return body_->children_;
    }

    bool wide(int width) const {
        return body_->platformOnly_ &&
               SimplePageFrame::isWide(this, std::min<double>(width, SimplePageFrame::kMaxWidth));
    }

protected:
    // These events can change the insets or a block's height without changing the column's width.
    // A layout request is what Qt posts to a parent without a layout when a child's size hint
    // changes or it is shown or hidden.
    bool event(QEvent* event) override {
        const QEvent::Type type = event->type();
        if (isPagePaddingEvent(type) || type == QEvent::LayoutRequest ||
            type == vessa::SheetProvider::changeEventType())
            relayout();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Blocks the page hid itself take no room (a child of a page not shown yet counts as shown).
    static bool skipped(const QWidget* block) {
        return !block || (block->isHidden() && block->testAttribute(Qt::WA_WState_ExplicitShowHide));
    }
    static int heightOf(QWidget* child, int width) {
        // A block without a height for its width, or one answering with a negative number, falls
        // back to its size hint. An explicit minimum still holds: a hint of 40 with a minimum of
        // 48 gives 48.
        int h = child->hasHeightForWidth() ? child->heightForWidth(width) : -1;
        if (h < 0) h = child->sizeHint().height();
        // Not the minimum size hint: a column of wrapping texts measures that at its narrowest.
        return std::max(h, child->minimumHeight());
    }

    // Stacks `blocks` 14 apart from `top` in a column `width` wide at `x`; gives the bottom.
    static int stack(const std::vector<QWidget*>& blocks, int x, int top, int width, bool apply) {
        // From a top of 10, blocks of 50 and 30 go to 10 and 74, and the bottom is 104. The gap
        // comes before each shown block but the first, so skipped blocks leave no double gap and
        // an empty list gives `top` back.
        int y = top;
        bool first = true;
        for (QWidget* block : blocks) {
            if (skipped(block)) continue;
            if (!first) y += 14;
            first = false;
            const int h = heightOf(block, width);
            if (apply) block->setGeometry(x, y, width, h);
            y += h;
        }
        return y;
    }

    // Lays the blocks out for `width` (when `apply`) and gives the content's height.
    int place(int width, bool apply) const {
        const std::vector<QWidget*>& blocks = shown(width);
        // shown() returns a reference to one of the body's own two vectors, so the address tells
        // which set was chosen. The switch has to come before stacking, because stack() leaves out
        // hidden blocks and the set coming on may still be hidden.
        if (apply) switchSets(&blocks == &body_->children_ ? false : true);
        const int bottomPad = int(std::round(vessa::bottomInset(this) + 32));
        if (!body_->platformOnly_) {
            const int top = int(std::round(vessa::appBarInset(this) + 6));
            // At a width of 400 the column is 364 wide and starts at 18; at 1000 it stops at 560
            // and starts at 220. Below 36 it is held at 0 rather than going negative.
            const int inner = std::max(0, std::min(width - 36, 560));
            const int x = (width - inner) / 2;
            return stack(blocks, x, top, inner, apply) + bottomPad;
        }
        const bool isWide = wide(width);
        // The frame is capped and centred as in SimplePageFrame, then loses the side margin twice:
        // a narrow frame of 400 leaves 368 for the blocks.
        const int frame = std::min(width, int(SimplePageFrame::kMaxWidth));
        const int side = isWide ? 32 : 16;
        const int top = int(std::round(vessa::appBarInset(this) + (isWide ? 18 : 6)));
        const int x = (width - frame) / 2 + side;
        const int inner = std::max(0, frame - 2 * side);
        // Skipped blocks are dropped first, so that the first block actually visible takes the
        // left column and the test for two columns counts only what will be seen.
        std::vector<QWidget*> visible;
        for (QWidget* block : blocks)
            if (!skipped(block)) visible.push_back(block);
        if (!isWide || visible.size() < 2) return stack(visible, x, top, inner, apply) + bottomPad;
        // With 900 to share, each half is 438 and the right one starts 462 further on, leaving 24
        // between. The right column is measured from the right edge, so the odd pixel of an uneven
        // width goes into the gap.
        const int half = std::max(0, (inner - 24) / 2);
        const int leftBottom = stack({visible.front()}, x, top, half, apply);
        const int rightBottom = stack(std::vector<QWidget*>(visible.begin() + 1, visible.end()),
                                      x + inner - half, top, half, apply);
        // The columns are stacked independently; the taller one sets the height to scroll.
        return std::max(leftBottom, rightBottom) + bottomPad;
    }

    // Shows the set of blocks for the page's width when it is not the one shown.
    void switchSets(bool wideSet) const {
        // An empty activeWide_ equals neither value, so the first call after reset() always goes
        // through.
        if (activeWide_ == wideSet) return;
        activeWide_ = wideSet;
        if (!body_->wideChildren_) return;
        const auto& off = wideSet ? body_->children_ : *body_->wideChildren_;
        const auto& on = wideSet ? *body_->wideChildren_ : body_->children_;
        // Hiding comes first, so a block listed in both sets ends up shown.
        for (QWidget* block : off)
            if (block) block->hide();
        for (QWidget* block : on)
            if (block) block->show();
    }

public:
    void reset() { activeWide_.reset(); }

private:
    SimplePageBody* body_;
    // Empty until a set has been applied to the current blocks. It is mutable because place() is
    // const, as heightForWidth() requires, yet switches the sets when it applies a layout.
    mutable std::optional<bool> activeWide_;
};

SimplePageBody::SimplePageBody(std::vector<QWidget*> children, bool platformOnly,
                               std::optional<std::vector<QWidget*>> wideChildren, QWidget* parent)
    : QWidget(parent), platformOnly_(platformOnly) {
    scroll_ = new vessa::ScrollView(vessa::Axis::vertical, this);
    scroll_->setObjectName("simple-page-body-scroll");
    column_ = new SimplePageBodyColumn(this);
    column_->setObjectName("simple-page-body-column");
    scroll_->setContent(column_);
    // Has to come last: the blocks become children of column_, which is also asked to lay them
    // out.
    setChildren(std::move(children), std::move(wideChildren));
}

SimplePageBody::~SimplePageBody() = default;

void SimplePageBody::setChildren(std::vector<QWidget*> children,
                                 std::optional<std::vector<QWidget*>> wideChildren) {
    // The old blocks may be running the very tap that asked for new ones: they leave the page now
    // and go once that has ended.
    auto retire = [](QWidget* old) {
        if (old) retireWidget(old);
    };
    for (QWidget* old : children_)
        retire(old);
    if (wideChildren_)
        for (QWidget* old : *wideChildren_)
            retire(old);
    children_ = std::move(children);
    wideChildren_ = std::move(wideChildren);
    // The column takes ownership by becoming the parent. setParent() also hides a widget, so the
    // ordinary blocks are shown again below, while the wide ones stay hidden until switchSets()
    // picks them.
    for (QWidget* block : children_)
        if (block) block->setParent(column_);
    if (wideChildren_)
        for (QWidget* block : *wideChildren_)
            if (block) block->setParent(column_);
    for (QWidget* block : children_)
        if (block) block->show();
    // The remembered choice belonged to the old blocks. Without the reset, a page that was wide
    // and stays wide would return early from switchSets() and never show its new wide blocks.
    column_->reset();
    column_->relayout();
}

bool SimplePageBody::isWide() const {
    return column_->wide(scroll_->width());
}

const std::vector<QWidget*>& SimplePageBody::shownChildren() const {
    return column_->shown(scroll_->width());
}

void SimplePageBody::resizeEvent(QResizeEvent*) {
    scroll_->setGeometry(rect());
}

namespace {

// Calls `rebuild` when the page comes to stand under a different theme object. It filters the
// page's events without ever consuming them, and as a child of the page it goes when the page
// does. built_ is kept only to compare addresses and is never read through.
class SimpleThemeWatch final : public QObject {
public:
    SimpleThemeWatch(QWidget* page, std::function<void()> rebuild)
        : QObject(page), page_(page), rebuild_(std::move(rebuild)), built_(&vessa::Theme::of(page)) {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Showing or reparenting counts too, because a page made outside its final parent may find
        // another theme once it is inserted.
        if (type != QEvent::Show && type != QEvent::ParentChange && type != vessa::Theme::changeEventType())
            return false;
        const void* theme = &vessa::Theme::of(page_);
        if (theme != built_) {
            // Recorded before the call, so that events raised during the rebuild do not start
            // another one for the same theme.
            built_ = theme;
            rebuild_();
        }
        return false;
    }

private:
    QWidget* page_;
    std::function<void()> rebuild_;
    const void* built_;
};

} // namespace

// The page owns the watch, so no pointer is kept. The page is taken to be built for its present
// theme already: nothing is called now, and each further call adds another watch.
void rebuildOnThemeChange(QWidget* page, std::function<void()> rebuild) {
    new SimpleThemeWatch(page, std::move(rebuild));
}

// ---- section ----

QWidget* simpleSection(const std::vector<QWidget*>& rows, const std::optional<QString>& title,
                       const std::optional<QString>& footer, QWidget* parent) {
    auto [box, column] = layoutBox(parent, {}, 10);
    auto caption = [box](const QString& text, QMargins margins) {
        auto* label = new vessa::Text(text, box);
        label->setStyle(simpleTextStyle(SimpleTextStyle::caption, box, true));
        label->setContentsMargins(margins);
        return label;
    };
    // Presence decides, not content: an empty string still adds a caption line and its spacing.
    if (title) column->addWidget(caption(*title, {4, 0, 0, 0}));
    column->addWidget(vessa::generateGroup(rows));
    if (footer) column->addWidget(caption(*footer, {4, 0, 4, 0}));
    return box;
}

// ---- icon tile ----

QString simpleFlagPath(const QString& countryCode) {
    // The code goes into the file name unchanged. SimpleIcon passes it in upper case, so "de" asks
    // for DE.svg beside the executable's assets.
    const std::filesystem::path dir(appPath().executableDirPath());
    return QString::fromStdString((dir / "assets/images/flags").string()) + "/" + countryCode + ".svg";
}

SimpleIcon::SimpleIcon(vessa::GlyphPtr glyph, bool accent, std::optional<QString> flag, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(40, 40);
    icon_ = new vessa::GlyphIcon(nullptr, this);
    icon_->setIconSize(20);
    icon_->setGeometry(10, 10, 20, 20);
    setLook(std::move(glyph), accent, std::move(flag));
}

void SimpleIcon::setLook(vessa::GlyphPtr glyph, bool accent, std::optional<QString> flag) {
    // The file is read only when the flag changes, so setting a new glyph or accent costs no disk
    // access. The old bytes are cleared first; a code that fails the test, a missing file or an
    // invalid SVG then leaves flagLoaded_ false and the glyph showing.
    if (flag != flag_) {
        flag_ = std::move(flag);
        flagSvg_.clear();
        flagLoaded_ = false;
        // Country codes come from line names: only two letters make a file name here.
        if (flag_ && flag_->size() == 2 && flag_->at(0).isLetter() && flag_->at(1).isLetter()) {
            QFile file(simpleFlagPath(flag_->toUpper()));
            if (file.open(QIODevice::ReadOnly)) {
                flagSvg_ = file.readAll();
                flagLoaded_ = QSvgRenderer(flagSvg_).isValid();
            }
        }
    }
    glyph_ = std::move(glyph);
    accent_ = accent;
    refresh();
}

void SimpleIcon::refresh() {
    icon_->setGlyph(glyph_);
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    icon_->setColor(accent_ ? scheme.primary : scheme.onSurfaceVariant);
    // The glyph is a child widget and would be drawn over the flag, so it is hidden while a flag
    // is loaded.
    icon_->setVisible(!flagLoaded_);
    update();
}

bool SimpleIcon::event(QEvent* event) {
    // The glyph's colour is set, not inherited: a live theme switch sets it again.
    if (event->type() == vessa::Theme::changeEventType()) refresh();
    return QWidget::event(event);
}

// Colours are looked up from the widget's place in the tree, so a tile made without a parent needs
// them set again once it is put into a page.
void SimpleIcon::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange) refresh();
}

void SimpleIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    const QPainterPath tile = vessa::AppShape::all(16).outerPath(QRectF(rect()));
    painter.fillPath(tile, vessa::colorOf(vessa::raisedSurfaceLevel(this), scheme));
    if (!flagLoaded_) return;
    // Clips the flag to the rounded tile, which is filled first and stays visible wherever the
    // flag does not reach.
    painter.setClipPath(tile);
    QSvgRenderer renderer(flagSvg_);
    QSizeF size = renderer.defaultSize();
    // An SVG without a usable size is taken as 4 to 3. In the 40 by 40 tile that scales to 40 by
    // 30, drawn 5 down from the top.
    if (size.isEmpty()) size = QSizeF(4, 3);
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    renderer.render(&painter,
                    QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

// ---- status badge ----

SimpleDotBadge::SimpleDotBadge(const QString& label, int padY, QWidget* parent)
    : QWidget(parent), label_(label), padY_(padY) {
    // Maximum makes the size hint the widest the badge may get, while a tight layout can still
    // squeeze it; the label is then elided when painted.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SimpleDotBadge::setLabel(const QString& label) {
    const bool resized = label != label_;
    label_ = label;
    if (resized) updateGeometry();
    // Repaints even for the same text, because SimpleStatusBadge::setLook() relies on it when only
    // the tone has changed.
    update();
}

QSize SimpleDotBadge::sizeHint() const {
    const vessa::TextStyle style = simpleTextStyle(SimpleTextStyle::badge, this);
    const QFontMetricsF fm(style.toFont());
    // Across: 9 of padding, a 5 dot, a 5 gap, the text and 9 of padding, so the text starts at 19
    // as in paintEvent(). Rounding up keeps a fractional text width from being elided. With padY 4
    // the height is 25.
    return QSize(int(std::ceil(9 + 5 + 5 + fm.horizontalAdvance(label_) + 9)), padY_ + 17 + padY_);
}

// Leaves the text out, so the badge can shrink to its dot and padding, 28 wide.
QSize SimpleDotBadge::minimumSizeHint() const {
    return QSize(9 + 5 + 5 + 9, padY_ + 17 + padY_);
}

// Leaves antialiasing switched on in the painter, which the callers count on for the dot and the
// sliding pill they draw next.
void paintSimpleRaisedPill(QPainter& painter, const QWidget* widget) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(vessa::AppShape::pill().outerPath(QRectF(widget->rect())),
                     vessa::colorOf(vessa::raisedSurfaceLevel(widget), vessa::colorScheme(widget)));
}

void SimpleDotBadge::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) update();
}

void SimpleDotBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSimpleRaisedPill(painter, this);
    // One colour from the subclass serves both the dot and the text.
    const QColor tone = toneColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone);
    painter.drawEllipse(QRectF(9, (height() - 5) / 2.0, 5, 5));
    vessa::TextStyle style = simpleTextStyle(SimpleTextStyle::badge, this);
    painter.setFont(style.toFont());
    painter.setPen(tone);
    const QRectF textRect(19, 0, std::max(0, width() - 19 - 9), height());
    const QString shown = QFontMetricsF(painter.font()).elidedText(label_, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

SimpleStatusBadge::SimpleStatusBadge(const QString& label, bool positive, QWidget* parent)
    : SimpleDotBadge(label, 4, parent), positive_(positive) {}

void SimpleStatusBadge::setLook(const QString& label, bool positive) {
    if (label == this->label() && positive == positive_) return;
    // Set before setLabel(), whose repaint picks the colour from it.
    positive_ = positive;
    setLabel(label);
}

QColor SimpleStatusBadge::toneColor() const {
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    return positive_ ? vessa::success(scheme) : scheme.primary;
}

// ---- action button ----

QWidget* simpleActionButton(const QString& label, std::function<void()> onPressed, vessa::GlyphPtr glyph,
                            bool primary, bool busy, QWidget* parent) {
    // All colours are resolved here and stored in the button's style, so a theme change calls for
    // a new button.
    const vessa::ColorScheme& scheme = vessa::colorScheme(parent);
    const QColor background =
        primary ? scheme.primary : vessa::colorOf(vessa::raisedSurfaceLevel(parent), scheme);
    const QColor foreground = primary ? scheme.onPrimary : scheme.onSurface;
    vessa::ButtonStyleValues values;
    values.backgroundColor = background;
    values.foregroundColor = foreground;
    values.textStyle = simpleTextStyle(SimpleTextStyle::body, parent, false, primary).withColor(foreground);
    values.minimumSize = QSizeF(0, 40);
    values.padding = QMarginsF(14, 10, 14, 10);
    values.tapTargetSize = vessa::TapTargetSize::shrinkWrap;
    QWidget* icon = nullptr;
    // Busy takes precedence over the glyph and changes only the icon. The callback is handed on as
    // it is, so a caller that wants no second press has to see to that itself.
    if (busy) {
        icon = new vessa::ActivityIndicator({.size = 16});
    } else if (glyph) {
        auto* glyphIcon = new vessa::GlyphIcon(glyph);
        glyphIcon->setIconSize(16);
        icon = glyphIcon;
    }
    return new vessa::FilledButton(label, std::move(onPressed), vessa::ButtonStyle::from(values), icon,
                                   parent);
}

// ---- segmented control ----

SimpleSegmentedControlBase::SimpleSegmentedControlBase(std::vector<QString> labels,
                                                       std::optional<int> selected, QWidget* parent)
    : QWidget(parent), labels_(std::move(labels)), selected_(selected) {
    slide_ = new vessa::AnimationController(std::chrono::milliseconds(250), this);
    // 1 is the rest position: shownAlignment() then gives to_.
    slide_->setValue(1);
    connect(slide_, &vessa::Animation::valueChanged, this, [this] { update(); });
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        auto* segment = new vessa::PressSurface(this);
        auto* text = new vessa::Text(labels_[i], segment);
        text->setTextAlign(vessa::TextAlign::center);
        text->setMaxLines(1);
        text->setSoftWrap(false);
        text->setOverflow(vessa::TextOverflow::ellipsis);
        // Placed by this control, not the surface, so that it spans and centres in its segment.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        segments_.push_back(segment);
        texts_.push_back(text);
    }
    // Both ends are equal, so the first selection appears in place without sliding. With no
    // selection there is no pill to place.
    if (selected_) from_ = to_ = pillAlignment(*selected_, segmentCount());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    restyle();
}

SimpleSegmentedControlBase::~SimpleSegmentedControlBase() = default;

// Spreads the segments over -1 to 1: three give -1, 0 and 1. A single segment gives 0, which also
// avoids dividing by zero.
double SimpleSegmentedControlBase::pillAlignment(int index, int count) {
    if (count <= 1) return 0;
    return 2.0 * index / (count - 1) - 1;
}

double SimpleSegmentedControlBase::shownAlignment() const {
    const double t = vessa::Curves::easeOutCubic()->transform(slide_->value());
    return from_ + (to_ - from_) * t;
}

// The height grows with the text scale but never drops under 52. The 20 covers the 5 pixel margins
// above and below the segments and leaves 10 around the line.
double SimpleSegmentedControlBase::heightFor(double textScale) {
    return std::max(52.0, textScale * metricsOf(SimpleTextStyle::body).lineHeight + 20);
}

QSize SimpleSegmentedControlBase::sizeHint() const {
    return QSize(120 * std::max(1, segmentCount()), int(std::ceil(heightFor(simpleTextScale(this)))));
}

void SimpleSegmentedControlBase::setSelectedIndex(std::optional<int> index) {
    if (index == selected_) return;
    const bool hadPill = selected_.has_value();
    selected_ = index;
    if (index) {
        // Has to run before to_ changes, since shownAlignment() reads from_, to_ and the running
        // slide. A change made in mid-slide therefore continues from where the pill stands; a
        // first selection starts at its own place.
        from_ = hadPill ? shownAlignment() : pillAlignment(*index, segmentCount());
        to_ = pillAlignment(*index, segmentCount());
        // Where motionDuration() gives zero, or there was no pill before, the value goes straight
        // to 1 and the pill jumps.
        if (hadPill && vessa::motionDuration(this, std::chrono::milliseconds(250)).count() > 0)
            slide_->forward(0.0);
        else
            slide_->setValue(1);
    }
    restyle();
    update();
}

void SimpleSegmentedControlBase::restyle() {
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    for (int i = 0; i < segmentCount(); ++i) {
        // An empty selection equals no index, so every segment is then styled as unselected and
        // can be tapped.
        const bool on = selected_ == i;
        vessa::PressSurfaceParams params;
        params.fill = Qt::transparent;
        params.shape = vessa::AppShape::pill();
        params.look = on ? vessa::PressLook::none : vessa::PressLook::ink;
        params.selected = on;
        params.childFills = true;
        // The selected segment gets a callback that does nothing, so tapping it does not reach
        // segmentTapped(). The index is captured by value because the loop goes on changing it.
        params.onPressed =
            on ? std::function<void()>([] {}) : std::function<void()>([this, i] { segmentTapped(i); });
        segments_[std::size_t(i)]->setParams(params);
        texts_[std::size_t(i)]->setStyle(
            simpleTextStyle(SimpleTextStyle::body, this, false, false, on ? 600 : 400)
                .withColor(on ? scheme.onPrimary : scheme.onSurfaceVariant));
    }
}

void SimpleSegmentedControlBase::resizeEvent(QResizeEvent*) {
    const int n = std::max(1, segmentCount());
    const QRect inner = rect().adjusted(5, 5, -5, -5);
    for (int i = 0; i < segmentCount(); ++i) {
        // Each edge is computed from the whole width, so neighbours share it and rounding leaves
        // no gap: 100 pixels in three segments give edges at 33, 66 and 100, and widths of 33, 33
        // and 34.
        const int x0 = inner.left() + inner.width() * i / n;
        const int x1 = inner.left() + inner.width() * (i + 1) / n;
        segments_[std::size_t(i)]->setGeometry(x0, inner.top(), x1 - x0, inner.height());
        // The label spans its segment, centred on both axes.
        vessa::Text* text = texts_[std::size_t(i)];
        const int lineHeight = std::min(inner.height(), text->heightForWidth(x1 - x0));
        text->setGeometry(0, (inner.height() - lineHeight) / 2, x1 - x0, lineHeight);
    }
}

void SimpleSegmentedControlBase::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) restyle();
}

void SimpleSegmentedControlBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSimpleRaisedPill(painter, this);
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    if (!selected_ || segmentCount() == 0) return;
    const QRectF inner = QRectF(rect()).adjusted(5, 5, -5, -5);
    const double pillWidth = inner.width() / segmentCount();
    // Maps -1 to 1 onto the free travel: with 300 inside and three segments the pill is 100 wide,
    // and alignment 0 puts it 100 from the left. The segments lie above this painting with a
    // transparent fill, so the pill shows through them.
    const double x = inner.left() + (inner.width() - pillWidth) * (shownAlignment() + 1) / 2;
    painter.fillPath(vessa::AppShape::pill().outerPath(QRectF(x, inner.top(), pillWidth, inner.height())),
                     scheme.primary);
}

// ---- helpers ----

std::optional<QColor> delayColor(const vessa::ColorScheme& scheme, std::optional<int> delay) {
    // No measurement means no colour, while zero or less is shown as an error. Above that, 599 is
    // still good and 600 is the first warning.
    if (!delay) return std::nullopt;
    if (*delay <= 0) return scheme.error;
    if (*delay < 600) return vessa::success(scheme);
    return vessa::warning(scheme);
}

std::string simpleUpdateTime(DateTime time, const AppLocalizations& l10n) {
    const std::string full = showFull(time); // "2024-01-31 09:05:07", local time
    // Both cuts count on the fixed layout of the full form: in the sample, five characters from
    // position 11 give "09:05" and the first ten give the date. The date must also have the form
    // showDate() produces, or the comparison with today would never match.
    const std::string clock = full.substr(11, 5);
    const std::string today = showDate(appClock().now());
    if (full.substr(0, 10) == today) return l10n.simpleTodayAt(clock);
    return full.substr(0, 10) + " " + clock;
}

void selectGroupProxy(ProviderContainer& container, const std::string& groupName, GroupType groupType,
                      const std::string& proxyName) {
    const bool computed = isComputedSelected(groupType);
    // Groups that are neither computed nor a Selector cannot be chosen by hand: a warning is shown
    // and the selection stays as it is.
    if (!computed && groupType != GroupType::Selector) {
        dialogs().showBanner(QString::fromStdString(currentAppLocalizations().notSelectedTip()),
                             BannerLevel::warning);
        return;
    }
    std::string target = proxyName;
    // In a computed group, choosing the proxy already set sends an empty name, which withdraws the
    // choice. A Selector gets the same name again, since it has no automatic choice to return to.
    if (computed && container.read(proxyNameProvider(groupName)) == proxyName) target.clear();
    container.notifier(proxiesActionProvider).changeProxyDebounce(groupName, target);
}

} // namespace orbelle
