#pragma once
// The emoji font of a subtree, the split of a string into runs in which what the emoji pattern
// matches is set in that font, and the label that draws a string so.
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/text_style.h"

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

namespace vessa {

struct EmojiFontData {
    QString fontFamily;
    // Its matches are the emoji runs of a string. Compared by identity: a new pattern object
    // notifies dependents even when it is the same expression.
    std::shared_ptr<const QRegularExpression> pattern;
    bool operator==(const EmojiFontData& other) const {
        return fontFamily == other.fontFamily && pattern == other.pattern;
    }
};

class EmojiFont : public ValueScope<EmojiFont, EmojiFontData> {
public:
    using ValueScope::ValueScope;
    // The nearest emoji font (the caller then depends on it), or none.
    static const EmojiFontData* of(const QWidget* context);
};

struct TextRun {
    QString text;
    TextStyle style;
    bool operator==(const TextRun&) const = default;
};

// Without a font: one run of the whole text. With one: the text between matches in `style`, each
// match in `style` with the emoji family; no empty runs.
std::vector<TextRun> emojiRunsOf(const QString& text, const TextStyle& style, const EmojiFontData* font);

// A label in `style` whose emoji runs are set in the nearest emoji font; it ends in an ellipsis when
// cut at `maxLines`.
class EmojiText : public Text {
    Q_OBJECT
public:
    EmojiText(const QString& text, const TextStyle& style, int maxLines, QWidget* parent = nullptr);
    void setEmojiText(const QString& text);
    // The runs drawn now.
    const std::vector<TextRun>& runs() const { return runs_; }

protected:
    bool event(QEvent* event) override;

private:
    void rerun();
    std::vector<TextRun> runs_;
};

} // namespace vessa
