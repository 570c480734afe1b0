#pragma once
// Text metrics for one text scale, cached: line heights per type-scale step and laid-out sizes.
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/theme/text_style.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vessa {

class AppTextStyle;

class Measure {
public:
    // Metrics for `context`'s theme at `textScaleFactor` (the clamped text scale of the view).
    static std::shared_ptr<Measure> of(const QWidget* context, double textScaleFactor);
    Measure(const QWidget* context, double textScaleFactor);

    double textScaleFactor() const { return textScale_; }
    // One line of `step`, cached per step.
    double textHeight(const AppTextStyle& step);
    double listTitleHeight();
    // max(56, title line + 20).
    double listRowHeight();
    // The size of `text` laid out in `style` without a width limit, up to `maxLines` lines.
    QSizeF computeTextSize(const QString& text, const TextStyle& style,
                           std::optional<int> maxLines = std::nullopt);
    std::size_t sizeCacheCount() const { return sizeCount_; }

    static constexpr std::size_t maxSizeCacheEntries = 512;

private:
    struct SizeEntry {
        TextStyle style;
        std::optional<int> maxLines;
        QSizeF size;
    };

    QPointer<QWidget> context_;
    double textScale_;
    std::unordered_map<QString, std::vector<SizeEntry>> sizeCache_;
    std::size_t sizeCount_ = 0;
    std::unordered_map<const AppTextStyle*, double> heightCache_;
};

using MeasurePtr = std::shared_ptr<Measure>;

// Hands a Measure down the tree; dependents hear of a different Measure object.
class MeasureScope : public ValueScope<MeasureScope, MeasurePtr> {
public:
    MeasureScope(MeasurePtr measure, QWidget* host) : ValueScope(std::move(measure), host) {}
    // The nearest Measure; a context without a scope is a programming error (std::logic_error).
    static Measure& of(const QWidget* context);
};

} // namespace vessa
