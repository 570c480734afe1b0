/*
 * Measures text for one text scale and caches the results. Heights are kept per type-scale step,
 * sizes per text, style and line limit; the row and title heights build on the step heights.
 * MeasureScope::of hands out the shared instance.
 */
#include "vessa_ui/text/measure.h"

#include "vessa_ui/theme/app_text_style.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace vessa {

std::shared_ptr<Measure> Measure::of(const QWidget* context, double textScaleFactor) {
    return std::make_shared<Measure>(context, textScaleFactor);
}

Measure::Measure(const QWidget* context, double textScaleFactor)
    : context_(const_cast<QWidget*>(context)), textScale_(textScaleFactor) {}

double Measure::textHeight(const AppTextStyle& step) {
    if (auto it = heightCache_.find(&step); it != heightCache_.end()) return it->second;
    const double height = computeTextSize(QStringLiteral("X"), step.of(context_.data())).height();
    heightCache_.emplace(&step, height);
    return height;
}

double Measure::listTitleHeight() {
    return textHeight(AppTextStyle::body);
}

double Measure::listRowHeight() {
    // A title of 24 gives 56, one of 40 gives 60.
    return std::max(56.0, listTitleHeight() + 20.0);
}

QSizeF Measure::computeTextSize(const QString& text, const TextStyle& style, std::optional<int> maxLines) {
    std::vector<SizeEntry>& entries = sizeCache_[text];
    for (const SizeEntry& e : entries)
        if (e.maxLines == maxLines && e.style == style) return e.size;
    // Flushed whole rather than evicted piece by piece.
    if (sizeCount_ >= maxSizeCacheEntries) {
        // This also destroys the vector that entries refers to, so the new size is stored through
        // a fresh lookup below.
        sizeCache_.clear();
        sizeCount_ = 0;
    }

    TextStyle scaled = style;
    if (scaled.fontSize) scaled.fontSize = *scaled.fontSize * textScale_;
    const QFontMetricsF metrics(scaled.toFont());
    // Size 14 with height 1.5 at scale 2 gives 42; without both values the scaled font's own
    // height counts.
    const double lineHeight =
        style.fontSize && style.height ? *style.fontSize * *style.height * textScale_ : metrics.height();
    QStringList lines = text.split(QLatin1Char('\n'));
    // A limit of zero or less cuts nothing here.
    if (maxLines && *maxLines > 0 && lines.size() > *maxLines) lines = lines.mid(0, *maxLines);
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // Splitting an empty text yields one empty line, so its size is one line high and 0 wide.
    const QSizeF size(width, lineHeight * lines.size());

    sizeCache_[text].push_back({style, maxLines, size});
    ++sizeCount_;
    return size;
}

Measure& MeasureScope::of(const QWidget* context) {
    // A scope that holds a null Measure is treated like a missing one.
    MeasureScope* scope = nearest(context);
    if (!scope || !scope->value())
        throw std::logic_error("MeasureScope.of: no MeasureScope above the widget");
    return *scope->value();
}

} // namespace vessa
