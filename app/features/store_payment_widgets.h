// The payment layout the payment page and the order screens share: the page body and footer, the
// pill button, the notice box, the three-step progress, the amount summary, the detail row and the
// status badge, with the store's price, date, operation and fee texts. The widgets draw only what
// they are given.
//
//   formatStoreOrderPrice(12345);        // "¥123.45"
//   formatStoreOrderDate(0);             // "1970-01-01 08:00", in every time zone
//   auto* body = new StorePaymentBody({progress, summary}, footer, parent);
#pragma once

#include "app/models/platform_store.h"
#include "app/platform/platform_checkout.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QUrl;
class QVBoxLayout;

namespace vessa {
struct TextStyle;
class Text;
} // namespace vessa

namespace orbelle {

class AppLocalizations;

enum class StorePaymentStage {
    choosing,
    waiting,
    processing,
    settled,
    cancelled,
    timedOut,
    discounted,
    syncFailed,
    accountChanged,
};

// The token of the account signed in where `page` sits: a store page keeps it as it opens, and drops
// an answer that arrives once another account (or none) is signed in.
std::optional<std::string> storeAccountToken(const QWidget* page);
bool storeSameAccount(const QWidget* page, const std::optional<std::string>& openedWith);

// What the store's screens show for a failure: the service's message or the store's own text as it
// is, else the exception's text, else platformRequestFailed.
std::string storeFailureText(const std::exception_ptr& error);

// "¥" and the cents as yuan with exactly two decimals.
std::string formatStoreOrderPrice(std::int64_t cents);
// The moment at UTC+8, whatever the local zone: "YYYY-MM-DD HH:MM".
std::string formatStoreOrderDate(std::int64_t seconds);
// Renew, Change plan, Traffic reset or Buy.
std::string storeOperationLabel(const AppLocalizations& l10n, const std::string& operation);
// The status labels of the order screens and the payment stage of each order status (any status
// but 0, 1, 3 and 4 reads as cancelled).
std::string storeOrderStatusLabel(const AppLocalizations& l10n, std::int64_t status);
StorePaymentStage storeOrderStage(std::int64_t status);
// The plan's name and the period's label joined by " · ".
std::string storeOrderTitle(const AppLocalizations& l10n, const PlatformPlan& plan,
                            PlatformPlanPeriod period);
// A percentage in its shortest form: 2 for 2.0, 0.6 for 0.6.
std::string storePercentText(double percent);
// The fee line of a method: the confirmed fee of the order paid with it, else its fee parts and
// the fee on `total` ("Handling fee 0.6% + ¥1.00 (¥1.60)"), or "No handling fee".
std::string storeMethodFeeText(const AppLocalizations& l10n, const PlatformPaymentMethod& method,
                               std::optional<std::int64_t> total, const PlatformOrder* order);

// The picture of a method's icon: the bundled image path when the icon names one of ours.
std::optional<QString> storeBundledPaymentIcon(const std::string& icon);
// A relative icon path made absolute against the website origin, else the API origin.
std::string storeResolvedIconUrl(const std::string& icon, const std::string& websiteOrigin,
                                 const std::string& apiOrigin);

// A card surface (the theme's card colour at paint time, so a card made before it is placed is
// right in both brightnesses) around a column with the given padding and spacing.
QWidget* storeCard(double radius, int padding, int spacing, QWidget* parent = nullptr);

// The text roles of the payment layout.
enum class StorePaymentText { small, caption, body, plan, title, price };
vessa::TextStyle storePaymentTextStyle(StorePaymentText role, const QWidget* context, bool muted = false,
                                       bool strong = false);
// A label in a role, restyled with the theme.
vessa::Text* storePaymentLabel(const QString& text, StorePaymentText role, QWidget* parent,
                               bool muted = false, bool strong = false);

// A scroll view of the children (at most 480 wide, centred) above the optional footer.
class StorePaymentBody : public QWidget {
public:
    StorePaymentBody(std::vector<QWidget*> children, QWidget* footer = nullptr, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }

protected:
    bool event(QEvent* event) override;

private:
    void pad();
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    bool hasFooter_ = false;
};

// The amount band under the body: label and amount beside the button, or above it when narrow.
class StorePaymentFooter : public QWidget {
public:
    StorePaymentFooter(const QString& label, const QString& amount, QWidget* button,
                       QWidget* parent = nullptr);
    // Whether the texts stand above a full-width button (under 340 px per text scale).
    bool stacked() const { return stacked_; }
    int buttonWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    QWidget* texts_;
    QWidget* button_;
    bool stacked_ = false;
};

// The check mark of the selected row, in the primary colour.
QWidget* storeSelectionCheck(QWidget* parent = nullptr);

// The pill button; no callback disables it, busy shows a spinner instead of the label.
QWidget* storePaymentButton(const QString& label, std::function<void()> onPressed, bool primary, bool busy,
                            QWidget* parent = nullptr);

// A notice box: the success colours or the muted ones.
QWidget* storePaymentNotice(const QString& text, bool success, QWidget* parent = nullptr);

// The three steps: confirm order, payment, activate plan; `step` of them are finished.
QWidget* storePaymentProgress(int step, QWidget* parent = nullptr);

// A pill with a small muted label.
QWidget* storePaymentStatusBadge(const QString& label, QWidget* parent = nullptr);
// A label (2 parts) and a value (3 parts, right-aligned), the value selectable when asked.
QWidget* storePaymentDetail(const QString& label, const QString& value, bool selectable = false,
                            QWidget* parent = nullptr);

struct StorePaymentSummaryParams {
    PlatformPlan plan;
    PlatformPlanPeriod period = PlatformPlanPeriod::month;
    QString statusLabel;
    bool confirmed = false;
    std::optional<PlatformPaymentMethod> method;
    std::optional<std::string> tradeNo;
    std::optional<PlatformOrderQuote> quote;
    std::optional<std::int64_t> handlingAmount;
    QWidget* couponEntry = nullptr; // taken over
    std::optional<std::string> paymentName;
    std::optional<std::int64_t> createdAt;
    std::optional<std::int64_t> paidAt;
    bool showBreakdown = false;
    std::optional<QString> heading;
    bool activated = false;
};

// The amount summary: head row, sub line, breakdown, information rows and the amount row.
class StorePaymentSummary : public QWidget {
public:
    explicit StorePaymentSummary(StorePaymentSummaryParams params, QWidget* parent = nullptr);
    // The amount row's label and amount as shown.
    QString amountLabel() const;
    QString amountText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* amountRow_ = nullptr;
    vessa::Text* amountLabel_ = nullptr;
    vessa::Text* amount_ = nullptr;
};

// The 40-pixel icon of a method: short text, our bundled picture, a downloaded picture (a relative
// path from the website origin, else the API origin), or the default payment glyph.
QWidget* storePaymentMethodIcon(const PlatformPaymentMethod& method, const std::string& websiteOrigin,
                                const std::string& apiOrigin, QWidget* parent = nullptr);

} // namespace orbelle
