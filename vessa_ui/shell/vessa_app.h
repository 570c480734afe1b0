#pragma once
// The root widget of an application on the kit: places once, for every route, the theme with its
// cross-fade, the clamped text scale and its metrics, glass, the emoji font, banners, the remote
// focus adapter and an overlay around the root navigator.
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/theme/theme.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace vessa {

class BannerHost;
class DefaultSelectionStyle;
class DefaultTextStyle;
class LiquidGlassScope;
class MeasureScope;
class MediaQuery;
class Navigator;
class Overlay;
class ThemeCrossFade;
struct TextStyle;

struct VessaEmojiFont {
    QString fontFamily = QString();
    std::shared_ptr<const QRegularExpression> pattern = nullptr;
};

struct VessaAppArgs {
    // The root navigator's key (the application passes rootNavigatorKey()).
    NavigatorKey* navigatorKey = nullptr;
    // The first page, shown as a card page; used when `onGenerateRoute` is not given.
    PageBuilder home = nullptr;
    // The application's own first route.
    std::function<std::unique_ptr<Route>()> onGenerateRoute = nullptr;
    // Wraps the overlay that holds the navigator (`child`), seeing every kit scope above it; returns
    // the widget to place (or `child` itself).
    std::function<QWidget*(QWidget* parent, QWidget* child)> builder = nullptr;
    QString title = QString();
    // The light theme; required.
    ThemeDataPtr theme = nullptr;
    // The dark theme; `theme` stands in without one.
    ThemeDataPtr darkTheme = nullptr;
    ThemeMode themeMode = ThemeMode::system;
    // The application's implementation of the kit's texts; English without one.
    UiLocalizationsPtr localizations = nullptr;
    // The user's text scale; the platform's when absent.
    std::optional<double> textScale = std::nullopt;
    double minTextScale = 0.0;
    double maxTextScale = std::numeric_limits<double>::infinity();
    // Glass is off without a quality.
    std::optional<LiquidGlassQuality> glassQuality = std::nullopt;
    std::optional<VessaEmojiFont> emojiFont = std::nullopt;
    bool stackedBanners = false;
    double bannerTopInset = 0.0;
};

// The controller of shared-element flights between the application's routes: one per app, found
// from any route through its scope.
class HeroController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

class HeroControllerScope : public Scope {
    Q_OBJECT
public:
    HeroControllerScope(HeroController* controller, QWidget* host)
        : Scope(host, scopeKind()), controller_(controller) {}
    HeroController* controller() const { return controller_; }
    // None outside an app.
    static HeroController* of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<HeroControllerScope>::kind(); }

private:
    QPointer<HeroController> controller_;
};

// The style of text no surface styles: loud on purpose, so such text is found and fixed.
const TextStyle& vessaFallbackTextStyle();

class VessaApp : public QWidget {
    Q_OBJECT
public:
    explicit VessaApp(VessaAppArgs args, QWidget* parent = nullptr);
    ~VessaApp() override;

    const VessaAppArgs& args() const { return args_; }

    void setThemes(ThemeDataPtr theme, ThemeDataPtr darkTheme);
    void setThemeMode(ThemeMode mode);
    void setTextScale(std::optional<double> scale);
    void setTextScaleRange(double minScale, double maxScale);
    void setGlassQuality(std::optional<LiquidGlassQuality> quality);
    void setStackedBanners(bool stacked);
    void setBannerTopInset(double inset);
    // The platform's own text scale, followed while no `textScale` is given (1 on the desktop).
    void setPlatformTextScale(double scale);
    // The desktop's brightness; read from the platform when it reports a palette change.
    void setPlatformBrightness(Brightness brightness);

    // The theme the mode and the platform's brightness choose.
    const ThemeDataPtr& chosenTheme() const;
    // The text scale after the clamp.
    double effectiveTextScale() const;

    Navigator* navigator() const { return navigator_; }
    HeroController* heroController() const { return hero_; }
    Overlay* rootOverlay() const { return overlay_; }
    BannerHost* bannerHost() const { return banners_; }
    LiquidGlassHost* glassHost() const { return glass_; }
    ThemeCrossFade* crossFade() const { return crossFade_; }
    // The widget the kit scopes below the theme are attached to (text scale, metrics, emoji font).
    QWidget* scaleHost() const { return glass_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyTheme();
    void applyTextScale();
    void applyMedia();
    void applyEmojiFont();

    VessaAppArgs args_;
    HeroController* hero_ = nullptr;
    double platformTextScale_ = 1.0;
    Brightness platformBrightness_;
    MediaQuery* platformMedia_ = nullptr;
    Theme* theme_ = nullptr;
    DefaultSelectionStyle* selection_ = nullptr;
    DefaultTextStyle* fallbackText_ = nullptr;
    ThemeCrossFade* crossFade_ = nullptr;
    LiquidGlassScope* glassScope_ = nullptr;
    LiquidGlassHost* glass_ = nullptr;
    MediaQuery* scaledMedia_ = nullptr;
    MeasureScope* measure_ = nullptr;
    BannerHost* banners_ = nullptr;
    Overlay* overlay_ = nullptr;
    Navigator* navigator_ = nullptr;
    QPointer<QWidget> content_;
    const ThemeData* measureTheme_ = nullptr;
};

} // namespace vessa
