/*
 * Lays out a toolbar by hand and wraps it in a slot that reacts to its surroundings. AppBar takes
 * the widgets from its parameters into child boxes, and relayout() places them from the media
 * padding, the view and the reading direction; event() runs it again when one of these changes and
 * recolours the style scopes with the theme. ScaffoldBar gets its content from a builder, puts a
 * floating header around it unless compact, and hands the window buttons' clearance down as
 * altered media padding on frame_, where the content can read it.
 */
#include "vessa_ui/shell/app_bar.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/bar_item_presence.h"
#include "vessa_ui/shell/sheet_header.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

bool isCompactBar(const QWidget* context, bool isMobile) {
    if (isMobile) return true;
    const SheetProvider* sheet = SheetProvider::of(context);
    return sheet && sheet->type() != SheetType::page;
}

double appBarLeadingWidth(bool compact) {
    return tonalButtonMetrics(TonalButtonSize::bar).height + 2 * (compact ? 16 : 20);
}

// The edge argument has no influence; only compactness decides.
double actionEdgeSpaceOf(AppBarActionEdge, const QWidget* context, bool isMobile) {
    return isCompactBar(context, isMobile) ? 16 : 20;
}

ActionEdgeGap::ActionEdgeGap(AppBarActionEdge edge, QWidget* parent) : QWidget(parent), edge_(edge) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Looked up from the current ancestors at each call, so the gap can be made without a parent and
// put in a bar later. No view scope counts as not mobile.
double ActionEdgeGap::gapWidth() const {
    const ViewScopeData* view = ViewScope::of(this);
    return actionEdgeSpaceOf(edge_, this, view && view->isMobile);
}

QSize ActionEdgeGap::sizeHint() const {
    return QSize(int(gapWidth()), 0);
}

bool ActionEdgeGap::event(QEvent* event) {
    // The hint depends on scopes above the widget, so a layout that cached it must be told when
    // one of them changes.
    if (event->type() == QEvent::ParentChange || event->type() == ViewScope::changeEventType() ||
        event->type() == SheetProvider::changeEventType())
        updateGeometry();
    return QWidget::event(event);
}

// The gaps have no parent yet and belong to whoever lays the list out. Three actions give six
// widgets: the actions, two gaps and the edge gap. An empty list still gives the edge gap.
std::vector<QWidget*> genActions(const std::vector<QWidget*>& actions) {
    std::vector<QWidget*> out = separatedBy(actions, [] {
        auto* gap = new QWidget;
        gap->setFixedWidth(8);
        gap->setAttribute(Qt::WA_TransparentForMouseEvents);
        return gap;
    });
    out.push_back(new ActionEdgeGap(AppBarActionEdge::container));
    return out;
}

SystemOverlayStyle overlayStyleOn(const QColor& background) {
    // Undoes the sRGB curve, because the luminance weights below apply to linear light.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * channel(background.redF()) + 0.7152 * channel(background.greenF()) +
                     0.0722 * channel(background.blueF());
    // The same as l > 0.337, the root of 0.15 being about 0.387. Mid grey, 0.5 in each channel,
    // has l of about 0.214 and so counts as dark. Alpha plays no part.
    const bool light = (l + 0.05) * (l + 0.05) > 0.15;
    SystemOverlayStyle style;
    style.statusBarBrightness = light ? Brightness::light : Brightness::dark;
    style.statusBarIconBrightness = light ? Brightness::dark : Brightness::light;
    return style;
}

// ---- title ----

AppBarTitleBox::AppBarTitleBox(QWidget* title, QWidget* parent) : QWidget(parent), title_(title) {
    installKitAccessibility();
    if (title_) {
        title_->setParent(this);
        // The name is copied here once, and only from a Text.
        if (auto* text = qobject_cast<Text*>(title_)) setAccessibleName(text->text());
    }
}

KitAccessibleInfo AppBarTitleBox::accessibleInfo() const {
    return {.role = QAccessible::Heading};
}

QSize AppBarTitleBox::sizeHint() const {
    return title_ ? title_->sizeHint() : QSize();
}

void AppBarTitleBox::resizeEvent(QResizeEvent*) {
    if (!title_) return;
    // Laid out at the slot's width with unbounded height, then centred: a tall title overflows evenly.
    const int h = title_->hasHeightForWidth() ? title_->heightForWidth(width()) : title_->sizeHint().height();
    // A title 90 high in a slot 72 high gets y = (72 - 90) / 2 = -9, so 9 pixels stick out at
    // either end.
    title_->setGeometry(0, (height() - h) / 2, width(), h);
}

// ---- bar ----

AppBar::AppBar(const AppBarParams& params, QWidget* parent) : QWidget(parent), params_(params) {
    installKitAccessibility();
    setObjectName("app-bar");
    const ColorScheme& scheme = colorScheme(this);
    IconTheme* icons = new IconTheme(IconThemeData{.color = scheme.onSurface, .size = 24.0}, this);
    // event() finds the scopes by these names to recolour them, so a name changed here must change
    // there too.
    icons->setObjectName("app-bar-icons");
    auto* base =
        DefaultTextStyle::merge(AppTextStyle::subheadline.of(this).withColor(scheme.onSurface), this);
    base->setObjectName("app-bar-text");
    if (params_.leading) {
        leadingBox_ = new QWidget(this);
        params_.leading->setParent(leadingBox_);
        // Qt hides a widget when it gets a new parent, hence the explicit show().
        params_.leading->show();
    }
    if (params_.title) {
        titleBox_ = new AppBarTitleBox(params_.title, this);
        // This scope hangs on titleBox_, inside the bar-wide text scope, so it overrides that one
        // for the title alone.
        DefaultTextStyleData title;
        title.style =
            params_.titleTextStyle.value_or(AppTextStyle::title3.of(this).withColor(scheme.onSurface));
        title.softWrap = false;
        title.overflow = TextOverflow::ellipsis;
        title.maxLines = 1;
        (new DefaultTextStyle(title, titleBox_))->setObjectName("app-bar-title-text");
        params_.title->show();
    }
    if (!params_.actions.empty()) {
        actions_ = new QWidget(this);
        (new IconTheme(IconThemeData{.color = scheme.onSurfaceVariant, .size = 24.0}, actions_))
            ->setObjectName("app-bar-action-icons");
        auto* row = new QHBoxLayout(actions_);
        row->setContentsMargins(0, 0, 0, 0);
        // No layout spacing, since the gaps come as widgets in the list, as genActions() makes
        // them.
        row->setSpacing(0);
        for (QWidget* action : params_.actions)
            row->addWidget(action, 0, Qt::AlignVCenter);
    }
    if (params_.clip) setAttribute(Qt::WA_NoSystemBackground);
}

bool AppBar::isCompact() const {
    const ViewScopeData* view = ViewScope::of(this);
    return isCompactBar(this, view && view->isMobile);
}

SystemOverlayStyle AppBar::overlayStyle() const {
    return params_.systemOverlayStyle.value_or(overlayStyleOn(colorScheme(this).surface));
}

KitAccessibleInfo AppBar::accessibleInfo() const {
    return {.role = QAccessible::ToolBar};
}

QSize AppBar::sizeHint() const {
    // A width of 0 states no wish. Rounding up keeps a fractional safe area from cutting into the
    // toolbar: 23.5 + 72 gives 96.
    return QSize(0, int(std::ceil(MediaQuery::of(this).padding.top() + toolbarHeight())));
}

bool AppBar::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // What relayout() depends on besides the size. The bar has no QLayout of its own, so a new
    // size hint of the actions row reaches it as a LayoutRequest.
    if (type == MediaQuery::changeEventType() || type == ViewScope::changeEventType() ||
        type == QEvent::LayoutDirectionChange || type == QEvent::ParentChange ||
        type == QEvent::LayoutRequest)
        relayout();
    if (type == QEvent::ParentChange || type == QEvent::Show || type == Theme::changeEventType()) {
        // The colours follow the theme the bar ends up under.
        const ColorScheme& scheme = colorScheme(this);
        if (auto* icons = findChild<IconTheme*>("app-bar-icons", Qt::FindDirectChildrenOnly))
            icons->setData(IconThemeData{.color = scheme.onSurface, .size = 24.0});
        if (auto* base = findChild<DefaultTextStyle*>("app-bar-text", Qt::FindDirectChildrenOnly))
            base->setStyle(AppTextStyle::subheadline.of(this).withColor(scheme.onSurface));
        // A style given by the caller stays, whatever the theme. Otherwise only the style is
        // replaced, and the one-line and ellipsis settings are kept.
        if (titleBox_ && !params_.titleTextStyle)
            if (auto* title = titleBox_->findChild<DefaultTextStyle*>("app-bar-title-text",
                                                                      Qt::FindDirectChildrenOnly)) {
                DefaultTextStyleData data = title->data();
                data.style = AppTextStyle::title3.of(this).withColor(scheme.onSurface);
                title->setData(data);
            }
        if (actions_)
            if (auto* icons =
                    actions_->findChild<IconTheme*>("app-bar-action-icons", Qt::FindDirectChildrenOnly))
                icons->setData(IconThemeData{.color = scheme.onSurfaceVariant, .size = 24.0});
    }
    return QWidget::event(event);
}

void AppBar::resizeEvent(QResizeEvent*) {
    relayout();
}

// Shares out the width in a fixed order: leading from the start, actions from the end, and the
// title in what remains. Positions are reckoned left to right and mirrored only in place().
void AppBar::relayout() {
    const QMarginsF pad = MediaQuery::of(this).padding;
    const double left = pad.left(), right = width() - pad.right();
    const double barH = toolbarHeight();
    const double top = height() - barH; // the toolbar sits at the bottom
    const bool rtl = isRightToLeft();
    auto place = [&](QWidget* w, double x, double wdt) {
        // Mirrors within the padded area. With left 0, right 400, x 0 and a width of 84 the box
        // lands at 316.
        const double px = rtl ? (left + right) - x - wdt : x;
        w->setGeometry(
            QRect(int(std::round(px)), int(std::round(top)), int(std::round(wdt)), int(std::round(barH))));
    };
    double start = left, end = right;
    if (leadingBox_) {
        const double w = appBarLeadingWidth(isCompact());
        place(leadingBox_, start, w);
        if (QWidget* lead = params_.leading) {
            // The button keeps its preferred size up to that of the slot: 44 by 44 in a compact
            // slot of 76 by 72 lands at (16, 14), relative to leadingBox_.
            const QSize s = lead->sizeHint().boundedTo(QSize(int(w), int(barH)));
            lead->setGeometry((int(w) - s.width()) / 2, (int(barH) - s.height()) / 2, s.width(), s.height());
        }
        start += w;
    }
    if (actions_) {
        const double w = std::min<double>(actions_->sizeHint().width(), end - start);
        place(actions_, end - w, w);
        end -= w;
    }
    if (titleBox_) {
        const double spacing = params_.titleSpacing.value_or(16);
        const double from = start + spacing, to = end - spacing;
        double x = from, w = std::max(0.0, to - from);
        if (params_.centerTitle) {
            const double natural = std::min<double>(titleBox_->sizeHint().width(), w);
            const double centred = (left + right - natural) / 2;
            // Centres on the padded bar rather than between the neighbours, then moves aside where
            // it would overlap them. In a bar 400 wide with leading 84, actions 120 and spacing
            // 16, the title may span 100 to 264; 150 wide, it would start at 125 but gets 114. The
            // inner max keeps the upper bound from falling below the lower, which std::clamp
            // requires.
            x = std::clamp(centred, from, std::max(from, to - natural));
            w = natural;
        }
        place(titleBox_, x, w);
    }
}

// ---- actions ----

namespace {
// Takes ownership of icon: it is deleted when the spinner replaces it, and otherwise becomes the
// glyph box's child.
QWidget* appBarActionContent(const IconButtonData& data, QWidget* icon) {
    if (data.isLoading) {
        delete icon;
        return new ActivityIndicator(
            ActivityIndicatorParams{.size = tonalButtonMetrics(TonalButtonSize::bar).iconSize});
    }
    return new BarItemGlyph(icon ? icon : new GlyphIcon(data.glyph));
}
} // namespace

AppBarActionButton::AppBarActionButton(const IconButtonData& data, QWidget* icon, QWidget* parent)
    : IconButton(IconButton::Params{.onPressed = (data.isLoading || !data.onPressed)
                                                     ? std::function<void()>()
                                                     : std::function<void()>(*data.onPressed),
                                    .icon = data.glyph,
                                    .tooltip = data.tooltip,
                                    .content = appBarActionContent(data, icon)},
                 parent),
      data_(data) {}

// ---- scaffold bar ----

namespace {
// Pages reach the window's edges, where its own buttons are; sheets, dialogs and pop-ups do not.
// Which edges a page reaches is the view scope's to say (a sidebar beside it takes the leading one).
bool onPage(const QWidget* context) {
    ModalRoute* route = ModalRoute::of(context);
    // A context without any route counts as a page.
    return !route || route->opaque();
}
} // namespace

ScaffoldBar::ScaffoldBar(bool compact, Builder builder, BoolNotifier* loading, QWidget* parent)
    : QWidget(parent), compact_(compact), builder_(std::move(builder)), loading_(loading) {
    setObjectName("scaffold-bar");
    // The frame and the strip must exist before rebuild(), whose relayout() uses both unchecked.
    // The strip starts from the notifier's current value, as the connection reports only later
    // changes.
    frame_ = new QWidget(this);
    strip_ = new LoadingBar(loading_ && loading_->value(), this);
    if (loading_) connect(loading_, &BoolNotifier::valueChanged, strip_, &LoadingBar::setBarVisible);
    rebuild();
}

double ScaffoldBar::controlsClearance(bool trailing) const {
    const QSizeF controls =
        trailing ? ViewScope::trailingWindowControlsOf(this) : ViewScope::windowControlsOf(this);
    if (controls.width() <= 0 || controls.height() <= 0 || !onPage(this)) return 0;
    return controls.width();
}

QSize ScaffoldBar::sizeHint() const {
    // In a sheet's tool bar the bar is as high as it prefers; pages give it the status bar too.
    return QSize(0, int(preferredHeight()));
}

// The old content goes before the builder runs, so the two are not in frame_ together. A missing
// builder or a null result leaves the bar empty.
void ScaffoldBar::rebuild() {
    delete content_;
    QWidget* bar = builder_ ? builder_(frame_) : nullptr;
    if (bar && !compact_) {
        // The safe area's share of the whole height: 24 / 96 = 0.25 for a top of 24, and 0 without
        // a safe area.
        const double top = MediaQuery::of(this).padding.top();
        bar = new FloatingHeader(FloatingHeaderArgs{.color = colorOf(SurfaceLevel::page, colorScheme(this)),
                                                    .solidFraction = top / (top + 72),
                                                    .extent = 16,
                                                    .child = bar},
                                 frame_);
    }
    content_ = bar;
    if (auto* header = qobject_cast<FloatingHeader*>(content_.data())) header->setCover(scrolledUnder_);
    if (content_) {
        content_->setParent(frame_);
        content_->show();
    }
    applyClearance();
    relayout();
}

void ScaffoldBar::setScrolledUnder(double fraction) {
    // Stored even without a header, so that rebuild() can pass it to the next one.
    scrolledUnder_ = std::clamp(fraction, 0.0, 1.0);
    if (auto* header = qobject_cast<FloatingHeader*>(content_.data())) header->setCover(scrolledUnder_);
}

void ScaffoldBar::applyClearance() {
    // Starts from the data above the bar, not from clearance_, so an earlier clearance is not
    // carried over once the window buttons shrink or go.
    MediaQueryData data = MediaQuery::of(parentWidget() ? parentWidget() : this);
    const double clearance = controlsClearance(false);
    const double trailing = controlsClearance(true);
    // The larger value wins and nothing is added up: padding 12 with buttons 70 wide gives 70,
    // while padding 80 stays 80.
    if (clearance > 0) data.padding.setLeft(std::max(data.padding.left(), clearance));
    if (trailing > 0) data.padding.setRight(std::max(data.padding.right(), trailing));
    // The scope is made only when there is something to clear. From then on it stays and is
    // updated even at zero clearance, which brings the surrounding padding back.
    if (!clearance_ && clearance <= 0 && trailing <= 0) return;
    if (!clearance_)
        clearance_ = new MediaQuery(data, frame_);
    else
        clearance_->setData(data);
}

bool ScaffoldBar::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // A media change whose scope is clearance_ is this bar's own doing, and answering it would set
    // the data again from its own notification. The type is tested first because the cast holds
    // only for a scope change.
    if (type == ViewScope::changeEventType() || type == QEvent::ParentChange ||
        (type == MediaQuery::changeEventType() &&
         static_cast<ScopeChangeEvent*>(event)->scope() != clearance_))
        applyClearance();
    if (type == QEvent::ParentChange || type == QEvent::Show || type == Theme::changeEventType())
        if (auto* header = qobject_cast<FloatingHeader*>(content_.data()))
            header->setColor(colorOf(SurfaceLevel::page, colorScheme(this)));
    return QWidget::event(event);
}

void ScaffoldBar::showEvent(QShowEvent* event) {
    // The route is known once the bar is on its page.
    applyClearance();
    QWidget::showEvent(event);
}

void ScaffoldBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void ScaffoldBar::relayout() {
    frame_->setGeometry(rect());
    if (content_) content_->setGeometry(frame_->rect());
    // The scaffold hangs the strip below the bar; elsewhere it lies along the bar's bottom.
    if (strip_->parentWidget() == this) {
        // Raised because frame_ fills the bar and would otherwise be able to cover the strip.
        strip_->setGeometry(0, height() - 3, width(), 3);
        strip_->raise();
    }
}

} // namespace vessa
