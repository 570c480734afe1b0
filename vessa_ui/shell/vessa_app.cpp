/*
 * Builds the root of an application and keeps its shared values current. Scopes are attached to
 * the app widget and to the glass host inside it; below that host come the banners, the builder's
 * content or the plain overlay, and the navigator. Setters store their value, then push it into
 * the existing scopes, mostly through applyTheme(), applyMedia() and applyTextScale(). Platform
 * media is kept unclamped on the app widget, and a copy with the effective text scale sits on the
 * glass host. Both theme and media changes end in applyTextScale(), which renews the text metrics
 * when needed.
 */
#include "vessa_ui/shell/vessa_app.h"
#include "vessa_ui/theme/appearance_portal.h"

#include "vessa_ui/effects/theme_cross_fade.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/scrolling/scroll_behavior.h"
#include "vessa_ui/text/emoji_text.h"
#include "vessa_ui/text/measure.h"
#include "vessa_ui/text/selection_style.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/text/text_selection_color.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/platform_brightness.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace vessa {

const TextStyle& vessaFallbackTextStyle() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const TextStyle style = [] {
        TextStyle s;
        s.inherit = true;
        s.color = QColor(255, 0, 0, 208);
        s.fontFamily = QStringLiteral("monospace");
        s.fontSize = 48;
        s.fontWeight = 900;
        s.decoration = TextDecoration::underline;
        s.decorationStyle = TextDecorationStyle::doubleLine;
        s.decorationColor = QColor(255, 255, 0, 255);
        return s;
    }();
    return style;
}

// Null when no scope surrounds the widget, and also when the scope outlives its controller.
HeroController* HeroControllerScope::of(const QWidget* context) {
    auto* scope = nearestScope<HeroControllerScope>(context);
    return scope ? scope->controller() : nullptr;
}

// The order matters: the apply functions use the scopes without null checks, so theme, selection,
// both media scopes and metrics must exist before the first call to them.
VessaApp::VessaApp(VessaAppArgs args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), platformBrightness_(platformBrightness()) {
    // Must come before the Theme scope below, since chosenTheme() falls back to this pointer.
    if (!args_.theme) args_.theme = ThemeData::create();
    if (!args_.title.isEmpty()) setWindowTitle(args_.title);

    // Outermost: the scroll behaviour of every view, then the hero controller of every route.
    new ScrollConfiguration(std::make_shared<BaseScrollBehavior>(), this);
    hero_ = new HeroController(this);
    new HeroControllerScope(hero_, this);
    // The window's own values; the text scale below replaces the scale for everything in the app.
    platformMedia_ = new MediaQuery(MediaQueryData(), this);
    theme_ = new Theme(chosenTheme(), this);
    selection_ = new DefaultSelectionStyle(SelectionStyleData(), this);
    DefaultTextStyleData fallback;
    fallback.style = vessaFallbackTextStyle();
    fallbackText_ = new DefaultTextStyle(fallback, this);
    if (args_.localizations) new UiLocalizationsScope(args_.localizations, this);
    new RemoteFocusAdapter(this);
    // The scope exists with glass off too; it then carries the standard quality and is merely
    // disabled, so setGlassQuality() can switch it on later.
    glassScope_ = new LiquidGlassScope(args_.glassQuality.has_value(),
                                       args_.glassQuality.value_or(LiquidGlassQuality::standard), this);

    glass_ = new LiquidGlassHost(args_.glassQuality.has_value(), this);
    scaledMedia_ = new MediaQuery(MediaQueryData(), glass_);
    measure_ = new MeasureScope(Measure::of(this, effectiveTextScale()), glass_);
    applyEmojiFont();

    banners_ = new BannerHost;
    banners_->setStacked(args_.stackedBanners);
    banners_->setTopInset(args_.bannerTopInset);
    glass_->setChild(banners_);

    // The overlay around the navigator gives the application's builder a layer above every route.
    overlay_ = new Overlay;
    navigator_ = new Navigator(nullptr, args_.navigatorKey);
    auto* entry = new OverlayEntry(navigator_, true);
    entry->setParent(overlay_);
    overlay_->insert(entry);
    // The application's builder sees the kit's values already in place.
    applyTheme();
    applyMedia();
    // The builder may return null, in which case the overlay is placed directly.
    content_ = args_.builder ? args_.builder(banners_, overlay_) : overlay_;
    banners_->setChild(content_ ? content_.data() : overlay_);
    crossFade_ = new ThemeCrossFade(this, std::chrono::milliseconds(200));

    // A given onGenerateRoute wins over `home` even when it returns null: the navigator then
    // starts without a route.
    if (args_.onGenerateRoute) {
        if (std::unique_ptr<Route> first = args_.onGenerateRoute()) navigator_->add(std::move(first));
    } else if (args_.home) {
        // Swipe back is allowed; the navigator keeps the first route from being swiped away.
        navigator_->add(std::make_unique<CardPageRoute>(args_.home, true));
    }
    // The desktop announces a new colour scheme through the portal; the palette need not change.
    connect(&appearancePortal(), &AppearancePortal::brightnessChanged, this,
            [this] { setPlatformBrightness(platformBrightness()); });
}

VessaApp::~VessaApp() = default;

// Dark is chosen by the mode, or by the platform when the mode is system, but needs a dark theme
// to exist. With mode system, a dark desktop and no darkTheme, the result is `theme`. The
// reference points into args_, so setThemes() changes what it refers to.
const ThemeDataPtr& VessaApp::chosenTheme() const {
    const bool dark = args_.themeMode == ThemeMode::dark ||
                      (args_.themeMode == ThemeMode::system && platformBrightness_ == Brightness::dark);
    if (dark && args_.darkTheme) return args_.darkTheme;
    return args_.theme;
}

// A user scale replaces the platform's instead of multiplying it, and the range applies to either.
// A scale of 1.6 in a range of 0.8 to 1.4 gives 1.4; with the inverted range 2 to 1 the maximum
// wins and gives 1.
double VessaApp::effectiveTextScale() const {
    const double scale = args_.textScale.value_or(platformTextScale_);
    // max then min, so an inverted range still gives a value and never asserts.
    return std::min(std::max(scale, args_.minTextScale), args_.maxTextScale);
}

void VessaApp::applyTheme() {
    const ThemeDataPtr& data = chosenTheme();
    theme_->setData(data);
    // The selection colours derive from the colour scheme, so they are refreshed together with the
    // theme.
    selection_->setValue({data->colorScheme().primary, textSelectionColorOf(data->colorScheme())});
    // The theme's text metrics change with it.
    applyTextScale();
}

// Copies the platform media with the effective scale put in, so call it after any change to that
// media or to the theme.
void VessaApp::applyTextScale() {
    const double scale = effectiveTextScale();
    MediaQueryData scaled = platformMedia_->data();
    scaled.textScaleFactor = scale;
    scaledMedia_->setData(scaled);
    const MeasurePtr& current = measure_->value();
    // This also runs on every resize, so the metrics are replaced only when there are none, the
    // scale differs or the theme is another object. measureTheme_ serves for this identity check
    // and is not dereferenced.
    if (!current || current->textScaleFactor() != scale || measureTheme_ != theme_->data().get()) {
        measureTheme_ = theme_->data().get();
        measure_->setValue(Measure::of(this, scale));
    }
}

// Starts from the current data, so fields not set here keep their values. The text scale written
// here is the platform's own, before any user scale or clamp.
void VessaApp::applyMedia() {
    MediaQueryData data = platformMedia_->data();
    data.size = QSizeF(size());
    data.devicePixelRatio = devicePixelRatioF();
    data.textScaleFactor = platformTextScale_;
    data.platformBrightness = platformBrightness_;
    platformMedia_->setData(data);
    // The scaled media is a copy, so without this call everything below the glass host would keep
    // the old size, pixel ratio and brightness.
    applyTextScale();
}

// Keeps one emoji scope at most on the glass host: an attached one is updated, or deleted when no
// font is set, and a new one is made only if none is there.
void VessaApp::applyEmojiFont() {
    if (auto* old = static_cast<EmojiFont*>(Scope::attachedTo(glass_, EmojiFont::scopeKind()))) {
        if (!args_.emojiFont) {
            delete old;
            return;
        }
        old->setValue({args_.emojiFont->fontFamily, args_.emojiFont->pattern});
        return;
    }
    if (args_.emojiFont) new EmojiFont({args_.emojiFont->fontFamily, args_.emojiFont->pattern}, glass_);
}

// A null light theme is replaced by a default one, so chosenTheme() has something to fall back on.
// A null dark theme is kept as null and makes dark mode use the light one.
void VessaApp::setThemes(ThemeDataPtr theme, ThemeDataPtr darkTheme) {
    args_.theme = theme ? std::move(theme) : ThemeData::create();
    args_.darkTheme = std::move(darkTheme);
    applyTheme();
}

void VessaApp::setThemeMode(ThemeMode mode) {
    args_.themeMode = mode;
    applyTheme();
}

// An empty value hands control back to the platform's scale.
void VessaApp::setTextScale(std::optional<double> scale) {
    args_.textScale = scale;
    applyTextScale();
}

void VessaApp::setTextScaleRange(double minScale, double maxScale) {
    args_.minTextScale = minScale;
    args_.maxTextScale = maxScale;
    applyTextScale();
}

// The scope and the host each hold an on/off state, so both are set from the same value to stay in
// agreement.
void VessaApp::setGlassQuality(std::optional<LiquidGlassQuality> quality) {
    args_.glassQuality = quality;
    glassScope_->setEnabled(quality.has_value());
    glassScope_->setQuality(quality.value_or(LiquidGlassQuality::standard));
    glass_->setGlassEnabled(quality.has_value());
}

void VessaApp::setStackedBanners(bool stacked) {
    args_.stackedBanners = stacked;
    banners_->setStacked(stacked);
}

void VessaApp::setBannerTopInset(double inset) {
    args_.bannerTopInset = inset;
    banners_->setTopInset(inset);
}

// Updates the platform media even while a user scale is set; the effective scale then stays as it
// was.
void VessaApp::setPlatformTextScale(double scale) {
    platformTextScale_ = scale;
    applyMedia();
}

void VessaApp::setPlatformBrightness(Brightness brightness) {
    // The portal signal and the palette change can both report the same switch, and the second
    // report ends here.
    if (brightness == platformBrightness_) return;
    platformBrightness_ = brightness;
    applyMedia();
    applyTheme();
}

void VessaApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the glass host, so it is resized by hand to fill the window.
    glass_->setGeometry(rect());
    applyMedia();
}

void VessaApp::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The platform theme repaints the application palette when the desktop's scheme changes.
    if (event->type() == QEvent::ApplicationPaletteChange) setPlatformBrightness(platformBrightness());
}

bool VessaApp::event(QEvent* event) {
    // The device pixel ratio can differ from the one read during construction, so the media values
    // are taken again when the window is shown.
    if (event->type() == QEvent::Show) applyMedia();
    return QWidget::event(event);
}

} // namespace vessa
