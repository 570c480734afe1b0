/*
 * Splits a text into runs so that the parts matching the nearest scope's emoji pattern take its
 * font family and the rest keeps the given style.
 */
#include "vessa_ui/emoji_text.h"

namespace vessa {

const EmojiFontData* EmojiFont::of(const QWidget* context) {
    const EmojiFont* scope = nearest(context);
    return scope ? &scope->value() : nullptr;
}

std::vector<TextRun> emojiRunsOf(const QString& text, const TextStyle& style, const EmojiFontData* font) {
    if (!font || !font->pattern) return {{text, style}};
    std::vector<TextRun> runs;
    TextStyle emoji = style;
    emoji.fontFamily = font->fontFamily;
    qsizetype cursor = 0;
    for (auto it = font->pattern->globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // An empty match marks no emoji.
        if (m.capturedLength() == 0) continue;
        // Plain text before the match comes first: a match at 2 of length 2 in a text of 5 gives
        // runs 0–2, 2–4 and 4–5.
        if (m.capturedStart() > cursor) runs.push_back({text.mid(cursor, m.capturedStart() - cursor), style});
        runs.push_back({m.captured(), emoji});
        cursor = m.capturedEnd();
    }
    if (cursor < text.size()) runs.push_back({text.mid(cursor), style});
    return runs;
}

} // namespace vessa
