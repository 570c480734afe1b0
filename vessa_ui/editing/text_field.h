// The kit's editing layer (vessa_ui/editing/): text fields, selectable text, selection handles and
// menus, the search field. It stands on the overlays, whose popup routes carry the text menus.
#pragma once
// The kit's text input: `TextField` puts Qt's editor (a line edit, or a plain text edit for several
// lines), frameless on a transparent base in the kit's font and colours, inside the kit's
// `InputDecorator`; its caret is the kit's own (primary, error while the decoration shows one), the
// selection is tinted only while focused, and Qt's context menu is replaced by the kit's text
// selection menu. A touch long press selects the word and releases the card press around the field.
#include "vessa_ui/editing/input_decoration.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/editing/text_selection_menu.h"
#include "vessa_ui/text/text.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace vessa {

class SelectionHandle;
class TextLoupe;
class TextFieldLineEdit;
class TextFieldPlainEdit;

struct TextFieldParams {
    // None: the field keeps a controller of its own.
    TextEditingController* controller = nullptr;
    // None: no decorator around the text.
    std::optional<InputDecoration> decoration = InputDecoration{};
    std::optional<TextStyle> style = std::nullopt;
    TextAlign textAlign = TextAlign::start;
    std::optional<TextAlignVertical> textAlignVertical = std::nullopt;
    bool readOnly = false;
    // None: shown unless read-only.
    std::optional<bool> showCursor = std::nullopt;
    bool autofocus = false;
    bool obscureText = false;
    // 1: a line edit; more: a plain text edit of that many lines; none: as many as the text has.
    std::optional<int> maxLines = 1;
    std::function<void(const QString&)> onChanged = nullptr;
    std::function<void()> onEditingComplete = nullptr;
    std::function<void(const QString&)> onSubmitted = nullptr;
    std::vector<TextInputFormatter> inputFormatters = {};
    // What an autofill service may put in ("username", "email", "password", "newPassword",
    // "oneTimeCode", ...); the input method hears the matching hints (no learning from passwords).
    std::vector<QString> autofillHints = {};
    // None: the decoration's.
    std::optional<bool> enabled = std::nullopt;
    double cursorWidth = 2;
    bool enableInteractiveSelection = true;
    // None: the text cursor when enabled, the arrow when not.
    std::optional<Qt::CursorShape> mouseCursor = std::nullopt;
    // Left out of Tab traversal (selectable text).
    bool skipTraversal = false;
    // Given to accessibility as the field's name; none: the hint text (or the hint label's).
    std::optional<QString> accessibleName = std::nullopt;
};

class TextField : public QWidget {
    Q_OBJECT
public:
    explicit TextField(TextFieldParams params = {}, QWidget* parent = nullptr);
    ~TextField() override;

    TextEditingController* controller() const { return controller_; }
    QWidget* editor() const;
    // The line edit of a single-line field, else none.
    QLineEdit* lineEdit() const;
    QPlainTextEdit* plainTextEdit() const;
    InputDecorator* decorator() const { return decorator_; }
    const TextFieldParams& params() const { return params_; }

    const std::optional<InputDecoration>& decoration() const { return params_.decoration; }
    void setDecoration(std::optional<InputDecoration> decoration);
    void setStyle(std::optional<TextStyle> style);
    void setReadOnly(bool readOnly);
    void setObscureText(bool obscure);
    void setFieldEnabled(std::optional<bool> enabled);
    void setInputFormatters(std::vector<TextInputFormatter> formatters);
    const std::vector<QString>& autofillHints() const { return params_.autofillHints; }
    // An autofill service's value, taken as the user's edit (formatted, then reported); a disabled
    // or read-only field keeps its text.
    void autofill(const TextEditingValue& value);
    void setOnChanged(std::function<void(const QString&)> onChanged) {
        params_.onChanged = std::move(onChanged);
    }

    // The field's own enabled flag, else the decoration's, else true.
    bool isFieldEnabled() const;
    bool hasFieldFocus() const;
    bool isHovering() const;
    // The style the text is shown in.
    TextStyle effectiveStyle() const;
    QColor cursorColor() const;
    // Only while focused.
    std::optional<QColor> selectionColor() const;
    // Whether the caret is painted right now (it blinks while focused).
    bool caretVisible() const;

    // The menu: what it depends on, the platform's buttons, the kit's buttons and where it opens.
    EditableMenuState menuState() const;
    std::vector<ContextMenuButtonItem> platformButtonItems() const;
    std::vector<ContextMenuButtonItem> contextMenuButtonItems() const;
    TextSelectionToolbarAnchors contextMenuAnchors() const;
    // Opens the kit's menu (at `globalPosition` when given, else at the selection).
    void showToolbar(std::optional<QPointF> globalPosition = std::nullopt);
    void hideToolbar();
    bool isToolbarShown() const;
    void selectAll();
    // Selects the word at the caret.
    void selectWordAtCursor();
    // The touch selection handles show (touch platforms only).
    bool showsSelectionHandles() const { return showHandles_; }
    SelectionHandle* startHandle() const;
    SelectionHandle* endHandle() const;
    // The loupe while a handle is dragged on a touch platform (hiding after the drag), else none.
    TextLoupe* loupe() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    template <class Base> friend class TextFieldEditor;

    void buildEditor();
    void apply();
    void applyPalette();
    void applyDecoration();
    void syncFromEditor(bool userEdit);
    void syncToEditor();
    TextEditingValue readEditor() const;
    void writeEditor(const TextEditingValue& value);
    // Replaces the multi-line editor's text with a formatted edit, in the same undo step.
    void rewritePlainEdit(const TextEditingValue& value);
    void editorFocusChanged(bool focused);
    void editorContextMenu(QPoint local, QPointF global, bool byMouse);
    void editorLongPress(QPoint local);
    void editorPressed(bool byTouch);
    void updateHandles();
    void followWithLoupe(QPointF global);
    bool isDesktop() const;
    QRect editorRectOf(Qt::InputMethodQuery query) const;

    TextFieldParams params_;
    TextEditingController* controller_ = nullptr;
    TextFieldLineEdit* line_ = nullptr;
    TextFieldPlainEdit* plain_ = nullptr;
    InputDecorator* decorator_ = nullptr;
    bool syncing_ = false;
    bool showHandles_ = false;
    std::optional<QPointF> secondaryTapPosition_;
    QPointer<SelectionHandle> startHandle_;
    QPointer<SelectionHandle> endHandle_;
    QPointer<TextLoupe> loupe_;
    bool autofocused_ = false;
};

// A text field whose value is the form's: `didChange` sets the text when it differs; the field's own
// edits call it before the caller's `onChanged`.
class TextFormField : public TextField {
    Q_OBJECT
public:
    explicit TextFormField(TextFieldParams params = {}, QWidget* parent = nullptr);
    const QString& value() const { return value_; }
    void didChange(const QString& value);

private:
    QString value_;
    std::function<void(const QString&)> userOnChanged_;
};

} // namespace vessa
