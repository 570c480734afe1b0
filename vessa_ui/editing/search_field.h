#pragma once
// The kit's search input for bars and lists: a pill-shaped text field of a fixed height with a
// search glyph in front, a clear button while there is text, a focus ring only when a key moved
// focus, and at most 128 user-perceived characters.
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/editing/text_editing.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vessa {

class IconButton;
class TextField;

// A magnifier: a circle and its handle.
GlyphPtr searchGlyph();
// A cross in a circle.
GlyphPtr clearGlyph();

constexpr int kSearchFieldMaxLength = 128;

struct SearchFieldParams {
    // Told of every edit, and of the empty text when the field is cleared.
    std::function<void(const QString&)> onChanged;
    TextEditingController* controller = nullptr;
    bool autofocus = false;
    // None: the bar height of a tonal button (44).
    std::optional<double> height = std::nullopt;
};

class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(SearchFieldParams params, QWidget* parent = nullptr);
    ~SearchField() override;

    TextField* field() const { return field_; }
    TextEditingController* controller() const { return controller_; }
    // The clear button while there is text, else none.
    IconButton* clearButton() const;
    // Whether the pill shows its focus ring now.
    bool showsFocusRing() const;
    double fieldHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void handleClear();

    SearchFieldParams params_;
    TextEditingController* controller_;
    TextField* field_;
    QPointer<QWidget> clearBox_;
    QPointer<IconButton> clearButton_;
    QWidget* prefix_ = nullptr;
    std::optional<bool> builtEmpty_;
    std::optional<bool> builtRing_;
};

} // namespace vessa
