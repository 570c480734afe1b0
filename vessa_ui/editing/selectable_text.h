#pragma once
// Read-only text the user can select: `SelectableText` (one text, optionally with stretches in other
// styles; Tab passes over it) and `SelectionArea`, which lets a mouse drag select across the kit's
// `Text` labels inside it in reading order, copies with Ctrl+C and opens the kit's menu.
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/editing/text_selection_menu.h"
#include "vessa_ui/text/text.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vessa {

class KitTimer;
class SelectionHandle;
class TextField;
class TextLoupe;

// A text with styled stretches; editing sees only the plain text.
struct TextSpan {
    QString text;
    std::vector<TextStyleRange> ranges = {};
    bool operator==(const TextSpan&) const = default;
};

// A controller whose text is always its span's plain text.
class SpanController : public TextEditingController {
    Q_OBJECT
public:
    explicit SpanController(TextSpan span, QObject* parent = nullptr);
    const TextSpan& span() const { return span_; }
    // The selection stays when the plain text is unchanged and is dropped otherwise.
    void setSpan(TextSpan span);

Q_SIGNALS:
    void spanChanged();

private:
    TextSpan span_;
};

struct SelectableTextParams {
    std::optional<QString> data = std::nullopt;
    std::optional<TextSpan> textSpan = std::nullopt;
    std::optional<TextStyle> style = std::nullopt;
    TextAlign textAlign = TextAlign::start;
    // None: as many lines as the text needs.
    std::optional<int> maxLines = std::nullopt;
};

class SelectableText : public QWidget {
    Q_OBJECT
public:
    explicit SelectableText(SelectableTextParams params, QWidget* parent = nullptr);
    ~SelectableText() override;

    // A new text or span replaces the shown one in place (focus and, for equal text, the selection stay).
    void setData(const QString& data);
    void setTextSpan(const TextSpan& span);
    SpanController* controller() const { return controller_; }
    TextField* field() const { return field_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TextSpan spanOf() const;
    TextStyle ambientStyle() const;
    void applyRanges();

    SelectableTextParams params_;
    TextStyle builtStyle_;
    SpanController* controller_;
    TextField* field_;
};

// A place in the labels of a selection area: the label's index in reading order and an offset.
struct SelectionAreaPosition {
    int label = 0;
    int offset = 0;
    bool operator==(const SelectionAreaPosition&) const = default;
    auto operator<=>(const SelectionAreaPosition&) const = default;
};

// A mouse drag selects, a double click selects the word. On a touch platform a long press selects
// the word, shows the selection handles and the edit bar; dragging a handle moves that end of the
// selection under the loupe, and a tap clears it.
class SelectionArea : public QWidget {
    Q_OBJECT
public:
    explicit SelectionArea(QWidget* parent = nullptr);
    ~SelectionArea() override;
    // The content; it fills the area.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // The labels in reading order.
    std::vector<Text*> labels() const;
    // The selected text, labels joined by new lines.
    QString selectedText() const;
    bool hasSelection() const;
    void selectAll();
    void clearSelection();
    void copy();
    // Selects the word under `global` (nothing between words).
    void selectWordAt(QPoint global);
    std::vector<ContextMenuButtonItem> contextMenuButtonItems() const;
    void showToolbar(QPointF globalPosition);
    // Opens the menu at the selection (the edit bar on touch).
    void showToolbarAtSelection();
    const std::optional<SelectionAreaPosition>& selectionBase() const { return base_; }
    const std::optional<SelectionAreaPosition>& selectionExtent() const { return extent_; }
    // Touch platforms only, while a selection made by a finger lasts.
    bool showsSelectionHandles() const { return showHandles_; }
    SelectionHandle* startHandle() const;
    SelectionHandle* endHandle() const;
    // While (and shortly after) a handle is dragged on a touch platform.
    TextLoupe* loupe() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::optional<SelectionAreaPosition> positionAt(QPoint global, bool clampToNearest) const;
    void setSelection(std::optional<SelectionAreaPosition> base, std::optional<SelectionAreaPosition> extent);
    void paintHighlights();
    void watch(QWidget* widget);
    bool isDesktop() const;
    // The start and end of the selection as carets in this widget, in reading order.
    std::optional<std::pair<QRectF, QRectF>> selectionCarets() const;
    TextSelectionToolbarAnchors selectionAnchors() const;
    void updateHandles();
    void dragHandle(bool start, QPointF global);
    void followWithLoupe(QPointF global, const QRectF& caret);
    void touchLongPress();

    QPointer<QWidget> child_;
    std::optional<SelectionAreaPosition> base_;
    std::optional<SelectionAreaPosition> extent_;
    bool dragging_ = false;
    bool showHandles_ = false;
    // A finger's press: where it went down, and whether its long press selected.
    std::unique_ptr<KitTimer> longPress_;
    QPoint touchAt_;
    bool touchSelecting_ = false;
    bool touchDown_ = false;
    QPointer<SelectionHandle> startHandle_;
    QPointer<SelectionHandle> endHandle_;
    QPointer<TextLoupe> loupe_;
};

} // namespace vessa
