/*
 * Lets the user enter a coupon code or choose none, and closes with that choice once an order
 * preview made with it succeeds. The buttons and the field's submit action all lead to one
 * coroutine, which refuses to start while a check is running. The busy flag, the error and the
 * typed text live on the page, and the content is made anew from them at each step. The account is
 * compared before the check, after it and at each rebuild, so a result is not used for a different
 * account.
 */
#include "app/features/store_coupon_page.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/features/store_payment_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "app/widgets/container_scope.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbelle {

StoreCouponsPage::StoreCouponsPage(PlatformPlan plan, PlatformPlanPeriod period,
                                   std::optional<std::string> selected, QWidget* parent)
    : StorePage("store-coupon-page", parent), plan_(std::move(plan)), period_(period),
      selected_(std::move(selected)) {
    // The field opens with the code passed in, or blank when there was none.
    text_ = qs(selected_.value_or(""));
    rebuild();
}

StoreCouponsPage::~StoreCouponsPage() = default;

QString StoreCouponsPage::fieldText() const {
    return text_;
}

// Nothing is returned to the caller: the outcome appears as the page closing with a choice, or as
// an error text on it.
void StoreCouponsPage::select(std::optional<std::string> code) {
    detachFor(this, runSelect(std::move(code)));
}

QCoro::Task<void> StoreCouponsPage::runSelect(std::optional<std::string> code) {
    // Does nothing during a check, after an account change, or for an empty code. An absent code
    // passes, because it means "no coupon" and is previewed like the others; a field holding only
    // blanks is trimmed to an empty code and stops here.
    if (busy_ || !sameAccount() || (code && code->empty())) co_return;
    // The page may be destroyed while the preview is awaited. This pointer then turns null, and no
    // member may be touched after the wait before it has been tested.
    QPointer<StoreCouponsPage> self(this);
    auto purchase = containerOf(this).notifierPtr(platformPurchaseProvider);
    // The flag and the cleared error must be set before the rebuild, which reads them to disable
    // the field and show the spinner.
    busy_ = true;
    error_.reset();
    rebuild();
    try {
        // The quote itself is not used; finishing without an exception is what counts as
        // acceptance.
        QCoro::Task<PlatformOrderQuote> checking = purchase->preview(plan_.id, period_, code);
        co_await checking;
        if (!self) co_return;
        // If the account changed during the wait, the accepted code is dropped and control runs on
        // to the rebuild, which shows the session message.
        if (sameAccount()) {
            vessa::ModalRoute* route = vessa::ModalRoute::of(this);
            vessa::Navigator* navigator = vessa::Navigator::maybeOf(this);
            busy_ = false;
            // Pops only while this page's own route is the current one, so that another route is
            // not closed in its place.
            if (route && navigator && navigator->currentRoute() == route)
                navigator->pop(QVariant::fromValue(StoreCouponChoice{code}));
            co_return;
        }
    } catch (...) {
        if (!self) co_return;
        // A refused code and any other failure both end up as text under the field, and the page
        // stays open for another try.
        error_ = storeFailureText(std::current_exception());
    }
    busy_ = false;
    rebuild();
}

// Replaces the whole content instead of updating it, so whatever must survive, such as the typed
// text, has to be kept in a member. Handlers hold a guarded pointer to the page and do nothing
// once it is gone.
void StoreCouponsPage::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StoreCouponsPage> self(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->setContentsMargins(18, int(vessa::appBarInset(this) + 12), 18,
                               int(vessa::bottomInset(this) + 24));
    if (!sameAccount()) {
        auto* text = storePaymentLabel(qs(l10n.platformSessionInvalid()), StorePaymentText::body, content);
        text->setTextAlign(vessa::TextAlign::center);
        text->setObjectName("store-coupon-session");
        column->addWidget(text);
    } else {
        vessa::ButtonStyleValues noneStyle;
        noneStyle.backgroundColor =
            vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::Theme::of(this).colorScheme());
        noneStyle.foregroundColor = vessa::Theme::of(this).colorScheme().onSurface;
        // The mark shows the choice the page was opened with; it does not move while another code
        // is being checked.
        QWidget* check = selected_ ? nullptr : storeSelectionCheck(nullptr);
        auto* none = new vessa::FilledButton(
            qs(l10n.storeCouponNone()),
            [self] {
                if (self) self->select(std::nullopt);
            },
            vessa::ButtonStyle::from(noneStyle), check, content);
        none->setObjectName("store-coupon-none");
        column->addWidget(none);
        column->addWidget(storePaymentLabel(qs(l10n.storeCouponInput()), StorePaymentText::body, content));
        vessa::InputDecoration decoration;
        decoration.hintText = qs(l10n.storeCouponInput());
        if (error_) decoration.errorText = qs(*error_);
        decoration.filled = true;
        auto* field = new vessa::TextField({.decoration = decoration,
                                            .onSubmitted =
                                                [self](const QString& text) {
                                                    if (self) self->select(trim(text.toStdString()));
                                                },
                                            .enabled = !busy_},
                                           content);
        field->setObjectName("store-coupon-field");
        // Filled before the change handler is connected, so restoring the text does not run it.
        field->controller()->setText(text_);
        // Every change of the text, typed or set, decides whether the code can be applied.
        QObject::connect(field->controller(), &vessa::TextEditingController::changed, field, [self, field] {
            if (!self) return;
            // The text is kept as typed, blanks included, so a rebuild does not alter it; only the
            // trimmed copy is tested and submitted.
            self->text_ = field->controller()->text();
            const std::string trimmed = trim(self->text_.toStdString());
            // Looked up by name at each change, because the button is created after the field and
            // replaced with it at each rebuild.
            if (auto* apply = self->findChild<vessa::FilledButton*>("store-coupon-apply"))
                apply->setOnPressed(trimmed.empty() || self->busy_ ? std::function<void()>()
                                                                   : [self, trimmed] {
                                                                         if (self) self->select(trimmed);
                                                                     });
        });
        column->addWidget(field);
        // Repeats the handler's test for the initial state, since the handler has not run for the
        // restored text.
        const std::string trimmed = trim(text_.toStdString());
        QWidget* spinner = busy_ ? new vessa::ActivityIndicator({.size = 18}) : nullptr;
        auto* apply = new vessa::FilledButton(busy_ ? QString() : qs(l10n.storeCouponApply()),
                                              busy_ || trimmed.empty() ? std::function<void()>() : [self, trimmed] {
                                                  if (self) self->select(trimmed);
                                              },
                                              std::nullopt, spinner, content);
        apply->setObjectName("store-coupon-apply");
        column->addWidget(apply);
        column->addWidget(
            storePaymentLabel(qs(l10n.storeCouponSingleHint()), StorePaymentText::small, content, true));
    }
    column->addStretch(1);
    auto* scroll = new vessa::ScrollView(vessa::Axis::vertical);
    scroll->setContent(content);
    showPage(scroll, qs(l10n.storeCoupon()));
}

vessa::RouteFuture showStoreCouponsPage(QWidget* context, PlatformPlan plan, PlatformPlanPeriod period,
                                        std::optional<std::string> selected) {
    // The arguments are captured by value, so the builder does not depend on this call's
    // parameters still existing when it runs.
    return vessa::showFormSheet(context, [plan, period, selected](QWidget* parent) -> QWidget* {
        return new StoreCouponsPage(plan, period, selected, parent);
    });
}

} // namespace orbelle
