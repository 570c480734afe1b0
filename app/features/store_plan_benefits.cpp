/*
 * Builds the panel that shows what a plan includes: an optional tier selector, an optional header,
 * then either metric cells or plain benefit lines. The constructor asks storePlanMetrics for the
 * metrics and falls back to the plan's benefit texts when it returns none. The metrics adapt to
 * the width on two levels: their box switches between a row and a column, and each value shrinks
 * its type to fit its own cell. Both decide afresh on a resize, so a panel that grows again gets
 * its row and its full-size type back.
 */
#include "app/common/string_utils.h"
#include "app/features/store_layout_parts.h"
#include "app/features/store_layout_widgets.h"

#include "app/l10n/app_localizations.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/size_policy.h"

#include "vessa_ui/text/text.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace orbelle {

namespace {

// A metric's value on one line, its type made smaller (down to 60 %) when the cell is narrower than
// the line: a word such as "Unlimited" must not break.
class StoreMetricValue final : public vessa::Text {
public:
    StoreMetricValue(const QString& text, vessa::TextStyle style, std::vector<vessa::TextStyleRange> ranges)
        : vessa::Text(text), style_(std::move(style)), ranges_(std::move(ranges)) {
        setSoftWrap(false);
        setMaxLines(1);
        apply(1.0);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        vessa::Text::resizeEvent(event);
        // Measures the line from the stored full-size styles, not from the ones now shown.
        // Measuring shrunk text would feed the factor back into itself, and the type could not
        // grow again.
        vessa::TextPainter painter;
        painter.setText(text());
        painter.setStyle(style_);
        painter.setStyleRanges(ranges_);
        painter.layout();
        const double natural = painter.maxIntrinsicWidth();
        // A 100 px line in an 80 px cell gets 0.8. In a 50 px cell the ratio 0.5 is held at 0.6,
        // so the line still needs 60 px there. A width of 0 keeps the factor at 1.0.
        const double factor = natural > width() && width() > 0 ? std::max(0.6, width() / natural) : 1.0;
        // Differences up to 0.01 are ignored, so tiny width steps do not restyle the text, and a
        // resize set off by the restyle itself stops here once the factor agrees.
        if (std::abs(factor - factor_) > 0.01) apply(factor);
    }

private:
    static vessa::TextStyle scaled(vessa::TextStyle style, double factor) {
        if (style.fontSize) style.fontSize = *style.fontSize * factor;
        return style;
    }
    // Scales copies of the base style and the ranges by the same factor, so value and unit shrink
    // together while the stored styles stay at full size.
    void apply(double factor) {
        factor_ = factor;
        setStyle(scaled(style_, factor));
        std::vector<vessa::TextStyleRange> ranges = ranges_;
        for (vessa::TextStyleRange& range : ranges)
            range.style = scaled(range.style, factor);
        setStyleRanges(std::move(ranges));
    }
    vessa::TextStyle style_;
    std::vector<vessa::TextStyleRange> ranges_;
    double factor_ = 1.0;
};

// A metric: the value with its unit, then its caption.
QWidget* storeMetric(const StoreMetric& metric, bool compact, const QWidget* context) {
    auto* box = new QWidget();
    auto* column = storeColumn(box, 5);
    const StoreText valueRole = compact ? StoreText::mobileMetric : StoreText::metric;
    QString text = qs(metric.value);
    std::vector<vessa::TextStyleRange> ranges;
    if (!metric.unit.empty()) {
        const QString unit = qs(metric.unit);
        text += " ";
        // The range must be taken after the space is added and before the unit is: for "100" and
        // "GB" it starts at 4 and is 2 long, which styles the unit alone.
        ranges.push_back(
            {int(text.size()), int(unit.size()), storeTextStyle(StoreText::caption, context, false, true)});
        text += unit;
    }
    auto* value =
        new StoreMetricValue(text, storeTextStyle(valueRole, context, false, true), std::move(ranges));
    value->setObjectName("store-metric-value");
    column->addWidget(value);
    vessa::Text* caption =
        storeLabel(qs(metric.caption), compact ? StoreText::periodNote : StoreText::caption, context, true);
    column->addWidget(caption);
    return box;
}

// Three metrics in a row of equal cells, or in a column when too narrow for one; the row's second
// and third cells carry a divider on their leading side.
class StoreMetrics final : public QWidget {
public:
    StoreMetrics(std::vector<QWidget*> cells, bool compact) : compact_(compact), cells_(std::move(cells)) {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        for (QWidget* cell : cells_)
            layout_->addWidget(cell, 1, Qt::AlignTop);
        setSizePolicy(heightForWidthPolicy());
        arrange(false);
    }
    bool inColumn() const { return column_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const bool column = wantsColumn(width);
        // The layout can answer only for the direction it has now. When the asked width calls for
        // the other one, the height is worked out by hand below, without touching the layout.
        if (column == column_) return layout_->heightForWidth(width);
        int height = 0;
        const int lead = compact_ ? 12 : 22;
        // The 24 is the two 12 px gaps between three cells. At 324 px each cell gets 100, and a
        // lead of 22 leaves 78 for its text.
        const int cell = std::max(0, (width - 24) / 3 - lead);
        // Stacked cells add up their heights, while cells in a row need the tallest one. Three
        // stacked cells of 40 px come to 120 plus two gaps of 14, so 148.
        for (QWidget* c : cells_)
            height = column ? height + c->heightForWidth(width) : std::max(height, c->heightForWidth(cell));
        return column ? height + 14 * (int(cells_.size()) - 1) : height;
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(wantsColumn(width())); }
    void paintEvent(QPaintEvent*) override {
        if (column_) return;
        // The box paints the dividers itself over its full height, because top-aligned cells may
        // be shorter than the row. The loop starts at 1: the first cell has no divider.
        QPainter p(this);
        for (std::size_t i = 1; i < cells_.size(); ++i) {
            const QRect r = cells_[i]->geometry();
            const int x = layoutDirection() == Qt::RightToLeft ? r.right() : r.left();
            p.fillRect(QRect(x, 0, 1, height()), storeLineColor(this));
        }
    }

private:
    // Dividing by the text scale makes larger type switch earlier: 300 px stay a row at scale 1,
    // but at scale 1.5 they count as 200 and become a column.
    bool wantsColumn(int width) const { return width / simpleTextScale(this) < 240; }
    void arrange(bool column) {
        // Set along with the direction, spacing and margins below, since heightForWidth and
        // paintEvent rely on it to tell which arrangement the layout is in.
        column_ = column;
        layout_->setDirection(column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        layout_->setSpacing(column ? 14 : 12);
        const int lead = compact_ ? 12 : 22;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            // The extra pixel is for the divider, the rest is the space between it and the text. A
            // column has no dividers, so its cells drop the margin.
            const int leading = !column && i > 0 ? lead + 1 : 0;
            cells_[i]->setContentsMargins(leading, 0, 0, 0);
            layout_->setAlignment(cells_[i], column ? Qt::AlignLeft : Qt::AlignTop);
            // Equal stretch gives the row its equal cells; in a column it would spread spare
            // height between them, so it is cleared.
            layout_->setStretch(int(i), column ? 0 : 1);
        }
        update();
    }

    bool compact_;
    bool column_ = false;
    std::vector<QWidget*> cells_;
    QBoxLayout* layout_;
};

} // namespace

// ---- benefits ----

StorePlanBenefits::StorePlanBenefits(StorePlanBenefitsParams params, QWidget* parent) : QWidget(parent) {
    setObjectName("store-plan-benefits");
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* body = new QWidget();
    auto* column = storeColumn(body, params.compact ? 13 : 17);
    if (params.tierSelector) column->addWidget(params.tierSelector);
    if (params.showHeader) {
        std::vector<QWidget*> header{
            storeLabel(qs(l10n.storeBenefitsTitle(params.planName)), StoreText::section, this, false, true)};
        // The remark needs the header as well as the wide layout: with showHeader off it is not
        // shown, whatever sameBenefits says.
        if (!params.compact && params.sameBenefits) {
            vessa::Text* same = storeLabel(qs(l10n.storeSameBenefits()), StoreText::caption, this, true);
            same->setObjectName("store-same-benefits");
            header.push_back(same);
        }
        column->addWidget(storeWrap(header, 12, 4, true));
    }
    // Any metric at all replaces the benefit texts; the two are not shown together.
    const std::vector<StoreMetric> metrics = storePlanMetrics(l10n, params.plan);
    if (!metrics.empty()) {
        std::vector<QWidget*> cells;
        for (const StoreMetric& metric : metrics)
            cells.push_back(storeMetric(metric, params.compact, this));
        auto* box = new StoreMetrics(std::move(cells), params.compact);
        box->setObjectName("store-metrics");
        metrics_ = box;
        column->addWidget(box);
    } else {
        auto* list = new QWidget();
        list->setObjectName("store-benefit-list");
        auto* lines = storeColumn(list, 5);
        for (const std::string& benefit : params.plan.benefits)
            lines->addWidget(storeLabel(qs(benefit), StoreText::body, this));
        column->addWidget(list);
    }
    const QMarginsF padding = params.compact ? QMarginsF(16, 16, 16, 16) : QMarginsF(24, 21, 24, 21);
    auto* outer = storeColumn(this, 0);
    outer->addWidget(new StorePanel(padding, body, this));
}

// StoreMetrics is local to this file, so the stored pointer is cast back here. The cast of a null
// pointer gives null, so a panel without metrics answers false. Otherwise the answer is the
// arrangement of the latest resize, or a row before the first one.
bool StorePlanBenefits::metricsInColumn() const {
    const auto* box = dynamic_cast<const StoreMetrics*>(metrics_);
    return box && box->inColumn();
}

} // namespace orbelle
