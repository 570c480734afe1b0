#pragma once
// The emoji font of a subtree, and the split of a string into runs in which what the emoji pattern
// matches is set in that font.
#include "vessa_ui/scope.h"
#include "vessa_ui/text_style.h"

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

} // namespace vessa
