/*
 * Shows the proxy-chain settings as a body that is rebuilt whole whenever the settings, the
 * permission or the account changes, and drives the tasks that change them. A tap on the switch or
 * the endpoint row ends in save, directly or through the form sheet, and the provider's change
 * comes back as a new body. The saving_ flag ties these together: it lets one save run at a time
 * and takes the tap off the endpoint row meanwhile. The tasks outlive single events, so after a
 * wait they check that the page still exists before touching it.
 */
#include "app/pages/simple_socks5_chain.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/database/data_migration.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/platform_membership_action.h"
#include "app/pages/simple_advanced_glyphs.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/app.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/platform_account.h"
#include "app/providers/socks5_chain.h"
#include "app/services/dialogs.h"
#include "app/widgets/config_toggle_item.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_account_presentation.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/widget_swap.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/media_query.h"

#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace orbelle {

namespace {

// An error counts as off even if the provider still carries an earlier value, and so does a state
// with no value yet. The switch therefore shows on only for settings that were read.
bool socks5SettingsEnabled(const AsyncValue<Socks5ChainConfig>& settings) {
    const Socks5ChainConfig* value = settings.hasError() ? nullptr : settings.valueOrNull();
    return value && value->enabled;
}

// The help button of the bar: the guide's name beside an information glyph, cut with an ellipsis
// before it takes more than 0.45 of the window's width.
QWidget* socks5HelpButton(QWidget* parent) {
    const QString label = qs(currentAppLocalizations().socks5ChainHelpButton());
    auto* icon = new vessa::GlyphIcon(AdvancedGlyphs::info());
    icon->setIconSize(18);
    auto* button = new vessa::TextButton(
        label, [parent] { pushSocks5ChainHelpPage(parent); }, std::nullopt, icon);
    button->setObjectName("socks5-chain-help");
    if (auto* text = qobject_cast<vessa::Text*>(button->label())) {
        text->setMaxLines(1);
        text->setSoftWrap(false);
        text->setOverflow(vessa::TextOverflow::ellipsis);
    }
    // The tooltip carries the full label, so the name can still be read when the button cuts it.
    auto* tip = new vessa::Tooltip({.message = label}, button, parent);
    const double window = vessa::MediaQuery::of(parent).size.width();
    // A window 400 wide caps the button at 180. A width of 0 sets no cap, since it would squeeze
    // the button to nothing.
    if (window > 0) tip->setMaximumWidth(int(window * 0.45));
    return tip;
}

} // namespace

// An empty e-mail is reported as none, exactly like a missing subscription. The form and edit
// compare these results to tell whether the account changed, so both cases must look the same.
std::optional<std::string> socks5ChainAccountEmail(ProviderContainer& container) {
    const PlatformAccountState state = container.read(platformAccountProvider);
    if (!state.subscription || state.subscription->email.empty()) return std::nullopt;
    return state.subscription->email;
}

// Empty text, or any character other than 0 to 9, gives 0; leading zeros are harmless, so "0080"
// gives 80. The result is not held to the port range: "70000" comes back as 70000 for the caller
// to judge.
std::int64_t socks5ChainPortOf(const QString& digits) {
    if (digits.isEmpty()) return 0;
    std::int64_t value = 0;
    for (QChar c : digits) {
        if (c < '0' || c > '9') return 0;
        // Past any port already: stop before the number could overflow.
        if (value > 65535) return std::numeric_limits<std::int64_t>::max();
        // The check above leaves at most 65535 here, so the largest result is 655359. For
        // "6553600" the value is 655360 only if that check were absent: it stops at 65536 with two
        // digits left.
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// ---- the page ----

SimpleSocks5ChainPage::SimpleSocks5ChainPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("simple-socks5-chain");
    // The holder stays for the page's whole life while the bodies inside it are swapped, so the
    // scaffold and its bar are built once. It has to exist before the first refresh, which puts a
    // body into it.
    holder_ = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    ScaffoldParams params;
    params.body = holder_;
    params.title = qs(currentAppLocalizations().socks5ChainTitle());
    params.actionWidgets = {[](QWidget* bar) { return socks5HelpButton(bar); }};
    scaffold_ = fillWithScaffold(this, std::move(params));
    // One callback serves the three providers: content reads their current values again, so what
    // changed and the values passed in do not matter.
    auto again = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(socks5ChainProvider, again));
    subscriptions_.add(container_.listen(socks5ChainAllowedProvider, again));
    subscriptions_.add(container_.listen(platformAccountProvider, again));
    refresh();
    // Texts and cards take their colours when they are built, so a new theme needs a new body as
    // well.
    rebuildOnThemeChange(this, [this] { refresh(); });
}

SimpleSocks5ChainPage::~SimpleSocks5ChainPage() = default;

// Builds the new body from the current state first and only then swaps it in, so the holder is not
// left empty between the two.
void SimpleSocks5ChainPage::refresh() {
    QWidget* next = content();
    // The old body may be running the tap that changed the state: it goes once that has ended.
    replaceInLayout(holder_, shown_, next);
    next->show();
}

// Picks one of three bodies: a failed load with a retry button, a loading text, or the settings.
// The error is tested first, so it wins over any value the provider may still hold from before.
QWidget* SimpleSocks5ChainPage::content() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const AsyncValue<Socks5ChainConfig> settings = container_.read(socks5ChainProvider);
    if (settings.hasError()) {
        // The reload is tied to the process and the callback holds the container, not the page, so
        // it does not depend on the page staying open.
        auto* retry = new vessa::TextButton(qs(l10n.retry()), [c = &container_] {
            detachFor(TaskGuard::process(), c->notifier(socks5ChainProvider).reload());
        });
        retry->setObjectName("socks5-chain-retry");
        auto [retryRow, retryLayout] = layoutBox<QHBoxLayout>(nullptr);
        retryLayout->addWidget(retry, 0, Qt::AlignLeft);
        auto* failed = simpleText(l10n.socks5ChainLoadFailed(), SimpleTextStyle::body, this);
        failed->setObjectName("socks5-chain-load-failed");
        return bodyOf({failed, retryRow});
    }
    const Socks5ChainConfig* loaded = settings.valueOrNull();
    if (!loaded) {
        auto* box = new QWidget;
        box->setObjectName("socks5-chain-loading");
        auto* center = new QVBoxLayout(box);
        center->addWidget(simpleText(l10n.loading(), SimpleTextStyle::body, this), 0, Qt::AlignCenter);
        return box;
    }

    // A copy, because loaded points into the local settings value, while the row's callback below
    // runs long after this method has returned.
    const Socks5ChainConfig config = *loaded;
    const bool allowed = container_.read(socks5ChainAllowedProvider);
    std::vector<QWidget*> blocks;
    blocks.push_back(simpleText(l10n.socks5ChainDescription(), SimpleTextStyle::body, this, true));
    if (!allowed) {
        auto [inner, column] = layoutBox(nullptr, {}, 12);
        column->addWidget(simpleText(l10n.socks5ChainLocked(), SimpleTextStyle::body, this));
        const SimpleAccountPresentation account(
            container_.read(platformAccountProvider),
            container_.notifier(platformAccountProvider).token().has_value());
        column->addWidget(new PlatformMembershipAction(account), 0, Qt::AlignLeft);
        auto* card =
            new vessa::Card({.inert = true, .childFills = true, .padding = QMarginsF(18, 18, 18, 18)});
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // the card spans the column
        card->setContent(inner);
        card->setObjectName("socks5-chain-lock-card");
        blocks.push_back(card);
    }
    // The permission and the switch decide the rows. Allowed gives the switch and the endpoint;
    // not allowed but still enabled gives the switch alone, so the chain can be turned off; not
    // allowed and off gives neither.
    std::vector<QWidget*> rows;
    if (allowed || config.enabled) {
        // The item reads its state from the provider and hands a tap to switchTo, which may open
        // the form instead of storing the new value.
        auto* toggle = new ConfigToggleItem(
            container_, {.provider = configBool(select(socks5ChainProvider, &socks5SettingsEnabled)),
                         .titleBuilder = [](const AppLocalizations& t) { return t.socks5ChainEnable(); },
                         .onChanged = [this](QWidget*, bool value) { switchTo(value); }});
        toggle->setObjectName("socks5-chain-toggle");
        rows.push_back(toggle);
    }
    if (allowed) {
        auto* icon = new vessa::GlyphIcon(AdvancedGlyphs::chainLink());
        icon->setIconSize(24);
        // The host alone decides whether an exit counts as configured; with host h and port 1080
        // the row reads h:1080.
        const std::string endpoint = config.host.empty() ? l10n.socks5ChainNotConfigured()
                                                         : config.host + ":" + std::to_string(config.port);
        std::function<void()> onTap = nullptr;
        // While a save runs the row has no tap. This lambda must stay above the next statement,
        // whose local variable named edit hides the method of that name.
        if (!saving_) onTap = [this, config] { detachFor(this, edit(config)); };
        auto* edit =
            new ListItem({.leading = icon,
                          .title = simpleText(l10n.socks5ChainEndpoint(), SimpleTextStyle::body, this),
                          .subtitle = simpleText(endpoint, SimpleTextStyle::caption, this, true),
                          .padding = QMarginsF(16, 0, 16, 0),
                          .onTap = std::move(onTap)});
        edit->setObjectName("socks5-chain-edit");
        rows.push_back(edit);
    }
    blocks.push_back(simpleSection(rows, std::nullopt, qs(l10n.socks5ChainSupplyHint()), this));
    // Tells the user why an enabled chain is held back once the account no longer has the
    // permission.
    if (config.enabled && !allowed) {
        auto* blocked = simpleText(l10n.socks5ChainBlocked(), SimpleTextStyle::body, this);
        blocked->setObjectName("socks5-chain-blocked");
        blocks.push_back(blocked);
    }
    if (saving_) {
        auto* saving = simpleText(l10n.loading(), SimpleTextStyle::body, this, true);
        saving->setObjectName("socks5-chain-saving");
        blocks.push_back(saving);
    }
    return bodyOf(std::move(blocks));
}

QWidget* SimpleSocks5ChainPage::bodyOf(std::vector<QWidget*> blocks) {
    // The body joins the page before the blocks join it: the kit's cards take their colours from
    // the theme they are placed under.
    auto* body = new SimplePageBody({}, false, std::nullopt, holder_);
    body->setChildren(std::move(blocks));
    return body;
}

// Rebuilds the body on a real change only, which adds or removes the saving text and the endpoint
// row's tap.
void SimpleSocks5ChainPage::setSaving(bool saving) {
    if (saving_ == saving) return;
    saving_ = saving;
    refresh();
}

void SimpleSocks5ChainPage::switchTo(bool value) {
    if (saving_) return;
    const AsyncValue<Socks5ChainConfig> settings = container_.read(socks5ChainProvider);
    // Settings that are not loaded count as the defaults, so there is something to check and to
    // open the form with.
    const Socks5ChainConfig config = settings.valueOrNull() ? *settings.valueOrNull() : Socks5ChainConfig{};
    // Only switching on needs usable settings. Switching off goes straight to save, so a faulty
    // exit can still be turned off.
    if (value && config.issue()) {
        detachFor(this, edit(config));
        return;
    }
    detachFor(this, save(config.withEnabled(value)));
}

// The settings are taken by value because the task is suspended while the sheet is open, and a
// reference could dangle by then.
QCoro::Task<void> SimpleSocks5ChainPage::edit(Socks5ChainConfig settings) {
    QPointer<SimpleSocks5ChainPage> self(this);
    ProviderContainer* container = &container_;
    // Remembered now and compared again when the sheet has closed.
    const std::optional<std::string> email = socks5ChainAccountEmail(*container);
    vessa::RouteFuture closed = vessa::showFormSheet(this, [container, settings, email](QWidget* parent) {
        return new Socks5ChainForm(*container, settings, email, parent);
    });
    // The page going ends the wait with no result: a sheet that never closes (it refuses to while
    // the account is gone) would otherwise leave this task suspended for good.
    vessa::RouteCompleter outcome;
    outcome.follow(closed);
    // Qt clears QPointers before it emits destroyed, so self is already null if the task resumes
    // from inside this signal.
    const QMetaObject::Connection gone =
        connect(this, &QObject::destroyed, [outcome]() mutable { outcome.complete(); });
    const QVariant result = co_await outcome.future();
    // Without this, every form opened would leave one more connection on the page, each holding
    // its own outcome.
    QObject::disconnect(gone);
    // Only the form's Save gives a result of this type; a sheet dismissed in another way gives
    // something else, and nothing is stored.
    if (!self || result.metaType() != QMetaType::fromType<Socks5ChainConfig>()) co_return;
    // The settings belong to the account the form was opened for.
    if (socks5ChainAccountEmail(*container) != email) co_return;
    co_await save(result.value<Socks5ChainConfig>());
}

// Runs store, apply and close in that order, each step only if the one before raised no error.
// Errors are collected in failure rather than thrown, so a page that is still there always reaches
// the line that clears saving_.
QCoro::Task<void> SimpleSocks5ChainPage::save(Socks5ChainConfig settings) {
    if (saving_) co_return;
    setSaving(true);
    QPointer<SimpleSocks5ChainPage> self(this);
    ProviderContainer* container = &container_;
    Settled<void> stored = co_await settled(container->notifier(socks5ChainProvider).save(settings));
    if (!self) co_return;
    std::exception_ptr failure = stored.error;
    // Before start-up has finished, storing is the whole job and the save ends without touching
    // the connection.
    if (!failure && container->read(initProvider)) {
        // The new route holds at once: the profile applied with the chain, then no connection left
        // on the old one.
        ConnectionControl* control = container->read(connectionControlProvider);
        ApplyProfileOptions silent;
        silent.silence = true;
        Settled<bool> applied = co_await settled(control->applyProfile(std::move(silent)));
        failure = applied.error;
        if (!failure) {
            CoreHandlerInterface& core = container->read(coreHandlerProvider)->handler();
            Settled<void> closed = co_await settled(core.closeConnections());
            failure = closed.error;
        }
        // The apply can end without an exception and still not report true. That becomes an error
        // too, so it reaches the same log line and banner.
        if (!failure && applied.value != true)
            failure = std::make_exception_ptr(StateError("SOCKS5 chain apply failed"));
    }
    // The waits above may have outlived the page, and setSaving below uses its members.
    if (!self) co_return;
    if (failure) {
        commonPrint().log("SOCKS5 chain save failed: " + errorText(failure), LogLevel::warning);
        dialogs().showBanner(qs(currentAppLocalizations().socks5ChainSaveFailed()), BannerLevel::error);
    }
    setSaving(false);
}

// The container is looked up from the parent, so the parent must already sit inside a container's
// scope.
QWidget* createSimpleSocks5ChainPage(QWidget* parent) {
    return new SimpleSocks5ChainPage(containerOf(parent), parent);
}

void pushSocks5ChainPage(QWidget* context) {
    vessa::BaseNavigator::push(context, [](QWidget* parent) { return createSimpleSocks5ChainPage(parent); });
}

} // namespace orbelle
