/*
 * Works out where a page is shown, picks its leading button from that, and builds a kit frame of
 * bar, body and optional foot around the page's body. buildFrame() stores the facts and the
 * leading button before it makes the bar and foot, because their builders read those members.
 * Show, parent, view, theme and glass events lead to refresh(), which compares new facts with the
 * stored ones and then does nothing, rebuilds the bar, or builds the whole frame again. The body's
 * host is lifted out of the old frame first, so the page content outlives it.
 */
#include "app/widgets/scaffold.h"

#include "app/l10n/app_localizations.h"
#include "app/widgets/page_glyphs.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/fill_host.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/sheet_cover.h"
#include "vessa_ui/scrolling/sortable_scope.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/shell/bar_item_presence.h"
#include "vessa_ui/shell/scaffold.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace orbelle {

using vessa::IconButtonData;

ScaffoldFacts scaffoldFactsOf(const QWidget* context, bool hasConfirmation) {
    ScaffoldFacts f;
    const vessa::ScaffoldSurface surface = vessa::ScaffoldSurface::of(context);
    f.inSheet = surface.isSheet;
    f.inModalSheet = surface.isCardSheet;
    // buildFoot() relies on the confirmation being part of this test, as it reads the confirmation
    // without testing it again.
    f.footActions =
        hasConfirmation && surface.provider && surface.provider->type() == vessa::SheetType::formSheet;
    const vessa::ViewScopeData* view = vessa::ViewScope::of(context);
    const bool mobile = view && view->isMobile;
    f.compactBar = vessa::isCompactBar(context, mobile);
    const vessa::ModalRoute* route = vessa::ModalRoute::of(context);
    // A route not yet on its navigator has nothing below it yet.
    f.dismissible = route && route->navigator() && (!route->isFirst() || route->hasLocalHistory());
    // Needs the facts above, so it comes after them. A sheet that is not a card sheet does not
    // count as pushed even in the mobile view, and its title keeps the page title style.
    f.pushed = f.inModalSheet || (!f.inSheet && mobile && f.dismissible);
    f.barPadding = f.compactBar ? 16 : 20;
    return f;
}

ScaffoldLeading scaffoldLeadingOf(const ScaffoldFacts& facts, bool hasOnClose, bool hasOnBack,
                                  bool plainBackButton) {
    // Sheets are tested first, which is what makes both callbacks count for nothing there. With
    // the foot in use there is no leading button, as the foot's Cancel closes the sheet.
    if (facts.inSheet) return facts.footActions ? ScaffoldLeading::none : ScaffoldLeading::close;
    if (hasOnClose) return ScaffoldLeading::close;
    // An onBack callback gives a back button even on a first route with nothing to pop.
    if (hasOnBack || facts.dismissible)
        return plainBackButton ? ScaffoldLeading::plainBack : ScaffoldLeading::back;
    return ScaffoldLeading::none;
}

bool isPagePaddingEvent(QEvent::Type type) {
    return type == QEvent::Show || type == QEvent::ParentChange ||
           type == vessa::MediaQuery::changeEventType() ||
           type == vessa::FloatingBarScope::changeEventType() ||
           type == vessa::TopInsetScope::changeEventType() ||
           type == vessa::BottomInsetScope::changeEventType();
}

namespace {

// Paints a bar item at the opacity the sheet cover leaves it; as large as the item.
class ScaffoldItemFade : public vessa::LiquidGlassFade {
public:
    // The cover must not be null. Its value is applied at once because the signal only tells of
    // later changes: an item built while a sheet is half open would otherwise keep the default
    // opacity until the next one.
    ScaffoldItemFade(QWidget* item, vessa::Animation* cover) : item_(item) {
        setChild(item);
        follow(cover);
        connect(cover, &vessa::Animation::valueChanged, this, [this, cover] { follow(cover); });
    }
    QSize sizeHint() const override { return item_ ? item_->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return item_ ? item_->minimumSizeHint() : QSize(); }

private:
    void follow(const vessa::Animation* cover) {
        // A cover value of 0.25 gives opacity 0.75 with the effect on; a value of 0 gives 1 and
        // turns the effect off.
        const double opacity = 1 - cover->value();
        setOpacity(opacity);
        // Uncovered, the item paints directly rather than through the effect.
        if (QGraphicsEffect* effect = graphicsEffect()) effect->setEnabled(opacity < 1);
    }
    // Turns null if the item is deleted first; the size hints then give an invalid size.
    QPointer<QWidget> item_;
};

// Compares the exact meta object, so a subclass with its own Q_OBJECT is not a spacer, while one
// without Q_OBJECT counts as a plain QWidget.
bool isScaffoldSpacer(const QWidget* widget) {
    return widget->metaObject() == &QWidget::staticMetaObject ||
           qobject_cast<const vessa::ActionEdgeGap*>(widget);
}

// The title with room kept at its end (the start in right-to-left text).
QWidget* scaffoldTitleWithEndPadding(QWidget* title, double padding) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    const int pad = int(padding);
    // Layout margins name left and right, not start and end, so the side is picked here from the
    // application's direction at build time.
    if (QGuiApplication::isRightToLeft())
        row->setContentsMargins(pad, 0, 0, 0);
    else
        row->setContentsMargins(0, 0, pad, 0);
    row->setSpacing(0);
    row->addWidget(title);
    return box;
}

// Holds the body under sort mode off; as large as the body asks (sheets that hug their content).
class ScaffoldBodyHost : public QWidget {
public:
    ScaffoldBodyHost() {
        setObjectName("scaffold-body");
        new vessa::SortModeScope(false, this);
    }
    // Without a body this is a valid zero size, not the invalid size a default QSize() would be.
    QSize sizeHint() const override { return body() ? body()->sizeHint() : QSize(0, 0); }
    QSize minimumSizeHint() const override { return body() ? body()->minimumSizeHint() : QSize(0, 0); }
    bool hasHeightForWidth() const override { return body() && body()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return body() ? body()->heightForWidth(width) : 0; }

protected:
    bool event(QEvent* event) override {
        // The host has no layout of its own. When the body's size hint changes, Qt posts this
        // event here, and the call passes the news on to whatever lays out the host.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }

private:
    // Takes the first child widget that is not a window, so a dialog parented here is passed over.
    // A second widget would go unseen, which is why setParams() deletes the old body before
    // buildFrame() moves the new one in.
    QWidget* body() const {
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) return w;
        return nullptr;
    }
};

// The form sheet's foot: Cancel and confirm padded 16, 8, 16, 16, as high as the actions are at the
// width the sheet gives it (side by side when they fit, else stacked).
class ScaffoldFoot : public QWidget {
public:
    // Takes the actions over as a child, so they are deleted with the foot.
    explicit ScaffoldFoot(vessa::AlertActions* actions) : actions_(actions) {
        setObjectName("scaffold-foot");
        actions_->setParent(this);
    }
    QSize sizeHint() const override {
        // Uses the parent's width, as the foot may not have its own yet. In a parent 360 wide the
        // actions get 328; if they are 44 high at that width, the hint is 44 + 8 + 16 = 68. At 32
        // or less no width is left, and their plain hint is used.
        const int width = parentWidget() ? parentWidget()->width() : this->width();
        const int inner = std::max(0, width - 32);
        const int height = inner > 0 ? actions_->heightForWidth(inner) : actions_->sizeHint().height();
        return QSize(actions_->sizeHint().width() + 32, height + 8 + 16);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // These insets must match those in sizeHint(), or the actions would not fit the height
        // asked for.
        const int inner = std::max(0, width() - 32);
        actions_->setGeometry(16, 8, inner, actions_->heightForWidth(inner));
    }

private:
    vessa::AlertActions* actions_;
};

// The pointer is set even when the function inside is empty, so testing the pointer alone does not
// show that there is something to call. Both uses in buildLeading() pass a filled function.
vessa::SharedCallback scaffoldCallback(std::function<void()> callback) {
    return std::make_shared<const std::function<void()>>(std::move(callback));
}

} // namespace

Scaffold::Scaffold(ScaffoldParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    setObjectName("scaffold");
    // Has to exist before buildFrame(), which hands it to the bar. It belongs to the scaffold, so
    // it is shared by each frame built later.
    loading_ = new vessa::BoolNotifier(params_.isLoading, this);
    buildFrame();
}

Scaffold::~Scaffold() = default;

vessa::VessaScaffold* Scaffold::frame() const {
    return frame_;
}

vessa::ScaffoldBar* Scaffold::bar() const {
    return bar_;
}

bool Scaffold::isLoading() const {
    return loading_->value();
}

void Scaffold::setLoading(bool loading) {
    // Kept in step with the notifier: a caller may copy params(), change one field and give the
    // copy to setParams(), which writes this value back into the notifier.
    params_.isLoading = loading;
    loading_->setValue(loading);
}

void Scaffold::setParams(ScaffoldParams params) {
    // Remembered before params_ is replaced, both to fill in a null body and to know which widget
    // to delete.
    QWidget* oldBody = params_.body;
    if (!params.body) params.body = oldBody;
    const bool hadFoot = frameHasFoot_;
    params_ = std::move(params);
    // A replaced body is deleted here, so callers must not keep using it. It is held by a bare
    // pointer and must still be alive at this point.
    if (oldBody && oldBody != params_.body) delete oldBody;
    loading_->setValue(params_.isLoading);
    const ScaffoldFacts facts = scaffoldFactsOf(this, params_.confirmation.has_value());
    // Only buildFrame() makes or drops a foot or moves a body in. The old foot counts too: a form
    // sheet whose confirmation was taken away has hadFoot true and footActions false, and still
    // needs a new frame to lose it.
    if (hadFoot || facts.footActions || params_.body != oldBody) {
        buildFrame();
        return;
    }
    // Both members are set before the rebuild because buildAppBar(), the builder the bar was
    // given, reads them.
    facts_ = facts;
    leading_ =
        scaffoldLeadingOf(facts_, bool(params_.onClose), bool(params_.onBack), params_.plainBackButton);
    builtTheme_ = &vessa::Theme::of(this);
    if (bar_) bar_->rebuild();
}

void Scaffold::buildFrame() {
    facts_ = scaffoldFactsOf(this, params_.confirmation.has_value());
    leading_ =
        scaffoldLeadingOf(facts_, bool(params_.onClose), bool(params_.onBack), params_.plainBackButton);
    builtTheme_ = &vessa::Theme::of(this);

    if (!bodyHost_) bodyHost_ = new ScaffoldBodyHost;
    // The body stays; the frame around it is made anew.
    bodyHost_->setParent(nullptr);
    // Must come after the host is detached: with the host still inside, deleting the frame would
    // delete the page body too. On the first build the pointer is null and nothing happens.
    delete frame_.data();
    // Skipped when the body already sits in the host, as in a rebuild for a new theme. A body
    // moved in needs show(), since changing a widget's parent hides it.
    if (QWidget* body = params_.body; body && body->parentWidget() != bodyHost_) {
        body->setParent(bodyHost_);
        body->setGeometry(bodyHost_->rect());
        vessa::keepFillingHost(bodyHost_, body);
        body->show();
    }

    auto* bar = new vessa::ScaffoldBar(
        facts_.inModalSheet, [this](QWidget* parent) { return buildAppBar(parent); }, loading_);
    bar_ = bar;
    foot_ = facts_.footActions ? buildFoot() : nullptr;
    // A flag of its own because foot_ turns null when the foot is deleted, while refresh() and
    // setParams() need to know what the frame was built with.
    frameHasFoot_ = foot_ != nullptr;
    auto* frame = new vessa::VessaScaffold({.appBar = bar, .body = bodyHost_, .footer = foot_}, this);
    frame_ = frame;
    frame->setGeometry(rect());
    // Taken out of the old frame, the body is hidden until shown again.
    bodyHost_->show();
    // A child added to a widget already on screen stays hidden until it is shown. Before that, Qt
    // shows the frame along with the scaffold.
    if (isVisible()) frame->show();
    updateGeometry();
}

void Scaffold::refresh() {
    if (!bar_) return;
    const ScaffoldFacts facts = scaffoldFactsOf(this, params_.confirmation.has_value());
    // The foot and the bar's compact form are fixed when the frame is built. A page built outside
    // its form sheet starts without a foot; once shown there with a confirmation, footActions is
    // true and frameHasFoot_ false, so the frame is made again.
    if (facts.footActions != frameHasFoot_ || facts.inModalSheet != bar_->isCompact()) {
        buildFrame();
        return;
    }
    // The theme is told apart by address; the stored pointer is only compared, not read through.
    const void* theme = &vessa::Theme::of(this);
    if (theme != builtTheme_) {
        // The kit's frame takes its surface colour when built: a page built before it joined the
        // window is built again under the theme it shows in.
        buildFrame();
        return;
    }
    // Stops here when nothing differs, so showing a page again does not remake its bar.
    if (facts == facts_) return;
    facts_ = facts;
    leading_ =
        scaffoldLeadingOf(facts_, bool(params_.onClose), bool(params_.onBack), params_.plainBackButton);
    bar_->rebuild();
}

// When Show arrives isVisible() is already true, so a frame remade by refresh() is shown by
// buildFrame() itself. A LayoutRequest is passed upwards because the scaffold has no layout and
// takes its size hint from the frame.
bool Scaffold::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Pages are built before their route joins the window: the theme, the view and the route's
    // place are known once they are shown there.
    if (type == QEvent::Show || type == QEvent::ParentChange || type == vessa::ViewScope::changeEventType() ||
        type == vessa::Theme::changeEventType() || type == vessa::LiquidGlassScope::changeEventType())
        refresh();
    else if (type == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void Scaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (frame_) frame_->setGeometry(rect());
}

QSize Scaffold::sizeHint() const {
    return frame_ ? frame_->sizeHint() : QWidget::sizeHint();
}

QWidget* Scaffold::buildAppBar(QWidget* parent) {
    vessa::AppBarParams bar;
    // The three parts are made without a parent and handed to the AppBar through its parameters.
    bar.leading = buildLeading(nullptr);
    bar.title = buildTitle(nullptr);
    bar.actions = buildActions(nullptr);
    if (facts_.inModalSheet) {
        bar.centerTitle = true;
        bar.toolbarHeight = 48;
    }
    if (bar.leading) bar.titleSpacing = 0;
    const vessa::AppTextStyle& step =
        facts_.pushed ? vessa::AppTextStyle::headline : vessa::AppTextStyle::pageTitle;
    bar.titleTextStyle = step.of(this).withColor(vessa::colorScheme(this).onSurface);
    bar.clip = false;
    auto* appBar = new vessa::AppBar(bar);
    if (appBar->titleBox()) appBar->titleBox()->setAccessibleName(params_.title);
    // Every tonal button of the bar takes the bar size.
    auto* theme = new vessa::TonalButtonTheme(false, vessa::LiquidGlassScope::of(this),
                                              vessa::TonalButtonSize::bar, appBar, parent);
    theme->setObjectName("scaffold-bar-buttons");
    return theme;
}

QWidget* Scaffold::buildLeading(QWidget* parent) {
    if (leading_ == ScaffoldLeading::none) return nullptr;
    const AppLocalizations& texts = pageTextsOf(this);
    // The button's callbacks may run after the scaffold is gone, so they hold a guarded pointer
    // and test it first.
    QPointer<Scaffold> self(this);
    QWidget* button = nullptr;
    if (leading_ == ScaffoldLeading::close) {
        std::function<void()> press = facts_.inSheet ? std::function<void()>([self] {
            if (self) self->closeSheet();
        })
                                                     : params_.onClose;
        button =
            new vessa::AppBarActionButton(IconButtonData{.glyph = PageGlyphs::close(),
                                                         .onPressed = scaffoldCallback(std::move(press)),
                                                         .tooltip = QString::fromStdString(texts.close()),
                                                         .isLoading = false});
        button->setObjectName("scaffold-close");
        button->setAccessibleName(QString::fromStdString(texts.close()));
    } else {
        std::function<void()> press;
        if (params_.onBack)
            press = [self, onBack = params_.onBack] {
                if (self) onBack();
            };
        else
            press = [self] {
                if (!self) return;
                // The navigator is looked up at the press, because the page may be built before
                // its route has joined one.
                if (vessa::Navigator* navigator = vessa::Navigator::maybeOf(self)) navigator->maybePop();
            };
        const QString tooltip = QString::fromStdString(texts.back());
        if (leading_ == ScaffoldLeading::plainBack) {
            auto* glyph = new vessa::GlyphIcon(PageGlyphs::backArrow());
            glyph->setIconSize(18);
            const vessa::ButtonStyle bare = vessa::ButtonStyle::from(
                // No background of its own: the content is placed bare, so no tonal pill shows.
                {.backgroundBuilder = [](QWidget*, const vessa::WidgetStates&, QWidget*) -> QWidget* {
                     return nullptr;
                 },
                 .backgroundColor = QColor(0, 0, 0, 0)});
            button = new vessa::IconButton(vessa::IconButton::Params{.onPressed = std::move(press),
                                                                     .icon = PageGlyphs::backArrow(),
                                                                     .tooltip = tooltip,
                                                                     .style = bare,
                                                                     .content = glyph});
        } else {
            const vessa::TargetPlatform platform = vessa::Theme::of(this).platform();
            const bool apple =
                platform == vessa::TargetPlatform::iOS || platform == vessa::TargetPlatform::macOS;
            button = new vessa::AppBarActionButton(
                IconButtonData{.glyph = apple ? PageGlyphs::backChevron() : PageGlyphs::backArrow(),
                               .onPressed = scaffoldCallback(std::move(press)),
                               .tooltip = tooltip});
        }
        button->setObjectName("scaffold-back");
        button->setAccessibleName(tooltip);
    }
    // Uses the same swell as barElastic() gives the bar actions. Only the outermost wrapper gets
    // the parent.
    auto* press = new vessa::ElasticPress(button);
    press->setSwell(16);
    return new vessa::BarItemPresence(vessa::BarItemPresence::Kind::item, press, parent);
}

QWidget* Scaffold::buildTitle(QWidget* parent) {
    // A builder may return null; the plain text title is then used.
    QWidget* title = params_.titleWidget ? params_.titleWidget(nullptr) : nullptr;
    if (!title) {
        auto* text = new vessa::Text(params_.title);
        text->setObjectName("scaffold-title");
        title = text;
    }
    QWidget* marked = new vessa::BarItemPresence(vessa::BarItemPresence::Kind::title, title);
    // Room is kept only beside a leading button and outside card sheets, whose title is centred:
    // 16 in the compact bar, otherwise 20.
    if (leading_ != ScaffoldLeading::none && !facts_.inModalSheet)
        marked = scaffoldTitleWithEndPadding(marked, facts_.barPadding);
    if (parent) marked->setParent(parent);
    return marked;
}

std::vector<QWidget*> Scaffold::buildActions(QWidget* parent) {
    // The foot shows the confirmation of a form sheet; the bar does not show it again.
    const std::optional<IconButtonData> confirmation =
        facts_.footActions ? std::nullopt : params_.confirmation;
    const FoldedBarActions folded = foldBarActions(params_.actions, params_.actionWidgets.size(),
                                                   confirmation, params_.primary, params_.menuItems);
    std::vector<QWidget*> items = buildBarActionItems(folded, params_.actionWidgets, parent);
    // While a sheet opened above this page covers it, the bar's items fade out.
    vessa::Animation* cover = vessa::sheetCoverOf(this);
    // Items are replaced in place, so their order and the spacers between them stay. Spacers draw
    // nothing that would need fading.
    for (QWidget*& item : items) {
        if (isScaffoldSpacer(item)) continue;
        item = new vessa::BarItemPresence(vessa::BarItemPresence::Kind::item,
                                          new ScaffoldItemFade(item, cover), parent);
    }
    return items;
}

// Call it only while facts_.footActions is true, which buildFrame() has just worked out from the
// current params_; otherwise there may be no confirmation to read.
QWidget* Scaffold::buildFoot() {
    const AppLocalizations& texts = pageTextsOf(this);
    QPointer<Scaffold> self(this);
    auto* cancel = new vessa::TextButton(QString::fromStdString(texts.cancel()), [self] {
        if (self) self->closeSheet();
    });
    cancel->setObjectName("scaffold-cancel");
    const IconButtonData& confirmation = *params_.confirmation;
    vessa::TextButton* confirm = nullptr;
    if (confirmation.isLoading) {
        // Disabled while the spinner shows.
        confirm = new vessa::TextButton(QString(), nullptr);
        auto* spinner = new vessa::ActivityIndicator(vessa::ActivityIndicatorParams{
            .size = vessa::tonalButtonMetrics(vessa::TonalButtonSize::bar).iconSize});
        spinner->setObjectName("scaffold-confirm-spinner");
        confirm->setLabel(spinner);
    } else {
        std::function<void()> press;
        // Without a callback `press` stays empty, the same as the null passed for the loading
        // button.
        if (confirmation.onPressed) press = *confirmation.onPressed;
        confirm = new vessa::TextButton(confirmation.tooltip.value_or(QString()), std::move(press));
    }
    confirm->setObjectName("scaffold-confirm");
    if (confirmation.tooltip) confirm->setAccessibleName(*confirmation.tooltip);
    return new ScaffoldFoot(new vessa::AlertActions({cancel, confirm}, std::nullopt, false));
}

void Scaffold::closeSheet() {
    // Pops the route of the nearest navigator, the sheet this page sits in, without a result.
    vessa::Navigator* navigator = vessa::Navigator::maybeOf(this);
    // Does nothing when there is no navigator or it has no route to pop.
    if (navigator && navigator->canPop()) navigator->pop();
}

Scaffold* fillWithScaffold(QWidget* page, ScaffoldParams params) {
    // The page must not have a layout yet, as Qt keeps the first and refuses a second.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new Scaffold(std::move(params), page);
    layout->addWidget(scaffold);
    return scaffold;
}

} // namespace orbelle
