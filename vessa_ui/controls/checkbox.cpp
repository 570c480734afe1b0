/*
 * Shows a two-state box whose fill and check mark are animated together. A tap or an accessibility
 * press ends in toggle(), which only reports the wanted value through the callback; the box
 * changes when the owner answers with setValue(). That call drives an animation whose progress the
 * inner mark widget reads each time it paints. Until the first change there is no animation
 * object, and the progress follows directly from the value.
 */
#include "vessa_ui/controls/checkbox.h"

#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QLineF>
#include <QPainter>

namespace vessa {

using namespace std::chrono_literals;

namespace {
constexpr auto checkboxTransition = 150ms;
constexpr double checkboxBox = 18;
constexpr double checkboxRegion = 40;
} // namespace

QPainterPath checkboxCheckPath(double s) {
    // Points are fractions of the box side: for 18 the stroke runs from (3.96, 9.36) down to
    // (7.56, 12.96) and up to (14.04, 5.4).
    QPainterPath path(QPointF(0.22 * s, 0.52 * s));
    path.lineTo(0.42 * s, 0.72 * s);
    path.lineTo(0.78 * s, 0.30 * s);
    return path;
}

// Walks the path and spends a length budget of t times the whole. For the 18 box at t = 0.5 the
// budget is about 7.52; the first leg uses 5.09 and the remaining 2.43 ends the line near (9.14,
// 11.11). It treats each element as the end of a straight line, so it suits a single run of lines
// without curves.
QPainterPath checkboxPartialPath(const QPainterPath& path, double t) {
    if (t >= 1) return path;
    QPainterPath out;
    if (t <= 0 || path.elementCount() == 0) return out;
    double remaining = path.length() * t;
    QPointF at = path.elementAt(0);
    out.moveTo(at);
    for (int i = 1; i < path.elementCount() && remaining > 0; ++i) {
        const QPointF next = path.elementAt(i);
        const QLineF segment(at, next);
        if (segment.length() >= remaining) {
            // The budget is above zero inside the loop and the segment is at least that long, so
            // this never divides by zero.
            out.lineTo(segment.pointAt(remaining / segment.length()));
            break;
        }
        out.lineTo(next);
        remaining -= segment.length();
        at = next;
    }
    return out;
}

// The painted box, centred in the region.
class Checkbox::Mark final : public QWidget {
public:
    // Created without a parent; the constructor of the checkbox hands it to the press region.
    explicit Mark(Checkbox* owner) : QWidget(nullptr), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& scheme = colorScheme(this);
        const bool enabled = owner_->isActive();
        const QColor fill = enabled ? scheme.primary : withOpacity(scheme.onSurface, 0.38);
        const QColor border = enabled ? scheme.onSurfaceVariant : withOpacity(scheme.onSurface, 0.38);
        const QColor check = enabled ? scheme.onPrimary : scheme.surface;
        const double t = owner_->progress();
        const QRectF box((width() - checkboxBox) / 2, (height() - checkboxBox) / 2, checkboxBox, checkboxBox);
        const AppShape shape = AppShape::all(2);

        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (t < 1) {
            // Border and fill cross-fade: at t = 0.25 the border keeps 75 % of its alpha and the
            // fill has 25 %. The outline is inset by 1, half the pen width, so its outer edge
            // lines up with the filled box.
            QPen pen(withOpacity(border, border.alphaF() * (1 - t)), 2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape.outerPath(box.adjusted(1, 1, -1, -1)));
        }
        if (t > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(fill, fill.alphaF() * t));
            p.drawPath(shape.outerPath(box));
            QPen pen(check, 2);
            pen.setCapStyle(Qt::SquareCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The check keeps its full colour and grows in length instead of fading in.
            p.drawPath(checkboxPartialPath(checkboxCheckPath(checkboxBox), t).translated(box.topLeft()));
        }
    }

private:
    Checkbox* owner_;
};

Checkbox::Checkbox(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
    installKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    region_ = new PressRegion(this);
    mark_ = new Mark(this);
    region_->setChild(mark_);
    // Uses both the region and the mark, so it must come after they are created.
    applyRegion();
    resize(sizeHint());
}

Checkbox::~Checkbox() = default;

void Checkbox::applyRegion() {
    PressRegionParams p;
    // Without a callback the handler stays empty, which leaves the region nothing to call.
    if (onChanged_) p.onPressed = [this] { toggle(); };
    p.shape = AppShape::pill();
    p.focusable = true;
    p.excludeTapSemantics = true;
    region_->setParams(p);
    mark_->update();
}

void Checkbox::setValue(bool value) {
    // Also leaves an animation already heading for this value undisturbed. The callback is not
    // invoked from here, so an owner can answer a toggle without causing a loop.
    if (value == value_) return;
    value_ = value;
    if (!progress_) {
        // The first change starts from the look on screen: the other value, complete.
        progress_ = new AnimationController(AnimationController::Options{.value = value ? 0.0 : 1.0}, this);
        connect(progress_, &Animation::valueChanged, mark_, [this] { mark_->update(); });
    }
    progress_->animateTo(value ? 1.0 : 0.0, motionDuration(this, checkboxTransition),
                         cubic(0.0, 0.0, 0.58, 1.0));
    mark_->update();
}

void Checkbox::setOnChanged(std::function<void(bool)> onChanged) {
    const bool wasActive = isActive();
    onChanged_ = std::move(onChanged);
    // Skipped only when there was no callback before and there is none now. The earlier state has
    // to be read before the callback is replaced.
    if (wasActive != isActive() || isActive()) applyRegion();
}

double Checkbox::progress() const {
    return progress_ ? progress_->value() : (value_ ? 1.0 : 0.0);
}

void Checkbox::toggle() {
    if (!onChanged_) return;
    // A copy: the handler may replace the callback.
    const std::function<void(bool)> changed = onChanged_;
    // value_ stays as it is; if the owner does not call setValue(), the box keeps its look.
    changed(!value_);
}

KitAccessibleInfo Checkbox::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::CheckBox;
    info.enabled = isActive();
    // Reports the value being animated to, not the look in between.
    info.checked = value_;
    info.hasToggle = isActive();
    return info;
}

void Checkbox::accessiblePress() {
    toggle();
}

void Checkbox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Centres the fixed-size region: a 48 wide checkbox places it at x = 4, and one narrower than
    // 40 gets a negative offset.
    region_->setGeometry(QRectF((width() - checkboxRegion) / 2, (height() - checkboxRegion) / 2,
                                checkboxRegion, checkboxRegion)
                             .toRect());
}

} // namespace vessa
