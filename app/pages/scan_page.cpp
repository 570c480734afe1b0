/*
 * Builds the scanning page's widgets and keeps them in step with a ScanPageController, which does
 * the work of starting, reading and leaving. Scanner callbacks become controller signals, and
 * those run syncState(), syncHint() or syncEffect(); syncState() goes on to the pop guard, the
 * cover, the error view, the torch and the geometry. The sync functions remember what they last
 * showed (guarded_, coverTarget_, shownError_, shownTorch_), so repeated signals neither rebuild
 * widgets nor restart fades. The constructor makes the controller before the widgets that depend
 * on it and calls the sync functions last. A payload travels back through the navigator as a
 * QVariant, which pushScanPage() unpacks.
 */
#include "app/pages/scan_page.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/scan_frame.h"
#include "app/services/camera_qr_scanner.h"
#include "app/widgets/glyph_shapes.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/page_glyphs.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/overlays/deferred_push.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/shell/null_status.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace orbelle {

namespace {

using vessa::GlyphRole;
using vessa::GlyphVertex;

// Built on the first call and kept for the life of the program, so callers may hold the reference.
const vessa::GlyphPtr& albumGlyph() {
    static const vessa::GlyphPtr g = vessa::glyphOf({
        std::make_shared<vessa::GlyphBox>(GlyphRole::body, 3, 6.4, 17.6, 21, 2.6),
        glyphLine({{6.4, 3}, {21, 3, 2.6}, {21, 17.6}}),
        std::make_shared<vessa::GlyphPolyline>(
            GlyphRole::detail,
            std::vector<GlyphVertex>{
                {3, 17.2}, {7.8, 12.4, 0.8}, {12.2, 16.8, 0.8}, {14, 15, 0.8}, {17.6, 18.6}},
            false),
        std::make_shared<vessa::GlyphCircle>(GlyphRole::detail, 13.4, 10.6, 1.4),
    });
    return g;
}

// Makes new shapes on each call, because scanTorchGlyph() appends its own strokes to the list it
// receives and the glyph states must not share one list.
std::vector<vessa::GlyphShapePtr> torchBody() {
    return {
        std::make_shared<vessa::GlyphPolyline>(GlyphRole::body,
                                               std::vector<GlyphVertex>{{2.24, 17.66, 1.8},
                                                                        {6.34, 21.76, 1.8},
                                                                        {12.92, 15.18, 1.2},
                                                                        {15.61, 14.76, 0.8},
                                                                        {16.74, 13.63, 1.2},
                                                                        {10.37, 7.26, 1.2},
                                                                        {9.24, 8.39, 0.8},
                                                                        {8.82, 11.08, 1.2}},
                                               true),
        std::make_shared<vessa::GlyphCircle>(GlyphRole::detail, 8.68, 15.32, 1.1),
    };
}

// The outline is six teeth of four vertices each around the centre (12, 12): the top tooth's outer
// edge lies at y = 3 and the bottom one's at y = 21, midway 12. A change to one tooth has to be
// mirrored on the others to keep the wheel even.
const vessa::GlyphPtr& settingsGlyph() {
    static const vessa::GlyphPtr g = vessa::glyphOf({
        std::make_shared<vessa::GlyphPolyline>(
            GlyphRole::body,
            std::vector<GlyphVertex>{
                {9.87, 5.44, 0.6},   {10.09, 3, 0.9},     {13.91, 3, 0.9},     {14.13, 5.44, 0.6},
                {16.62, 6.87, 0.6},  {18.84, 5.84, 0.9},  {20.75, 9.16, 0.9},  {18.75, 10.57, 0.6},
                {18.75, 13.43, 0.6}, {20.75, 14.84, 0.9}, {18.84, 18.16, 0.9}, {16.62, 17.13, 0.6},
                {14.13, 18.56, 0.6}, {13.91, 21, 0.9},    {10.09, 21, 0.9},    {9.87, 18.56, 0.6},
                {7.38, 17.13, 0.6},  {5.16, 18.16, 0.9},  {3.25, 14.84, 0.9},  {5.25, 13.43, 0.6},
                {5.25, 10.57, 0.6},  {3.25, 9.16, 0.9},   {5.16, 5.84, 0.9},   {7.38, 6.87, 0.6}},
            true, true),
        std::make_shared<vessa::GlyphCircle>(GlyphRole::detail, 12, 12, 3),
    });
    return g;
}

// Opaque black over the camera picture until it runs.
class ScanCover : public QWidget {
public:
    // Pointer events pass through to what lies beneath, since the cover spans the whole page even
    // when it has faded out.
    explicit ScanCover(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setOpacity(double opacity) {
        if (opacity == opacity_) return;
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }

protected:
    // Opacity has to stay within 0 to 1, as QColor takes an alpha of 0 to 255. The product is
    // truncated: 0.5 gives 127.5 and so 127.
    void paintEvent(QPaintEvent*) override {
        if (opacity_ <= 0) return;
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(opacity_ * 255)));
    }

private:
    // Starts opaque to match the initial 1.0 of coverFade_, which passes a value on when it
    // changes.
    double opacity_ = 1;
};

} // namespace

// The three glyphs are built once and shared. An unavailable torch takes the default branch and
// gets the plain body, like one that is off.
const vessa::GlyphPtr& scanTorchGlyph(TorchState state) {
    static const vessa::GlyphPtr off = vessa::glyphOf(torchBody());
    static const vessa::GlyphPtr on = [] {
        auto shapes = torchBody();
        // Three parallel rays, each running 1.98 right and 1.98 up; each starts about 2.55 further
        // right and 2.54 further down than the one before, which keeps them evenly spaced along
        // the head.
        shapes.push_back(glyphLine({{13.27, 5.64}, {15.25, 3.66}}));
        shapes.push_back(glyphLine({{15.82, 8.18}, {17.8, 6.2}}));
        shapes.push_back(glyphLine({{18.36, 10.73}, {20.34, 8.75}}));
        return vessa::glyphOf(std::move(shapes));
    }();
    static const vessa::GlyphPtr automatic = [] {
        auto shapes = torchBody();
        // A letter A: two legs meeting at (18.7, 2.9) and a crossbar. At y = 6.3 the left leg has
        // moved 1.7 / 5.1 of its 2.4 width, to x = 17.1, which is where the bar begins; the right
        // end, 20.3, mirrors it.
        shapes.push_back(glyphLine({{16.3, 8}, {18.7, 2.9, 0.4}, {21.1, 8}}));
        shapes.push_back(glyphLine({{17.1, 6.3}, {20.3, 6.3}}));
        return vessa::glyphOf(std::move(shapes));
    }();
    switch (state) {
    case TorchState::on:
        return on;
    case TorchState::automatic:
        return automatic;
    default:
        return off;
    }
}

// Read once per page, in the constructor, so a replacement has to be set before the page is made.
ScanPage::ScannerFactory ScanPage::makeScanner = makeCameraQrScanner;

// At most one callback ends up on a button: openSettings for a refused permission, retry for the
// other codes except unsupported. The view is created with `parent`, and syncState() deletes it
// when the error code changes.
QWidget* createScannerErrorView(QrScannerErrorCode code, std::function<void()> retry,
                                std::function<void()> openSettings, QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    vessa::NullStatusParams params;
    if (code == QrScannerErrorCode::permissionDenied) {
        params.title = qs(l10n.cameraPermissionRequired());
        params.description = qs(l10n.cameraPermissionDesc());
        params.actions = new vessa::TonalButton({.size = vessa::TonalButtonSize::bar,
                                                 .glyph = settingsGlyph(),
                                                 .label = qs(l10n.settings()),
                                                 .onPressed = std::move(openSettings)});
        params.illustration = illustrationOf(NullStatusIllustration::permission);
    } else {
        params.title = qs(l10n.cameraUnavailable());
        if (code != QrScannerErrorCode::unsupported)
            params.actions = new vessa::TonalButton({.size = vessa::TonalButtonSize::bar,
                                                     .glyph = PageGlyphs::retry(),
                                                     .label = qs(l10n.retry()),
                                                     .onPressed = std::move(retry)});
        params.illustration = illustrationOf(NullStatusIllustration::camera);
    }
    auto* status = new vessa::NullStatus(params, parent);
    status->setObjectName(QStringLiteral("scan-error"));
    return status;
}

ScanPage::ScanPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scan-page"));
    // The page is always dark, whatever the rest of the application shows.
    const vessa::ThemeData& outer = vessa::Theme::of(parent ? parent : this);
    // Seeded from the surrounding theme's primary colour, so the dark page keeps the application's
    // accent.
    const vessa::ColorScheme dark =
        vessa::seededColorScheme(vessa::Brightness::dark, outer.colorScheme().primary);
    // Has to be in place before the colour lookups on this page, such as those syncHint() and
    // syncTorch() make at the end of the constructor.
    new vessa::Theme(vessa::ThemeData::create({.colorScheme = dark,
                                               .platform = outer.platform(),
                                               .elevatedColorScheme = vessa::elevated(dark)}),
                     this);
    setAutoFillBackground(false);

    QPointer<ScanPage> self(this);
    // The hooks capture the page directly because the page owns the controller and destroys it
    // first. routeSettled_ is still null here, so until it is assigned the routeSettled hook
    // answers false and start() does nothing.
    controller_ = std::make_unique<ScanPageController>(
        makeScanner(),
        ScanPageController::Hooks{
            .routeSettled = [this] { return routeSettled_ && routeSettled_->isRouteSettled(); },
            .isTopmost =
                [this] {
                    // A page shown outside a route counts as topmost, so leave() still releases
                    // the camera there; the pop hook then finds no navigator and does nothing
                    // unless there is one.
                    const vessa::ModalRoute* route = vessa::ModalRoute::of(this);
                    return !route || route->isCurrent();
                },
            .pop =
                [this](std::optional<PlatformQrPayload> result) {
                    // Closing without a code passes an invalid QVariant, which pushScanPage()
                    // turns back into an empty optional.
                    if (auto* navigator = vessa::Navigator::maybeOf(this))
                        navigator->pop(result ? QVariant::fromValue(*result) : QVariant());
                },
            .openSystemSettings = openCameraPrivacySettings,
        });

    // Created before the cover, frame and hint because later siblings stack above earlier ones in
    // Qt; the picture has to be at the bottom.
    preview_ = controller_->scanner().createPreview(this);
    cover_ = new ScanCover(this);
    frame_ = new ScanFrame(this);
    hint_ = new vessa::Text(QString(), this);
    hint_->setObjectName(QStringLiteral("scan-hint"));
    hint_->setTextAlign(vessa::TextAlign::center);
    // relayout() reserves the height of two lines, so the two numbers have to change together.
    hint_->setMaxLines(2);
    hint_->setOverflow(vessa::TextOverflow::ellipsis);

    const AppLocalizations& l10n = currentAppLocalizations();
    auto* close = new vessa::ElasticPress(
        new vessa::AppBarActionButton({.glyph = PageGlyphs::close(),
                                       .onPressed = std::make_shared<const std::function<void()>>([self] {
                                           // Leaves through the controller and not by popping
                                           // here, so that the camera is released first and a
                                           // second press finds leaving already begun.
                                           if (self) detachFor(self.data(), self->controller_->leave());
                                       }),
                                       .tooltip = QString::fromStdString(l10n.close())}));
    auto* album = new vessa::ElasticPress(
        new vessa::AppBarActionButton({.glyph = albumGlyph(),
                                       .onPressed = std::make_shared<const std::function<void()>>([self] {
                                           if (self)
                                               detachFor(self.data(), self->controller_->pickFromAlbum());
                                       }),
                                       .tooltip = QString::fromStdString(l10n.pickFromAlbum())}));
    album->setObjectName(QStringLiteral("scan-album"));
    close->setObjectName(QStringLiteral("scan-close"));
    bar_ = new vessa::AppBar({.leading = close, .actions = vessa::genActions({album}), .clip = true});
    // The bar's buttons and the torch are tonal buttons of the bar size, glass where the window
    // shows glass.
    const bool glass = vessa::LiquidGlassScope::of(this);
    barButtons_ = new vessa::TonalButtonTheme(false, glass, vessa::TonalButtonSize::bar, bar_, this);
    barButtons_->setObjectName(QStringLiteral("scan-bar-buttons"));

    coverFade_ = new vessa::AnimationController(
        vessa::AnimationController::Options{.duration = std::chrono::milliseconds(600), .value = 1.0}, this);
    connect(coverFade_, &vessa::AnimationController::valueChanged, this,
            [this] { static_cast<ScanCover*>(cover_)->setOpacity(coverFade_->value()); });

    // The nesting is box, fade, button theme, button. syncTorch() replaces just the innermost
    // button, so the fade in progress and the box's geometry survive a change of torch state.
    torchBox_ = new vessa::ActivateBox(nullptr, false, this);
    torchBox_->setObjectName(QStringLiteral("scan-torch"));
    auto* torchFade = new vessa::LiquidGlassFade;
    torchTheme_ = new vessa::TonalButtonTheme(false, glass, vessa::TonalButtonSize::bar);
    torchFade->setChild(torchTheme_);
    torchFade_ = new vessa::AnimationController(std::chrono::milliseconds(200), this);
    torchFade->setOpacity(torchFade_);
    torchBox_->setChild(torchFade);
    // Faded out it is gone for the pointer, the screen reader and the painter alike.
    connect(torchFade_, &vessa::AnimationController::valueChanged, this,
            [this] { torchBox_->setVisible(torchFade_->value() > 0); });
    // Stays hidden until syncState() below reports the first torch state.
    torchBox_->hide();

    effect_ = new vessa::AnimationController(std::chrono::milliseconds(4800), this);
    connect(effect_, &vessa::AnimationController::valueChanged, frame_,
            [this] { frame_->setEffectValue(effect_->value()); });

    // Connected once the widgets exist, since the handlers use them without null checks. Signals
    // sent earlier go unseen; the direct sync calls at the end make up for that.
    connect(controller_.get(), &ScanPageController::stateChanged, this, [this] { syncState(); });
    connect(controller_.get(), &ScanPageController::invalidHintChanged, this, [this] { syncHint(); });
    connect(controller_.get(), &ScanPageController::effectRunningChanged, this, [this] { syncEffect(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { controller_->applicationStateChanged(state); });

    // The callback leads to start(), which asks routeSettled_ again through the hook. If it ran
    // before this assignment it would find a null pointer and start nothing.
    routeSettled_ = new vessa::RouteSettled(this, [this] { controller_->didSettleRoute(); });
    // Set before syncState(), because syncCover() reads it to choose between fading and switching
    // at once. Later changes arrive through event().
    controller_->setReduceMotion(vessa::MediaQuery::of(this).disableAnimations);
    syncHint();
    syncState();
}

ScanPage::~ScanPage() {
    // The controller's tasks and timers end with it, before the widgets they would touch.
    controller_.reset();
}

// Stops the loop first, or its next tick would overwrite `t`. The frame is also told directly, so
// it does not depend on the animation reporting a change. The value holds until syncEffect() next
// starts or resets the effect.
void ScanPage::setEffectValue(double t) {
    effect_->stop();
    effect_->setValue(t);
    frame_->setEffectValue(t);
}

void ScanPage::syncState() {
    const QrScannerState& state = controller_->scanner().state();
    // While the camera starts or runs, back goes through the page, which releases the camera first.
    const bool guard = state.starting || state.running;
    // The null test forces a guard on the first call, when `guard` and guarded_ may both be false.
    // The old guard goes before the new one is made, so the page never carries two.
    if (!popGuard_ || guard != guarded_) {
        delete popGuard_;
        guarded_ = guard;
        QPointer<ScanPage> self(this);
        popGuard_ = guard ? new vessa::PopGuard(this,
                                                [self](QWidget*) -> QCoro::Task<bool> {
                                                    // With the page gone there is no camera to release,
                                                    // so the pop may proceed. Nothing captured is read
                                                    // after the await below: releasing the camera can
                                                    // change the state, and that brings syncState() to
                                                    // delete this guard.
                                                    if (!self) co_return true;
                                                    co_return co_await self->controller_->handlePop();
                                                })
                          : new vessa::PopGuard(this);
    }
    syncCover();

    const std::optional<QrScannerErrorCode> error =
        state.error ? std::optional(state.error->code) : std::nullopt;
    // Compares codes alone, so a repeated failure with the same code keeps the view already shown.
    // A new attempt that clears the error removes the view and brings the frame and hint back.
    if (error != shownError_) {
        delete errorView_;
        // Cleared at once because relayout() and errorView() use the pointer whenever it is not
        // null.
        errorView_ = nullptr;
        shownError_ = error;
        if (error) {
            QPointer<ScanPage> self(this);
            // The status view scrolls by itself when the window is too low for it.
            errorView_ = createScannerErrorView(
                *error,
                [self] {
                    if (self) self->controller_->startLater();
                },
                [self] {
                    if (self) self->controller_->openAppSettings();
                },
                this);
            // Qt keeps a child hidden when it is added to a parent that is already visible, so it
            // must be shown explicitly.
            errorView_->show();
        }
        frame_->setVisible(!error);
        hint_->setVisible(!error);
    }
    syncTorch();
    // A newly made error view has no geometry yet, and syncTorch() returns before its own layout
    // when the torch is unchanged.
    relayout();
}

void ScanPage::syncHint() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    const bool invalid = controller_->invalidHint();
    const QString text =
        QString::fromStdString(invalid ? l10n.platformScanInvalid() : l10n.platformScanHint());
    // Compared before setText(), after which the two would be equal. In the constructor the label
    // is still empty, so the first hint counts as a change too.
    const bool changed = hint_->text() != text;
    hint_->setText(text);
    hint_->setAccessibleName(text);
    if (changed && QAccessible::isActive()) {
        // Announced like a live region: screen readers read the new hint without focus moving.
        QAccessibleEvent alert(hint_, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    hint_->setStyle(vessa::AppTextStyle::subheadline.of(this).withColor(invalid ? scheme.error
                                                                                : scheme.onSurfaceVariant));
}

void ScanPage::syncCover() {
    const QrScannerState& state = controller_->scanner().state();
    // Black before the camera runs; clear while it runs, on an error, or when leaving with a
    // picture on screen. In the last case pausing ends `running`, and keepPreview(), set before
    // the pause, stops the page from flashing black.
    const bool covered = !state.running && !state.error && !controller_->keepPreview();
    // coverTarget_ is empty at first, so the first call goes through. Afterwards, state changes
    // during a fade return here and leave it undisturbed.
    if (coverTarget_ == covered) return;
    coverTarget_ = covered;
    const double target = covered ? 1 : 0;
    // The picture fades in once the camera runs; every other change is at once.
    if (state.running && !controller_->reduceMotion())
        coverFade_->animateTo(target, std::chrono::milliseconds(600),
                              std::make_shared<vessa::Interval>(0.4, 1.0, vessa::Curves::easeOut()));
    else
        coverFade_->setValue(target);
}

double ScanPage::coverOpacity() const {
    // The cast holds because the constructor assigns cover_ a ScanCover; that type is local to
    // this source, so the header can store just a QWidget pointer.
    return static_cast<const ScanCover*>(cover_)->opacity();
}

double ScanPage::torchOpacity() const {
    return torchFade_->value();
}

// Builds a new button for each new torch state, as its glyph, colours and selection depend on it.
// Callers of torchButton() should fetch the pointer again after a change.
void ScanPage::syncTorch() {
    const TorchState torch = controller_->scanner().state().torch;
    if (shownTorch_ == torch) return;
    // The first state is applied without a fade, so a torch known from the start does not animate
    // in.
    const bool first = !shownTorch_;
    shownTorch_ = torch;
    const bool available = torch != TorchState::unavailable;
    // Automatic counts as selected, so it gets the highlighted colours and its own glyph as the
    // selected icon.
    const bool on = torch == TorchState::on || torch == TorchState::automatic;
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    vessa::ButtonStyleValues style{.fixedSize = QSizeF(64, 64), .iconSize = 32.0};
    if (on) {
        style.foregroundColor = scheme.onPrimary;
        // A glass pane tints itself when selected; the plain pill needs the colour.
        if (!torchTheme_->usesGlass()) {
            style.backgroundColor = scheme.primary;
            style.ringStandsOff = true;
        }
    }
    QPointer<ScanPage> self(this);
    torch_ = new vessa::IconButton(
        {.onPressed =
             [self] {
                 // Nothing is updated here: the new torch state comes back through the scanner's
                 // state change and syncTorch().
                 if (self) self->controller_->scanner().toggleTorch();
             },
         .icon = scanTorchGlyph(TorchState::off),
         .selectedIcon = scanTorchGlyph(torch == TorchState::automatic ? torch : TorchState::on),
         .isSelected = on,
         .tooltip = QString::fromStdString(currentAppLocalizations().torch()),
         .style = vessa::ButtonStyle::from(style)});
    torch_->setObjectName(QStringLiteral("scan-torch-button"));
    torchTheme_->setChild(new vessa::ElasticPress(torch_));
    // Turned off as soon as the torch becomes unavailable, although the box stays visible until
    // the fade-out reaches 0.
    torchBox_->setActive(available);
    if (first)
        torchFade_->setValue(available ? 1 : 0);
    else if (available)
        torchFade_->forward();
    else
        torchFade_->reverse();
    // When the fade-in has just begun its value can still be 0, and `available` keeps the box
    // visible then. In a fade-out the value is still above 0, and the valueChanged handler hides
    // the box at the end.
    torchBox_->setVisible(torchFade_->value() > 0 || available);
    relayout();
}

// Three outcomes: loop while the effect runs, return to the start when the camera stops, or freeze
// on the current frame when leaving. The last relies on release() setting leaving before it
// reports the effect as stopped.
void ScanPage::syncEffect() {
    if (controller_->effectRunning()) {
        // State changes may repeat the request; a loop already under way is not restarted.
        if (!effect_->isRunning()) effect_->repeat();
    } else if (!controller_->leaving()) {
        effect_->stop();
        effect_->reset();
    } else {
        effect_->stop();
    }
}

void ScanPage::relayout() {
    const QRect all = rect();
    // The scanner may supply no preview widget.
    if (preview_) preview_->setGeometry(all);
    cover_->setGeometry(all);
    frame_->setGeometry(all);
    const vessa::TextStyle style = vessa::AppTextStyle::subheadline.of(this);
    // Without a line height in the style, 20 is assumed, which reserves 2 * 20 = 40.
    const double hintHeight = 2 * style.lineHeight().value_or(20);
    const QMarginsF safe = vessa::MediaQuery::of(this).padding;
    layout_ = scanLayout(QSizeF(size()), safe, hintHeight);
    frame_->setScanWindow(layout_.scanWindow);
    hint_->setGeometry(layout_.hintRect.toRect());
    torchBox_->setGeometry(layout_.torchRect.toRect());
    // Under the bar: the safe area and 72 more at the top.
    if (errorView_)
        errorView_->setGeometry(all.marginsRemoved(
            QMarginsF(safe.left(), safe.top() + 72, safe.right(), safe.bottom()).toMargins()));
    barButtons_->setGeometry(0, 0, width(), barButtons_->sizeHint().height());
    // An error view is created after the bar and would otherwise stack above it. Raising the bar
    // and the torch on each layout keeps them in front.
    barButtons_->raise();
    torchBox_->raise();
}

void ScanPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Picks up a change of the animation setting while the page is open, then passes the event on to
// QWidget in either case.
bool ScanPage::event(QEvent* event) {
    if (event->type() == vessa::MediaQuery::changeEventType())
        controller_->setReduceMotion(vessa::MediaQuery::of(this).disableAnimations);
    return QWidget::event(event);
}

// Suspends until the page is popped. The metatype declaration in the header is what lets the
// payload travel inside a QVariant.
QCoro::Task<std::optional<PlatformQrPayload>> pushScanPage(QWidget* context) {
    const QVariant result =
        co_await vessa::BaseNavigator::push(context, [](QWidget* parent) { return new ScanPage(parent); });
    // An invalid variant, as sent on a plain close, cannot be converted and ends here as none.
    if (!result.canConvert<PlatformQrPayload>()) co_return std::nullopt;
    co_return result.value<PlatformQrPayload>();
}

} // namespace orbelle
