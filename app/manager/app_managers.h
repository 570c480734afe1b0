// The managers that keep the application's general state in step: the safe-mode corner banner, the
// loaded locale, the theme with the view scope and the view size, the system proxy, and the
// app-state manager (visibility from the lifecycle, saving settings, refreshing groups, suspend,
// system DNS, icon pre-caching). The banner and the theme are layers of the widget tree; the
// others are plain objects.
#pragma once

#include "app/common/service.h"
#include "app/common/task_guard.h"
#include "app/manager/manager_widget.h"
#include "app/models/derived_state.h"
#include "app/plugins/window/window_button_layout.h"
#include "vessa_ui/theme/theme.h"
#include "vessa_ui/values/theme_mode.h"

#include <QMetaObject>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vessa {
class ViewScope;
class MediaQuery;
} // namespace vessa

namespace orbelle {

class ProviderContainer;
class StringMessageChannel;

// Overlays "SAFE MODE" in the top-end corner while safe mode is on.
class AppEnvManager : public ManagerWidget {
    Q_OBJECT
public:
    AppEnvManager(ProviderContainer& container, QWidget* parent);
    std::optional<QString> bannerText() const { return bannerText_; }
    // The banner stays above the child.
    void setChild(QWidget* child) override;

    // The corner banner's look.
    static constexpr QRgb kBannerColor = 0xA0B71C1C;
    static constexpr QRgb kBannerShadow = 0x7F000000;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBanner(bool safeMode);
    std::optional<QString> bannerText_;
    QWidget* banner_ = nullptr;
};

// Hands the locale in use to loadedLocaleProvider, after the frame, whenever it changes.
class LocaleManager {
public:
    explicit LocaleManager(ProviderContainer& container);

private:
    void localeChanged(const std::optional<std::string>& setting);
    ProviderContainer& container_;
    std::optional<std::string> lastSeen_;
    bool seen_ = false;
    SubscriptionBag subscriptions_;
    LifetimeAnchor life_;
};

// The view scope, the media-query adjustment and the view size; keeps GlobalState's measure.
class ThemeManager : public ManagerWidget {
    Q_OBJECT
public:
    ThemeManager(ProviderContainer& container, QWidget* parent);
    ~ThemeManager() override;
    // The child goes inside the view scope.
    void setChild(QWidget* child) override;
    QWidget* childHost() override;

    // A top padding above 0.3 of the view's height becomes 20; everything else is passed on.
    static double adjustedTopPadding(double topPadding, double viewHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshMeasure();
    void refreshMediaQuery();
    vessa::MediaQuery* mediaQuery_ = nullptr;
    ManagerWidget* viewScopeHost_ = nullptr;
};

// Provides the view scope: the view size, the mobile flag and the window-controls clearance.
class AppViewScope : public ManagerWidget {
    Q_OBJECT
public:
    AppViewScope(ProviderContainer& container, QWidget* parent);
    // The strips the window's own buttons take at the left and the right, as the desktop's layout
    // places them; zero in the mobile layout (the header bar holds them) and on older systems.
    static std::pair<QSizeF, QSizeF> windowControlsClearance(bool isMobile, std::int64_t version,
                                                             const WindowButtonLayout& layout);

private:
    void refresh();
    vessa::ViewScope* scope_ = nullptr;
};

// The light or dark theme of the settings, cached per brightness while its inputs stay equal.
vessa::ThemeDataPtr watchAppTheme(ProviderContainer& container, vessa::Brightness brightness);
// The locale list that keys the theme: the setting's locale first, then the system's preferred ones.
QStringList appThemeLocales(const std::optional<std::string>& setting);
// The system's preferred locales; empty (the default): QLocale::system().uiLanguages().
using PreferredLocalesSource = std::function<QStringList()>;
extern const Service<PreferredLocalesSource> preferredLocalesSourceService;
// How many themes were built since the process started (for tests of the cache).
int appThemeBuildCount();

// The system proxy follows the proxy state.
class ProxyManager {
public:
    using Apply = std::function<void(const ProxyState& state)>;
    // `apply` defaults to the system-proxy queue.
    explicit ProxyManager(ProviderContainer& container, Apply apply = {});

private:
    Apply apply_;
    std::optional<ProxyState> last_;
    SubscriptionBag subscriptions_;
};

// The lifecycle states the desktop program reports.
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };
std::optional<AppLifecycle> appLifecycleFromMessage(const std::string& message);

class AppStateManager {
public:
    explicit AppStateManager(ProviderContainer& container);
    ~AppStateManager();
    AppStateManager(const AppStateManager&) = delete;
    AppStateManager& operator=(const AppStateManager&) = delete;

    void lifecycleChanged(AppLifecycle state);
    void brightnessChanged();

private:
    void updateVisibility(AppLifecycle state);
    ProviderContainer& container_;
    std::unique_ptr<StringMessageChannel> lifecycle_;
    QMetaObject::Connection brightness_;
    AppLifecycle current_ = AppLifecycle::resumed;
    SubscriptionBag subscriptions_;
    LifetimeAnchor life_;
};

} // namespace orbelle
