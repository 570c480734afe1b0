/*
 * Builds the Connect page and keeps its widgets in step with the state and the window. Two streams
 * of data arrive: the control hands label and press to `applyPress`, and the model provider calls
 * `show` for everything else. Sizes take their own path, from the page frame through
 * `applyGeometry` to the stage and to `ConnectionLayout`, which asks `layoutConnection` for the
 * three rectangles. The constructor must create the blocks before it connects either stream,
 * because the handlers write into them unchecked. The scroll position is followed apart from this,
 * to shade the app bar.
 */
#include "app/pages/simple_connection_view.h"

#include "app/common/print.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/home_page.h"
#include "app/pages/platform_membership_card.h"
#include "app/pages/platform_notification_pages.h"
#include "app/pages/simple_connection_card.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/wrenly_mascot.h"

#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace orbelle {

namespace {

// The bar builds its title before the page joins the window: the brand's colour is taken again
// from the theme it is shown under, and whenever that theme changes.
class BrandTitleStyle final : public QObject {
public:
    // A child of the label it styles, so it goes away with the label and `brand_` cannot dangle.
    explicit BrandTitleStyle(vessa::Text* brand) : QObject(brand), brand_(brand) {
        brand->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == vessa::Theme::changeEventType()) apply();
        // The event is only observed; returning true would keep it from the label itself.
        return false;
    }

private:
    void apply() { brand_->setStyle(simpleTextStyle(SimpleTextStyle::pageTitle, brand_, false, true)); }
    vessa::Text* brand_;
};

// The mascot's press target: a button for screen readers, enabled only when a press is offered,
// read as the action with the connection's state as its value.
class MascotToggle final : public vessa::PressSurface {
public:
    using vessa::PressSurface::PressSurface;
    // Written by `show` with the badge's text, while the accessible name comes from `applyPress`.
    QString statusLabel;
    vessa::KitAccessibleInfo accessibleInfo() const override {
        vessa::KitAccessibleInfo info = vessa::PressSurface::accessibleInfo();
        info.role = QAccessible::Button;
        info.enabled = isActive();
        info.hasPress = isActive();
        info.value = statusLabel;
        return info;
    }
};

// The mascot and its badge, centred in a box of at least the stage's minimum height.
class MascotStage final : public QWidget {
public:
    explicit MascotStage(QWidget* parent = nullptr) : QWidget(parent) {}
    // The view sets these three before it hands the stage to the layout; the methods below use
    // them without a null check.
    QWidget* column = nullptr;
    QWidget* toggle = nullptr;
    QWidget* badge = nullptr;
    double minHeight = 222;

    // The 15 is the gap between mascot and badge and must match the one in `place`. The toggle
    // counts with its actual height, because `applyGeometry` gives it a fixed size. Example: a
    // toggle of 175 and a badge of 30 make 220, so a minimum of 222 decides the stage's height.
    double columnHeight() const { return toggle->height() + 15 + badge->sizeHint().height(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return int(std::ceil(std::max(minHeight, columnHeight()))); }
    QSize sizeHint() const override { return QSize(toggle->width(), heightForWidth(0)); }

    // Needed after a resize, but also whenever the toggle's size or the badge's text changes, as
    // no Qt layout manages these widgets. Toggle and badge are placed in the column's coordinates,
    // the column in the stage's. A badge wider than the stage is cut to its width.
    void place() {
        const QSize badgeSize(std::min(badge->sizeHint().width(), width()), badge->sizeHint().height());
        const int w = std::max(toggle->width(), badgeSize.width());
        const int h = int(columnHeight());
        column->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        toggle->move((w - toggle->width()) / 2, 0);
        badge->setGeometry((w - badgeSize.width()) / 2, toggle->height() + 15, badgeSize.width(),
                           badgeSize.height());
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
};

// A column whose height follows its width.
class ContentBlock final : public QWidget {
public:
    explicit ContentBlock(QWidget* parent = nullptr) : QWidget(parent) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return layout() ? layout()->totalHeightForWidth(width) : 0;
    }
};

// `isHidden` is true only for a block hidden on purpose. Testing for visibility instead would
// measure every block as 0 until the window is shown.
int connectionBlockHeight(QWidget* block, double width) {
    if (!block || block->isHidden()) return 0;
    if (block->hasHeightForWidth()) return block->heightForWidth(int(width));
    return block->sizeHint().height();
}

} // namespace

// ---- layout ----

ConnectionLayout::ConnectionLayout(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The order is fixed, since `compute` and `relayout` address the blocks by index. A null block is
// allowed and measures 0.
void ConnectionLayout::setBlocks(QWidget* membership, QWidget* stage, QWidget* content) {
    blocks_ = {membership, stage, content};
    for (QWidget* b : blocks_)
        if (b) b->setParent(this);
    relayout();
}

// As in the other setters, an unchanged value returns early, so `applyGeometry` can pass all of
// them on every frame layout without causing new passes. `updateGeometry` announces the new height
// to the parent; `relayout` moves the blocks even if the size stays the same.
void ConnectionLayout::setMinHeight(double minHeight) {
    if (minHeight == minHeight_) return;
    minHeight_ = minHeight;
    updateGeometry();
    relayout();
}

void ConnectionLayout::setHorizontal(bool horizontal) {
    if (horizontal == horizontal_) return;
    horizontal_ = horizontal;
    updateGeometry();
    relayout();
}

void ConnectionLayout::setPadding(const QMarginsF& padding) {
    if (padding == padding_) return;
    padding_ = padding;
    updateGeometry();
    relayout();
}

// The blocks are laid out inside the padding and then shifted by it. `height` stays without the
// padding, so `heightForWidth` adds it. Example: a minimum height of 602 with paddings of 74 and
// 24 gives 700, the whole frame the minimum was derived from.
ConnectionLayoutResult ConnectionLayout::compute(double width) const {
    const double inner = std::max(0.0, width - padding_.left() - padding_.right());
    ConnectionLayoutResult r = layoutConnection(
        inner, minHeight_, horizontal_,
        [this](double w) { return double(connectionBlockHeight(blocks_[0], w)); },
        [this](double w) { return double(connectionBlockHeight(blocks_[1], w)); },
        [this](double w) { return double(connectionBlockHeight(blocks_[2], w)); });
    const QPointF offset(padding_.left(), padding_.top());
    r.membership.translate(offset);
    r.stage.translate(offset);
    r.content.translate(offset);
    return r;
}

int ConnectionLayout::heightForWidth(int width) const {
    return int(std::ceil(compute(width).height + padding_.top() + padding_.bottom()));
}

QSize ConnectionLayout::sizeHint() const {
    // 390 stands in until the widget has a width, as the height cannot be worked out without one.
    const int w = width() > 0 ? width() : 390;
    return QSize(w, heightForWidth(w));
}

void ConnectionLayout::resizeEvent(QResizeEvent*) {
    relayout();
}

bool ConnectionLayout::event(QEvent* e) {
    // Qt posts this when a child's size hint changes or a child is shown or hidden. With no
    // QLayout installed, the widget must place the blocks again itself and pass the change
    // upwards; otherwise the blocks would keep their old heights when the error text appears.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::event(e);
}

void ConnectionLayout::relayout() {
    // Without a width there is nothing to place; the resize that brings one calls this again.
    // `layouts_` counts only the passes that get beyond this test.
    if (width() <= 0) return;
    ++layouts_;
    const ConnectionLayoutResult r = compute(width());
    const QRectF places[3] = {r.membership, r.stage, r.content};
    for (int i = 0; i < 3; ++i)
        if (blocks_[std::size_t(i)]) blocks_[std::size_t(i)]->setGeometry(places[i].toRect());
}

// ---- screen ----

SimpleConnectionView::SimpleConnectionView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("simple-connection-view");
    const AppLocalizations& l10n = currentAppLocalizations();

    frame_ = new SimplePageFrame;
    // The body's density: mobile, at the text scale (never below 1).
    new DashboardDensityScope(DashboardDensity::mobile, std::max(1.0, simpleTextScale(this)), frame_);
    scroll_ = new vessa::ScrollView(vessa::Axis::vertical);
    layout_ = new ConnectionLayout;
    scroll_->setContent(layout_);
    frame_->setContent(scroll_);
    // May be called before the blocks exist; the explicit call near the end of the constructor
    // makes up for a skipped one.
    frame_->onLayout = [this](QSizeF constraints) { applyGeometry(constraints); };
    // Everything below is built inside the themed page, so it takes the page's colours at once.
    ScaffoldParams page;
    page.body = frame_;
    page.title = QString::fromStdString(l10n.simpleConnection());
    page.titleWidget = [](QWidget* parent) {
        auto [title, row] = layoutBox<QHBoxLayout>(parent, {}, 8);
        auto* logo = new BrandLogo(28, title);
        logo->setObjectName("connection-brand-logo");
        row->addWidget(logo);
        auto* brand = new vessa::Text(QString::fromStdString(currentAppLocalizations().brandName()), title);
        // Not stored, as the label owns it.
        new BrandTitleStyle(brand);
        brand->setMaxLines(1);
        brand->setSoftWrap(false);
        brand->setOverflow(vessa::TextOverflow::ellipsis);
        // The stretch gives the name the room beside the logo, and the ellipsis cuts it when that
        // runs short.
        row->addWidget(brand, 1);
        return title;
    };
    page.actionWidgets = {[container = &container_](QWidget* parent) -> QWidget* {
        return new PlatformNotificationBell(*container, parent);
    }};
    scaffold_ = new Scaffold(std::move(page), this);

    auto* membership = new PlatformMembershipCard(
        container_, {.detailed = false, .prominent = true, .showStoreEntry = false}, layout_);

    auto* stage = new MascotStage(layout_);
    stage->setObjectName("connection-mascot-stage");
    stage_ = stage;
    stageContent_ = new QWidget(stage);
    stageContent_->setObjectName("connection-mascot-content");
    vessa::PressSurfaceParams toggleParams;
    toggleParams.shape = vessa::AppShape::pill();
    toggleParams.look = vessa::PressLook::ink;
    auto* toggle = new MascotToggle(toggleParams, stageContent_);
    toggle->setObjectName("connection-mascot-toggle");
    toggle_ = toggle;
    // A starting size only; `applyGeometry` replaces it with the one worked out from the frame.
    mascot_ = new WrenlyMascot({.state = WrenlyMascotState::disconnected, .size = 171});
    toggle_->setChild(mascot_);
    // The dashed ring reaches past the press target's sides; the stage lies on the page's colour.
    mascot_->setOverflowHost(stage, true);
    badge_ = new SimpleStatusBadge(QString(), false, stageContent_);
    badge_->setObjectName("connection-status");
    stage->column = stageContent_;
    stage->toggle = toggle_;
    stage->badge = badge_;

    auto* content = new ContentBlock(layout_);
    content->setObjectName("connection-content");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    error_ = new vessa::Text(QString(), content);
    error_->setObjectName("connection-error");
    error_->setTextAlign(vessa::TextAlign::center);
    // A hidden widget takes neither height nor spacing in a QVBoxLayout, so without an error the
    // line card sits at the top of the column.
    error_->hide();
    column->addWidget(error_);
    lineCard_ = new SimpleConnectionCard(container_, content);
    // Starts as not connected; `show` switches it with the model's `connected` flag.
    speedCard_ = new SimpleNetworkSpeedCard(container_, false, content);
    column->addWidget(lineCard_);
    column->addWidget(speedCard_);
    layout_->setBlocks(membership, stage, content);

    // The busy flag can be dropped: a busy decision comes without a press, which already leaves
    // the toggle with nothing to run.
    control_ = new SimpleConnectionControl(container_, this,
                                           [this](const QString& label, bool, std::function<void()> press) {
                                               applyPress(label, std::move(press));
                                           });
    // Uses the frame's present size, with the width capped as the page caps it, so the geometry is
    // set before the first model is shown.
    applyGeometry(QSizeF(std::min<double>(frame_->width(), SimplePageFrame::kMaxWidth), frame_->height()));
    subscriptions_.add(container_.listen(
        simpleConnectionModelProvider,
        [this](const SimpleConnectionModel*, const SimpleConnectionModel& model) { show(model); }, true));
}

// The listener captures `this`, so it is ended before the members and child widgets it writes to
// are destroyed.
SimpleConnectionView::~SimpleConnectionView() {
    subscriptions_.clear();
}

QString SimpleConnectionView::errorText() const {
    // `show` only hides the label and leaves the last message in it, so the text alone would
    // report an error that is over.
    return error_->isHidden() ? QString() : error_->text();
}

void SimpleConnectionView::applyPress(const QString& label, std::function<void()> press) {
    pressLabel_ = label;
    // Must be read before the move below, which leaves `press` in an unspecified state.
    pressOffered_ = bool(press);
    toggle_->setOnPressed(std::move(press));
    toggle_->setAccessibleName(label);
}

void SimpleConnectionView::show(const SimpleConnectionModel& model) {
    model_ = model;
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    // Starts from the current configuration so that the size set by `applyGeometry` survives; a
    // fresh one would reset it.
    WrenlyMascotConfig config = mascot_->config();
    config.state = model.mascotState;
    config.expression = model.expression;
    config.theme = scheme.isDark() ? WrenlyMascotTheme::dark : WrenlyMascotTheme::light;
    config.semanticLabel = QString::fromStdString(model.statusLabel);
    mascot_->setConfig(config);
    static_cast<MascotToggle*>(toggle_)->statusLabel = QString::fromStdString(model.statusLabel);
    badge_->setLook(QString::fromStdString(model.statusLabel), model.flags.connected);
    if (model.errorText) {
        vessa::TextStyle style = vessa::AppTextStyle::subheadline.of(this);
        style.color = scheme.error;
        error_->setStyle(style);
        error_->setText(QString::fromStdString(*model.errorText));
        error_->show();
    } else {
        error_->hide();
    }
    speedCard_->setConnected(model.flags.connected);
    // A new status text can change the badge's width, and the stage may keep its size, in which
    // case no resize event would centre it again.
    static_cast<MascotStage*>(stage_)->place();
    stage_->updateGeometry();
    layout_->updateGeometry();
}

// Runs for every layout of the frame. It sizes the toggle before the stage is placed, because the
// stage's column is measured from the toggle.
void SimpleConnectionView::applyGeometry(QSizeF constraints) {
    if (!mascot_) return; // the page frame is laid out before the blocks exist
    geometry_ = connectionBodyGeometry(constraints, simpleTextScale(this), vessa::appBarInset(this),
                                       vessa::bottomInset(this));
    const int side = int(std::round(geometry_.mascotSize));
    WrenlyMascotConfig config = mascot_->config();
    if (config.size != geometry_.mascotSize) {
        config.size = geometry_.mascotSize;
        mascot_->setConfig(config);
    }
    // The press target is slightly higher than wide, rounded up so that it does not cut the
    // mascot. Examples: 171 gives 171 × 175, and 240 gives 240 × 245.
    toggle_->setFixedSize(side, int(std::ceil(geometry_.mascotSize * 1.02)));
    // Set before `updateGeometry`, since the stage's height hint reads it.
    static_cast<MascotStage*>(stage_)->minHeight = geometry_.stageMinHeight;
    static_cast<MascotStage*>(stage_)->place();
    stage_->updateGeometry();
    layout_->setPadding(QMarginsF(geometry_.horizontalPadding, geometry_.topPadding,
                                  geometry_.horizontalPadding, geometry_.bottomPadding));
    layout_->setHorizontal(geometry_.wide);
    layout_->setMinHeight(geometry_.minHeight);
    followScroll();
}

// The scroll view's position may be absent or replaced, so it is compared on each call and
// reconnected only when it differs; otherwise every resize would add another connection. The bar
// is updated even when the position is the same, as a resize can change what lies beneath it.
void SimpleConnectionView::followScroll() {
    vessa::ScrollPosition* position = scroll_ ? scroll_->position() : nullptr;
    if (position != followed_) {
        disconnect(followConnection_);
        followed_ = position;
        if (position)
            followConnection_ =
                connect(position, &vessa::ScrollPosition::pixelsChanged, this, [this] { coverBar(); });
    }
    coverBar();
}

void SimpleConnectionView::coverBar() {
    // Fully covered once a title's height of content lies beneath it.
    constexpr double kCoverDistance = 16;
    vessa::ScaffoldBar* bar = scaffold_ ? scaffold_->bar() : nullptr;
    if (!bar) return;
    const double scrolled = followed_ ? followed_->pixels() - followed_->minScrollExtent() : 0.0;
    // The quotient is handed over as it is: 8 pixels give 0.5, 16 give 1, 40 give 2.5, and a pull
    // above the top gives a negative value.
    bar->setScrolledUnder(scrolled / kCoverDistance);
}

void SimpleConnectionView::paintEvent(QPaintEvent*) {
    // The start-up's end as the user sees it; the program benchmark waits for this line.
    if (!std::exchange(painted_, true)) commonPrint().log("connect screen painted");
}

void SimpleConnectionView::resizeEvent(QResizeEvent*) {
    // The scaffold is in no layout, so it fills the page only because its geometry is set here.
    scaffold_->setGeometry(rect());
    followScroll();
}

} // namespace orbelle
