#include "app/features/store_layout_widgets.h"

#include "app/common/async_utils.h"
#include "app/common/task_guard.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/services/dialogs.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <cstdio>

namespace orbelle {

namespace {

QString storeQs(const std::string& text) {
    return QString::fromStdString(text);
}

QColor storeAlpha(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor storeBlend(const QColor& base, const QColor& over, double opacity) {
    const double a = opacity;
    return QColor::fromRgbF(float(base.redF() * (1 - a) + over.redF() * a),
                            float(base.greenF() * (1 - a) + over.greenF() * a),
                            float(base.blueF() * (1 - a) + over.blueF() * a), base.alphaF());
}

QColor storeRaisedColor(const QWidget* context) {
    return vessa::colorOf(vessa::raisedSurfaceLevel(context), vessa::colorScheme(context));
}

vessa::Text* storeLabel(const QString& text, StoreText role, const QWidget* context, bool muted = false,
                        bool strong = false) {
    auto* label = new vessa::Text(text);
    label->setStyle(storeTextStyle(role, context, muted, strong));
    return label;
}

// Children in runs that wrap: `spacing` between items of a run, `runSpacing` between runs; each run
// centred vertically, its items at the start or spread apart to both ends.
class StoreWrapLayout final : public QLayout {
public:
    StoreWrapLayout(QWidget* parent, int spacing, int runSpacing, bool spread)
        : QLayout(parent), spacing_(spacing), runSpacing_(runSpacing), spread_(spread) {
        setContentsMargins(0, 0, 0, 0);
    }
    ~StoreWrapLayout() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = items_[std::size_t(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize s = item->sizeHint();
            w += s.width() + (w ? spacing_ : 0);
            h = std::max(h, s.height());
        }
        return {w, h};
    }
    QSize minimumSize() const override {
        int w = 0;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) w = std::max(w, item->minimumSize().width());
        return {w, heightForWidth(std::max(w, 1))};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // The height of the runs at the rectangle's width; places the items when `apply`.
    int place(const QRect& rect, bool apply) const {
        const int width = rect.width();
        std::vector<std::vector<std::pair<QLayoutItem*, QSize>>> runs(1);
        int x = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            QSize s = item->sizeHint();
            s.setWidth(std::min(s.width(), width));
            if (item->hasHeightForWidth()) s.setHeight(item->heightForWidth(s.width()));
            if (!runs.back().empty() && x + spacing_ + s.width() > width) {
                runs.emplace_back();
                x = 0;
            }
            x += (runs.back().empty() ? 0 : spacing_) + s.width();
            runs.back().push_back({item, s});
        }
        int y = rect.y();
        bool first = true;
        for (const auto& run : runs) {
            if (run.empty()) continue;
            if (!first) y += runSpacing_;
            first = false;
            int height = 0, used = 0;
            for (const auto& [item, s] : run) {
                height = std::max(height, s.height());
                used += s.width();
            }
            const int gaps = int(run.size()) - 1;
            const int free = std::max(0, width - used - gaps * spacing_);
            const double gap = spread_ && gaps > 0 ? spacing_ + double(free) / gaps : spacing_;
            double left = rect.x();
            if (apply)
                for (const auto& [item, s] : run) {
                    item->setGeometry(QRect(int(left), y + (height - s.height()) / 2, s.width(), s.height()));
                    left += s.width() + gap;
                }
            y += height;
        }
        return y - rect.y();
    }

    std::vector<QLayoutItem*> items_;
    int spacing_;
    int runSpacing_;
    bool spread_;
};

QWidget* storeWrap(const std::vector<QWidget*>& children, int spacing, int runSpacing, bool spread) {
    auto* box = new QWidget();
    auto* wrap = new StoreWrapLayout(box, spacing, runSpacing, spread);
    for (QWidget* child : children)
        wrap->addWidget(child);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    return box;
}

QVBoxLayout* storeColumn(QWidget* box, int spacing, QMargins margins = {}) {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

vessa::GlyphPtr storeInfoGlyph() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<vessa::GlyphCircle>(vessa::GlyphRole::body, 12, 12, 9),
         std::make_shared<vessa::GlyphPolyline>(
             vessa::GlyphRole::line, std::vector<vessa::GlyphVertex>{{12, 10.8}, {12, 16.6}}, false),
         std::make_shared<vessa::GlyphCircle>(vessa::GlyphRole::line, 12, 7.6, 1.1, true)});
    return glyph;
}

// The radio mark: a 17 px ring with a filled centre when marked. Decoration only: the row says it.
class StoreChoiceMark final : public QWidget, public vessa::KitAccessible {
public:
    explicit StoreChoiceMark(bool selected) : selected_(selected) {
        setObjectName("store-radio-mark");
        setFixedSize(17, 17);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        vessa::installKitAccessibility();
    }
    vessa::KitAccessibleInfo accessibleInfo() const override {
        return {.role = QAccessible::NoRole, .enabled = false};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const vessa::ColorScheme& scheme = vessa::colorScheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(selected_ ? scheme.primary : scheme.onSurfaceVariant, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(0.5, 0.5, 16, 16));
        if (!selected_) return;
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawEllipse(QRectF(4, 4, 9, 9)); // inside the 1 px ring and 3 px padding
    }

private:
    bool selected_;
};

// A pill around the tag text.
class StoreTagPill final : public QWidget {
public:
    StoreTagPill(vessa::Text* text, QColor fill) : fill_(fill) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 3, 6, 3);
        row->addWidget(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawPath(vessa::roundedSuperellipsePath(QRectF(rect()), vessa::AppRadius::all(6)));
    }

private:
    QColor fill_;
};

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
        vessa::TextPainter painter;
        painter.setText(text());
        painter.setStyle(style_);
        painter.setStyleRanges(ranges_);
        painter.layout();
        const double natural = painter.maxIntrinsicWidth();
        const double factor = natural > width() && width() > 0 ? std::max(0.6, width() / natural) : 1.0;
        if (std::abs(factor - factor_) > 0.01) apply(factor);
    }

private:
    static vessa::TextStyle scaled(vessa::TextStyle style, double factor) {
        if (style.fontSize) style.fontSize = *style.fontSize * factor;
        return style;
    }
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
    QString text = storeQs(metric.value);
    std::vector<vessa::TextStyleRange> ranges;
    if (!metric.unit.empty()) {
        const QString unit = storeQs(metric.unit);
        text += " ";
        ranges.push_back(
            {int(text.size()), int(unit.size()), storeTextStyle(StoreText::caption, context, false, true)});
        text += unit;
    }
    auto* value =
        new StoreMetricValue(text, storeTextStyle(valueRole, context, false, true), std::move(ranges));
    value->setObjectName("store-metric-value");
    column->addWidget(value);
    vessa::Text* caption = storeLabel(storeQs(metric.caption),
                                      compact ? StoreText::periodNote : StoreText::caption, context, true);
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
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        arrange(false);
    }
    bool inColumn() const { return column_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const bool column = wantsColumn(width);
        if (column == column_) return layout_->heightForWidth(width);
        int height = 0;
        const int lead = compact_ ? 12 : 22;
        const int cell = std::max(0, (width - 24) / 3 - lead);
        for (QWidget* c : cells_)
            height = column ? height + c->heightForWidth(width) : std::max(height, c->heightForWidth(cell));
        return column ? height + 14 * (int(cells_.size()) - 1) : height;
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(wantsColumn(width())); }
    void paintEvent(QPaintEvent*) override {
        if (column_) return;
        QPainter p(this);
        for (std::size_t i = 1; i < cells_.size(); ++i) {
            const QRect r = cells_[i]->geometry();
            const int x = layoutDirection() == Qt::RightToLeft ? r.right() : r.left();
            p.fillRect(QRect(x, 0, 1, height()), storeLineColor(this));
        }
    }

private:
    bool wantsColumn(int width) const { return width / simpleTextScale(this) < 240; }
    void arrange(bool column) {
        column_ = column;
        layout_->setDirection(column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        layout_->setSpacing(column ? 14 : 12);
        const int lead = compact_ ? 12 : 22;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const int leading = !column && i > 0 ? lead + 1 : 0;
            cells_[i]->setContentsMargins(leading, 0, 0, 0);
            layout_->setAlignment(cells_[i], column ? Qt::AlignLeft : Qt::AlignTop);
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

// ---- roles and texts ----

StoreTextMetrics storeTextMetrics(StoreText role) {
    switch (role) {
    case StoreText::section:
        return {15, 22.5};
    case StoreText::body:
        return {14, 21};
    case StoreText::price:
        return {16, 24};
    case StoreText::metric:
        return {22, 33};
    case StoreText::mobileMetric:
        return {20, 30};
    case StoreText::total:
        return {33, 39.6};
    case StoreText::mobileTotal:
        return {27, 32.4};
    case StoreText::caption:
        return {12, 18};
    case StoreText::small:
        return {11, 16.5};
    case StoreText::periodNote:
        return {11, 18};
    case StoreText::tag:
        return {10, 15};
    }
    return {14, 21};
}

vessa::TextStyle storeTextStyle(StoreText role, const QWidget* context, bool muted, bool strong) {
    const StoreTextMetrics m = storeTextMetrics(role);
    vessa::TextStyle style = vessa::AppTextStyle::custom(context, m.size, m.lineHeight, strong ? 600 : 400);
    const vessa::ColorScheme& scheme = vessa::colorScheme(context);
    style.color = muted ? scheme.onSurfaceVariant : scheme.onSurface;
    return style;
}

QColor storeLineColor(const QWidget* context) {
    return storeAlpha(vessa::colorScheme(context).onSurface, 0.12);
}

std::optional<std::string> storeOfferTag(const AppLocalizations& l10n, bool best, PlatformPlanPeriod period) {
    if (best) return l10n.storeBestValue();
    if (period == PlatformPlanPeriod::quarter) return l10n.storeMostPopular();
    return std::nullopt;
}

std::optional<std::string> storeMonthlyNote(const AppLocalizations& l10n, const StoreOffer& offer) {
    const std::optional<int> months = offer.months();
    if (!months) return std::nullopt;
    if (*months == 1) return l10n.storePayMonthly();
    const double monthly = double(offer.price()) / 100.0 / double(*months);
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.2f", monthly);
    return l10n.storeMonthlyEquivalent("¥" + std::string(buffer.data()));
}

std::string storeTrafficCaption(const AppLocalizations& l10n, std::optional<std::int64_t> resetMethod) {
    switch (resetMethod.value_or(-1)) {
    case 0:
        return l10n.storeTrafficFirstDayMonth();
    case 1:
        return l10n.storeTrafficMonthly();
    case 2:
        return l10n.storeTrafficNever();
    case 3:
        return l10n.storeTrafficFirstDayYear();
    case 4:
        return l10n.storeTrafficYearly();
    case 5:
        return l10n.storeTrafficDaily();
    default:
        return l10n.storeTrafficQuota();
    }
}

std::vector<StoreMetric> storePlanMetrics(const AppLocalizations& l10n, const PlatformPlan& plan) {
    if (!plan.transferEnable || !plan.deviceLimit) return {};
    std::vector<StoreMetric> metrics;
    metrics.push_back(
        {std::to_string(*plan.transferEnable), "GB", storeTrafficCaption(l10n, plan.resetTrafficMethod)});
    if (*plan.deviceLimit > 0)
        metrics.push_back(
            {std::to_string(*plan.deviceLimit), l10n.storeDeviceUnit(), l10n.storeDevicesCaption()});
    else
        metrics.push_back({l10n.platformDeviceUnlimited(), "", l10n.storeDevicesCaption()});
    if (plan.speedLimit && *plan.speedLimit > 0)
        metrics.push_back({std::to_string(*plan.speedLimit), "Mbps", l10n.storeSpeedCaption()});
    else
        metrics.push_back({l10n.storeUnlimitedSpeed(), "", l10n.storeSpeedCaption()});
    return metrics;
}

StoreCheckoutAccount storeCheckoutAccountOf(const SimpleAccountPresentation& account) {
    StoreCheckoutAccount facts;
    if (account.state().subscription) facts.planId = account.state().subscription->planId;
    facts.status = account.status();
    facts.signedIn = account.signedIn();
    return facts;
}

bool storeCheckoutRenews(const StoreCheckoutAccount& account, const StoreOffer& offer) {
    return account.planId == offer.plan.id &&
           (account.status == SimpleAccountStatus::paid || account.status == SimpleAccountStatus::expired);
}

// ---- panel ----

StorePanel::StorePanel(QMarginsF padding, QWidget* child, QWidget* parent) : QWidget(parent) {
    // What lies on the panel takes the level above it.
    new vessa::SurfaceScope(vessa::raisedSurfaceLevel(parent ? parent : this), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding.toMargins());
    column->addWidget(child);
}

void StorePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(vessa::colorOf(vessa::SurfaceScope::of(this), vessa::colorScheme(this)));
    p.drawPath(vessa::roundedSuperellipsePath(QRectF(rect()), vessa::AppRadius::all(21)));
}

// ---- period row ----

StorePeriodChoice::StorePeriodChoice(StorePeriodChoiceParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName(params_.key);
    const AppLocalizations& l10n = currentAppLocalizations();
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    const bool marked = params_.selected && !params_.restricted;
    const StoreOffer& offer = params_.offer;

    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new StoreChoiceMark(marked), 0, Qt::AlignVCenter);

    auto* start = new QWidget();
    auto* startColumn = storeColumn(start, 0);
    const QString period = storeQs(label(offer.period));
    std::vector<QWidget*> heading{storeLabel(period, StoreText::body, this)};
    if (const std::optional<std::string> tag = storeOfferTag(l10n, params_.best, offer.period)) {
        tag_ = storeLabel(storeQs(*tag), StoreText::tag, this, true);
        tag_->setObjectName("store-offer-tag");
        const vessa::SurfaceLevel level =
            params_.selected ? vessa::SurfaceLevel::page : vessa::SurfaceLevel::block;
        heading.push_back(new StoreTagPill(tag_, vessa::colorOf(level, scheme)));
    }
    startColumn->addWidget(storeWrap(heading, 8, 4, false));
    if (params_.showPlanName)
        startColumn->addWidget(storeLabel(storeQs(offer.plan.name), StoreText::caption, this, true));
    row->addWidget(start, 3, Qt::AlignVCenter);

    if (params_.restricted) {
        info_ = new vessa::IconButton(
            {.onPressed =
                 [] {
                     const AppLocalizations& t = currentAppLocalizations();
                     detachFor(TaskGuard::process(), [](QString message, QString title) -> QCoro::Task<void> {
                         auto shown = dialogs().showAlert(message, title);
                         co_await std::move(shown);
                     }(storeQs(t.storeRestricted()), storeQs(t.storeSelectPeriod())));
                 },
             .icon = storeInfoGlyph(),
             .tooltip = storeQs(l10n.storeRestricted())});
        info_->setObjectName("store-restricted-info");
        row->addWidget(info_, 0, Qt::AlignVCenter);
    }

    auto* end = new QWidget();
    auto* endColumn = storeColumn(end, 3);
    vessa::Text* price =
        storeLabel(storeQs(formatPlatformPrice(offer.price())), StoreText::price, this, false, true);
    price->setObjectName("store-offer-price");
    price->setTextAlign(vessa::TextAlign::end);
    endColumn->addWidget(price);
    if (const std::optional<std::string> note = storeMonthlyNote(l10n, offer)) {
        vessa::Text* noteText = storeLabel(storeQs(*note), StoreText::periodNote, this, true);
        noteText->setObjectName("store-offer-note");
        noteText->setTextAlign(vessa::TextAlign::end);
        endColumn->addWidget(noteText);
    }
    row->addWidget(end, 2, Qt::AlignVCenter);

    const double padX = params_.compact ? 12 : 15;
    const double padY = params_.compact ? 10 : 13;
    vessa::PressSurfaceParams surface;
    surface.fill = fillColor();
    surface.shape = vessa::AppShape::all(15);
    surface.look = vessa::PressLook::ink;
    surface.side =
        vessa::BorderSide{borderColor(), 1, vessa::BorderStyle::solid, vessa::BorderSide::strokeAlignInside};
    surface.padding = QMarginsF(padX, padY, padX, padY);
    surface.minimum = {0, vessa::BoxConstraints::infinity, params_.compact ? 67.0 : 73.0,
                       vessa::BoxConstraints::infinity};
    surface.selected = marked;
    surface.childFills = true;
    if (!params_.restricted) surface.onPressed = params_.onTap;
    surface_ = new vessa::PressSurface(surface);
    surface_->setChild(content);
    surface_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    surface_->setAccessibleName(period + (tag_ ? ", " + tag_->text() : QString()) + ", " + price->text());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface_);
}

std::optional<QString> StorePeriodChoice::tag() const {
    if (!tag_) return std::nullopt;
    return tag_->text();
}

QColor StorePeriodChoice::fillColor() const {
    const QColor raised = storeRaisedColor(this);
    if (!params_.selected) return raised;
    return storeBlend(raised, vessa::colorScheme(this).primary, 0.07);
}

QColor StorePeriodChoice::borderColor() const {
    return params_.selected ? vessa::colorScheme(this).primary : storeLineColor(this);
}

// ---- heading ----

StoreCycleHeading::StoreCycleHeading(bool showLongerCheaper, QWidget* parent) : QWidget(parent) {
    setObjectName("store-cycle-heading");
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> items{
        storeLabel(storeQs(l10n.storeChooseCycle()), StoreText::section, this, false, true)};
    if (showLongerCheaper) {
        vessa::Text* note = storeLabel(storeQs(l10n.storeLongerCheaper()), StoreText::caption, this, true);
        note->setObjectName("store-longer-cheaper");
        items.push_back(note);
    }
    auto* column = storeColumn(this, 0);
    column->addWidget(storeWrap(items, 8, 4, true));
}

// ---- tier selector ----

StoreTierSelector::StoreTierSelector(const std::vector<StoreTier>& tiers,
                                     std::optional<std::int64_t> selectedId,
                                     std::function<void(std::int64_t)> onSelect, QWidget* parent)
    : QWidget(parent) {
    setObjectName("store-tier-selector");
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const StoreTextMetrics m = storeTextMetrics(StoreText::body);
    for (const StoreTier& tier : tiers) {
        const bool selected = selectedId == tier.id;
        auto* text = new vessa::Text(storeQs(tier.name));
        vessa::TextStyle style = vessa::AppTextStyle::custom(this, m.size, m.lineHeight, 400);
        style.color = selected ? scheme.onPrimary : scheme.onSurfaceVariant;
        text->setStyle(style);
        text->setTextAlign(vessa::TextAlign::center);
        text->setMaxLines(1);
        text->setOverflow(vessa::TextOverflow::ellipsis);
        vessa::PressSurfaceParams params;
        params.fill = selected ? scheme.primary : QColor(Qt::transparent);
        params.shape = vessa::AppShape::all(12);
        params.look = vessa::PressLook::ink;
        params.padding = QMarginsF(8, 8, 8, 8);
        params.minimum = {0, vessa::BoxConstraints::infinity, 42, vessa::BoxConstraints::infinity};
        params.selected = selected;
        params.childFills = true;
        const std::int64_t id = tier.id;
        params.onPressed = [onSelect, id] {
            if (onSelect) onSelect(id);
        };
        auto* segment = new vessa::PressSurface(params);
        segment->setChild(text);
        segment->setObjectName("store-tier-" + QString::number(tier.id));
        segment->setAccessibleName(text->text());
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(segment, 1);
        segments_.push_back(segment);
    }
}

void StoreTierSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(storeRaisedColor(this));
    p.drawPath(vessa::roundedSuperellipsePath(QRectF(rect()), vessa::AppRadius::all(16)));
}

// ---- benefits ----

StorePlanBenefits::StorePlanBenefits(StorePlanBenefitsParams params, QWidget* parent) : QWidget(parent) {
    setObjectName("store-plan-benefits");
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* body = new QWidget();
    auto* column = storeColumn(body, params.compact ? 13 : 17);
    if (params.tierSelector) column->addWidget(params.tierSelector);
    if (params.showHeader) {
        std::vector<QWidget*> header{storeLabel(storeQs(l10n.storeBenefitsTitle(params.planName)),
                                                StoreText::section, this, false, true)};
        if (!params.compact && params.sameBenefits) {
            vessa::Text* same = storeLabel(storeQs(l10n.storeSameBenefits()), StoreText::caption, this, true);
            same->setObjectName("store-same-benefits");
            header.push_back(same);
        }
        column->addWidget(storeWrap(header, 12, 4, true));
    }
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
            lines->addWidget(storeLabel(storeQs(benefit), StoreText::body, this));
        column->addWidget(list);
    }
    const QMarginsF padding = params.compact ? QMarginsF(16, 16, 16, 16) : QMarginsF(24, 21, 24, 21);
    auto* outer = storeColumn(this, 0);
    outer->addWidget(new StorePanel(padding, body, this));
}

bool StorePlanBenefits::metricsInColumn() const {
    const auto* box = dynamic_cast<const StoreMetrics*>(metrics_);
    return box && box->inColumn();
}

// ---- checkout ----

StoreCheckout::StoreCheckout(StoreCheckoutParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName("store-checkout");
    const AppLocalizations& l10n = currentAppLocalizations();
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    const StoreOffer& offer = params_.offer;
    const bool compact = params_.compact;
    const QString period = storeQs(label(offer.period));

    priceBlock_ = new QWidget();
    auto* price = storeColumn(priceBlock_, compact ? 4 : 6);
    price->addWidget(storeLabel(storeQs(l10n.storePlanTotal()) + " · " + period,
                                compact ? StoreText::small : StoreText::caption, this, true));
    vessa::TextStyle totalStyle =
        storeTextStyle(compact ? StoreText::mobileTotal : StoreText::total, this, false, true);
    totalStyle.letterSpacing = -1;
    total_ = new vessa::Text(storeQs(formatPlatformPrice(offer.price())));
    total_->setStyle(totalStyle);
    total_->setObjectName("store-checkout-total");
    price->addWidget(total_);
    // A screen reader hears the total when the choice changes it.
    priceBlock_->setAccessibleName(storeQs(l10n.storePlanTotal()) + " · " + period + " " + total_->text());
    priceBlock_->setObjectName("store-checkout-price");

    vessa::ButtonStyleValues values;
    values.backgroundColor = scheme.primary;
    values.foregroundColor = scheme.onPrimary;
    values.minimumSize = QSizeF(0, 45);
    values.padding = QMarginsF(18, 12, 18, 12);
    values.shape = vessa::AppShape::all(13);
    values.tapTargetSize = vessa::TapTargetSize::shrinkWrap;
    values.textStyle = storeTextStyle(StoreText::body, this, false, true).withColor(scheme.onPrimary);
    const QString buttonLabel =
        storeQs(storeCheckoutRenews(params_.account, offer) ? l10n.simpleStoreRenew() : l10n.storeBuyNow());
    button_ = new vessa::FilledButton(buttonLabel, params_.onBuy, vessa::ButtonStyle::from(values));
    button_->setObjectName("store-buy");

    if (compact) {
        bar_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        bar_->setContentsMargins(16, 17, 16, int(16 + vessa::bottomInset(this)));
        bar_->setSpacing(12);
        bar_->addWidget(priceBlock_, 1, Qt::AlignVCenter);
        bar_->addWidget(button_, 0, Qt::AlignVCenter);
        button_->setFixedWidth(136);
        return;
    }
    auto* body = new QWidget();
    auto* column = storeColumn(body, 0);
    column->addWidget(storeLabel(storeQs(l10n.storeOrderSummary()), StoreText::section, this, false, true));
    column->addSpacing(19);
    const std::optional<int> months = offer.months();
    const QString periodText =
        months ? storeQs(l10n.storePeriodMonths(label(offer.period), *months)) : period;
    column->addWidget(storeWrap({storeLabel(storeQs(params_.planName), StoreText::caption, this, true),
                                 storeLabel(periodText, StoreText::caption, this)},
                                10, 4, true));
    column->addSpacing(22);
    column->addWidget(priceBlock_);
    if (months) {
        column->addSpacing(9);
        column->addWidget(
            storeLabel(storeQs(l10n.storeSubscriptionMonths(*months)), StoreText::caption, this, true));
    }
    column->addSpacing(22);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(button_);
    column->addSpacing(13);
    vessa::Text* note = storeLabel(storeQs(params_.account.signedIn ? l10n.platformPurchaseSyncNotice()
                                                                    : l10n.simpleGuestPurchaseNotice()),
                                   StoreText::small, this, true);
    note->setTextAlign(vessa::TextAlign::center);
    note->setObjectName("store-checkout-note");
    column->addWidget(note);
    auto* outer = storeColumn(this, 0);
    outer->addWidget(new StorePanel(QMarginsF(23, 23, 23, 23), body, this));
}

QString StoreCheckout::priceAnnouncement() const {
    return priceBlock_->accessibleName();
}

void StoreCheckout::announcePrice() {
    QAccessibleEvent changed(priceBlock_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

bool StoreCheckout::stacked() const {
    return bar_ && bar_->direction() == QBoxLayout::TopToBottom;
}

void StoreCheckout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!bar_) return;
    const bool stack = (width() - 32) / simpleTextScale(this) < 260;
    if (stack == stacked()) return;
    bar_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    bar_->setAlignment(priceBlock_, stack ? Qt::Alignment() : Qt::AlignVCenter);
    bar_->setAlignment(button_, stack ? Qt::Alignment() : Qt::AlignVCenter);
    if (stack) {
        button_->setMinimumWidth(0);
        button_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        button_->setFixedWidth(136);
    }
}

void StoreCheckout::paintEvent(QPaintEvent*) {
    if (!bar_) return;
    QPainter p(this);
    p.fillRect(rect(), vessa::colorOf(vessa::SurfaceLevel::page, vessa::colorScheme(this)));
    p.fillRect(QRect(0, 0, width(), 1), storeLineColor(this));
}

} // namespace orbelle
