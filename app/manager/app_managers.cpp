/*
 * Links the providers and platform signals to the parts of the program that act on them. Values
 * arrive through provider subscriptions, scope subscriptions, Qt signals or the lifecycle channel,
 * and leave as widget overlays, scope data, provider updates, hook calls or system settings. The
 * theme part nests its layers: ThemeManager holds an AppViewScope, which hosts the corrected media
 * query and the child. Work put off until after a frame checks a TaskGuard first, because its
 * manager may be gone by then. watchAppTheme stands apart from the managers and keeps its results
 * in a cache for the whole process.
 */
#include "app/manager/app_managers.h"

#include "app/common/async_utils.h"
#include "app/l10n/locale.h"
#include "app/manager/startup_hooks.h"
#include "app/models/content_records.h"
#include "app/plugins/channel/method_channel.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/actions/theme_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/providers/provider.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/route_tracker.h"
#include "app/providers/state/system_state.h"
#include "app/providers/state/view_state.h"
#include "app/services/system_dns.h"
#include "app/services/system_proxy_queue.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/text/measure.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/appearance_portal.h"
#include "vessa_ui/theme/media_query.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QtMath>

#include <array>
#include <tuple>

namespace orbelle {

// ---- the safe-mode corner banner ----

namespace {

// The diagonal strip across the top-end corner: 80 wide and 12 high, its centre line 40 from the
// corner along both edges.
constexpr double kCornerBannerOffset = 40;
constexpr double kCornerBannerHeight = 12;

// Covers the whole parent but paints only the strip, so it has to let mouse events through to the
// widgets beneath it.
class CornerBanner : public QWidget {
public:
    CornerBanner(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setObjectName("safe-mode-banner");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Moves the origin to the top-end corner and turns the axes so that y runs diagonally into
        // the window. Right-to-left layouts mirror this from the left corner with -45 degrees, and
        // the same strip rectangle serves both.
        painter.translate(rtl ? 0 : width(), 0);
        painter.rotate(rtl ? -45 : 45);
        // In the turned axes the strip spans x from -40 to 40 and y from 28 to 40.
        const QRectF strip(-kCornerBannerOffset, kCornerBannerOffset - kCornerBannerHeight,
                           kCornerBannerOffset * 2, kCornerBannerHeight);
        // A soft shadow under the strip (blur 6), built from a few widening translucent passes.
        for (int pass = 3; pass >= 1; --pass) {
            // Each pass has a quarter of the shadow's alpha, about 0.12. The rectangles grow by
            // 4.5, 3 and 1.5, so they overlap most near the strip and the shade fades outwards.
            QColor shade = QColor::fromRgba(AppEnvManager::kBannerShadow);
            shade.setAlphaF(shade.alphaF() / 4.0);
            const double grow = pass * 1.5;
            painter.fillRect(strip.adjusted(-grow, -grow, grow, grow), shade);
        }
        painter.fillRect(strip, QColor::fromRgba(AppEnvManager::kBannerColor));
        QFont font = this->font();
        font.setPixelSize(0);
        font.setPointSizeF(10.2 * 0.75); // 10.2 logical pixels
        font.setWeight(QFont::Black);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(strip, Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

} // namespace

AppEnvManager::AppEnvManager(ProviderContainer& container, QWidget* parent)
    : ManagerWidget(container, parent) {
    subscriptions_.add(container_.listen(
        safeModeProvider, [this](const bool*, const bool& safeMode) { setBanner(safeMode); }, true));
}

// Builds the banner anew on each change instead of hiding it, so bannerText_ and banner_ are
// either both set or both empty. The pointer is cleared right after the delete because setChild
// and resizeEvent test it.
void AppEnvManager::setBanner(bool safeMode) {
    bannerText_ = safeMode ? std::optional<QString>(QStringLiteral("SAFE MODE")) : std::nullopt;
    delete banner_;
    banner_ = nullptr;
    if (!bannerText_) return;
    banner_ = new CornerBanner(*bannerText_, this);
    banner_->setGeometry(rect());
    // Qt keeps a child hidden when it is added to a parent already on screen, so it needs its own
    // show().
    banner_->show();
    banner_->raise();
}

void AppEnvManager::setChild(QWidget* child) {
    ManagerWidget::setChild(child);
    // A child added later would otherwise be stacked above the banner and cover it.
    if (banner_) banner_->raise();
}

void AppEnvManager::resizeEvent(QResizeEvent* event) {
    ManagerWidget::resizeEvent(event);
    if (banner_) {
        // The banner's geometry is set by hand, here and in setBanner, so it has to follow the new
        // size.
        banner_->setGeometry(rect());
        banner_->raise();
    }
}

// ---- locale ----

LocaleManager::LocaleManager(ProviderContainer& container) : container_(container) {
    subscriptions_.add(container_.listen(
        select(appSettingProvider, &AppSettingProps::locale),
        [this](const std::optional<std::string>*, const std::optional<std::string>& locale) {
            localeChanged(locale);
        },
        true));
}

void LocaleManager::localeChanged(const std::optional<std::string>& setting) {
    // seen_ tells "nothing received yet" from "received no setting". Without it a first value of
    // nullopt would equal the initial lastSeen_, and the system's locale would not be loaded.
    if (seen_ && setting == lastSeen_) return;
    seen_ = true;
    lastSeen_ = setting;
    l10n::Locale locale;
    // A setting that is absent or gives no valid locale falls through to the system's locale.
    if (auto chosen = validLocaleForSetting(setting)) {
        locale = *chosen;
    } else {
        locale = *getLocaleForString(QLocale::system().name().toStdString());
    }
    // The locale is captured by value, while container_ is reached through this, so the guard has
    // to be checked before anything else.
    runAfterFrame([this, owner = TaskGuard(life_), locale] {
        if (!owner.alive()) return;
        auto& loaded = container_.notifier(loadedLocaleProvider);
        // Writes only a real difference, so a new setting that leads to the same locale sets no
        // state.
        if (loaded.state() != locale) loaded.setState(locale);
    });
}

// ---- theme ----

double ThemeManager::adjustedTopPadding(double topPadding, double viewHeight) {
    // For a view 600 high the limit is 180: a padding of 200 becomes 20, while 100 stays 100.
    return topPadding > 0.3 * viewHeight ? 20.0 : topPadding;
}

ThemeManager::ThemeManager(ProviderContainer& container, QWidget* parent) : ManagerWidget(container, parent) {
    auto* viewScope = new AppViewScope(container, this);
    // Calls the base version by name, because this class's own setChild forwards to
    // viewScopeHost_, which is still null here.
    ManagerWidget::setChild(viewScope);
    viewScopeHost_ = viewScope;
    // The corrected copy is attached to the view scope, while refreshMediaQuery reads from this
    // widget. Input and output stay apart, so a padding already corrected is not read back as the
    // source.
    mediaQuery_ = new vessa::MediaQuery(vessa::MediaQuery::of(this), viewScope);
    new vessa::ScopeSubscription(this, vessa::MediaQuery::scopeKind(), vessa::MediaQuery::changeEventType(),
                                 vessa::allScopeAspects, [this] { refreshMediaQuery(); });
    new vessa::ScopeSubscription(this, vessa::MeasureScope::scopeKind(),
                                 vessa::MeasureScope::changeEventType(), vessa::allScopeAspects,
                                 [this] { refreshMeasure(); });
    refreshMeasure();
    refreshMediaQuery();
}

// Withdraws the global measure only if it is still the one this widget sees, so a measure set by
// someone else stays. The exception has to be caught here, since one that leaves a destructor ends
// the program.
ThemeManager::~ThemeManager() {
    try {
        if (&globalState().measure() == &vessa::MeasureScope::of(this)) globalState().setMeasure(nullptr);
    } catch (const std::logic_error&) {
        // no measure was set
    }
}

// Without a scope or a value the earlier measure stays in place. GlobalState is handed a raw
// pointer, which is why the destructor takes it back.
void ThemeManager::refreshMeasure() {
    if (auto* scope = vessa::MeasureScope::nearest(this, false); scope && scope->value())
        globalState().setMeasure(scope->value().get());
}

// Starts again from the surrounding data each time and changes only the top padding; the other
// fields pass through as they are.
void ThemeManager::refreshMediaQuery() {
    vessa::MediaQueryData data = vessa::MediaQuery::of(this);
    QMarginsF padding = data.padding;
    padding.setTop(adjustedTopPadding(padding.top(), data.size.height()));
    data.padding = padding;
    mediaQuery_->setData(data);
}

// The child goes one level down, beneath the view scope that hosts the corrected media query.
void ThemeManager::setChild(QWidget* child) {
    viewScopeHost_->setChild(child);
}

QWidget* ThemeManager::childHost() {
    return viewScopeHost_;
}

void ThemeManager::resizeEvent(QResizeEvent* event) {
    ManagerWidget::resizeEvent(event);
    container_.notifier(themeActionProvider).updateViewSize(QSizeF(event->size()));
}

std::pair<QSizeF, QSizeF> AppViewScope::windowControlsClearance(bool isMobile, std::int64_t version,
                                                                const WindowButtonLayout& layout) {
    // The mobile layout and versions up to 10 reserve nothing, whatever buttons the layout lists.
    if (isMobile || version <= 10) return {QSizeF(0, 0), QSizeF(0, 0)};
    auto strip = [](std::size_t count) {
        const int width = windowButtonsWidth(int(count));
        // A side without buttons gives an empty size, not a strip of zero width that still has the
        // buttons' height.
        return width > 0 ? QSizeF(width, kWindowButtonsHeight) : QSizeF(0, 0);
    };
    // Left first, then right: refresh() unpacks the pair in this order into windowControls and
    // trailingWindowControls.
    return {strip(layout.left.size()), strip(layout.right.size())};
}

AppViewScope::AppViewScope(ProviderContainer& container, QWidget* parent) : ManagerWidget(container, parent) {
    scope_ = new vessa::ViewScope(vessa::ViewScopeData{}, this);
    // The generic parameters let one lambda serve providers of different value types. It ignores
    // the values, as refresh() reads all inputs again.
    auto refreshNow = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(isMobileViewProvider, refreshNow));
    subscriptions_.add(container_.listen(viewSizeProvider, refreshNow));
    subscriptions_.add(container_.listen(versionProvider, refreshNow));
    // Passing this as the context makes Qt drop the connection when the widget is destroyed.
    connect(&windowButtonLayoutSource(), &WindowButtonLayoutSource::changed, this, [this] { refresh(); });
    refresh();
}

// Builds the complete data on every call, so a change of one input cannot leave the others stale.
void AppViewScope::refresh() {
    vessa::ViewScopeData data;
    data.size = container_.read(viewSizeProvider);
    data.isMobile = container_.read(isMobileViewProvider);
    std::tie(data.windowControls, data.trailingWindowControls) = windowControlsClearance(
        data.isMobile, container_.read(versionProvider), windowButtonLayoutSource().layout());
    scope_->setData(data);
}

// ---- the app's themes ----

const Service<PreferredLocalesSource> preferredLocalesSourceService{"preferredLocalesSource"};

namespace {

// The inputs on which a built theme depends. A new input to watchAppTheme needs a field here, or a
// change of it would still return the old theme. Brightness is missing because it picks the cache
// slot instead.
struct AppThemeKey {
    vessa::ColorScheme scheme;
    std::optional<std::string> fontFamily;
    QString locales;
    vessa::TargetPlatform platform;
    bool operator==(const AppThemeKey&) const = default;
};

struct AppThemeCacheEntry {
    AppThemeKey key;
    vessa::ThemeDataPtr theme;
};

// One slot for each brightness, light at 0 and dark at 1, and each keeps only the theme built
// last.
std::array<std::optional<AppThemeCacheEntry>, 2>& appThemeCache() {
    static std::array<std::optional<AppThemeCacheEntry>, 2> cache;
    return cache;
}

int& appThemeBuilds() {
    static int builds = 0;
    return builds;
}

} // namespace

int appThemeBuildCount() {
    return appThemeBuilds();
}

// An unusable setting adds nothing, which leaves the system's list alone. Duplicates are kept, so
// the setting's locale may appear again further down.
QStringList appThemeLocales(const std::optional<std::string>& setting) {
    QStringList locales;
    if (auto locale = getLocaleForString(setting)) locales << QString::fromStdString(locale->toString());
    const PreferredLocalesSource& preferred = preferredLocalesSourceService.get();
    locales << (preferred ? preferred() : QLocale::system().uiLanguages());
    return locales;
}

// Reads the inputs, compares them with the slot's key, and builds a theme only when they differ.
// An unchanged call hands back the stored pointer; going back to earlier settings builds again,
// because the slot was overwritten.
vessa::ThemeDataPtr watchAppTheme(ProviderContainer& container, vessa::Brightness brightness) {
    const std::optional<std::string> locale = container.read(appSettingProvider).locale;
    const std::optional<std::string> fontFamily = container.read(themeSettingProvider).fontFamily;
    const vessa::ColorScheme scheme = container.read(genColorSchemeProvider(brightness));
    const QStringList locales = appThemeLocales(locale);
    // The locales are joined in order, since the font fallback below is chosen from that list; the
    // same locales in another order count as a different key.
    AppThemeKey key{scheme, fontFamily, locales.join(","), vessa::defaultTargetPlatform()};
    auto& slot = appThemeCache()[brightness == vessa::Brightness::dark ? 1 : 0];
    if (slot && slot->key == key) return slot->theme;

    vessa::ThemeArgs args;
    args.colorScheme = scheme;
    args.brightness = brightness;
    if (brightness == vessa::Brightness::dark) args.elevatedColorScheme = vessa::elevated(scheme);
    std::optional<QString> family;
    if (fontFamily) family = QString::fromStdString(*fontFamily);
    args.fontFamily = family;
    args.fontFamilyFallback = vessa::appFontFamilyFallback(family, locales);
    vessa::ThemeDataPtr theme = vessa::ThemeData::create(args);
    ++appThemeBuilds();
    // The key is moved from here and must not be used afterwards; the theme is copied, as it is
    // also returned.
    slot = AppThemeCacheEntry{std::move(key), theme};
    return theme;
}

// ---- system proxy ----

ProxyManager::ProxyManager(ProviderContainer& container, Apply apply) : apply_(std::move(apply)) {
    if (!apply_) apply_ = [](const ProxyState& state) { systemProxyQueue().apply(state); };
    subscriptions_.add(container.listen(
        proxyStateProvider,
        [this](const ProxyState*, const ProxyState& state) {
            // last_ is empty until the first state arrives, so that one always gets through; later
            // ones are applied only when they differ from the one before.
            if (last_ && *last_ == state) return;
            // Stored before the call, so an equal state that arrives while apply_ runs is dropped.
            last_ = state;
            apply_(state);
        },
        true));
}

// ---- app state ----

std::optional<AppLifecycle> appLifecycleFromMessage(const std::string& message) {
    static const std::array<std::pair<const char*, AppLifecycle>, 5> names{{
        {"AppLifecycleState.resumed", AppLifecycle::resumed},
        {"AppLifecycleState.inactive", AppLifecycle::inactive},
        {"AppLifecycleState.hidden", AppLifecycle::hidden},
        {"AppLifecycleState.paused", AppLifecycle::paused},
        {"AppLifecycleState.detached", AppLifecycle::detached},
    }};
    // The whole text has to match, case included. Any other message gives nullopt, which the
    // channel handler ignores.
    for (const auto& [name, state] : names)
        if (message == name) return state;
    return std::nullopt;
}

AppStateManager::AppStateManager(ProviderContainer& container) : container_(container) {
    // Reads current_ when it runs, not when it is queued, so a lifecycle message that comes in
    // before the frame is respected.
    runAfterFrame([this, owner = TaskGuard(life_)] {
        if (owner.alive()) updateVisibility(current_);
    });
    subscriptions_.add(container_.listen(configProvider, [this](const Config*, const Config&) {
        container_.notifier(storeActionProvider).savePreferencesDebounce();
    }));
    subscriptions_.add(container_.listen(
        groupsProvider,
        [](const GroupList*, const GroupList& groups) {
            std::vector<std::string> icons;
            // Groups without an icon are skipped; the hook is called even if the list ends up
            // empty.
            for (const Group& group : groups)
                if (!group.icon.empty()) icons.push_back(group.icon);
            startupHooks()[launch::precacheIcons](icons);
        },
        true));
    subscriptions_.add(container_.listen(
        iconSetsProvider,
        [](const AsyncValue<std::vector<IconSet>>*, const AsyncValue<std::vector<IconSet>>& sets) {
            const std::vector<IconSet>* list = sets.valueOrNull();
            // No list is available, so the icons requested earlier are left as they are.
            if (!list) return;
            std::vector<std::string> covers;
            for (const IconSet& set : *list)
                if (std::string cover = set.cover(); !cover.empty()) covers.push_back(std::move(cover));
            startupHooks()[launch::precacheIcons](covers);
        },
        true));
    subscriptions_.add(
        container_.listen(needUpdateGroupsProvider, [this](const NeedUpdateGroups*, const NeedUpdateGroups&) {
            detachFor(life_, startupHooks()[launch::updateGroupsDebounce]());
        }));
    // The new value is ignored: the same hook runs whether suspend turns on or off.
    subscriptions_.add(container_.listen(suspendProvider, [this](const bool*, const bool&) {
        detachFor(life_, startupHooks()[launch::syncSuspend]());
    }));
    subscriptions_.add(container_.listen(
        shouldPatchSystemDnsProvider,
        [](const bool*, const bool& patch) { systemDnsCoordinator().sync(patch); }, true));
    // Ended by the destructor: the manager is no QObject the connection could follow.
    brightness_ = QObject::connect(&vessa::appearancePortal(), &vessa::AppearancePortal::brightnessChanged,
                                   [this](std::optional<vessa::Brightness>) { brightnessChanged(); });
    lifecycle_ = std::make_unique<StringMessageChannel>(kLifecycleChannel, ChannelSide::application);
    lifecycle_->setMessageHandler([this, owner = TaskGuard(life_)](const std::string& message) {
        if (!owner.alive()) return;
        if (auto state = appLifecycleFromMessage(message)) lifecycleChanged(*state);
    });
}

// Both callbacks hold a raw this, and the brightness one has no guard, so they are cut off before
// the members go away.
AppStateManager::~AppStateManager() {
    QObject::disconnect(brightness_);
    if (lifecycle_) lifecycle_->setMessageHandler({});
}

void AppStateManager::brightnessChanged() {
    container_.notifier(themeActionProvider).updateBrightness();
}

void AppStateManager::updateVisibility(AppLifecycle state) {
    // An inactive program still counts as visible; hidden, paused and detached do not.
    const bool visible = state == AppLifecycle::resumed || state == AppLifecycle::inactive;
    container_.notifier(appVisibleProvider).setState(visible);
}

void AppStateManager::lifecycleChanged(AppLifecycle state) {
    // Stored first, because the visibility update queued by the constructor may still be waiting
    // to read it.
    current_ = state;
    updateVisibility(state);
    // The other states only change the visibility; the steps below belong to coming back to the
    // foreground.
    if (state != AppLifecycle::resumed) return;
    detachFor(life_, startupHooks()[launch::refreshLocationPermissions]());
    runAfterFrame([this, owner = TaskGuard(life_)] {
        if (owner.alive()) container_.notifier(routeTrackerProvider).markResumed();
    });
}

} // namespace orbelle
