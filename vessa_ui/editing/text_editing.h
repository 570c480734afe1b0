#pragma once
// The value of an editable text (text and selection), the controller that holds it for a field and
// its owner, and input formatters that rewrite an edit before it lands.
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

namespace vessa {

// Offsets in UTF-16 units; -1 on both ends is "no selection".
struct TextSelection {
    int baseOffset = -1;
    int extentOffset = -1;

    static TextSelection collapsed(int offset) { return {offset, offset}; }
    bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
    bool isCollapsed() const { return baseOffset == extentOffset; }
    int start() const { return std::min(baseOffset, extentOffset); }
    int end() const { return std::max(baseOffset, extentOffset); }
    bool operator==(const TextSelection&) const = default;
};

struct TextEditingValue {
    QString text;
    TextSelection selection;
    bool operator==(const TextEditingValue&) const = default;
};

// Rewrites an edit: from the old value and the edited one, the value the field takes.
using TextInputFormatter =
    std::function<TextEditingValue(const TextEditingValue& oldValue, const TextEditingValue& newValue)>;

// User-perceived characters (grapheme clusters): an emoji with its modifiers counts once.
int graphemeCount(const QString& text);
// The first `count` user-perceived characters of `text`.
QString truncateGraphemes(const QString& text, int count);
// Keeps at most `maxLength` user-perceived characters; an edit that would go past it keeps the first
// ones, never splitting a character. A value already too long is cut the same way.
TextInputFormatter lengthLimitingFormatter(int maxLength);
// The word around `offset` (start, end); an empty range at the offset between words.
std::pair<int, int> wordBoundaryAt(const QString& text, int offset);

class TextEditingController : public QObject {
    Q_OBJECT
public:
    explicit TextEditingController(const QString& text = QString(), QObject* parent = nullptr);

    const TextEditingValue& value() const { return value_; }
    // Notifies when the value differs.
    void setValue(const TextEditingValue& value);
    const QString& text() const { return value_.text; }
    // The new text without a selection.
    void setText(const QString& text);
    const TextSelection& selection() const { return value_.selection; }
    void setSelection(const TextSelection& selection);
    // Empty text, the caret at 0.
    void clear();

Q_SIGNALS:
    void changed();

private:
    TextEditingValue value_;
};

} // namespace vessa
