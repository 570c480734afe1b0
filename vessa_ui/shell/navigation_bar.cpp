/*
 * Draws a bottom strip of equally wide destinations and animates the pill behind the selected
 * one's icon. A tap only calls onSelected with the destination's index; the highlight moves when
 * setSelectedIndex() is called, which hands each destination its new state. A destination then
 * restarts its pill animation and restyles its icon and label, and each step of the animation
 * repaints its Content, which reads the current pill() value. Layout is separate: the bar places
 * the destinations inside the media padding, and each Content places its icon and label when it is
 * resized.
 */
#include "vessa_ui/shell/navigation_bar.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {
// Bar and pill levels are chosen as a pair: block is the bar in dark schemes but the pill in light
// ones, so changing one function alone can make the pill vanish into the bar.
SurfaceLevel navigationBarLevel(const ColorScheme& scheme) {
    return scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
}
SurfaceLevel navigationPillLevel(const ColorScheme& scheme) {
    return scheme.isDark() ? SurfaceLevel::inset : SurfaceLevel::block;
}
} // namespace

// The 64 × 32 pill with the icon over it, and the label below.
class NavigationBarDestination::Content : public QWidget {
public:
    Content(NavigationBarDestination* owner) : QWidget(owner), owner_(owner) {
        // Presses fall through to the destination, which is the press region.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Centres pill, 4 gap and label as one group. With a label 16 high the group is 52, so in a
    // content 100 × 80 the pill starts at (18, 14). Layout and painting both use this box, which
    // keeps the icon centred on the pill.
    QRectF pillBox() const {
        const double labelH = owner_->label_->sizeHint().height();
        const double total = 32 + 4 + labelH;
        return QRectF((width() - 64) / 2.0, (height() - total) / 2, 64, 32);
    }
    void relayout() {
        const QRectF pill = pillBox();
        const QSize iconHint = owner_->icon_->sizeHint().boundedTo(QSize(64, 32));
        owner_->icon_->setGeometry(int(pill.center().x() - iconHint.width() / 2.0),
                                   int(pill.center().y() - iconHint.height() / 2.0), iconHint.width(),
                                   iconHint.height());
        const int labelH = owner_->label_->sizeHint().height();
        owner_->label_->setGeometry(2, int(pill.bottom() + 4), std::max(0, width() - 4), labelH);
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override {
        // One value drives both fade and width: at 0.5 the pill is half opaque and 32 wide.
        const double v = owner_->pill();
        const double opacity = std::clamp(v, 0.0, 1.0);
        if (opacity <= 0) return;
        const ColorScheme& scheme = colorScheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        const QRectF box = pillBox();
        // Grows sideways about its centre; the height is not scaled.
        const QRectF grown(box.center().x() - box.width() * v / 2, box.top(), box.width() * v, box.height());
        if (grown.width() > 0)
            p.fillPath(AppShape::pill().outerPath(grown), colorOf(navigationPillLevel(scheme), scheme));
    }

private:
    NavigationBarDestination* owner_;
};

NavigationBarDestination::NavigationBarDestination(const NavigationDestination& destination, bool selected,
                                                   std::function<void()> onTap, QWidget* parent)
    : PressRegion(PressRegionParams{.onPressed = std::move(onTap), .cursor = Qt::ArrowCursor}, parent),
      selected_(selected) {
    setAccessibleName(destination.label);
    pillFrom_ = pillTo_ = selected ? 1.0 : 0.0;
    // The controller starts at its end, so a new destination shows its final pill state without
    // animating.
    pill_ = new AnimationController(
        AnimationController::Options{.duration = std::chrono::milliseconds(500), .value = 1.0}, this);
    auto* content = new Content(this);
    iconTheme_ = new IconTheme(IconThemeData{}, content);
    // Layout dereferences icon_ unconditionally, so a missing icon becomes an empty widget.
    icon_ = destination.icon ? destination.icon : new QWidget;
    icon_->setParent(content);
    label_ = new Text(destination.label, content);
    label_->setMaxLines(1);
    label_->setSoftWrap(false);
    label_->setOverflow(TextOverflow::ellipsis);
    label_->setTextAlign(TextAlign::center);
    connect(pill_, &Animation::valueChanged, content, [content] { content->update(); });
    setChild(content);
    restyle();
}

NavigationBarDestination::~NavigationBarDestination() = default;

// Eases the controller's 0 to 1 progress, then interpolates between the two ends; the controller
// itself always runs forward, even when the pill shrinks.
double NavigationBarDestination::pill() const {
    const double t = Curves::easeInOutCubicEmphasized()->transform(std::clamp(pill_->value(), 0.0, 1.0));
    return pillFrom_ + (pillTo_ - pillFrom_) * t;
}

void NavigationBarDestination::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    // From wherever the pill is now to the new end.
    pillFrom_ = pill();
    // Changed only after pill() was sampled, since pill() depends on the old end. A pill
    // deselected while at 0.6 therefore shrinks from 0.6 to 0 instead of jumping to 1 first.
    pillTo_ = selected ? 1.0 : 0.0;
    const auto duration = motionDuration(this, std::chrono::milliseconds(500));
    pill_->setDuration(duration);
    // With no motion, progress goes straight to its end, where pill() equals pillTo_.
    if (duration.count() == 0)
        pill_->setValue(1.0);
    else
        pill_->forward(0.0);
    restyle();
}

void NavigationBarDestination::restyle() {
    // event() can call this while the label or icon theme is still null.
    if (!label_ || !iconTheme_) return;
    const ColorScheme& scheme = colorScheme(this);
    iconTheme_->setData(
        IconThemeData{.color = selected_ ? scheme.primary : scheme.onSurfaceVariant, .size = 24.0});
    if (auto* glyph = qobject_cast<AnimatedGlyph*>(icon_)) glyph->setSelected(selected_);
    label_->setStyle(AppTextStyle::caption1.of(this, true)
                         .withColor(selected_ ? scheme.onSurface : scheme.onSurfaceVariant));
    update();
}

// Colours and text style are looked up from the widget's context, so they are read again whenever
// that context may have changed.
bool NavigationBarDestination::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == QEvent::Polish || type == QEvent::Show ||
        type == Theme::changeEventType())
        restyle();
    return PressRegion::event(event);
}

KitAccessibleInfo NavigationBarDestination::accessibleInfo() const {
    KitAccessibleInfo info = PressRegion::accessibleInfo();
    info.role = QAccessible::Button;
    info.selected = selected_;
    return info;
}

NavigationBar::NavigationBar(std::vector<NavigationDestination> destinations, int selectedIndex,
                             std::function<void(int)> onSelected, QWidget* parent)
    : QWidget(parent), selectedIndex_(selectedIndex) {
    setObjectName("navigation-bar");
    for (int i = 0; i < int(destinations.size()); ++i) {
        // Each callback captures its own index by value, and the bar is the Qt parent that deletes
        // the destinations.
        destinations_.push_back(new NavigationBarDestination(
            destinations[i], i == selectedIndex,
            [onSelected, i] {
                if (onSelected) onSelected(i);
            },
            this));
    }
    relayout();
}

NavigationBarDestination* NavigationBar::destination(int index) const {
    return index >= 0 && index < count() ? destinations_[index] : nullptr;
}

// Does not call onSelected. An index outside the range, such as -1, deselects every destination,
// and those whose state is unchanged return early without restarting their pill.
void NavigationBar::setSelectedIndex(int index) {
    selectedIndex_ = index;
    for (int i = 0; i < count(); ++i)
        destinations_[i]->setSelected(i == index);
}

QSize NavigationBar::sizeHint() const {
    const QMarginsF pad = MediaQuery::of(this).padding;
    // Rounded up so that fractional padding never cuts into the 80: a bottom padding of 33.5 gives
    // 114.
    return QSize(0, int(std::ceil(80 + pad.top() + pad.bottom())));
}

bool NavigationBar::event(QEvent* event) {
    if (event->type() == MediaQuery::changeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        // Padding affects both the hint and the positions. The direct relayout is needed because
        // no resize event arrives if the size stays the same.
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

void NavigationBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void NavigationBar::relayout() {
    const QMarginsF pad = MediaQuery::of(this).padding;
    const double left = pad.left(), top = pad.top();
    const double w = std::max(0.0, width() - pad.left() - pad.right());
    const int n = count();
    const bool rtl = isRightToLeft();
    for (int i = 0; i < n; ++i) {
        // Both edges are computed from the index, so neighbours share an edge and no rounding
        // error builds up. With 390 width, no padding and 4 destinations, the second spans 97.5 to
        // 195; right to left it is mirrored to 195 to 292.5.
        const double x0 = left + w * i / n, x1 = left + w * (i + 1) / n;
        QRectF r(QPointF(x0, top), QPointF(x1, top + 80));
        if (rtl) r.moveLeft(width() - r.right());
        destinations_[i]->setGeometry(r.toRect());
    }
}

void NavigationBar::paintEvent(QPaintEvent*) {
    // The bar colour reaches the screen edge under the safe area too.
    QPainter p(this);
    const ColorScheme& scheme = colorScheme(this);
    p.fillRect(rect(), colorOf(navigationBarLevel(scheme), scheme));
}

} // namespace vessa
