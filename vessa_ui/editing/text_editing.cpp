/*
 * Counts, cuts and splits text at Unicode boundaries, and holds the value that a field and its
 * owner share. The length limit is built from the count and the cut, so it measures user-perceived
 * characters while selections stay in UTF-16 units. Controller changes after construction pass
 * through setValue, the one place that notifies.
 */
#include "vessa_ui/editing/text_editing.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vessa {

int graphemeCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each step lands just after one character, the last at the end of the text, and the next call
    // returns -1. "ab" stops at 1 and 2, so the count is 2.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString truncateGraphemes(const QString& text, int count) {
    if (count <= 0) return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
        if (++seen == count) return text.left(at);
    return text;
}

TextInputFormatter lengthLimitingFormatter(int maxLength) {
    return [maxLength](const TextEditingValue& oldValue, const TextEditingValue& newValue) {
        if (maxLength < 0 || graphemeCount(newValue.text) <= maxLength) return newValue;
        // A value that was already full stays as it was; otherwise the first characters are kept.
        if (graphemeCount(oldValue.text) == maxLength && oldValue.selection.isCollapsed()) return oldValue;
        TextEditingValue cut;
        cut.text = truncateGraphemes(newValue.text, maxLength);
        const int size = int(cut.text.size());
        // Offsets past the cut are pulled back: with a limit of 3, "ab" edited to "abcd" with the
        // caret at 4 becomes "abc" with the caret at 3.
        cut.selection = TextSelection{std::min(newValue.selection.baseOffset, size),
                                      std::min(newValue.selection.extentOffset, size)};
        return cut;
    };
}

std::pair<int, int> wordBoundaryAt(const QString& text, int offset) {
    offset = std::clamp(offset, 0, int(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(offset);
    int start = offset, end = offset;
    // Inside a word or at its start. In "ab cd" offset 1 gives {0, 2} and offset 3 gives {3, 5};
    // offset 2 ends "ab" and takes the other branch, also giving {0, 2}.
    if (!finder.isAtBoundary() || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            start = int(finder.toPreviousBoundary());
        finder.setPosition(offset);
        end = int(finder.toNextBoundary());
    } else if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
        // Just after a word: that word.
        end = offset;
        start = int(finder.toPreviousBoundary());
    }
    if (start < 0) start = 0;
    if (end < 0) end = int(text.size());
    return {start, end};
}

TextEditingController::TextEditingController(const QString& text, QObject* parent) : QObject(parent) {
    value_.text = text;
}

void TextEditingController::setValue(const TextEditingValue& value) {
    // Stopping on an equal value keeps listeners that write back from looping.
    if (value == value_) return;
    value_ = value;
    Q_EMIT changed();
}

void TextEditingController::setText(const QString& text) {
    setValue({text, TextSelection{}});
}

void TextEditingController::setSelection(const TextSelection& selection) {
    setValue({value_.text, selection});
}

void TextEditingController::clear() {
    setValue({QString(), TextSelection::collapsed(0)});
}

} // namespace vessa
