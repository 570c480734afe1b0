/*
 * Supplies the shared pieces of the store's payment pages: account checks, the wording of errors,
 * prices, dates and order statuses, and the widgets built from them. The text functions take plain
 * values and return strings, with one table behind both the label and the stage of an order
 * status. The widget functions return ready-made parts owned by the parent they are given, styled
 * through a common set of text roles. Since parts are often made before they are placed, labels
 * and buttons fetch their style again when shown, moved to another parent or told of a theme
 * change. The body and footer share one content width and divide the bottom inset between them.
 */
#include "app/features/store_payment_widgets.h"

#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/features/store_layout_parts.h"
#include "app/features/store_layout_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/named_box.h"
#include "app/widgets/rounded_fill.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace orbelle {

// Returned by value, so a page can keep the token it opened with and compare it later through
// storeSameAccount.
std::optional<std::string> storeAccountToken(const QWidget* page) {
    return containerOf(page).notifier(platformAccountProvider).token();
}

bool storeSameAccount(const QWidget* page, const std::optional<std::string>& openedWith) {
    const std::optional<std::string>& now = containerOf(page).notifier(platformAccountProvider).token();
    // The first test matters when nobody is signed in: two empty optionals compare equal, yet
    // having no account must not pass for the same account.
    return now && now == openedWith;
}

// ---- texts -----------------------------------------------------------------------------------------

std::string storeFailureText(const std::exception_ptr& error) {
    // Rethrowing is how an exception_ptr gets sorted by type. Handlers are tried from top to
    // bottom, so the app's own types stay ahead of std::exception. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const PlatformApiException& e) {
        return e.message;
    } catch (const MessageException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return currentAppLocalizations().platformRequestFailed();
    }
}

// Works in whole cents, so no rounding takes place: 5 gives ¥0.05 and -1234 gives ¥-12.34, with
// the sign after the currency mark.
std::string formatStoreOrderPrice(std::int64_t cents) {
    const bool negative = cents < 0;
    // The negation is done unsigned because the lowest int64 value has no positive counterpart,
    // and negating it signed would overflow.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    // The longest result, 17 digits before the point plus sign, mark and cents, fits with room to
    // spare.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "¥%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return buffer;
}

std::string formatStoreOrderDate(std::int64_t seconds) {
    // The service's orders are dated in China Standard Time, wherever the device is.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(8 * 3600));
    return moment.toString("yyyy-MM-dd HH:mm").toStdString();
}

std::string storeOperationLabel(const AppLocalizations& l10n, const std::string& operation) {
    if (operation == "renewal") return l10n.simpleStoreRenew();
    if (operation == "change") return l10n.storeChange();
    if (operation == "reset") return l10n.storePeriodResetTraffic();
    // A first purchase and an operation not named above both read as buying.
    return l10n.storeBuy();
}

namespace {

struct StoreOrderStatus {
    std::int64_t status;
    StorePaymentStage stage;
    // A pointer to the getter rather than a string, so the text is fetched at call time from the
    // localizations passed in and follows the language.
    std::string (AppLocalizations::*label)() const;
};

// Each order status once; a status not listed reads as the last row.
constexpr StoreOrderStatus kStoreOrderStatuses[] = {
    {platform_order_status::awaitingPayment, StorePaymentStage::waiting,
     &AppLocalizations::storePaymentStatusPending},
    {platform_order_status::activating, StorePaymentStage::processing,
     &AppLocalizations::storePaymentStatusProcessing},
    {platform_order_status::completed, StorePaymentStage::settled,
     &AppLocalizations::storePaymentStatusCompleted},
    {platform_order_status::credited, StorePaymentStage::discounted,
     &AppLocalizations::storePaymentStatusCredited},
    {platform_order_status::cancelled, StorePaymentStage::cancelled,
     &AppLocalizations::storePaymentCancelledTitle},
};

const StoreOrderStatus& storeOrderStatus(std::int64_t status) {
    for (const StoreOrderStatus& row : kStoreOrderStatuses)
        if (row.status == status) return row;
    // The fallback depends on position: the cancelled row has to stay last, because a row appended
    // after it would become the reading of unknown statuses.
    return std::end(kStoreOrderStatuses)[-1];
}

} // namespace

std::string storeOrderStatusLabel(const AppLocalizations& l10n, std::int64_t status) {
    return (l10n.*storeOrderStatus(status).label)();
}

StorePaymentStage storeOrderStage(std::int64_t status) {
    // Differs from applyStatus on the polling page for an unlisted status: this gives the stage of
    // the table's last row, while applyStatus leaves the stage alone.
    return storeOrderStatus(status).stage;
}

std::string storeOrderTitle(const AppLocalizations&, const PlatformPlan& plan, PlatformPlanPeriod period) {
    return plan.name + " · " + label(period);
}

std::string storePercentText(double percent) {
    // Whole numbers lose their decimals, so 3.0 reads 3 while 2.5 goes on to the general format.
    // The finite test and the size limit keep the cast to an integer in range; NaN and infinities
    // skip it.
    if (std::isfinite(percent) && percent == std::trunc(percent) && std::fabs(percent) < 1e15) {
        char whole[32];
        std::snprintf(whole, sizeof whole, "%lld", static_cast<long long>(percent));
        return whole;
    }
    // The shortest form that still reads back as the same number, so 0.1 does not grow a tail of
    // digits.
    return QString::number(percent, 'g', QLocale::FloatingPointShortest).toStdString();
}

std::string storeMethodFeeText(const AppLocalizations& l10n, const PlatformPaymentMethod& method,
                               std::optional<std::int64_t> total, const PlatformOrder* order) {
    // Once the order has been placed with this method, the fee recorded on the order is quoted
    // rather than worked out again, so it agrees with what is charged even if the method's rates
    // change.
    if (order && order->paymentId && *order->paymentId == method.id)
        return l10n.storeConfirmedHandlingFee(formatStoreOrderPrice(order->handlingAmount));
    std::vector<std::string> parts;
    // A rate that is missing and one that is 0 mean the same here. A method with 2.5 percent and
    // 30 cents fixed gives 2.5% + ¥0.30, followed by the resulting amount.
    if (method.handlingFeePercent && *method.handlingFeePercent != 0)
        parts.push_back(storePercentText(*method.handlingFeePercent) + "%");
    if (method.handlingFeeFixed && *method.handlingFeeFixed != 0)
        parts.push_back(formatStoreOrderPrice(*method.handlingFeeFixed));
    if (parts.empty()) return l10n.storeNoHandlingFee();
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : " + ") + part;
    // Without a total the fee is worked out on 0.
    return l10n.storeHandlingFeeDetails(joined,
                                        formatStoreOrderPrice(method.handlingFeeInCents(total.value_or(0))));
}

// ---- text roles --------------------------------------------------------------------------------------

namespace {

StoreTextMetrics sizeOf(StorePaymentText role) {
    switch (role) {
    case StorePaymentText::small:
        return {11, 17};
    case StorePaymentText::caption:
        return {12, 19};
    case StorePaymentText::body:
        return {14, 22};
    case StorePaymentText::plan:
        return {19, 29};
    case StorePaymentText::title:
        return {23, 36};
    case StorePaymentText::price:
        return {28, 34};
    }
    // Reached only by a value outside the enumeration, which then gets the body size.
    return {14, 22};
}

using ColorOf = std::function<QColor(const QWidget*)>;

// A label in one of the roles that restyles itself with the theme.
class StoreLabel : public vessa::Text {
public:
    StoreLabel(const QString& text, StorePaymentText role, bool muted, bool strong, QWidget* parent)
        : vessa::Text(text, parent), role_(role), muted_(muted), strong_(strong) {
        setSoftWrap(true);
        // A first style for the label at its present place; event() repeats it once the label is
        // shown or moved.
        restyle();
    }
    // Takes a function rather than a colour, so the choice is made anew on each restyle and
    // follows the theme.
    void setColorOf(ColorOf color) {
        color_ = std::move(color);
        restyle();
    }

protected:
    bool event(QEvent* event) override {
        // Style and colours are looked up through the widget, and a new parent can change the
        // answer. Restyling on these events lets a label be built without a parent.
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange ||
            event->type() == vessa::Theme::changeEventType())
            restyle();
        return vessa::Text::event(event);
    }

private:
    void restyle() {
        vessa::TextStyle style = storePaymentTextStyle(role_, this, muted_, strong_);
        // Applied after the role's style, so it overrides the muted or normal colour.
        if (color_) style.color = color_(this);
        setStyle(style);
    }
    StorePaymentText role_;
    bool muted_;
    bool strong_;
    ColorOf color_;
};

QColor raisedColor(const QWidget* w) {
    return vessa::colorOf(vessa::raisedSurfaceLevel(w), vessa::Theme::of(w).colorScheme());
}

vessa::GlyphPtr checkGlyph() {
    // Built on first use and then shared, so the path is parsed just once.
    static const vessa::GlyphPtr glyph = vessa::lineGlyphOf({"M5 12.5l4.5 4.5L19 7.5"});
    return glyph;
}
vessa::GlyphPtr checkCircleGlyph() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M8 12.2l2.8 2.8L16.2 9.4"});
    return glyph;
}
vessa::GlyphPtr noticeGlyph() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 7.5v5.5", "M12 16.2v.3"});
    return glyph;
}

vessa::GlyphIcon* coloredGlyph(vessa::GlyphPtr glyph, double size, ColorOf color, QWidget* parent) {
    auto* icon = new vessa::GlyphIcon(std::move(glyph), parent);
    icon->setIconSize(size);
    if (color) icon->setColor(color(parent));
    return icon;
}

} // namespace

vessa::TextStyle storePaymentTextStyle(StorePaymentText role, const QWidget* context, bool muted,
                                       bool strong) {
    return storeTextStyleOf(sizeOf(role), context, muted, strong);
}

vessa::Text* storePaymentLabel(const QString& text, StorePaymentText role, QWidget* parent, bool muted,
                               bool strong) {
    return new StoreLabel(text, role, muted, strong, parent);
}

QWidget* storeSelectionCheck(QWidget* parent) {
    auto* check = new vessa::GlyphIcon(checkGlyph(), parent);
    check->setIconSize(18);
    // Without a parent the theme is looked up from the check itself, which avoids passing a null
    // widget.
    check->setColor(vessa::Theme::of(parent ? parent : check).colorScheme().primary);
    check->setObjectName("store-selection-check");
    check->setAccessibleName("selected");
    return check;
}

// The card comes with an empty column layout for the caller to fill. Its colour is a function of
// the widget, so it is not fixed at the moment of creation.
QWidget* storeCard(double radius, int padding, int spacing, QWidget* parent) {
    auto* card = new RoundedFill(
        radius,
        [](const QWidget* w) {
            return vessa::colorOf(vessa::SurfaceLevel::card, vessa::Theme::of(w).colorScheme());
        },
        parent);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    return card;
}

// ---- body and footer -------------------------------------------------------------------------------

StorePaymentBody::StorePaymentBody(std::vector<QWidget*> children, QWidget* footer, QWidget* parent)
    : QWidget(parent), hasFooter_(footer != nullptr) {
    setObjectName("store-payment-body");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new vessa::ScrollView(vessa::Axis::vertical, this);
    auto [holder, centre] = layoutBox<QHBoxLayout>(nullptr);
    content_ = new QWidget(holder);
    // 480 of content plus the 18 of padding that pad() sets on each side. The footer uses the same
    // sum, so the two line up on wide windows.
    content_->setMaximumWidth(480 + 36);
    column_ = new QVBoxLayout(content_);
    column_->setSpacing(15);
    // Null entries are skipped, so a caller can list optional parts without filtering them first.
    for (QWidget* child : children)
        if (child) column_->addWidget(child);
    // Takes up the spare height, which keeps the children together at the top.
    column_->addStretch(1);
    centre->addWidget(content_, 1, Qt::AlignTop | Qt::AlignHCenter);
    scroll->setContent(holder);
    outer->addWidget(scroll, 1);
    // Added outside the scroll view, so the footer stays in sight while the content moves.
    if (footer) outer->addWidget(footer);
    pad();
}

bool StorePaymentBody::event(QEvent* event) {
    // The insets depend on where the body sits and on the media query, so the values read in the
    // constructor may be out of date by the time it is shown.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange ||
        event->type() == vessa::MediaQuery::changeEventType())
        pad();
    return QWidget::event(event);
}

void StorePaymentBody::pad() {
    const double top = vessa::appBarInset(this) + 6;
    // With a footer below, the footer itself adds the bottom inset and the body needs just a gap.
    // For an inset of 34 the margin is 24 with a footer and 66 without.
    const double bottom = hasFooter_ ? 24 : vessa::bottomInset(this) + 32;
    column_->setContentsMargins(18, int(std::lround(top)), 18, int(std::lround(bottom)));
}

StorePaymentFooter::StorePaymentFooter(const QString& label, const QString& amount, QWidget* button,
                                       QWidget* parent)
    : QWidget(parent), button_(button) {
    setObjectName("store-payment-footer");
    setAutoFillBackground(false);
    texts_ = new QWidget(this);
    auto* texts = new QVBoxLayout(texts_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    auto* labelText = storePaymentLabel(label, StorePaymentText::caption, texts_, true);
    labelText->setObjectName("store-footer-label");
    texts->addWidget(labelText);
    auto* amountText = storePaymentLabel(amount, StorePaymentText::price, texts_, false, true);
    amountText->setObjectName("store-footer-amount");
    texts->addWidget(amountText);
    // The footer takes over the button, which must not be null: this line and arrange() both use
    // it unchecked.
    button_->setParent(this);
    arrange();
}

// Reflects the latest arrangement, so it is meaningful only after the footer has been laid out.
int StorePaymentFooter::buttonWidth() const {
    return button_->width();
}

void StorePaymentFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Rebuilds the layout from scratch for the current width and text scale. At width 400 and scale 1
// there are 364 available, so text and button sit side by side; at scale 1.2 that counts as about
// 303, below 340, and they are stacked.
void StorePaymentFooter::arrange() {
    // The floor keeps the division below from meeting a scale of zero.
    const double scale = std::max(0.1, vessa::MediaQuery::of(this).textScaleFactor);
    const int available = std::min(width(), 480 + 36) - 36;
    stacked_ = available / scale < 340;
    // A widget accepts a new layout only after the old one is gone. Deleting a layout leaves its
    // widgets alive as children of the footer, so the texts and the button can be placed again.
    delete layout();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 14, 18, int(std::lround(vessa::bottomInset(this) + 18)));
    if (stacked_) {
        outer->setSpacing(10);
        outer->addWidget(texts_);
        // Undoes the fixed width of an earlier side-by-side arrangement, which would otherwise
        // keep the button from filling the row.
        button_->setMinimumWidth(0);
        button_->setMaximumWidth(QWIDGETSIZE_MAX);
        button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        outer->addWidget(button_);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(texts_, 1);
        // A footer 600 wide is capped to 480 available and gets the wide button; the 364 of a 400
        // wide one gets the narrow button.
        button_->setFixedWidth(available < 450 ? 136 : 248);
        row->addWidget(button_, 0, Qt::AlignVCenter);
        outer->addLayout(row);
    }
}

// ---- button, notice, progress, badge, detail ---------------------------------------------------------

namespace {

vessa::ButtonStyle pillStyle(const QWidget* context, bool primary) {
    vessa::ButtonStyleValues values;
    values.minimumSize = QSizeF(0, 48);
    values.padding = QMarginsF(18, 12, 18, 12);
    values.shape = vessa::AppShape::all(999);
    values.tapTargetSize = vessa::TapTargetSize::shrinkWrap;
    values.textStyle = storePaymentTextStyle(StorePaymentText::body, context, false, primary);
    const vessa::ColorScheme& scheme = vessa::Theme::of(context).colorScheme();
    // The secondary pill takes a surface colour relative to its surroundings, so the style has to
    // be worked out again when the button moves.
    values.backgroundColor = primary ? scheme.primary : raisedColor(context);
    values.foregroundColor = primary ? scheme.onPrimary : scheme.onSurface;
    return vessa::ButtonStyle::from(values);
}

// Gives the pill the colours of the place it is shown in (it is often made before it is placed).
class PillRestyle : public QObject {
public:
    // Being a child of the button, the filter is destroyed with it, so nobody has to keep the
    // pointer.
    PillRestyle(vessa::StyledButton* button, bool primary) : QObject(button), primary_(primary) {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange ||
            event->type() == vessa::Theme::changeEventType()) {
            auto* button = static_cast<vessa::StyledButton*>(watched);
            button->setButtonStyle(pillStyle(button, primary_));
        }
        // Returning false lets the button handle the event as usual; the filter only listens.
        return false;
    }

private:
    bool primary_;
};

} // namespace

QWidget* storePaymentButton(const QString& label, std::function<void()> onPressed, bool primary, bool busy,
                            QWidget* parent) {
    QWidget* spinner = nullptr;
    // A busy button swaps its text for the spinner and loses its handler, so a second press cannot
    // start the action again.
    if (busy) {
        spinner = new vessa::ActivityIndicator({.size = 18});
        onPressed = nullptr;
    }
    auto* button = new vessa::FilledButton(busy ? QString() : label, std::move(onPressed),
                                           pillStyle(parent, primary), spinner, parent);
    new PillRestyle(button, primary);
    // Set from the label even when busy, since the visible text is empty then and a screen reader
    // would have nothing to say.
    button->setAccessibleName(label);
    // As wide as its column; a long label wraps rather than being cut.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The cast gives null when the button's label is of another kind, and the wrapping is then
    // left alone.
    if (auto* text = qobject_cast<vessa::Text*>(button->label())) {
        text->setSoftWrap(true);
        text->setTextAlign(vessa::TextAlign::center);
    }
    return button;
}

QWidget* storePaymentNotice(const QString& text, bool success, QWidget* parent) {
    auto* box = new RoundedFill(
        16,
        [success](const QWidget* w) {
            const vessa::ColorScheme& scheme = vessa::Theme::of(w).colorScheme();
            // A plain notice looks like a card; the mixing below is for success alone.
            if (!success) return vessa::colorOf(vessa::SurfaceLevel::card, scheme);
            QColor tint = vessa::success(scheme);
            const QColor page = scheme.surface;
            // Mixes 12 percent of the success colour into the page colour, giving an opaque
            // result. A channel of 0.2 over a page of 1.0 becomes 0.2 * 0.12 + 0.88 = 0.904.
            const double a = 0.12;
            return QColor::fromRgbF(float(tint.redF() * a + page.redF() * (1 - a)),
                                    float(tint.greenF() * a + page.greenF() * (1 - a)),
                                    float(tint.blueF() * a + page.blueF() * (1 - a)));
        },
        parent);
    box->setObjectName(success ? "store-payment-notice-success" : "store-payment-notice");
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(9);
    // One function serves both the glyph and the text, so they get the same accent.
    const ColorOf accent = [success](const QWidget* w) {
        const vessa::ColorScheme& scheme = vessa::Theme::of(w).colorScheme();
        return success ? vessa::success(scheme) : scheme.onSurfaceVariant;
    };
    row->addWidget(coloredGlyph(success ? checkCircleGlyph() : noticeGlyph(), 16, accent, box), 0,
                   Qt::AlignTop);
    auto* label = new StoreLabel(text, StorePaymentText::caption, false, false, box);
    label->setColorOf(accent);
    label->setObjectName("store-payment-notice-text");
    row->addWidget(label, 1);
    return box;
}

namespace {

// One step's circle: a check when finished, else its number.
class StepCircle : public QWidget {
public:
    StepCircle(int number, int state, QWidget* parent) : QWidget(parent), number_(number), state_(state) {
        // The check mark's points in paintEvent are fixed pixel positions within this size, so the
        // two must change together.
        setFixedSize(21, 21);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
        painter.setPen(Qt::NoPen);
        // Only the current step is filled with the primary colour; a finished one is told from a
        // later one by its check mark.
        painter.setBrush(state_ == 1 ? scheme.primary : raisedColor(this));
        painter.drawEllipse(QRectF(rect()));
        if (state_ == 0) {
            QPen pen(vessa::success(scheme), 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            QPainterPath path;
            path.moveTo(6.5, 10.8);
            path.lineTo(9.4, 13.7);
            path.lineTo(14.6, 7.9);
            painter.drawPath(path);
            // Leaves before the number is drawn, which would otherwise lie on top of the check.
            return;
        }
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(state_ == 1 ? scheme.onPrimary : scheme.onSurfaceVariant);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
    int state_; // 0 finished, 1 current, 2 later
};

} // namespace

// The step counts from 0. Step 1 shows the first circle finished, the second current and the third
// later; step 3 shows all three finished.
QWidget* storePaymentProgress(int step, QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [holder, row] = namedBox<QHBoxLayout>(parent, "store-payment-progress", {}, 9);
    row->addStretch(1);
    const std::string labels[] = {l10n.storeConfirmOrder(), l10n.storePaymentStep(),
                                  l10n.storeActivationStep()};
    QStringList spoken;
    for (int i = 0; i < 3; ++i) {
        // A connector goes in front of each step but the first, which makes two lines for three
        // steps.
        if (i > 0) {
            auto* connector = new RoundedFill(
                0,
                [](const QWidget* w) {
                    QColor c = vessa::Theme::of(w).colorScheme().onSurface;
                    c.setAlphaF(0.14f);
                    return c;
                },
                holder);
            connector->setFixedSize(20, 1);
            row->addWidget(connector, 0, Qt::AlignVCenter);
        }
        const int state = i < step ? 0 : i == step ? 1 : 2;
        auto* item = new QWidget(holder);
        item->setObjectName(QString("store-progress-step-%1").arg(i));
        // The state is kept as properties as well, so it can be read from outside without looking
        // at colours.
        item->setProperty("finished", state == 0);
        item->setProperty("current", state == 1);
        auto* pair = new QHBoxLayout(item);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(6);
        pair->addWidget(new StepCircle(i + 1, state, item));
        auto* text = new StoreLabel(qs(labels[i]), StorePaymentText::small, state == 2, false, item);
        text->setSoftWrap(false);
        // A later step keeps the muted colour of its role, so no colour function is set for it.
        if (state != 2)
            text->setColorOf([state](const QWidget* w) {
                const vessa::ColorScheme& scheme = vessa::Theme::of(w).colorScheme();
                return state == 0 ? vessa::success(scheme) : scheme.primary;
            });
        pair->addWidget(text);
        row->addWidget(item);
        spoken << qs(labels[i]);
    }
    row->addStretch(1);
    // The row is announced as one list of step names; the current position is not part of that
    // name.
    holder->setAccessibleName(spoken.join(", "));
    holder->setProperty("step", step);
    return holder;
}

QWidget* storePaymentStatusBadge(const QString& label, QWidget* parent) {
    auto* pill = new RoundedFill(-1, raisedColor, parent);
    pill->setObjectName("store-payment-badge");
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(9, 4, 9, 4);
    auto* text = storePaymentLabel(label, StorePaymentText::small, pill, true);
    // The badge stays on one line and ends in an ellipsis when its holder limits the width, as the
    // summary's head row does.
    text->setSoftWrap(false);
    text->setMaxLines(1);
    text->setOverflow(vessa::TextOverflow::ellipsis);
    row->addWidget(text);
    return pill;
}

// Label and value share the width two to three, so the values of rows placed under each other line
// up.
QWidget* storePaymentDetail(const QString& label, const QString& value, bool selectable, QWidget* parent) {
    auto [row, layout] = namedBox<QHBoxLayout>(parent, "store-payment-detail", {}, 8);
    layout->addWidget(storePaymentLabel(label, StorePaymentText::caption, row, true), 2);
    // Both kinds of value carry the same object name, so a lookup by name finds the value
    // whichever branch made it.
    if (selectable) {
        auto* text =
            new vessa::SelectableText({.data = value,
                                       .style = storePaymentTextStyle(StorePaymentText::caption, row),
                                       .textAlign = vessa::TextAlign::end},
                                      row);
        text->setObjectName("store-detail-value");
        layout->addWidget(text, 3);
    } else {
        auto* text = storePaymentLabel(value, StorePaymentText::caption, row);
        text->setTextAlign(vessa::TextAlign::end);
        text->setObjectName("store-detail-value");
        layout->addWidget(text, 3);
    }
    return row;
}

} // namespace orbelle
