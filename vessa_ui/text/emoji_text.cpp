/*
 * Splits a string into runs around the emoji pattern's matches and draws them in one label, the
 * matches in the emoji font. EmojiFont::of finds the font, emojiRunsOf cuts the string, and
 * EmojiText::rerun turns the runs into style ranges for the base label. The ranges are character
 * offsets, so a changed text or ambient style needs another rerun.
 */
#include "vessa_ui/text/emoji_text.h"

#include "vessa_ui/theme/theme.h"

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
        // In a seven-unit "Hi 😀 ok" trimmed to "Hi😀!", the match covers 2 to 4, so "Hi" goes first
        // and "!" follows the loop.
        if (m.capturedStart() > cursor) runs.push_back({text.mid(cursor, m.capturedStart() - cursor), style});
        runs.push_back({m.captured(), emoji});
        cursor = m.capturedEnd();
    }
    if (cursor < text.size()) runs.push_back({text.mid(cursor), style});
    return runs;
}

EmojiText::EmojiText(const QString& text, const TextStyle& style, int maxLines, QWidget* parent)
    : Text(text, parent) {
    setStyle(style);
    setMaxLines(maxLines);
    setOverflow(TextOverflow::ellipsis);
    rerun();
}

void EmojiText::setEmojiText(const QString& text) {
    setText(text);
    // The old ranges index the old text, so they are rebuilt after it changes.
    rerun();
}

void EmojiText::rerun() {
    // The runs carry the style the label draws with, the ambient one included.
    const TextStyle base = effective().style;
    runs_ = emojiRunsOf(text(), base, EmojiFont::of(this));
    std::vector<TextStyleRange> ranges;
    int at = 0;
    for (const TextRun& run : runs_) {
        if (!(run.style == base)) ranges.push_back({at, int(run.text.size()), run.style});
        // Unstyled runs advance the offset too.
        at += int(run.text.size());
    }
    setStyleRanges(std::move(ranges));
}

bool EmojiText::event(QEvent* event) {
    const bool handled = Text::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == EmojiFont::changeEventType() ||
        type == DefaultTextStyle::changeEventType() || type == Theme::changeEventType())
        rerun();
    return handled;
}

} // namespace vessa
