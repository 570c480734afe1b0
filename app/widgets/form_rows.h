// Rows of the settings forms: a label on the start side and a value field on the end side, in the
// kit's grouped row, and the text fields that go into them (a plain one and a secret one whose eye
// button shows and hides the text).
#pragma once

#include "app/widgets/filled_widget.h"
#include "vessa_ui/editing/text_editing.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {
class DecorationListItem;
class IconButton;
class TextFormField;
class TooltipLabel;
struct Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
} // namespace vessa

namespace orbelle {

class FormRowContent;

// One labelled row of a form. The label takes at most (W − 16) × 0.5 of the row's content width W
// and one line; cut, it offers its full text as a tooltip. The field takes the rest, end-aligned.
class FormRow : public FilledWidget {
    Q_OBJECT
public:
    // Takes over `field`.
    FormRow(const QString& label, QWidget* field, bool hasError = false, QWidget* parent = nullptr);

    static double labelMaxWidth(double contentWidth) { return (contentWidth - 16) * 0.5; }

    bool hasError() const { return hasError_; }
    // Draws the row on the error-container colour.
    void setHasError(bool hasError);

    vessa::DecorationListItem* item() const { return item_; }
    vessa::TooltipLabel* label() const;
    QWidget* field() const;
    // The box the field sits in (list-row height, the field at its end).
    QWidget* fieldBox() const;

protected:
    bool event(QEvent* event) override;

private:
    FormRowContent* content_;
    vessa::DecorationListItem* item_;
    bool hasError_;
};

// What the action key of a field does after `onSubmitted`: nothing more, or move on to the next field.
enum class FormRowInputAction { done, next };

struct FormRowTextFieldParams {
    // Owned by the form's state; none: the field keeps one of its own.
    vessa::TextEditingController* controller = nullptr;
    std::optional<QString> hint = std::nullopt;
    // The kind of text, as input-method hints (digits, URL, e-mail characters).
    Qt::InputMethodHints inputHints = Qt::ImhNone;
    FormRowInputAction textInputAction = FormRowInputAction::done;
    std::vector<vessa::TextInputFormatter> inputFormatters = {};
    bool obscureText = false;
    bool autocorrect = true;
    bool enableSuggestions = true;
    // Holds a secret even while shown: input methods are told not to learn or suggest it.
    bool sensitive = false;
    std::function<void(const QString&)> onChanged = nullptr;
    // Run by Return (the keyboard's action key).
    std::function<void(const QString&)> onSubmitted = nullptr;
};

// A borderless, collapsed text field whose text and hint are end-aligned.
class FormRowTextField : public QWidget {
    Q_OBJECT
public:
    explicit FormRowTextField(FormRowTextFieldParams params, QWidget* parent = nullptr);

    vessa::TextFormField* textField() const { return field_; }
    const FormRowTextFieldParams& params() const { return params_; }
    bool obscureText() const { return params_.obscureText; }
    void setObscureText(bool obscure);
    // The hints the editor carries now.
    Qt::InputMethodHints inputMethodHintsNow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyHints();

    FormRowTextFieldParams params_;
    vessa::TextFormField* field_;
    bool shown_ = false;
};

struct FormRowSecretTextFieldParams {
    vessa::TextEditingController* controller = nullptr;
    std::optional<QString> hint = std::nullopt;
    std::function<void(const QString&)> onChanged = nullptr;
    std::function<void(const QString&)> onSubmitted = nullptr;
};

// The open eye (press to show) and the struck-through eye (press to hide).
vessa::GlyphPtr secretFieldEyeGlyph();
vessa::GlyphPtr secretFieldEyeSlashGlyph();

// A secret text field with an eye button. It starts hidden and stays as the user left it when the
// form rebuilds it.
class FormRowSecretTextField : public QWidget {
    Q_OBJECT
public:
    explicit FormRowSecretTextField(FormRowSecretTextFieldParams params, QWidget* parent = nullptr);

    bool isObscured() const { return obscured_; }
    FormRowTextField* textField() const { return field_; }
    vessa::IconButton* eyeButton() const { return eye_; }
    // The tooltip the eye shows now.
    QString eyeTooltip() const;
    // Shows or hides the text, as a press of the eye does.
    void toggleObscured();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildEye();

    FormRowTextField* field_;
    vessa::IconButton* eye_ = nullptr;
    QWidget* eyeHost_;
    bool obscured_ = true;
};

} // namespace orbelle
