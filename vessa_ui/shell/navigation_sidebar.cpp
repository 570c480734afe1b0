/*
 * Lays out and animates a sidebar that ranges from a narrow rail of glyphs to a 220 wide pane with
 * labels. A progress from 0 to 1 drives a pane's width, label opacity and toggle glyph.
 * NavigationSidebar holds the destinations and runs two animations: one resizes its inline pane,
 * the other opens a second pane in an overlay above the content. Both panes report clicks to the
 * sidebar, which passes them to the caller's callbacks; the highlighted row moves only when
 * setSelectedIndex is called. The panes point into the sidebar's destinations instead of copying
 * them.
 */
#include "vessa_ui/shell/navigation_sidebar.h"

#include "vessa_ui/controls/divider.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/scrolling/scroll_behavior.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {

// Eases both the inline resize and the overlay's opening, so the two move alike.
const CurvePtr& sidebarCurve() {
    static const CurvePtr curve = cubic(0.2, 0, 0, 1);
    return curve;
}

QColor sidebarAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

double sidebarLerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// Used to measure labels for the tooltips as well as to draw them, so both work with the same
// font.
TextStyle sidebarLabelStyle(const QWidget* context) {
    return AppTextStyle::subheadline.of(context).withColor(colorScheme(context).onSurface);
}

bool sidebarFitsOneLine(const QString& text, const TextStyle& style, double maxWidth) {
    return QFontMetricsF(style.toFont()).horizontalAdvance(text) <= maxWidth;
}

} // namespace

// With controls 72 wide and a text scale of 1: rail 72, inset 12, cell 48, glyphPad 12, rowExtent
// 40, fullWidth 196 and labelWidth 136. The 48 taken off the label is the 24 glyph, the 12 gap
// after it and 12 left free at the end. The rail never goes below 48, where the inset is 4 and the
// cell 40, so the inset can't turn negative.
SidebarMetrics sidebarMetricsOf(QSizeF controls, double ts) {
    SidebarMetrics m{};
    m.railWidth = std::max(48.0, controls.width());
    m.inset = std::min(12.0, (m.railWidth - 40) / 2);
    m.cell = m.railWidth - 2 * m.inset;
    m.glyphPad = (m.cell - 24) / 2;
    m.rowExtent = 15 * ts + 25;
    m.fullWidth = 220 - 2 * m.inset;
    m.labelWidth = m.fullWidth - m.glyphPad - 48;
    return m;
}

// The pill's two edges travel on different clocks, which stretches it on the way. The edge facing
// the target arrives at t = 0.6, the other one only sets off at t = 0.35. From slot 0 to 1 with an
// extent of 44 the top goes from 14 to 58: at t = 0.6 the bottom already stands at 74 while the
// top is still moving. At t = 0 and t = 1 the height is 16 again.
SidebarIndicatorSpan sidebarIndicatorAt(int from, int to, double extent, double t) {
    static const Cubic lead(0.215, 0.61, 0.355, 1), trail(0.645, 0.045, 0.355, 1);
    auto topOf = [extent](int i) { return i * extent + (extent - 16) / 2; };
    const double l = lead.transform(std::min(1.0, t / 0.6));
    const double r = trail.transform(std::max(0.0, (t - 0.35) / 0.65));
    const double a = topOf(from), b = topOf(to);
    const bool down = to >= from;
    // Moving down the bottom edge leads, moving up the top edge does. Swapping them would make the
    // height shrink below 16 on the way.
    const double top = sidebarLerp(a, b, down ? r : l);
    const double bottom = sidebarLerp(a, b, down ? l : r);
    return {top, bottom - top + 16};
}

// ---- button ----

SidebarButton::SidebarButton(bool selected, bool toggle, std::function<void()> onPressed, QWidget* parent)
    : PressRegion(parent), selected_(selected), toggle_(toggle), onPressed_(std::move(onPressed)) {
    icons_ = new IconTheme(IconThemeData{.size = 24.0}, this);
    applyColors();
}

// Builds a complete set of parameters from defaults each time, so whatever the button needs has to
// be assigned here or the next theme or selection change drops it.
void SidebarButton::applyColors() {
    const ColorScheme& scheme = colorScheme(this);
    PressRegionParams params;
    params.onPressed = onPressed_;
    params.shape = AppShape::all(10);
    if (selected_) params.color = sidebarAlpha(scheme.onSurface, 0.08);
    const QColor on = scheme.onSurface;
    params.overlay = PressOverlay(StateColor([on](const WidgetStates& s) -> std::optional<QColor> {
        // The first match wins: a button both pressed and hovered gets 6 %, one focused and
        // hovered gets 10 %. The colour is captured by value, so a new scheme takes effect only
        // when applyColors runs again.
        if (s.contains(WidgetState::pressed)) return sidebarAlpha(on, 0.06);
        if (s.contains(WidgetState::focused)) return sidebarAlpha(on, 0.1);
        if (s.contains(WidgetState::hovered)) return sidebarAlpha(on, 0.04);
        return QColor(Qt::transparent);
    }));
    params.cursor = Qt::ArrowCursor;
    setParams(params);
    icons_->setData(IconThemeData{.color = scheme.onSurfaceVariant, .size = 24.0});
}

bool SidebarButton::event(QEvent* event) {
    // The colours follow the theme the button ends up under.
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == QEvent::Polish || type == QEvent::Show ||
        type == Theme::changeEventType())
        applyColors();
    return PressRegion::event(event);
}

void SidebarButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    applyColors();
}

KitAccessibleInfo SidebarButton::accessibleInfo() const {
    KitAccessibleInfo info = PressRegion::accessibleInfo();
    info.role = QAccessible::Button;
    // The toggle is an action, not a destination, so it never reports itself as selected.
    info.selected = !toggle_ && selected_;
    return info;
}

// ---- selection pill ----

class SidebarPane::Indicator : public QWidget {
public:
    // Starts with the animation at its end, so the first selected row shows a resting pill with no
    // travel.
    Indicator(QWidget* parent, int index) : QWidget(parent), from_(index), to_(index) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        controller_ = new AnimationController(
            AnimationController::Options{.duration = std::chrono::milliseconds(320), .value = 1.0}, this);
        connect(controller_, &Animation::valueChanged, this, [this] { update(); });
    }
    void setIndex(int index) {
        if (index == to_) return;
        from_ = to_;
        to_ = index;
        // The duration is asked for at every move because it can come back as zero; then the value
        // goes straight to the end instead of running from 0.
        controller_->setDuration(motionDuration(this, std::chrono::milliseconds(320)));
        if (controller_->duration()->count() == 0)
            controller_->setValue(1.0);
        else
            controller_->forward(0.0);
    }
    // The extent is the full pitch of a row, gap included. Slot i begins at i times the extent, so
    // passing the bare row height would make the pill drift further off with every row.
    void setMetrics(double start, double extent) {
        start_ = start;
        extent_ = extent;
        update();
    }
    SidebarIndicatorSpan span() const {
        return sidebarIndicatorAt(from_, to_, extent_, controller_->value());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const SidebarIndicatorSpan s = span();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Right to left the 3 wide pill is mirrored: in a width of 220 with a start of 12 it is
        // drawn at 205.
        const QRectF r(isRightToLeft() ? width() - start_ - 3 : start_, s.top, 3, s.height);
        p.fillPath(AppShape::pill().outerPath(r), colorScheme(this).primary);
    }

private:
    int from_, to_;
    double start_ = 0, extent_ = 40;
    AnimationController* controller_;
};

// ---- pane ----

SidebarPane::SidebarPane(const SidebarPaneParams& params, QWidget* parent)
    : QWidget(parent), params_(params) {
    setObjectName("sidebar-pane");
    build();
}

SidebarMetrics SidebarPane::metrics() const {
    return sidebarMetricsOf(params_.controlsSize, MediaQuery::of(this).textScaleFactor);
}

double SidebarPane::paneWidth() const {
    // A rail of 72 at progress 0.5 gives 146.
    return sidebarLerp(metrics().railWidth, 220, params_.progress);
}

QSize SidebarPane::sizeHint() const {
    return QSize(int(std::round(paneWidth())), 0);
}

SidebarButton* SidebarPane::row(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[index] : nullptr;
}

// Runs once, from the constructor. Each pass of the loop adds one entry to glyphs_, labels_, tips_
// and buttons_, and the other methods use one index for all four, so they must stay equally long
// and in the same order.
void SidebarPane::build() {
    const SidebarMetrics m = metrics();
    toggle_ = new SidebarButton(
        false, true,
        [this] {
            if (params_.onToggle) params_.onToggle();
        },
        this);
    toggle_->setObjectName("sidebar-toggle");
    auto* toggleBox = new QWidget;
    auto* glyph = new GlyphIcon(Glyphs::sidebar(params_.progress), toggleBox);
    glyph->setObjectName("sidebar-toggle-glyph");
    toggleTooltipBox_ = new Tooltip(TooltipParams{.message = toggleTooltip(), .container = true}, toggleBox);
    toggle_->setChild(toggleTooltipBox_);
    toggle_->setAccessibleName(toggleTooltip());

    auto* scroll = new ScrollView(Axis::vertical, this);
    new ScrollConfiguration(std::make_shared<HiddenBarScrollBehavior>(), scroll);
    rowsHost_ = scroll;
    rows_ = new QWidget(this);
    const std::vector<SidebarDestination> none;
    // Only the pointer is kept and rowTooltip reads through it again later, so the vector must
    // outlive the pane. A null pointer gives a pane with just the toggle.
    const auto& destinations = params_.destinations ? *params_.destinations : none;
    const TextStyle labelStyle = sidebarLabelStyle(this);
    for (int i = 0; i < int(destinations.size()); ++i) {
        const SidebarDestination& d = destinations[i];
        auto* button = new SidebarButton(
            i == params_.selectedIndex, false,
            [this, i] {
                if (params_.onSelected) params_.onSelected(i);
            },
            rows_);
        button->setObjectName(d.label);
        button->setAccessibleName(d.label);
        auto* content = new QWidget;
        QWidget* icon = d.icon;
        if (!icon) icon = new AnimatedGlyph(d.glyph, i == params_.selectedIndex);
        icon->setParent(content);
        glyphs_.push_back(icon);
        auto* label = new Text(d.label, content);
        label->setStyle(labelStyle);
        label->setMaxLines(1);
        label->setSoftWrap(false);
        label->setOverflow(TextOverflow::ellipsis);
        labels_.push_back(label);
        auto* tip = new Tooltip(
            TooltipParams{.message = d.label, .excludeFromSemantics = true, .container = true}, content);
        tips_.push_back(tip);
        button->setChild(tip);
        buttons_.push_back(button);
    }
    indicator_ = new Indicator(rows_, params_.selectedIndex);
    // An index outside the rows, such as -1, means nothing is selected and hides the pill.
    indicator_->setVisible(params_.selectedIndex >= 0 && params_.selectedIndex < int(destinations.size()));
    scroll->setContent(rows_);
    Q_UNUSED(m);
    applyTooltips();
}

QString SidebarPane::toggleTooltip() const {
    const UiLocalizations& l10n = UiLocalizations::of(this);
    return params_.expanded ? l10n.showLess() : l10n.showMore();
}

// An empty message means no tooltip. While the pane is still widening, progress is below 1 and
// every row keeps its label as the message. At full width with a labelWidth of 136, a label
// measuring 130 loses its tooltip and one of 150 keeps it.
QString SidebarPane::rowTooltip(int index) const {
    if (!params_.destinations || index < 0 || index >= int(params_.destinations->size())) return {};
    const QString& label = (*params_.destinations)[index].label;
    // Fully expanded, only labels the width cuts off keep a tooltip.
    if (params_.expanded && params_.progress == 1 &&
        sidebarFitsOneLine(label, sidebarLabelStyle(this), metrics().labelWidth))
        return {};
    return label;
}

// The messages depend on both the expanded flag and the progress, so a change to either has to end
// up here.
void SidebarPane::applyTooltips() {
    for (int i = 0; i < int(tips_.size()); ++i)
        tips_[i]->setMessage(rowTooltip(i));
    if (toggleTooltipBox_) toggleTooltipBox_->setMessage(toggleTooltip());
    if (toggle_) toggle_->setAccessibleName(toggleTooltip());
}

// Empty when the pill is hidden, and also while the pane itself isn't on screen, because isVisible
// takes the parents into account.
std::optional<SidebarIndicatorSpan> SidebarPane::indicator() const {
    if (!indicator_ || !indicator_->isVisible()) return std::nullopt;
    return indicator_->span();
}

// Called on every animation tick. The new progress is stored first because the tooltips, the size
// hint and relayout all read it from params_.
void SidebarPane::setProgress(double progress) {
    if (progress == params_.progress) return;
    params_.progress = progress;
    if (auto* glyph = findChild<GlyphIcon*>("sidebar-toggle-glyph"))
        glyph->setGlyph(Glyphs::sidebar(progress));
    applyTooltips();
    updateGeometry();
    relayout();
}

void SidebarPane::setExpanded(bool expanded) {
    params_.expanded = expanded;
    applyTooltips();
}

void SidebarPane::setSelectedIndex(int index) {
    if (index == params_.selectedIndex) return;
    params_.selectedIndex = index;
    // The cast leaves out supplied icons that are not an AnimatedGlyph; those look the same
    // whether selected or not.
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (auto* glyph = qobject_cast<AnimatedGlyph*>(glyphs_[i])) glyph->setSelected(i == index);
    for (int i = 0; i < int(buttons_.size()); ++i)
        buttons_[i]->setSelected(i == index);
    const bool inRange = index >= 0 && index < int(buttons_.size());
    indicator_->setVisible(inRange);
    // The pill isn't told about an index out of range, so it remembers its last slot. Going from 2
    // to -1 and then to 0 hides it and then lets it travel from slot 2 to slot 0.
    if (inRange) indicator_->setIndex(index);
}

// Text scale and direction change the row height and the mirroring without resizing the pane, so
// resizeEvent alone would miss them.
bool SidebarPane::event(QEvent* event) {
    if (event->type() == MediaQuery::changeEventType() || event->type() == QEvent::LayoutDirectionChange)
        relayout();
    return QWidget::event(event);
}

void SidebarPane::resizeEvent(QResizeEvent*) {
    relayout();
}

void SidebarPane::relayout() {
    const SidebarMetrics m = metrics();
    const double w = width();
    const double t = params_.progress;
    // Labels stay invisible up to progress 0.4, are half opaque at 0.7 and full at 1, so hardly
    // any text shows while the pane is too narrow for it.
    const double labelOpacity = std::clamp((t - 0.4) / 0.6, 0.0, 1.0);
    const double top = params_.controlsSize.height() + 4;
    // The 4 added here is the gap between rows; each button sits 2 below the top of its slot,
    // which splits the gap evenly and keeps it centred on the pill.
    const double rowH = m.rowExtent + 4;
    auto placeButton = [&](SidebarButton* b, double y, QWidget* parent) {
        Q_UNUSED(parent);
        b->setGeometry(QRectF(m.inset, y + 2, std::max(0.0, w - 2 * m.inset), m.rowExtent).toRect());
    };
    placeButton(toggle_, top, this);
    toggleTooltipBox_->setGeometry(0, 0, toggle_->width(), toggle_->height());
    // Child boxes are placed from the leading edge; right to left mirrors them.
    const bool rtl = isRightToLeft();
    // Mirrors a box inside a given width: a glyph from 12 to 36 in a button 196 wide moves to 160
    // to 184, again 12 from its leading edge.
    auto lead = [rtl](QRectF r, double within) {
        if (rtl) r.moveLeft(within - r.right());
        return r.toRect();
    };
    if (auto* glyph = findChild<GlyphIcon*>("sidebar-toggle-glyph"))
        glyph->setGeometry(lead(QRectF((m.cell - 24) / 2, (m.rowExtent - 24) / 2, 24, 24), toggle_->width()));
    // With controls 52 high and a text scale of 1 the toggle's slot starts at 56 and the rows at
    // 108. The height left for them is clamped at 0 for very short windows.
    const double rowsTop = top + rowH + 8;
    rowsHost_->setGeometry(QRectF(0, rowsTop, w, std::max(0.0, height() - rowsTop - 4)).toRect());
    // The content takes its full height, 132 for three rows of 44, whatever the room, and the
    // scroll view moves it when that is more than the host shows.
    rows_->setFixedSize(int(std::round(w)), int(std::round(rowH * buttons_.size())));
    for (int i = 0; i < int(buttons_.size()); ++i) {
        SidebarButton* b = buttons_[i];
        b->setGeometry(QRectF(m.inset, i * rowH + 2, std::max(0.0, w - 2 * m.inset), m.rowExtent).toRect());
        Tooltip* tip = tips_[i];
        // The row keeps its full width: the label is uncovered, never re-wrapped, as the pane widens.
        tip->setGeometry(0, 0, int(std::round(m.fullWidth)), b->height());
        // Right to left the full-width row starts at the button's right edge.
        QWidget* icon = glyphs_[i];
        const QSize hint = icon->sizeHint().boundedTo(QSize(24, 24));
        // An icon with no valid size hint reports a width of -1 and gets the full 24; a narrower
        // one keeps its own width.
        icon->setGeometry(
            lead(QRectF(m.glyphPad, (m.rowExtent - 24) / 2, hint.width() > 0 ? hint.width() : 24, 24),
                 b->width()));
        Text* label = labels_[i];
        const int lh = label->sizeHint().height();
        label->setGeometry(
            lead(QRectF(m.glyphPad + 24 + 12, (m.rowExtent - lh) / 2, m.labelWidth, lh), b->width()));
        // Faded through its colour: an opacity effect would nest inside the overlay panel's shadow.
        TextStyle style = sidebarLabelStyle(this);
        QColor color = *style.color;
        // Multiplied rather than set, so a text colour that is itself translucent keeps its
        // proportion.
        color.setAlphaF(color.alphaF() * labelOpacity);
        label->setStyle(style.withColor(color));
    }
    // The pill's widget covers all the rows and is raised above the buttons to be visible; it lets
    // mouse events through, otherwise no row could be clicked.
    indicator_->setGeometry(rows_->rect());
    indicator_->setMetrics(m.inset, rowH);
    indicator_->raise();
}

// ---- the overlay copy ----

class NavigationSidebar::Overlay : public QWidget {
public:
    // Builds the second pane from the owner's current state. It is always marked expanded, so its
    // toggle offers to show less, and both choosing a row and pressing the toggle close the
    // overlay.
    Overlay(NavigationSidebar* owner) : owner_(owner) {
        setObjectName("sidebar-overlay");
        panel_ = new Surface(this);
        panel_->setObjectName("sidebar-overlay-panel");
        const ColorScheme& scheme = colorScheme(owner);
        panel_->setColor(chromeSurface(scheme));
        panel_->setElevation(8);
        panel_->setShadowColor(scheme.shadow);
        panel_->setAbsorbHits(true);
        panel_->setFocusPolicy(Qt::StrongFocus);
        panel_->installEventFilter(this);
        SidebarPaneParams params;
        params.progress = owner->overlayProgress();
        params.controlsSize = owner->params_.controlsSize;
        params.expanded = true;
        params.destinations = &owner->params_.destinations;
        params.selectedIndex = owner->params_.selectedIndex;
        QPointer<NavigationSidebar> guard(owner);
        params.onSelected = [guard](int i) {
            if (!guard) return;
            if (guard->params_.onSelected) guard->params_.onSelected(i);
            // The caller's handler may have destroyed the sidebar, so the guard is tested again
            // after it returns.
            if (guard) guard->closeOverlay();
        };
        params.onToggle = [guard] {
            if (guard) guard->closeOverlay();
        };
        pane_ = new SidebarPane(params, panel_);
    }
    SidebarPane* pane() const { return pane_; }
    Surface* panel() const { return panel_; }
    // The progress goes first because relayout takes the panel's width from it.
    void follow() {
        pane_->setProgress(owner_->overlayProgress());
        relayout();
    }
    // Places the panel over the sidebar's own rectangle, converted through the window they share;
    // mapTo needs that window to be an ancestor of both.
    void relayout() {
        if (!owner_) return;
        const QRect anchor(owner_->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)),
                           owner_->size());
        const int w = int(std::round(pane_->paneWidth()));
        // QRect::right() is one less than the edge, hence the + 1. Right to left, a sidebar
        // covering 928 to 999 and a pane 220 wide give x = 780, so the panel grows towards the
        // left.
        const int x = isRightToLeft() ? anchor.right() + 1 - w : anchor.left();
        panel_->setGeometry(x, anchor.top(), w, anchor.height());
        pane_->setGeometry(panel_->rect().adjusted(0, 0, -1, 0));
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void showEvent(QShowEvent*) override {
        relayout();
        // The panel takes the focus so that Escape reaches eventFilter as soon as the overlay is
        // shown.
        panel_->setFocus(Qt::OtherFocusReason);
    }
    void mousePressEvent(QMouseEvent*) override {
        // A tap outside the panel.
        if (owner_) owner_->closeOverlay();
    }
    void paintEvent(QPaintEvent*) override {
        // The trailing edge's divider line.
        QPainter p(this);
        const BorderSide side = Divider::createBorderSide(this);
        const QRect r = panel_->geometry();
        const double x = isRightToLeft() ? r.left() : r.right();
        p.setPen(QPen(side.color, side.width));
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            if (owner_) owner_->closeOverlay();
            return true;
        }
        return false;
    }

private:
    // Turns null when the sidebar is destroyed; relayout, the outside tap and Escape test it
    // before use.
    QPointer<NavigationSidebar> owner_;
    Surface* panel_;
    SidebarPane* pane_;
};

NavigationSidebar::NavigationSidebar(NavigationSidebarParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName("navigation-sidebar");
    // Both ends are equal at the start, so the pane rests at its initial width until setExpanded
    // moves them apart.
    inlineFrom_ = inlineTo_ = params_.expanded ? 1.0 : 0.0;
    expansion_ = new AnimationController(
        AnimationController::Options{.duration = std::chrono::milliseconds(250), .value = 1.0}, this);
    overlayExpansion_ = new AnimationController(std::chrono::milliseconds(250), this);
    SidebarPaneParams pane;
    pane.progress = inlineTo_;
    pane.controlsSize = params_.controlsSize;
    pane.expanded = params_.expanded;
    pane.destinations = &params_.destinations;
    pane.selectedIndex = params_.selectedIndex;
    QPointer<NavigationSidebar> guard(this);
    pane.onSelected = [guard](int i) {
        if (guard && guard->params_.onSelected) guard->params_.onSelected(i);
    };
    pane.onToggle = [guard] {
        if (guard) guard->toggle();
    };
    pane_ = new SidebarPane(pane, this);
    // Turns the animation's 0 to 1 into a progress between the two inline ends. updateGeometry
    // announces the new size hint on each tick, so a surrounding layout can follow the width.
    connect(expansion_, &Animation::valueChanged, this, [this] {
        const double t = sidebarCurve()->transform(std::clamp(expansion_->value(), 0.0, 1.0));
        pane_->setProgress(sidebarLerp(inlineFrom_, inlineTo_, t));
        updateGeometry();
        relayout();
    });
    portal_ = new OverlayPortal(this, [this] { return buildOverlay(); });
    connect(overlayExpansion_, &Animation::valueChanged, this, [this] {
        if (auto* o = static_cast<Overlay*>(overlay_.data())) o->follow();
    });
    // When the closing animation has run down to 0, this is what takes the overlay off the screen.
    connect(overlayExpansion_, &Animation::statusChanged, this, [this](AnimationStatus s) {
        if (s == AnimationStatus::dismissed) hideIfDismissed();
    });
}

NavigationSidebar::~NavigationSidebar() = default;

QWidget* NavigationSidebar::buildOverlay() {
    auto* overlay = new Overlay(this);
    overlay_ = overlay;
    return overlay;
}

bool NavigationSidebar::isOverlayShowing() const {
    return portal_->isShowing();
}

// Null unless the overlay both exists and is showing, so callers don't act on a closed copy.
SidebarPane* NavigationSidebar::overlayPane() const {
    auto* o = static_cast<Overlay*>(overlay_.data());
    return o && isOverlayShowing() ? o->pane() : nullptr;
}

QWidget* NavigationSidebar::overlayPanel() const {
    auto* o = static_cast<Overlay*>(overlay_.data());
    return o && isOverlayShowing() ? o->panel() : nullptr;
}

double NavigationSidebar::overlayProgress() const {
    return sidebarCurve()->transform(std::clamp(overlayExpansion_->value(), 0.0, 1.0));
}

// A handler from the caller replaces the overlay entirely. Without one the overlay opens or
// closes; one that is already closing counts as closed, so a press at that moment opens it again.
void NavigationSidebar::toggle() {
    if (params_.onToggle) {
        params_.onToggle();
        return;
    }
    const AnimationStatus s = overlayExpansion_->status();
    if (s == AnimationStatus::forward || s == AnimationStatus::completed) {
        closeOverlay();
        return;
    }
    portal_->show();
    overlayExpansion_->setDuration(motionDuration(this, std::chrono::milliseconds(250)));
    if (overlayExpansion_->duration()->count() == 0)
        overlayExpansion_->setValue(1.0);
    else
        overlayExpansion_->forward();
}

void NavigationSidebar::closeOverlay() {
    overlayExpansion_->setDuration(motionDuration(this, std::chrono::milliseconds(250)));
    if (overlayExpansion_->duration()->count() == 0 || overlayExpansion_->isDismissed())
        overlayExpansion_->setValue(0.0);
    else
        overlayExpansion_->reverse();
    // An overlay already at 0 may bring no further status change, so it is hidden from here;
    // during a closing animation this does nothing and the status connection does it at the end.
    hideIfDismissed();
}

void NavigationSidebar::hideIfDismissed() {
    if (overlayExpansion_->isDismissed()) portal_->hide();
}

void NavigationSidebar::setOnToggle(std::function<void()> onToggle) {
    // Worked out before the move below, which overwrites the old handler and empties the argument.
    const bool takesOver = onToggle && !params_.onToggle;
    params_.onToggle = std::move(onToggle);
    // From now on the toggle belongs to the caller, so an open overlay drops to 0 with no closing
    // animation. Replacing one handler with another, or clearing it, leaves the overlay alone.
    if (takesOver && portal_->isShowing()) {
        overlayExpansion_->setValue(0.0);
        QPointer<NavigationSidebar> guard(this);
        // Runs after the frame, when the sidebar may be gone, so it holds a guarded pointer
        // instead of this.
        FrameClock::instance().addPostFrameCallback([guard] {
            if (guard) guard->portal_->hide();
        });
    }
}

// The index is stored as well as handed on, because an overlay built later takes its selection
// from params_.
void NavigationSidebar::setSelectedIndex(int index) {
    params_.selectedIndex = index;
    pane_->setSelectedIndex(index);
    if (SidebarPane* o = overlayPane()) o->setSelectedIndex(index);
}

void NavigationSidebar::setExpanded(bool expanded) {
    if (expanded == params_.expanded) return;
    params_.expanded = expanded;
    pane_->setExpanded(expanded);
    // Starts from where the pane is now, not from the far end: collapsing at progress 0.6 runs
    // from 0.6 to 0 without a jump. Both ends must be set before the animation starts, since each
    // tick reads them.
    inlineFrom_ = pane_->progress();
    inlineTo_ = expanded ? 1.0 : 0.0;
    expansion_->setDuration(motionDuration(this, std::chrono::milliseconds(250)));
    if (expansion_->duration()->count() == 0)
        expansion_->setValue(1.0);
    else
        expansion_->forward(0.0);
}

// Only the width is meaningful; it includes the side padding that relayout takes off again, so the
// pane gets exactly the width it asked for.
QSize NavigationSidebar::sizeHint() const {
    const QMarginsF pad = MediaQuery::of(this).padding;
    return QSize(int(std::round(pane_->paneWidth() + pad.left() + pad.right())), 0);
}

bool NavigationSidebar::event(QEvent* event) {
    if (event->type() == MediaQuery::changeEventType()) relayout();
    return QWidget::event(event);
}

void NavigationSidebar::resizeEvent(QResizeEvent*) {
    relayout();
}

// Keeps the pane inside the media padding; the clamps stop a window smaller than the padding from
// giving a negative size.
void NavigationSidebar::relayout() {
    const QMarginsF pad = MediaQuery::of(this).padding;
    pane_->setGeometry(QRectF(pad.left(), pad.top(), std::max(0.0, width() - pad.left() - pad.right()),
                              std::max(0.0, height() - pad.top() - pad.bottom()))
                           .toRect());
}

} // namespace vessa
