/*
 * Shows the routing mode and the network switches according to the account's plan. A provider
 * gathers the account and the settings into one model; the page listens to it, and show() either
 * moves the mode selector or builds the blocks again. The controls write to the settings through
 * the container's notifiers and do not change the page directly; the page follows when the model
 * changes. Apart from the page, a guard listens to the account and to the allow-LAN setting and
 * turns the setting off once the account is known to lack the advanced features.
 */
#include "app/pages/simple_advanced_settings.h"

#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/platform_membership_action.h"
#include "app/pages/simple_advanced_glyphs.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/services/dialogs.h"
#include "app/widgets/config_toggle_item.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace orbelle {

namespace {

vessa::GlyphIcon* advancedIcon(vessa::GlyphPtr glyph, int size = 24) {
    auto* icon = new vessa::GlyphIcon(std::move(glyph));
    icon->setIconSize(size);
    return icon;
}

// A switch the plan does not include: the same row without a tap or a switch, and a lock.
ListItem* advancedLockedItem(const char* key, vessa::GlyphPtr glyph, const std::string& title,
                             const std::string& subtitle, QWidget* context) {
    auto* row = new ListItem({.leading = advancedIcon(std::move(glyph)),
                              .title = simpleText(title, SimpleTextStyle::body, context),
                              .subtitle = simpleText(subtitle, SimpleTextStyle::caption, context, true),
                              .trailing = advancedIcon(AdvancedGlyphs::lock(), 18),
                              .padding = QMarginsF(16, 0, 16, 0)});
    // The callers give a locked row the same object name as the switch it stands in for, so a
    // lookup by name finds whichever of the two is shown.
    row->setObjectName(key);
    return row;
}

// A switch for one boolean field of a setting in the container; the switch writes the field.
template <class Notifier, class Props>
ConfigToggleItem* advancedFieldToggle(ProviderContainer& container, const NotifierProvider<Notifier>& setting,
                                      bool Props::*field, ConfigTextBuilder title, ConfigTextBuilder subtitle,
                                      vessa::GlyphPtr glyph, const vessa::TextStyle& titleStyle,
                                      const char* key) {
    // Reading and writing take different routes: the switch reads the single field through
    // select(), while a change goes through the notifier of the whole setting.
    auto* toggle =
        new ConfigToggleItem(container, {.provider = configBool(select(setting, field)),
                                         .titleBuilder = std::move(title),
                                         .subtitleBuilder = std::move(subtitle),
                                         .onChanged =
                                             [c = &container, &setting, field](QWidget*, bool value) {
                                                 // The handler holds a reference to `setting`, not a
                                                 // copy, so the provider passed in must outlive the
                                                 // row. Only the chosen field is written and the rest
                                                 // of the setting is returned as it was.
                                                 c->notifier(setting).update([field, value](Props p) {
                                                     p.*field = value;
                                                     return p;
                                                 });
                                             },
                                         .leading = advancedIcon(std::move(glyph)),
                                         .titleStyle = titleStyle});
    toggle->setObjectName(key);
    return toggle;
}

} // namespace

// A missing and an empty address both give no result, so the page never shows a bare port. "host"
// with port 80 gives "host:80".
std::optional<std::string> simpleLanAddress(const std::optional<std::string>& localIp, std::int64_t port) {
    if (!localIp || localIp->empty()) return std::nullopt;
    return *localIp + ":" + std::to_string(port);
}

const Provider<SimpleAdvancedModel> simpleAdvancedModelProvider{
    "simpleAdvancedModelProvider", Lifetime::autoDispose, [](Ref& ref) {
        ref.watch(loadedLocaleProvider); // the texts follow the language
        SimpleAdvancedModel model;
        model.account = watchSimpleAccount(ref);
        model.advanced = model.account.hasAdvancedFeatures();
        model.guest = model.account.status() == SimpleAccountStatus::guest;
        // select() ties the model to single fields, so a change elsewhere in the same
        // configuration does not compute it again.
        model.allowLan = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::allowLan));
        const std::int64_t port = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::mixedPort));
        // The address is worked out even while allow-LAN is off; networkSection() uses it only
        // when the setting is on.
        model.lanAddress = simpleLanAddress(ref.watch(localIpProvider), port);
        model.mode = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::mode));
        return model;
    }};

SimpleAdvancedSettingsPage::SimpleAdvancedSettingsPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("simple-advanced-settings");
    // The body is made before the listener is added, because show() fills it through rebuild().
    body_ = new SimplePageBody({});
    ScaffoldParams params;
    params.body = body_;
    params.title = qs(currentAppLocalizations().advancedSettings());
    scaffold_ = fillWithScaffold(this, std::move(params));
    subscriptions_.add(container_.listen(
        simpleAdvancedModelProvider,
        [this](const SimpleAdvancedModel*, const SimpleAdvancedModel& model) { show(model); }, true));
    // Text styles are resolved while the blocks are built, so a new theme needs new blocks. They
    // are made from the last model shown; before the first one there is nothing to build again.
    rebuildOnThemeChange(this, [this] {
        if (shown_) rebuild(*shown_);
    });
}

SimpleAdvancedSettingsPage::~SimpleAdvancedSettingsPage() = default;

// The cast relies on rebuild() storing a SimpleSegmentedControl<Mode> in mode_; with no control
// there, the result is null.
SimpleSegmentedControlBase* SimpleAdvancedSettingsPage::modeControl() const {
    return static_cast<SimpleSegmentedControlBase*>(mode_.data());
}

void SimpleAdvancedSettingsPage::show(const SimpleAdvancedModel& model) {
    // A new mode alone slides the selector's pill; everything else builds the blocks again.
    SimpleAdvancedModel sameMode = model;
    // Putting the old mode into the copy makes the comparison below look at everything except the
    // mode. If only the mode goes from rule to global, the copy equals the last model and the pill
    // slides; if allow-LAN changed as well, they differ and the blocks are rebuilt. A model with
    // no change at all also takes the short path.
    if (shown_) sameMode.mode = shown_->mode;
    const bool onlyMode = shown_ && mode_ && sameMode == *shown_;
    // Stored after the comparison, which needs the old model, and before either path, so that a
    // later theme change rebuilds from the newest one.
    shown_ = model;
    if (onlyMode) {
        static_cast<SimpleSegmentedControl<Mode>*>(mode_.data())->setValue(model.mode);
        return;
    }
    rebuild(model);
}

void SimpleAdvancedSettingsPage::rebuild(const SimpleAdvancedModel& model) {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> blocks;
    // The lock card is added on top and takes nothing away: the routing selector below is built
    // for every account, and only the network rows are locked.
    if (!model.advanced) {
        auto [content, column] = layoutBox(nullptr, {}, 10);
        column->addWidget(simpleText(model.guest ? l10n.advancedSettingsLoginRequired()
                                                 : l10n.advancedSettingsProfessionalRequired(),
                                     SimpleTextStyle::title, this, false, true));
        column->addWidget(
            simpleText(model.guest ? l10n.advancedSettingsDescription() : l10n.advancedSettingsUpgradeHint(),
                       SimpleTextStyle::caption, this, true));
        column->addWidget(new PlatformMembershipAction(model.account), 0, Qt::AlignLeft);
        auto* card = new vessa::Card(
            {.inert = true, .childFills = true, .padding = QMarginsF(18, 18, 18, 18), .radius = 24});
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // the card spans the column
        card->setContent(content);
        card->setObjectName("advanced-lock-card");
        blocks.push_back(card);
    }

    auto* modeBox = new QWidget(this); // under the page, so the segments take its theme
    auto* modePadding = new QVBoxLayout(modeBox);
    modePadding->setContentsMargins(12, 12, 12, 12);
    ProviderContainer* c = &container_;
    // The handler needs just the container, so it captures that and not the page. The selected
    // value comes from model.mode, which follows the stored configuration, so a mode changed
    // elsewhere reaches the selector too.
    auto* mode = new SimpleSegmentedControl<Mode>(
        {{Mode::rule, qs(l10n.simpleRule())}, {Mode::global, qs(l10n.simpleGlobal())}}, model.mode,
        [c](const Mode& m) { c->notifier(setupActionProvider).changeMode(m); }, modeBox);
    mode->setObjectName("advanced-routing-mode");
    mode->setFixedHeight(52);
    modePadding->addWidget(mode);
    // Set on each rebuild, so that show() moves the pill of the control now on the page and not
    // that of an earlier one.
    mode_ = mode;
    blocks.push_back(simpleSection({modeBox}, qs(l10n.simpleRouting()), std::nullopt, this));
    blocks.push_back(networkSection(model));
    body_->setChildren(std::move(blocks));
}

QWidget* SimpleAdvancedSettingsPage::networkSection(const SimpleAdvancedModel& model) {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> rows;
    // Returning early here also leaves out the LAN address row, so an account without the advanced
    // features does not see it even while allow-LAN is still on.
    if (!model.advanced) {
        rows.push_back(advancedLockedItem("advanced-bypass-private", AdvancedGlyphs::privateNetwork(),
                                          l10n.bypassPrivateRoute(), l10n.advancedSettingsBypassPrivateDesc(),
                                          this));
        rows.push_back(advancedLockedItem("advanced-allow-lan", AdvancedGlyphs::wifi(), l10n.allowLan(),
                                          l10n.advancedSettingsAllowLanDesc(), this));
        return simpleSection(rows, qs(l10n.advancedSettingsApplicationsAndNetwork()), std::nullopt, this);
    }
    const vessa::TextStyle body = simpleTextStyle(SimpleTextStyle::body, this);
    rows.push_back(advancedFieldToggle(
        container_, networkSettingProvider, &NetworkProps::bypassPrivateRoute,
        [](const AppLocalizations& t) { return t.bypassPrivateRoute(); },
        [](const AppLocalizations& t) { return t.advancedSettingsBypassPrivateDesc(); },
        AdvancedGlyphs::privateNetwork(), body, "advanced-bypass-private"));
    rows.push_back(advancedFieldToggle(
        container_, patchClashConfigProvider, &PatchClashConfig::allowLan,
        [](const AppLocalizations& t) { return t.allowLan(); },
        [](const AppLocalizations& t) { return t.advancedSettingsAllowLanDesc(); }, AdvancedGlyphs::wifi(),
        body, "advanced-allow-lan"));
    // allowLan is part of the model, so flipping the switch above yields a model that differs from
    // the last one; show() then rebuilds, and this row appears or goes.
    if (model.allowLan) {
        const std::optional<QString> address =
            model.lanAddress ? std::optional<QString>(qs(*model.lanAddress)) : std::nullopt;
        vessa::ButtonStyle copyStyle;
        copyStyle.iconSize = 18;
        std::function<void()> onCopy = nullptr;
        // Without an address the button keeps a null handler, and the subtitle below falls back to
        // the no-network text. The text is copied into the handler because `model` is only a
        // reference for the length of this call.
        if (address) onCopy = [this, text = *address] { copyLanAddress(text); };
        auto* copy = new vessa::IconButton({.onPressed = std::move(onCopy),
                                            .icon = AdvancedGlyphs::copy(),
                                            .tooltip = qs(l10n.copy()),
                                            .style = copyStyle});
        copy->setObjectName("advanced-lan-copy");
        auto* endpoint = new ListItem({.leading = advancedIcon(AdvancedGlyphs::chainLink()),
                                       .title = simpleText(l10n.intranetIP(), SimpleTextStyle::body, this),
                                       .subtitle = simpleText(model.lanAddress.value_or(l10n.noNetwork()),
                                                              SimpleTextStyle::caption, this, true),
                                       .trailing = copy,
                                       .padding = QMarginsF(16, 0, 16, 0)});
        endpoint->setObjectName("advanced-lan-endpoint");
        rows.push_back(endpoint);
    }
    return simpleSection(rows, qs(l10n.advancedSettingsApplicationsAndNetwork()), std::nullopt, this);
}

void SimpleAdvancedSettingsPage::copyLanAddress(const QString& address) {
    QGuiApplication::clipboard()->setText(address);
    dialogs().showBanner(qs(currentAppLocalizations().copySuccess()), BannerLevel::success);
}

QWidget* createSimpleAdvancedSettingsPage(QWidget* parent) {
    return new SimpleAdvancedSettingsPage(containerOf(parent), parent);
}

void pushSimpleAdvancedPage(QWidget* context) {
    // The page is made under the parent the navigator supplies, and its container is looked up
    // from that parent, not from `context`.
    vessa::BaseNavigator::push(context,
                               [](QWidget* parent) { return createSimpleAdvancedSettingsPage(parent); });
}

// ---- the allow-LAN guard ----

namespace {

// Whether the account is known to lack advanced settings; none while it loads or is unavailable.
const Provider<std::optional<bool>> advancedLockedProvider{
    "advancedLockedProvider", Lifetime::autoDispose, [](Ref& ref) -> std::optional<bool> {
        const SimpleAccountPresentation account = watchSimpleAccount(ref);
        const SimpleAccountStatus status = account.status();
        // In these two states the plan is not known, which differs from a plan without the
        // features. Answering true here could turn off the setting of an entitled user each time
        // the account is loading.
        if (status == SimpleAccountStatus::loading || status == SimpleAccountStatus::unavailable)
            return std::nullopt;
        return !account.hasAdvancedFeatures();
    }};

void closeLanWhenLocked(ProviderContainer& container) {
    // An optional compared with true is equal only when it holds true, so both an unknown account
    // and an entitled one leave here.
    if (container.read(advancedLockedProvider) != true) return;
    // This test also ends the chain of calls: the write below changes allowLan and so wakes the
    // guard's second listener, which then finds the setting off and returns.
    if (!container.read(select(patchClashConfigProvider, &PatchClashConfig::allowLan))) return;
    container.notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.allowLan = false;
        return p;
    });
}

} // namespace

// Two listeners are needed, since the account may become locked while the setting is on, or the
// setting may be turned on while the account is locked. Both run the same check, which reads the
// current values itself, so it does not matter which change comes first. The callbacks hold a
// plain pointer to the container, which must outlive the guard.
Subscription installAllowLanGuard(ProviderContainer& container) {
    // The bag is shared so that the closure returned at the end can own it: the listeners stay
    // registered after this function returns, and running the closure ends both.
    auto bag = std::make_shared<SubscriptionBag>();
    ProviderContainer* c = &container;
    bag->add(container.listen(
        advancedLockedProvider,
        [c](const std::optional<bool>*, const std::optional<bool>&) { closeLanWhenLocked(*c); }, true));
    bag->add(container.listen(
        select(patchClashConfigProvider, &PatchClashConfig::allowLan),
        [c](const bool*, const bool&) { closeLanWhenLocked(*c); }, false));
    return Subscription([bag] { bag->clear(); });
}

} // namespace orbelle
