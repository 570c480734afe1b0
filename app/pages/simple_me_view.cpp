/*
 * Builds the Me page: a scaffold whose body gets two arrangements of the same sections, a narrow
 * and a wide one. The constructor reads the model and schedules the first build; each later change
 * of the model is stored and schedules another, and rebuild() then makes all sections afresh from
 * model_. Quota, agent badge and unread count listen to providers of their own, so they change in
 * place without a rebuild. Switches and choices write to the settings' notifiers and keep no copy
 * in the page.
 */
#include "app/pages/simple_me_view.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/features/agent_badge.h"
#include "app/features/agent_center_page.h"
#include "app/features/platform_invite_widgets.h"
#include "app/features/platform_login_page.h"
#include "app/features/platform_logout_button.h"
#include "app/features/platform_support_section.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/pages/platform_devices_page.h"
#include "app/pages/platform_membership_card.h"
#include "app/pages/platform_notification_pages.h"
#include "app/pages/platform_qr_approve_page.h"
#include "app/pages/simple_about_view.h"
#include "app/pages/simple_advanced_glyphs.h"
#include "app/pages/simple_advanced_settings.h"
#include "app/pages/simple_me_glyphs.h"
#include "app/pages/simple_socks5_chain.h"
#include "app/pages/tab_pages.h"
#include "app/providers/config.h"
#include "app/providers/platform_agent.h"
#include "app/providers/platform_devices.h"
#include "app/providers/platform_invite.h"
#include "app/providers/platform_notifications.h"
#include "app/services/dialogs.h"
#include "app/widgets/config_toggle_item.h"
#include "app/widgets/list_item.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// The style is worked out once, from the theme of `context`; the label itself has no parent yet,
// so whoever places it takes it over.
vessa::Text* meLabel(const QString& text, SimpleTextStyle role, const QWidget* context, bool muted = false) {
    auto* label = new vessa::Text(text);
    label->setStyle(simpleTextStyle(role, context, muted));
    return label;
}

// Without a size the icon keeps the size GlyphIcon gives it.
vessa::GlyphIcon* meIcon(const vessa::GlyphPtr& glyph, std::optional<double> size = std::nullopt) {
    auto* icon = new vessa::GlyphIcon(glyph);
    if (size) icon->setIconSize(*size);
    return icon;
}

// Every row of the page starts with its icon and its title in the body style.
ListItemParams meRowParams(const vessa::GlyphPtr& glyph, const QString& title, const QWidget* context) {
    // The result is only a start: callers add padding, trailing and tap handling before they make
    // the row from it.
    ListItemParams params;
    params.leading = meIcon(glyph);
    params.title = meLabel(title, SimpleTextStyle::body, context);
    return params;
}

// A row of minimum width, items centred: what `content` gives, then the chevron.
class MeTrailing : public QWidget {
public:
    // The chevron is added once and stays; setLead() puts its widget at index 0, in front of it.
    // The Maximum policy keeps the widget from growing past its size hint, which leaves the spare
    // width to the row.
    MeTrailing(int spacing, QWidget* parent) : QWidget(parent) {
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(spacing);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        row_->addWidget(meIcon(listItemForwardChevron()), 0, Qt::AlignVCenter);
    }
    // Replaces what stands before the chevron (none: the chevron alone).
    void setLead(QWidget* lead) {
        // Deleting the old lead also takes it out of the layout, so old and new never stand side
        // by side. With no lead yet this deletes a null pointer, which does nothing.
        delete lead_;
        lead_ = lead;
        if (lead_) row_->insertWidget(0, lead_, 0, Qt::AlignVCenter);
    }
    QWidget* lead() const { return lead_; }

private:
    QHBoxLayout* row_;
    // Becomes null by itself if the lead is destroyed elsewhere, so setLead() cannot delete it
    // twice.
    QPointer<QWidget> lead_;
};

// The devices row's trailing: the quota of the device summary, then the chevron.
class MeDevicesQuota : public MeTrailing {
public:
    MeDevicesQuota(ProviderContainer& container, QWidget* parent) : MeTrailing(4, parent) {
        setObjectName("me-devices-quota");
        // Selects the summary alone, since nothing else in the devices state is shown here.
        subscriptions_.add(container.listen(
            select(platformDevicesProvider, &PlatformDevicesState::summary),
            [this](const auto*, const std::optional<PlatformDeviceSummary>& s) { show(s); }, true));
    }

private:
    void show(const std::optional<PlatformDeviceSummary>& summary) {
        // The text is missing until a summary has loaded; the chevron then stands alone, and a
        // summary that goes away removes its text again.
        const std::optional<std::string> text = devicesQuotaText(currentAppLocalizations(), summary);
        if (!text) {
            setLead(nullptr);
            return;
        }
        // A new label for each summary; setLead() deletes the one before it.
        vessa::Text* label = meLabel(qs(*text), SimpleTextStyle::caption, this, true);
        label->setObjectName("me-devices-quota-text");
        setLead(label);
    }
    // The callback captures `this`. As a member of the derived class the bag is destroyed before
    // the MeTrailing part, whose layout and lead the callback uses.
    SubscriptionBag subscriptions_;
};

// The agent-centre row's trailing: the agent's status badge when there is an overview, then the
// chevron.
class MeAgentEntryBadge : public MeTrailing {
public:
    MeAgentEntryBadge(ProviderContainer& container, QWidget* parent) : MeTrailing(6, parent) {
        // Follows the overview itself, while the model keeps only whether the account is an agent:
        // a changed status redraws this badge and need not rebuild the page.
        subscriptions_.add(container.listen(
            select(platformAgentProvider, &PlatformAgentState::overview),
            [this](const auto*, const std::optional<PlatformAgentOverview>& o) { show(o); }, true));
    }

private:
    void show(const std::optional<PlatformAgentOverview>& overview) {
        if (!overview) {
            setLead(nullptr);
            return;
        }
        // Label and tone both come from one look, so the badge's wording and colour cannot
        // disagree.
        const AgentStatusBadgeLook look = agentStatusBadge(currentAppLocalizations(), *overview);
        auto* badge = new AgentBadge(qs(look.label), look.tone);
        badge->setObjectName("me-agent-badge");
        setLead(badge);
    }
    SubscriptionBag subscriptions_;
};

// The notification-centre row's trailing: the unread count in the primary colour, nothing at 0.
class MeUnreadCount : public QWidget {
public:
    MeUnreadCount(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
        setObjectName("me-unread-count");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // Made before the subscription below, because its callback writes to the label.
        label_ = new vessa::Text(QString(), this);
        label_->setObjectName("me-unread-count-text");
        row->addWidget(label_);
        subscriptions_.add(container.listen(
            select(platformNotificationsProvider, &PlatformNotificationState::unreadCount),
            [this](const std::int64_t*, const std::int64_t& n) { show(n); }, true));
    }
    vessa::Text* label() const { return label_; }

protected:
    bool event(QEvent* event) override {
        // The colour follows the theme.
        if (event->type() == vessa::Theme::changeEventType()) restyle();
        return QWidget::event(event);
    }

private:
    // Zero, or anything below it, empties and hides the label: 3 shows "3", 0 shows nothing.
    void show(std::int64_t count) {
        count_ = count;
        label_->setText(count > 0 ? QString::number(count) : QString());
        label_->setVisible(count > 0);
        restyle();
    }
    void restyle() {
        // Starts from the muted caption style and replaces only its colour, so size and weight
        // stay those of the other trailing texts.
        vessa::TextStyle style = simpleTextStyle(SimpleTextStyle::caption, this, true);
        style.color = vessa::colorScheme(this).primary;
        label_->setStyle(style);
    }
    vessa::Text* label_;
    std::int64_t count_ = 0;
    SubscriptionBag subscriptions_;
};

// A section of the rows that show; rows that take no space (placeholders) stay in it unlisted, so
// the corners of the others follow the rows a user sees.
QWidget* meSection(QWidget* context, const char* key, const std::vector<QWidget*>& rows, const QString& title,
                   const std::optional<QString>& footer = std::nullopt) {
    // Splits the rows without changing their order: of a, b and c with b a placeholder, the
    // section lists a and c, and b is only kept as a child.
    std::vector<QWidget*> shown;
    std::vector<QWidget*> hidden;
    for (QWidget* row : rows) {
        // Only a row hidden on purpose: every row is hidden until it first has a parent.
        const bool placeholder = row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide);
        (placeholder ? hidden : shown).push_back(row);
    }
    // Built under the page, so that its captions take the page's theme.
    QWidget* section = simpleSection(shown, title, footer, context);
    section->setObjectName(key);
    // The parent gives the unlisted rows an owner, so they are deleted with the section;
    // setParent() leaves them hidden.
    for (QWidget* row : hidden)
        row->setParent(section);
    return section;
}

// The switch reads its state from `source` and reports a tap through `onChanged`, which has to
// write the same setting back, or the two drift apart. The title is a builder, not a finished
// text, so the item can ask for it with the localizations it is given.
ConfigToggleItem* meSwitch(ProviderContainer& container, ConfigBoolSource source, ConfigTextBuilder title,
                           const vessa::GlyphPtr& glyph, std::function<void(QWidget*, bool)> onChanged,
                           const QWidget* context, const char* key) {
    ConfigToggleItemParams params;
    params.provider = std::move(source);
    params.titleBuilder = std::move(title);
    params.onChanged = std::move(onChanged);
    params.leading = meIcon(glyph);
    params.titleStyle = simpleTextStyle(SimpleTextStyle::body, context);
    auto* item = new ConfigToggleItem(container, std::move(params));
    item->setObjectName(key);
    return item;
}

// Signing in first when nobody is, then the devices page until it closes.
QCoro::Task<void> meOpenDevices(QPointer<QWidget> context, ProviderContainer* container) {
    // The page can be destroyed while the sign-in is awaited, so the guarded pointer is tested
    // here and again before the devices page is pushed. The container has no such guard and must
    // outlive the task.
    if (!context) co_return;
    co_await runPlatformLoginAction(context, *container, [context]() -> QCoro::Task<void> {
        if (!context) co_return;
        co_await vessa::BaseNavigator::push(context,
                                            [](QWidget* parent) { return new PlatformDevicesPage(parent); });
    });
}

// Changes a single setting: the notifier hands over the current settings, `change` edits that
// copy, and the copy is returned with its other fields as they were. `change` is captured by
// reference, so the function given to update() must run before this call returns.
template <class F> void updateAppSetting(ProviderContainer& container, F&& change) {
    container.notifier(appSettingProvider).update([&change](AppSettingProps p) {
        change(p);
        return p;
    });
}

} // namespace

SimpleMeView::SimpleMeView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("simple-me-view");
    // Read first, because the body below already needs platformOnly.
    model_ = container_.read(simpleMeModelProvider);
    const QString title = qs(currentAppLocalizations().simpleMe());
    // The body starts empty; its children come with the first scheduled rebuild.
    body_ = new SimplePageBody({}, model_.platformOnly);
    body_->setObjectName("me-body");
    ScaffoldParams params;
    params.body = body_;
    params.title = title;
    // Approving a computer's QR sign-in from this installation.
    params.actionWidgets = {
        [this](QWidget* parent) -> QWidget* { return createPlatformScanEntry(container_, parent); }};
    // The title is captured by value, because the builder may be called after the constructor's
    // local has gone.
    params.titleWidget = [this, title](QWidget* parent) -> QWidget* {
        auto* label = new vessa::Text(title, parent);
        label->setStyle(simpleTextStyle(SimpleTextStyle::pageTitle, this, false, true));
        return label;
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scaffold_ = new Scaffold(std::move(params), this);
    layout->addWidget(scaffold_);
    // The first build goes through the same schedule as later ones, so the constructor creates no
    // sections itself.
    rebuildSoon_.schedule();
    subscriptions_.add(
        container_.listen(simpleMeModelProvider, [this](const SimpleMeModel*, const SimpleMeModel& m) {
            // Stored before scheduling: if several changes arrive before the rebuild runs, it
            // works from the last of them.
            model_ = m;
            rebuildSoon_.schedule();
        }));
}

SimpleMeView::~SimpleMeView() = default;

void SimpleMeView::rebuild() {
    // Drops a rebuild that is still pending, since this one already uses the current model.
    rebuildSoon_.cancel();
    // A widget can have only one parent, so each arrangement makes its own set and the section
    // methods run twice per rebuild. Each object name set in them therefore occurs once in each
    // arrangement. The narrow list has seven items, the membership card, five sections and the
    // sign-out button, or eight with the invitation banner.
    auto narrow = [this] {
        std::vector<QWidget*> items = accountArea();
        // A braced list is evaluated from left to right, so this is both the order of creation and
        // the order on the page.
        for (QWidget* section :
             {accountSection(), connectSection(), notificationsSection(), generalSection(), supportSection()})
            items.push_back(section);
        items.push_back(new PlatformLogoutButton(container_));
        return items;
    };
    // The account area, the account section and the notifications are stacked into one column,
    // which counts as a single child; the wide list therefore has five items whether or not the
    // banner shows.
    auto wide = [this] {
        std::vector<QWidget*> left = accountArea();
        left.push_back(accountSection());
        left.push_back(notificationsSection());
        return std::vector<QWidget*>{column(left, "me-wide-left"), connectSection(), generalSection(),
                                     supportSection(), new PlatformLogoutButton(container_)};
    };
    // Both lists are built on every rebuild, whatever the present width.
    body_->setChildren(narrow(), wide());
}

// Adding the items to the layout makes them children of the box, so they are deleted with it. The
// box has no parent until the body takes it.
QWidget* SimpleMeView::column(const std::vector<QWidget*>& items, const char* key) {
    auto* box = new QWidget;
    box->setObjectName(key);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget* item : items)
        layout->addWidget(item);
    return box;
}

std::vector<QWidget*> SimpleMeView::accountArea() {
    std::vector<QWidget*> items{new PlatformMembershipCard(
        container_, {.detailed = true, .prominent = true, .showStoreEntry = false})};
    // showInviteBanner() is true only when an invitation overview is present, which is what makes
    // the dereference valid.
    if (model_.showInviteBanner()) items.push_back(new InviteBanner(*model_.invite));
    return items;
}

QWidget* SimpleMeView::accountSection() {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> rows;
    // The entry needs less than the banner: before the invitation overview has loaded, someone who
    // is not an agent gets the entry but no banner.
    if (model_.showInvite()) rows.push_back(new InviteEntry(simpleTextStyle(SimpleTextStyle::body, this)));

    ListItemParams devices = meRowParams(MeGlyphs::devices(), qs(l10n.platformDevices()), this);
    // No vertical padding, so the trailing widget does not add to it; the agent row below uses the
    // same values to line up.
    devices.padding = QMarginsF(16, 0, 16, 0);
    devices.trailing = new MeDevicesQuota(container_, this);
    // The tap handler cannot wait for a coroutine, so the task runs detached, tied to the page.
    devices.onTap = [this] { detachFor(this, meOpenDevices(this, &container_)); };
    auto* devicesRow = new ListItem(std::move(devices));
    devicesRow->setObjectName("me-devices-entry");
    rows.push_back(devicesRow);

    // Only the agent row depends on being signed in. The devices row always shows, because its tap
    // leads through the sign-in first.
    if (model_.signedIn) {
        ListItemParams agent = meRowParams(MeGlyphs::sparkles(), qs(l10n.agentCenter()), this);
        agent.padding = QMarginsF(16, 0, 16, 0);
        agent.trailing = new MeAgentEntryBadge(container_, this);
        agent.onTap = [this] {
            vessa::BaseNavigator::push(this,
                                       [](QWidget* parent) { return new PlatformAgentCenterPage(parent); });
        };
        auto* agentRow = new ListItem(std::move(agent));
        agentRow->setObjectName("me-agent-entry");
        rows.push_back(agentRow);
    }
    return meSection(this, "me-account-section", rows, qs(l10n.account()));
}

QWidget* SimpleMeView::connectSection() {
    const AppLocalizations& l10n = currentAppLocalizations();
    // The handlers below capture `c` by reference, which binds to the container itself and not to
    // this local name, so they stay valid after the method returns for as long as the container
    // lives. Making `c` a copy would break that.
    ProviderContainer& c = container_;
    ListItemParams chain = meRowParams(AdvancedGlyphs::chainLink(), qs(l10n.socks5ChainTitle()), this);
    // The lock only marks the row: it still opens the chain page.
    if (!model_.chainAllowed) chain.trailing = meIcon(AdvancedGlyphs::lock(), 16);
    ListItem* chainRow = ListItem::open(std::move(chain), createSimpleSocks5ChainPage);
    chainRow->setObjectName("me-socks5-chain");

    // Titled as connecting automatically, this switch stores autoRun; the next one stores
    // autoLaunch. They are separate settings.
    ConfigToggleItem* autoRun = meSwitch(
        c, configBool(select(appSettingProvider, &AppSettingProps::autoRun)),
        [](const AppLocalizations& t) { return t.simpleAutoConnect(); }, MeGlyphs::circularArrow(),
        [&c](QWidget*, bool on) { updateAppSetting(c, [on](AppSettingProps& p) { p.autoRun = on; }); }, this,
        "me-auto-run");
    ConfigToggleItem* autoLaunch = meSwitch(
        c, configBool(select(appSettingProvider, &AppSettingProps::autoLaunch)),
        [](const AppLocalizations& t) { return t.autoLaunch(); }, MeGlyphs::power(),
        [&c](QWidget*, bool on) { updateAppSetting(c, [on](AppSettingProps& p) { p.autoLaunch = on; }); },
        this, "me-auto-launch");
    // Unlike the two switches above, this one reads and writes the patch configuration, not the
    // app settings.
    ConfigToggleItem* tun = meSwitch(
        c,
        configBool(select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.tun.enable; })),
        [](const AppLocalizations& t) { return t.tun(); }, MeGlyphs::shield(),
        [&c](QWidget*, bool on) {
            // Takes the whole configuration and returns it with only tun.enable changed, so the
            // other tun fields survive a tap.
            c.notifier(patchClashConfigProvider).update([on](PatchClashConfig p) {
                p.tun.enable = on;
                return p;
            });
        },
        this, "me-tun");
    // The last text is the section's footer; it describes the tun switch, which is why that row
    // stands last, right above it.
    return meSection(this, "me-connect-section", {chainRow, autoRun, autoLaunch, tun},
                     qs(l10n.simpleConnection()), qs(l10n.tunDesc()));
}

QWidget* SimpleMeView::notificationsSection() {
    const AppLocalizations& l10n = currentAppLocalizations();
    ProviderContainer& c = container_;
    ListItemParams centre = meRowParams(MeGlyphs::bell(), qs(l10n.platformNotificationCenter()), this);
    // This trailing has no chevron of its own, so at a count of zero it shows nothing at all.
    centre.trailing = new MeUnreadCount(c, this);
    ListItem* centreRow = ListItem::open(
        std::move(centre), [](QWidget* parent) { return new PlatformNotificationsPage(parent); });
    centreRow->setObjectName("me-notification-center");

    ConfigToggleItem* system = meSwitch(
        c, configBool(select(appSettingProvider, &AppSettingProps::showSystemNotifications)),
        [](const AppLocalizations& t) { return t.platformNotificationSystemNotifications(); },
        MeGlyphs::bell(),
        [&c](QWidget* context, bool on) {
            // The choice is saved before the permission is asked for, so it holds even if the
            // question is refused or never answered.
            updateAppSetting(c, [on](AppSettingProps& p) { p.showSystemNotifications = on; });
            // Switching off needs no permission.
            if (!on) return;
            // The container is a parameter and not a capture on purpose: a coroutine copies its
            // parameters into its frame, while captures live in the lambda object, which is gone
            // once this handler returns and the task is still waiting.
            auto ask = [](ProviderContainer* container) -> QCoro::Task<void> {
                const bool granted =
                    co_await container->notifier(platformNotificationsProvider).requestSystemPermission();
                // The setting stays on either way: the user asked for it.
                if (!granted)
                    dialogs().showBanner(qs(currentAppLocalizations().platformNotificationPermissionDenied()),
                                         BannerLevel::warning);
            };
            // Tied to the widget the switch passes in, not to the page.
            detachFor(context, ask(&c));
        },
        this, "me-system-notifications");
    return meSection(this, "me-notifications-section", {centreRow, system}, qs(l10n.platformNotifications()));
}

QWidget* SimpleMeView::generalSection() {
    const AppLocalizations& l10n = currentAppLocalizations();
    ProviderContainer& c = container_;
    // Language and theme share this muted caption style for their current value.
    const vessa::TextStyle valueStyle = simpleTextStyle(SimpleTextStyle::caption, this, true);

    ListItemParams language = meRowParams(MeGlyphs::language(), qs(l10n.language()), this);
    ListItemOptions<std::optional<l10n::Locale>> languages;
    languages.options = meLanguageOptions();
    // Fixed when the row is built. A new choice comes back by way of the setting, the provider and
    // the model, which schedules a rebuild with the new value.
    languages.value = model_.locale;
    // The empty choice, which stands for the system's language, has no locale to name, so it gets
    // the general default text.
    languages.textBuilder = [](const std::optional<l10n::Locale>& locale) {
        return qs(locale ? label(*locale) : currentAppLocalizations().defaultText());
    };
    // The stored form is worked out before the update and moved into the inner handler: a locale
    // becomes text such as "zh_CN", the empty choice clears the setting.
    languages.onChanged = [&c](const std::optional<l10n::Locale>& locale) {
        updateAppSetting(c,
                         [setting = meLanguageSetting(locale)](AppSettingProps& p) { p.locale = setting; });
    };
    languages.textStyle = valueStyle;
    ListItem* languageRow = ListItem::options(std::move(language), std::move(languages));
    languageRow->setObjectName("me-language");

    ListItemParams theme = meRowParams(MeGlyphs::sun(), qs(l10n.theme()), this);
    ListItemOptions<ThemeMode> themes;
    themes.options = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
    themes.value = model_.themeMode;
    themes.textBuilder = [](const ThemeMode& mode) {
        const AppLocalizations& t = currentAppLocalizations();
        // There is no default case, so a compiler that checks switches can point out a mode added
        // later. The system mode leaves the switch and gets the automatic text below.
        switch (mode) {
        case ThemeMode::light:
            return qs(t.light());
        case ThemeMode::dark:
            return qs(t.dark());
        case ThemeMode::system:
            break;
        }
        return qs(t.autoText());
    };
    // The theme has settings of its own, so it cannot go through updateAppSetting(); the pattern
    // is the same, with only the mode replaced.
    themes.onChanged = [&c](const ThemeMode& mode) {
        c.notifier(themeSettingProvider).update([mode](ThemeProps p) {
            p.themeMode = mode;
            return p;
        });
    };
    themes.textStyle = valueStyle;
    ListItem* themeRow = ListItem::options(std::move(theme), std::move(themes));
    themeRow->setObjectName("me-theme");

    ListItemParams advanced = meRowParams(MeGlyphs::gear(), qs(l10n.advancedSettings()), this);
    // Without the advanced features the row carries a lock whose tooltip gives the reason. It
    // still opens the same page.
    if (!model_.advanced) {
        vessa::TooltipParams tip;
        tip.message = qs(l10n.advancedSettingsLocked());
        auto* locked = new vessa::Tooltip(tip, meIcon(AdvancedGlyphs::lock(), 16));
        locked->setObjectName("me-advanced-locked");
        advanced.trailing = locked;
    }
    ListItem* advancedRow = ListItem::open(std::move(advanced), createSimpleAdvancedSettingsPage);
    advancedRow->setObjectName("me-advanced-settings");
    return meSection(this, "me-general-section", {languageRow, themeRow, advancedRow}, qs(l10n.general()));
}

QWidget* SimpleMeView::supportSection() {
    const AppLocalizations& l10n = currentAppLocalizations();
    ListItemParams about = meRowParams(AdvancedGlyphs::info(), qs(l10n.platformAbout()), this);
    ListItem* aboutRow = ListItem::open(std::move(about), buildAboutView);
    aboutRow->setObjectName("me-about-entry");
    // The support section is given the About row and a function to arrange rows with, so its rows
    // get the same look and the same treatment of placeholders as the other sections. That
    // function uses `this` as context, so the page must outlive the section.
    auto* support =
        new PlatformSupportSection(simpleTextStyle(SimpleTextStyle::body, this), {aboutRow},
                                   [this](const QString& title, const std::vector<QWidget*>& rows) {
                                       return meSection(this, "me-support-rows", rows, title);
                                   });
    // Names the outer widget; the group made by the function above has the name "me-support-rows".
    support->setObjectName("me-support-section");
    return support;
}

QWidget* createSimpleMeView(ProviderContainer& container, QWidget* parent) {
    // The parent owns the view. The container is not owned, and must outlive the view, because the
    // rows' handlers refer to it.
    return new SimpleMeView(container, parent);
}

} // namespace orbelle
