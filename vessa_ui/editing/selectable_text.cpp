/*
 * Offers two ways to select text that cannot be edited. SelectableText shows one span in a
 * read-only TextField: SpanController holds the text and its styled ranges, and each new span
 * makes the widget format the document again. SelectionArea spans a selection over the Text labels
 * below its child, which it watches through an event filter. Its positions pair an index into
 * labels() with a text offset, and that list is gathered anew on each use, so an index holds only
 * while the same labels are visible in the same order. Mouse, finger, handles and menu all change
 * the selection through setSelection(), which repaints the highlights and refreshes handles and
 * menu.
 */
#include "vessa_ui/editing/selectable_text.h"

#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/editing/text_selection_controls.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text_selection_color.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>

namespace vessa {

// The base class is initialised before span_, so span.text is read before the span is moved from.
SpanController::SpanController(TextSpan span, QObject* parent)
    : TextEditingController(span.text, parent), span_(std::move(span)) {}

void SpanController::setSpan(TextSpan span) {
    // Compared before the span is moved and the value replaced. The same text with new ranges
    // keeps the user's selection; a different text drops it, since the old offsets would point
    // into other words.
    const bool sameText = span.text == text();
    span_ = std::move(span);
    setValue({span_.text, sameText ? selection() : TextSelection{}});
    // Sent even when the text is unchanged, because the ranges may differ and the value alone does
    // not show that.
    Q_EMIT spanChanged();
}

// ---- selectable text ----

namespace {
QTextCharFormat selectableTextFormat(const TextStyle& style) {
    QTextCharFormat format;
    if (style.fontFamily)
        format.setFontFamilies(QStringList{*style.fontFamily} +
                               style.fontFamilyFallback.value_or(QStringList()));
    // Pixels to points at 96 dpi: a size of 16 becomes 12. Properties the style leaves out stay
    // unset in the format, so merging it does not disturb what the text already has.
    if (style.fontSize) format.setFontPointSize(*style.fontSize * 0.75);
    if (style.fontWeight) format.setFontWeight(*style.fontWeight);
    if (style.color) format.setForeground(*style.color);
    if (style.decoration == TextDecoration::underline) format.setFontUnderline(true);
    if (style.decoration == TextDecoration::lineThrough) format.setFontStrikeOut(true);
    return format;
}
} // namespace

SelectableText::SelectableText(SelectableTextParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName("selectable-text");
    controller_ = new SpanController(spanOf(), this);
    TextFieldParams p;
    p.controller = controller_;
    p.decoration = std::nullopt;
    p.style = ambientStyle();
    p.textAlign = params_.textAlign;
    p.maxLines = params_.maxLines;
    p.readOnly = true;
    p.showCursor = false;
    p.skipTraversal = true;
    p.mouseCursor = Qt::IBeamCursor;
    // Taken before p is moved into the field; event() compares against it to tell whether the
    // surrounding style changed.
    builtStyle_ = *p.style;
    field_ = new TextField(std::move(p), this);
    setFocusProxy(field_);
    if (QPlainTextEdit* edit = field_->plainTextEdit())
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(controller_, &SpanController::spanChanged, this, [this] {
        applyRanges();
        updateGeometry();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth(), and wrapped text would not get the
    // height its width calls for.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The first span was set before the connection above existed, so its ranges are applied by
    // hand.
    applyRanges();
}

SelectableText::~SelectableText() = default;

TextStyle SelectableText::ambientStyle() const {
    TextStyle style = DefaultTextStyle::of(this).style;
    if (params_.style) style = style.merge(*params_.style);
    return style;
}

bool SelectableText::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Texts are mostly built before they are placed (a dialog's message): the surrounding style is
    // only known once the text sits in its tree, so it is read again whenever that may change.
    if (field_ && (type == QEvent::ParentChange || type == QEvent::Show ||
                   type == DefaultTextStyle::changeEventType() || type == Theme::changeEventType())) {
        const TextStyle style = ambientStyle();
        // Show and parent changes often arrive with the style unchanged; the comparison spares the
        // field and the layout that work.
        if (style != builtStyle_) {
            builtStyle_ = style;
            field_->setStyle(style);
            updateGeometry();
        }
    }
    return QWidget::event(event);
}

TextSpan SelectableText::spanOf() const {
    // A span wins over plain data. The setters rely on this: setData() has to drop the span, or
    // its text would stay hidden behind it.
    if (params_.textSpan) return *params_.textSpan;
    return TextSpan{params_.data.value_or(QString())};
}

void SelectableText::setData(const QString& data) {
    // Equal data is no reason to stop while a span is set, because then the span is what is shown.
    if (params_.data == data && !params_.textSpan) return;
    params_.data = data;
    params_.textSpan.reset();
    controller_->setSpan(spanOf());
}

void SelectableText::setTextSpan(const TextSpan& span) {
    if (params_.textSpan == span) return;
    params_.textSpan = span;
    controller_->setSpan(spanOf());
}

void SelectableText::applyRanges() {
    QPlainTextEdit* edit = field_->plainTextEdit();
    if (!edit) return;
    // Formatting changes the document, which the edit would otherwise announce through its own
    // signals, such as textChanged, as if the text had been edited.
    const QSignalBlocker blocker(edit);
    QTextCursor all(edit->document());
    all.select(QTextCursor::Document);
    // Wipes the formats of the previous span first, since merging below only adds to what is
    // there.
    all.setCharFormat(QTextCharFormat());
    const int size = int(controller_->text().size());
    for (const TextStyleRange& range : controller_->span().ranges) {
        // Ranges may reach past the text. With 10 characters, a start of 8 and a length of 5 give
        // 8 to 10, while a start of 12 gives 10 to 10 and is skipped.
        const int start = std::clamp(range.start, 0, size),
                  end = std::clamp(range.start + range.length, 0, size);
        if (start >= end) continue;
        QTextCursor c(edit->document());
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        // Merged rather than set, so overlapping ranges combine; where both set the same property,
        // the later range wins.
        c.mergeCharFormat(selectableTextFormat(range.style));
    }
}

int SelectableText::heightForWidth(int width) const {
    TextPainter painter;
    painter.setText(controller_->text());
    painter.setStyle(field_->effectiveStyle());
    painter.setMaxLines(params_.maxLines);
    painter.layout(0, width);
    // Rounded up, as a height of 37.2 cut to 37 would clip the last line.
    return int(std::ceil(painter.size().height()));
}

QSize SelectableText::sizeHint() const {
    TextPainter painter;
    painter.setText(controller_->text());
    painter.setStyle(field_->effectiveStyle());
    const int width = int(std::ceil(painter.maxIntrinsicWidth())) + 4;
    // The height is measured at the very width returned, so the two belong together: an intrinsic
    // width of 100.3 gives 101 + 4 = 105, and the text is laid out at 105.
    return QSize(width, heightForWidth(width));
}

void SelectableText::resizeEvent(QResizeEvent*) {
    field_->setGeometry(rect());
}

// ---- selection area ----

namespace {
bool selectionAreaTouchEvent(const QMouseEvent* event) {
    // A finger can also arrive as a mouse event synthesized by the system or by Qt, so the event's
    // source is asked as well as its device, which may be null.
    const QPointingDevice* device = event->pointingDevice();
    return (device && device->type() == QInputDevice::DeviceType::TouchScreen) ||
           event->source() == Qt::MouseEventSynthesizedBySystem ||
           event->source() == Qt::MouseEventSynthesizedByQt;
}
} // namespace

SelectionArea::SelectionArea(QWidget* parent) : QWidget(parent), longPress_(std::make_unique<KitTimer>()) {
    setObjectName("selection-area");
    setFocusPolicy(Qt::ClickFocus);
}

SelectionArea::~SelectionArea() {
    // The menu was opened for this area and must not stay up after it; a menu shown for another
    // widget is left alone.
    if (ContextMenuController::isShownFor(this)) ContextMenuController::removeAny();
}

void SelectionArea::setChild(QWidget* child) {
    // Deleted only once control is back in the event loop, so a handler of the old child may
    // itself call setChild().
    if (child_) child_->deleteLater();
    child_ = child;
    if (!child) return;
    child->setParent(this);
    child->setGeometry(rect());
    // setParent() hides a widget, so it has to be shown again.
    child->show();
    watch(child);
}

void SelectionArea::watch(QWidget* widget) {
    // Qt hands events to the widget under the pointer, so each descendant needs the filter, not
    // just the child. Watching a widget twice is harmless: Qt keeps one entry per filter object.
    widget->installEventFilter(this);
    for (QWidget* w : widget->findChildren<QWidget*>())
        w->installEventFilter(this);
}

std::vector<Text*> SelectionArea::labels() const {
    std::vector<Text*> found;
    if (!child_) return found;
    // findChildren() leaves out the object it is called on, so a child that is itself a label is
    // added here.
    if (auto* own = qobject_cast<Text*>(child_.data())) found.push_back(own);
    for (Text* t : child_->findChildren<Text*>())
        if (t->isVisibleTo(child_)) found.push_back(t);
    std::vector<QRectF> rects;
    // Labels may have different parents, so their rectangles are mapped to the area before they
    // are put in order.
    for (Text* t : found)
        rects.emplace_back(QRectF(t->mapTo(this, QPoint(0, 0)), QSizeF(t->size())));
    std::vector<Text*> ordered;
    for (std::size_t i : readingOrder(rects, layoutDirection() == Qt::RightToLeft))
        ordered.push_back(found[i]);
    return ordered;
}

std::optional<SelectionAreaPosition> SelectionArea::positionAt(QPoint global, bool clampToNearest) const {
    const std::vector<Text*> list = labels();
    if (list.empty()) return std::nullopt;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Text* t = list[i];
        const QPoint local = t->mapFromGlobal(global);
        if (t->rect().contains(local)) return SelectionAreaPosition{int(i), t->offsetAt(local)};
    }
    if (!clampToNearest) return std::nullopt;
    // Past the labels: the end of the last label that starts before the point in reading order.
    const QPoint at = mapFromGlobal(global);
    // A point before all labels keeps this start value and so selects from the beginning of the
    // first label.
    SelectionAreaPosition best{0, 0};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QRect r(list[i]->mapTo(this, QPoint(0, 0)), list[i]->size());
        // With labels at y 0 to 19 and 30 to 49, a point at y = 25 is after the first but not the
        // second, so it gives the end of the first.
        const bool after = at.y() > r.bottom() || (at.y() >= r.top() && at.x() > r.right());
        if (after)
            best = {int(i), int(list[i]->text().size())};
        else if (at.y() >= r.top() && at.y() <= r.bottom()) {
            // The point is on this label's row but not past its right edge. Stopping here keeps
            // later labels from replacing the result.
            best = {int(i), list[i]->offsetAt(list[i]->mapFromGlobal(global))};
            break;
        }
    }
    return best;
}

void SelectionArea::setSelection(std::optional<SelectionAreaPosition> base,
                                 std::optional<SelectionAreaPosition> extent) {
    // Stored first, because everything called below reads these two. base_ is the end that stays
    // and extent_ the one that moves; extent_ may lie before base_, so readers sort them with min
    // and max.
    base_ = base;
    extent_ = extent;
    paintHighlights();
    updateHandles();
    if (ContextMenuController::isShownFor(this)) {
        // The edit bar of a finger's selection follows it; the pointer's menu stays where it opened.
        TextSelectionMenu* menu = ContextMenuController::current();
        menu->update(showHandles_ ? selectionAnchors() : menu->anchors(), contextMenuButtonItems());
    }
}

bool SelectionArea::isDesktop() const {
    return isDesktopPlatform(Theme::of(this).platform());
}

void SelectionArea::selectWordAt(QPoint global) {
    // A point on no label leaves the selection as it was, unlike a plain press, which goes to the
    // nearest text.
    const std::optional<SelectionAreaPosition> at = positionAt(global, false);
    if (!at) return;
    const std::vector<Text*> list = labels();
    const auto [start, end] = wordBoundaryAt(list[std::size_t(at->label)]->text(), at->offset);
    if (start < end)
        setSelection(SelectionAreaPosition{at->label, start}, SelectionAreaPosition{at->label, end});
    else
        setSelection(at, at);
}

std::optional<std::pair<QRectF, QRectF>> SelectionArea::selectionCarets() const {
    if (!base_ || !extent_) return std::nullopt;
    const SelectionAreaPosition s = std::min(*base_, *extent_), e = std::max(*base_, *extent_);
    const std::vector<Text*> list = labels();
    // Labels may have been hidden since the selection was made. Checking the later end is enough,
    // as the earlier one never has a higher index.
    if (e.label >= int(list.size())) return std::nullopt;
    const auto caretOf = [this, &list](const SelectionAreaPosition& p) {
        Text* label = list[std::size_t(p.label)];
        return label->caretRect(p.offset).translated(QPointF(label->mapTo(this, QPoint(0, 0))));
    };
    return std::make_pair(caretOf(s), caretOf(e));
}

TextSelectionToolbarAnchors SelectionArea::selectionAnchors() const {
    const auto carets = selectionCarets();
    if (!carets) return {QPointF(mapToGlobal(QPointF(0, 0))), std::nullopt};
    return {mapToGlobal(carets->first.topLeft()), mapToGlobal(carets->second.bottomLeft())};
}

void SelectionArea::showToolbarAtSelection() {
    ContextMenuController::show(
        std::make_unique<TextSelectionMenu>(this, selectionAnchors(), contextMenuButtonItems()));
}

void SelectionArea::updateHandles() {
    // Handles need all three: a selection made by finger, a platform that is not a desktop, and at
    // least one selected character.
    const auto carets = showHandles_ && !isDesktop() && hasSelection() ? selectionCarets() : std::nullopt;
    if (!carets) {
        if (startHandle_) startHandle_->hide();
        if (endHandle_) endHandle_->hide();
        return;
    }
    const auto& [start, end] = *carets;
    placeSelectionHandles(
        this, startHandle_, endHandle_, start, end,
        [this](bool isStart, QPointF global) { dragHandle(isStart, global); },
        [this] {
            if (loupe_) loupe_->hide();
        });
}

void SelectionArea::dragHandle(bool start, QPointF global) {
    if (!base_ || !extent_) return;
    const std::optional<SelectionAreaPosition> at = positionAt(global.toPoint(), true);
    if (!at) return;
    // The other end stays where it is.
    const SelectionAreaPosition fixed = start ? std::max(*base_, *extent_) : std::min(*base_, *extent_);
    setSelection(fixed, at);
    const std::vector<Text*> list = labels();
    Text* label = list[std::size_t(at->label)];
    followWithLoupe(global,
                    label->caretRect(at->offset).translated(QPointF(label->mapTo(this, QPoint(0, 0)))));
}

void SelectionArea::followWithLoupe(QPointF global, const QRectF& caret) {
    if (!isDesktop()) followWithTextLoupe(this, loupe_, global, caret);
}

void SelectionArea::touchLongPress() {
    touchSelecting_ = true;
    // Set before the word is selected, because setSelection() places the handles and reads this
    // flag.
    showHandles_ = true;
    selectWordAt(touchAt_);
    if (!hasSelection()) {
        showHandles_ = false;
        return;
    }
    showToolbarAtSelection();
}

void SelectionArea::paintHighlights() {
    const std::vector<Text*> list = labels();
    const QColor color = textSelectionColorOf(colorScheme(this));
    const bool any = base_ && extent_ && *base_ != *extent_;
    const SelectionAreaPosition s = any ? std::min(*base_, *extent_) : SelectionAreaPosition{};
    const SelectionAreaPosition e = any ? std::max(*base_, *extent_) : SelectionAreaPosition{};
    // Visits every label, not just the selected ones, so that highlights of the previous selection
    // go. With lengths 5, 7 and 4, a selection from (0, 3) to (2, 2) marks 3 to 5, 0 to 7 and 0 to
    // 2.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int index = int(i);
        if (!any || index < s.label || index > e.label) {
            list[i]->setSelectionHighlight(std::nullopt);
            continue;
        }
        const int start = index == s.label ? s.offset : 0;
        const int end = index == e.label ? e.offset : int(list[i]->text().size());
        list[i]->setSelectionHighlight(start < end ? std::optional(std::make_pair(start, end)) : std::nullopt,
                                       color);
    }
}

QString SelectionArea::selectedText() const {
    if (!base_ || !extent_ || *base_ == *extent_) return QString();
    const SelectionAreaPosition s = std::min(*base_, *extent_), e = std::max(*base_, *extent_);
    const std::vector<Text*> list = labels();
    QStringList parts;
    // Cuts the same pieces that paintHighlights() marks and joins them with line breaks. Empty
    // pieces are left out, so they add no blank lines, and the second bound covers a label list
    // that has become shorter.
    for (int i = s.label; i <= e.label && i < int(list.size()); ++i) {
        const QString& text = list[std::size_t(i)]->text();
        const int start = i == s.label ? s.offset : 0;
        const int end = i == e.label ? e.offset : int(text.size());
        if (end > start) parts << text.mid(start, end - start);
    }
    return parts.join(QLatin1Char('\n'));
}

bool SelectionArea::hasSelection() const {
    // Asks for characters, not just two different ends: from the end of one label to offset 0 of
    // the next, the ends differ but nothing is selected.
    return !selectedText().isEmpty();
}

void SelectionArea::selectAll() {
    const std::vector<Text*> list = labels();
    if (list.empty()) return;
    setSelection(SelectionAreaPosition{0, 0},
                 SelectionAreaPosition{int(list.size()) - 1, int(list.back()->text().size())});
}

void SelectionArea::clearSelection() {
    setSelection(std::nullopt, std::nullopt);
}

void SelectionArea::copy() {
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && hasSelection())
        clipboard->setText(selectedText());
}

std::vector<ContextMenuButtonItem> SelectionArea::contextMenuButtonItems() const {
    // The callbacks are handed to the menu and may be run later, so they hold a guarded pointer
    // that turns null with the area. The const_cast is needed because selectAll() changes the
    // area.
    QPointer<SelectionArea> self(const_cast<SelectionArea*>(this));
    std::vector<ContextMenuButtonItem> items;
    if (hasSelection())
        items.push_back({ContextMenuButtonType::copy, std::nullopt, [self] {
                             if (self) self->copy();
                         }});
    const std::vector<Text*> list = labels();
    // Select all is offered only while it would change something. Without labels both items drop
    // out and the list is empty.
    const bool everything = base_ && extent_ && std::min(*base_, *extent_) == SelectionAreaPosition{0, 0} &&
                            !list.empty() &&
                            std::max(*base_, *extent_) ==
                                SelectionAreaPosition{int(list.size()) - 1, int(list.back()->text().size())};
    if (!list.empty() && !everything)
        items.push_back({ContextMenuButtonType::selectAll, std::nullopt, [self] {
                             if (self) self->selectAll();
                         }});
    return items;
}

void SelectionArea::showToolbar(QPointF globalPosition) {
    ContextMenuController::show(std::make_unique<TextSelectionMenu>(
        this, TextSelectionToolbarAnchors{globalPosition, std::nullopt}, contextMenuButtonItems()));
}

bool SelectionArea::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Widgets added later are watched as well, together with what they already contain.
        if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(added);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only presses on text or bare containers select; controls keep their own presses.
        const bool plain = qobject_cast<Text*>(watched) ||
                           watched->metaObject() == &QWidget::staticMetaObject || watched == child_;
        if (mouse->button() != Qt::LeftButton || !plain) break;
        // Copy and select all arrive in keyPressEvent() only while the area has the focus.
        setFocus(Qt::MouseFocusReason);
        const QPoint global = mouse->globalPosition().toPoint();
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The first press of the double click started a drag; unless that has ended, the next
            // move would replace the chosen word.
            dragging_ = false;
            selectWordAt(global);
            return true;
        }
        if (selectionAreaTouchEvent(mouse) && !isDesktop()) {
            // A finger selects only by a long press; a tap clears the selection on release.
            touchDown_ = true;
            touchSelecting_ = false;
            touchAt_ = global;
            longPress_->start(std::chrono::milliseconds(500), [this] { touchLongPress(); });
            return true;
        }
        // Cleared before setSelection(), which would otherwise place the handles again for a mouse
        // selection.
        showHandles_ = false;
        const auto at = positionAt(global, true);
        // Both ends start at the pressed point: this clears the old selection and sets the anchor
        // that the moves below extend from.
        setSelection(at, at);
        dragging_ = true;
        return true;
    }
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (touchDown_) {
            if (touchSelecting_)
                setSelection(base_, positionAt(global, true));
            else if (longPress_->isActive() && (global - touchAt_).manhattanLength() > 18)
                longPress_->cancel();
            return true;
        }
        if (!dragging_) break;
        setSelection(base_, positionAt(global, true));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (touchDown_) {
            touchDown_ = false;
            // A timer still running means a tap: neither the long press nor a cancelling move came
            // first. The menu is removed before the selection is cleared, so setSelection() has no
            // menu to update.
            if (longPress_->isActive()) {
                longPress_->cancel();
                showHandles_ = false;
                if (ContextMenuController::isShownFor(this)) ContextMenuController::removeAny();
                clearSelection();
            }
            touchSelecting_ = false;
            return true;
        }
        if (!dragging_) break;
        dragging_ = false;
        return true;
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        setFocus(Qt::MouseFocusReason);
        // The selection is left as it is, so the menu can offer to copy it.
        showToolbar(QPointF(menu->globalPos()));
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SelectionArea::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectionArea::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The handles go with the focus, unless the menu they belong to took it.
    if (!ContextMenuController::isShownFor(this)) {
        // Only the handles go. Both ends are kept, so the highlight stays and the text can still
        // be copied once the focus returns.
        showHandles_ = false;
        updateHandles();
    }
}

void SelectionArea::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

SelectionHandle* SelectionArea::startHandle() const {
    return startHandle_;
}

SelectionHandle* SelectionArea::endHandle() const {
    return endHandle_;
}

TextLoupe* SelectionArea::loupe() const {
    return loupe_;
}

QSize SelectionArea::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize();
}

} // namespace vessa
