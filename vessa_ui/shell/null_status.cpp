/*
 * Builds the status block that stands in for page content (illustration, title, optional
 * description and actions) and the switcher that cross-fades between such blocks and the content
 * itself. The illustration picks a random entrance, backdrop and accent layout once, then each
 * paint derives everything from a single controller value through pure pose functions. Around it,
 * staggered items bring in the parts of the block one after another. On their first show,
 * illustration and items decide whether to animate at all, so that they don't move on top of a
 * page push or a switcher fade. The switcher reduces its flags to one slot and keeps a list of
 * slides whose last entry is the current one.
 */
#include "vessa_ui/shell/null_status.h"

#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/morph.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/rounded_polygon.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/deferred_push.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace vessa {

using namespace std::chrono_literals;

namespace {
// The pose functions divide this time into fractions: a phase from 0.1 to 0.3 runs from 90 ms to
// 270 ms.
constexpr auto kIllustrationEntrance = 900ms;
constexpr auto kStatusItemTime = 300ms;
constexpr auto kLoadingStatusDelay = 400ms;
constexpr double kStatusColumnWidth = 320;

class SearchIllustration final : public Illustration {
public:
    GlyphPtr glyph() const override {
        // Built on first use and then shared by every caller. Both circles have the centre (10.3,
        // 10.3), and the line begins about 7.2 from it, just beyond the outer radius of 6.9.
        static const GlyphPtr glyph = [] {
            auto g = std::make_shared<Glyph>();
            g->shapes.push_back(std::make_shared<GlyphCircle>(GlyphRole::body, 10.3, 10.3, 6.9));
            g->shapes.push_back(std::make_shared<GlyphCircle>(GlyphRole::detail, 10.3, 10.3, 4.6));
            g->shapes.push_back(std::make_shared<GlyphPolyline>(
                GlyphRole::line, std::vector<GlyphVertex>{{15.4, 15.4, 0}, {20.5, 20.5, 0}}, false));
            return GlyphPtr(g);
        }();
        return glyph;
    }
};

// The backdrop outlines: circle, 9- and 12-sided cookies, rounded square; and the morphs to them.
const shapes::RoundedPolygon& illustrationShape(int index) {
    // The vertices leave a margin of 0.05 in the unit square; the painter counts on unit-square
    // outlines when it shifts them by half a unit to centre them.
    static const shapes::RoundedPolygon square = shapes::RoundedPolygon::fromVertices(
        {0.05, 0.05, 0.95, 0.05, 0.95, 0.95, 0.05, 0.95}, shapes::CornerRounding{0.28, 1});
    switch (index) {
    case 0:
        return shapes::MaterialShapes::circle();
    case 1:
        return shapes::MaterialShapes::cookie9Sided();
    case 2:
        return shapes::MaterialShapes::cookie12Sided();
    default:
        return square;
    }
}

// Keeps each finished outline, so a repaint at rest does not build the path again. The index must
// be 0 to 3, because the array access is unchecked, while illustrationShape() takes any other
// number as the square.
const QPainterPath& illustrationShapePath(int index) {
    static std::array<std::optional<QPainterPath>, 4> paths;
    auto& path = paths[std::size_t(index)];
    if (!path) path = illustrationShape(index).toPath();
    return *path;
}

// One morph per target outline, each starting from the circle, built when first asked for. The
// same index range of 0 to 3 applies.
const shapes::Morph& illustrationMorph(int index) {
    static std::array<std::unique_ptr<shapes::Morph>, 4> morphs;
    auto& morph = morphs[std::size_t(index)];
    if (!morph)
        morph = std::make_unique<shapes::Morph>(shapes::MaterialShapes::circle(), illustrationShape(index));
    return *morph;
}

// One period of a wave along the x axis, from -0.5 to 0.5. The control points lie at ±0.5, so the
// curve itself reaches only ±0.25.
const QPainterPath& illustrationWave() {
    static const QPainterPath wave = [] {
        QPainterPath p(QPointF(-0.5, 0));
        p.quadTo(QPointF(-0.25, -0.5), QPointF(0, 0));
        p.quadTo(QPointF(0.25, 0.5), QPointF(0.5, 0));
        return p;
    }();
    return wave;
}

// Local progress of the window a..b inside the whole run: at t = 0.4 the window 0.2..0.6 gives
// 0.5. Before the window it gives the curve's start, after it the curve's end, so a phase holds
// its final value. The window must not be empty, since its length is the divisor. With an
// overshooting curve the result can pass 1, which is why opacity phases take no curve.
double statusPhase(double t, double a, double b, const Curve* curve = nullptr) {
    const double x = std::clamp((t - a) / (b - a), 0.0, 1.0);
    return curve ? curve->transform(x) : x;
}

const Curve& backOut() {
    return *Curves::easeOutBack();
}
const Curve& inOutCubic() {
    return *Curves::easeInOutCubic();
}
const Curve& outCubic() {
    return *Curves::easeOutCubic();
}
// Returns a reference, so the curves have to be static. Only the periods 0.6 and 0.5 exist; any
// other argument gets the 0.5 curve, so a new period needs its own object here.
const Curve& elastic(double period) {
    static const ElasticOutCurve six(0.6), five(0.5);
    return period == 0.6 ? six : five;
}

// A page is built before its push starts, so a route whose way in has not begun yet counts as
// arriving too.
bool statusRouteArriving(const QWidget* context) {
    if (isRouteArriving(context)) return true;
    for (ModalRoute* route : routesCarrying(context)) {
        Animation* a = route->animation();
        if (a && a->isDismissed()) return true;
    }
    return false;
}

// True when reduced motion brings the duration to zero, or when the page itself is still coming in
// and a second movement inside it would compete with the push.
bool statusSkipsEntrance(const QWidget* context, std::chrono::milliseconds duration) {
    return motionDuration(context, duration) == 0ms || statusRouteArriving(context);
}

QColor statusWithAlpha(QColor c, double factor) {
    c.setAlphaF(std::clamp(c.alphaF() * factor, 0.0, 1.0));
    return c;
}
} // namespace

IllustrationPtr searchIllustration() {
    static const IllustrationPtr illustration = std::make_shared<SearchIllustration>();
    return illustration;
}

// Gives 120 below a height of 560 and 160 from there on. The window's own height is the fallback
// when the media query reports none.
double emptyIllustrationDimensionOf(const QWidget* context) {
    double height = MediaQuery::of(context).size.height();
    if (height <= 0 && context) height = context->window()->height();
    return height < 560 ? 120 : 160;
}

// Each placement holds an offset from the centre and a size, both as fractions of the
// illustration's side, then a rotation in radians. At a side of 160, the first dot sits 67.2 left
// of and 32 above the centre and is 8 across. Keep the number of layouts in step with the random
// range in the EmptyIllustration constructor.
const std::vector<std::vector<AccentPlacement>>& illustrationAccentLayouts() {
    using A = IllustrationAccent;
    static const std::vector<std::vector<AccentPlacement>> layouts = {
        {{A::dot, -0.42, -0.2, 0.05, 0}, {A::ring, 0.43, 0.12, 0.075, 0}, {A::tile, -0.33, 0.35, 0.12, 0.26}},
        {{A::plus, 0.38, -0.36, 0.09, 0},
         {A::dot, 0.46, -0.1, 0.04, 0},
         {A::dash, -0.4, 0.3, 0.12, -0.8},
         {A::ring, -0.38, -0.36, 0.06, 0}},
        {{A::wave, -0.38, -0.38, 0.15, 0},
         {A::dot, 0.4, 0.34, 0.06, 0},
         {A::dot, 0.46, 0.18, 0.035, 0},
         {A::plus, -0.43, 0.2, 0.09, 0.4}},
        {{A::ring, 0.37, -0.37, 0.1, 0},
         {A::dash, 0.42, 0.28, 0.1, 1.1},
         {A::dot, -0.44, -0.05, 0.045, 0},
         {A::tile, -0.38, 0.36, 0.08, -0.4}},
        {{A::tile, 0.38, -0.36, 0.11, 0.4},
         {A::wave, -0.36, 0.4, 0.16, -0.2},
         {A::dot, -0.42, -0.28, 0.05, 0}},
        {{A::dot, -0.33, -0.4, 0.07, 0},
         {A::dot, -0.46, -0.22, 0.035, 0},
         {A::plus, 0.42, 0.3, 0.09, 0.3},
         {A::dash, 0.38, -0.38, 0.11, 0.8}},
        {{A::plus, -0.4, -0.33, 0.1, 0},
         {A::ring, 0.42, 0.33, 0.085, 0},
         {A::wave, 0.36, -0.4, 0.14, 0.2},
         {A::dot, -0.44, 0.26, 0.04, 0}},
        {{A::ring, -0.36, 0.38, 0.11, 0},
         {A::dot, 0.4, -0.34, 0.06, 0},
         {A::tile, 0.46, -0.12, 0.06, 0.3},
         {A::dash, -0.44, -0.2, 0.1, 1.4}},
    };
    return layouts;
}

namespace illustration_rules {
// Maps the run 0..1 to the pose of backdrop and glyph. It keeps no state, so any t can be painted
// in any order. Every entrance ends with full scale, opacity and fill, no rotation and no offset,
// which is what a skipped entrance shows from the start.
Pose poseAt(IllustrationEntrance entrance, double t) {
    Pose p{};
    switch (entrance) {
    case IllustrationEntrance::spin: {
        // The backdrop grows from 0.6 while turning back from -60 degrees. The easing overshoots,
        // so both scale and rotation swing slightly past their end before settling at t = 0.65.
        const double e = statusPhase(t, 0, 0.65, &backOut());
        p.morph = 1;
        p.scale = 0.6 + 0.4 * e;
        p.rotation = (1 - e) * (-M_PI / 3);
        p.opacity = statusPhase(t, 0.1, 0.3);
        p.fill = statusPhase(t, 0.2, 0.6, &inOutCubic());
        p.offsetY = 0;
        // The sine term adds a single pulse after the glyph has arrived: zero at t = 0.55, its
        // peak of 0.08 at 0.7, and zero again from 0.85, so the final scale stays 1.
        p.glyphScale = 0.5 + 0.5 * statusPhase(t, 0.1, 0.55, &backOut()) +
                       0.08 * std::sin(M_PI * statusPhase(t, 0.55, 0.85));
        break;
    }
    case IllustrationEntrance::morph: {
        // The outline change and the quarter turn share one phase: halfway through it the backdrop
        // is half morphed and still 45 degrees from rest.
        const double b = statusPhase(t, 0.05, 0.65, &inOutCubic());
        p.morph = b;
        p.scale = 0.5 + 0.5 * statusPhase(t, 0.05, 0.55, &backOut());
        p.rotation = (1 - b) * M_PI / 2;
        const double a = statusPhase(t, 0.2, 0.6, &backOut());
        p.opacity = statusPhase(t, 0.2, 0.35);
        p.fill = statusPhase(t, 0.3, 0.7, &inOutCubic());
        // A fraction of the side, multiplied out when painting: the glyph starts 0.14 of the side
        // below its place, or 22.4 at a side of 160, and rises.
        p.offsetY = 0.14 * (1 - a);
        p.glyphScale = 0.8 + 0.2 * a;
        break;
    }
    case IllustrationEntrance::orbit: {
        // The backdrop has its final outline from the start here; the elastic scale alone brings
        // it in, from 0.3 to 1.
        p.morph = 1;
        p.scale = 0.3 + 0.7 * statusPhase(t, 0, 0.6, &elastic(0.6));
        p.rotation = 0;
        p.opacity = statusPhase(t, 0.15, 0.25);
        p.fill = statusPhase(t, 0.3, 0.7, &inOutCubic());
        p.offsetY = 0;
        p.glyphScale = statusPhase(t, 0.15, 0.7, &elastic(0.5));
        break;
    }
    }
    return p;
}

// Pose of accent i out of n, each starting a little after its neighbour. The windows are sized for
// at most four accents: the fourth ends at 0.99 for spin, at 1.0 for orbit, and the last to start
// for morph ends at 0.96. A fifth accent would still be moving when the run ends, and would stay
// unfinished.
AccentPose accentAt(IllustrationEntrance entrance, double t, int i, int n) {
    AccentPose p{};
    switch (entrance) {
    case IllustrationEntrance::spin: {
        const double a = 0.4 + 0.08 * i;
        const double e = statusPhase(t, a, a + 0.35, &backOut());
        p = {0.7 + 0.3 * e, 0, e, (1 - e) * (-M_PI / 4)};
        break;
    }
    case IllustrationEntrance::morph: {
        // Counts from the end of the list, so the last accent starts first: with n = 4, accent 3
        // starts at 0.45 and accent 0 at 0.66.
        const double a = 0.45 + 0.07 * (n - 1 - i);
        const double e = statusPhase(t, a, a + 0.3, &backOut());
        p = {1, 0, e, (1 - e) * (-M_PI / 2)};
        break;
    }
    case IllustrationEntrance::orbit: {
        const double a = 0.3 + 0.1 * i;
        // Two phases with one start: u carries the accent along its path, beginning 126 degrees
        // back and at 0.55 of its distance, while the shorter e lets it reach full size before it
        // has finished travelling.
        const double u = statusPhase(t, a, a + 0.4, &outCubic());
        const double e = statusPhase(t, a, a + 0.3, &backOut());
        p = {0.55 + 0.45 * u, (1 - u) * (-0.7 * M_PI), e, (1 - u) * (-M_PI / 2)};
        break;
    }
    }
    return p;
}
} // namespace illustration_rules

// A single generator, seeded once per process. It is handed out by reference, so a caller can
// reseed it to get a repeatable choice.
std::mt19937& illustrationRandom() {
    static std::mt19937 random{std::random_device{}()};
    return random;
}

// ---- illustration ----

EmptyIllustration::EmptyIllustration(IllustrationPtr illustration, double dimension, QWidget* parent)
    : QWidget(parent), illustration_(std::move(illustration)), dimension_(dimension),
      controller_(new AnimationController({.duration = kIllustrationEntrance, .value = 1.0}, this)) {
    setObjectName("empty-illustration");
    std::mt19937& random = illustrationRandom();
    // Three draws in a fixed order: entrance, outline, layout. The upper bounds must match the
    // number of entrances, outlines and accent layouts. Changing the order changes what a given
    // seed produces.
    entrance_ = IllustrationEntrance(std::uniform_int_distribution<int>(0, 2)(random));
    shape_ = std::uniform_int_distribution<int>(0, 3)(random);
    layout_ = std::uniform_int_distribution<int>(0, 7)(random);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(controller_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
}

EmptyIllustration::~EmptyIllustration() = default;

double EmptyIllustration::progress() const {
    return controller_->value();
}

QSize EmptyIllustration::sizeHint() const {
    const int d = int(std::ceil(dimension_));
    return {d, d};
}

void EmptyIllustration::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Tests whether the decision has been made, not its value. Only the first show decides, so
    // hiding and showing the widget again does not replay the entrance. The controller was created
    // at 1, so a skipped entrance already stands in its final pose.
    if (skips_) return;
    skips_ = statusSkipsEntrance(this, kIllustrationEntrance);
    if (!*skips_) controller_->forward(0.0);
}

void EmptyIllustration::paintEvent(QPaintEvent*) {
    if (!illustration_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = controller_->value();
    // The shorter side is the unit for every size and distance below, which keeps the drawing in
    // proportion and centred when the widget is not square.
    const double s = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    const ColorScheme& scheme = colorScheme(this);
    const QColor col = illustration_->isError() ? scheme.error : scheme.primary;
    const illustration_rules::Pose pose = illustration_rules::poseAt(entrance_, t);

    // Backdrop.
    painter.save();
    painter.translate(c);
    painter.rotate(qRadiansToDegrees(pose.rotation));
    painter.scale(0.72 * s * pose.scale, 0.72 * s * pose.scale);
    // The outlines lie in the unit square. Moving them by half a unit after the rotation and scale
    // makes both act about the centre.
    painter.translate(-0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusWithAlpha(col, 0.15));
    // While morphing, an in-between path is computed for each frame; at full progress the stored
    // outline is used instead.
    painter.drawPath(pose.morph < 1 ? illustrationMorph(shape_).toPath(pose.morph)
                                    : illustrationShapePath(shape_));
    painter.restore();

    // Glyph.
    if (pose.glyphScale > 0 && pose.opacity > 0) {
        const double side = 0.4 * s * pose.glyphScale;
        painter.save();
        painter.translate(c + QPointF(-side / 2, pose.offsetY * s - side / 2));
        GlyphPainter(illustration_->glyph(), pose.fill, statusWithAlpha(col, pose.opacity))
            .paint(&painter, QSizeF(side, side));
        painter.restore();
    }

    // Accents.
    const std::vector<AccentPlacement>& layout = illustrationAccentLayouts()[std::size_t(layout_)];
    const int n = int(layout.size());
    for (int i = 0; i < n; ++i) {
        const AccentPlacement& a = layout[std::size_t(i)];
        const illustration_rules::AccentPose ap = illustration_rules::accentAt(entrance_, t, i, n);
        // An accent whose window has not opened yet has scale 0 and is left out.
        if (ap.scale <= 0) continue;
        // The placement is turned into polar form so that the pose can swing it round the centre
        // (angle) and pull it inwards (radial) independently. With angle 0 and radial 1 this gives
        // back the placed offset.
        const double theta = std::atan2(a.dy, a.dx);
        const double length = std::hypot(a.dx, a.dy);
        const QPointF at =
            c + QPointF(std::cos(theta + ap.angle), std::sin(theta + ap.angle)) * length * s * ap.radial;
        painter.save();
        painter.translate(at);
        painter.rotate(qRadiansToDegrees(a.rotation + ap.rotation));
        // From here an accent is drawn in a box of one unit, and pen widths scale with it. Shapes
        // are chosen to fill that box including the pen: the ring's radius 0.36 plus half of 0.28
        // is 0.5, and the plus arm's 0.37 plus half of 0.26 is 0.5 too.
        painter.scale(s * a.size * ap.scale, s * a.size * ap.scale);
        auto stroke = [&](double width, const QColor& color) {
            QPen pen(color, width);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        };
        switch (a.kind) {
        case IllustrationAccent::dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(col);
            painter.drawEllipse(QPointF(), 0.5, 0.5);
            break;
        case IllustrationAccent::ring:
            stroke(0.28, col);
            painter.drawEllipse(QPointF(), 0.36, 0.36);
            break;
        case IllustrationAccent::tile:
            painter.setPen(Qt::NoPen);
            painter.setBrush(statusWithAlpha(col, 0.4));
            painter.drawPath(roundedSuperellipsePath(QRectF(-0.5, -0.5, 1, 1), BorderRadius::circular(0.3)));
            break;
        case IllustrationAccent::plus:
            stroke(0.26, col);
            painter.drawLine(QPointF(-0.37, 0), QPointF(0.37, 0));
            painter.drawLine(QPointF(0, -0.37), QPointF(0, 0.37));
            break;
        case IllustrationAccent::dash:
            stroke(0.24, statusWithAlpha(col, 0.4));
            painter.drawLine(QPointF(-0.38, 0), QPointF(0.38, 0));
            break;
        case IllustrationAccent::wave:
            stroke(0.2, statusWithAlpha(col, 0.4));
            painter.drawPath(illustrationWave());
            break;
        }
        painter.restore();
    }
}

// ---- staggered item ----

StatusEnterItem::StatusEnterItem(std::chrono::milliseconds delay, QWidget* child, QWidget* parent)
    : QWidget(parent), delay_(delay), child_(child),
      controller_(new AnimationController(delay + kStatusItemTime, this)) {
    // The item is a fixed frame for the layout; this inner widget is what shifts and fades. Moving
    // the item itself would conflict with the layout that places it.
    fade_ = new QWidget(this);
    child->setParent(fade_);
    child->show();
    connect(controller_, &Animation::valueChanged, this, &StatusEnterItem::place);
    // Status matters besides the value, because place() also asks whether the controller is
    // animating, and that can change without a new value.
    connect(controller_, &Animation::statusChanged, this, &StatusEnterItem::place);
}

// The controller runs over delay plus movement, so the delay becomes the idle first part of the
// run: with a delay of 60 ms the run is 360 ms and progress leaves 0 after one sixth. Before the
// first show there is no decision yet, and the item counts as arrived.
double StatusEnterItem::itemProgress() const {
    if (skips_.value_or(true)) return 1;
    const double total = double((delay_ + kStatusItemTime).count());
    const double begin = double(delay_.count()) / total;
    return Interval(begin, 1.0).transform(controller_->value());
}

void StatusEnterItem::place() {
    double offset = 0, opacity = 1;
    if (!skips_.value_or(true)) {
        const FadeSlidePose pose = fadeSlideEnterPose(itemProgress());
        offset = pose.offsetY;
        opacity = pose.opacity;
    }
    // The opacity effect lives only while the item moves: Qt cannot paint one effect inside another.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fade_->graphicsEffect());
    if (opacity < 1 && controller_->isAnimating()) {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(fade_);
            fade_->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    } else if (effect) {
        // Clearing the effect also deletes it, so no pointer to it is kept; it is looked up on the
        // widget each time.
        fade_->setGraphicsEffect(nullptr);
    }
    // Rounds outwards to whole pixels: an offset of 3.5 with a height of 40 covers 3 to 44, a
    // height of 41. The child takes its size from this rectangle, not from the item.
    fade_->setGeometry(QRectF(0, offset, width(), height()).toAlignedRect());
    child_->setGeometry(QRect(QPoint(), fade_->size()));
}

QSize StatusEnterItem::sizeHint() const {
    return child_->sizeHint();
}
QSize StatusEnterItem::minimumSizeHint() const {
    return child_->minimumSizeHint();
}
// A child without a height for width answers with its hint's height, so the column can sum its
// items either way.
int StatusEnterItem::heightForWidth(int width) const {
    return child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
}

void StatusEnterItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void StatusEnterItem::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (skips_) return;
    // Inside a switcher's cross-fade the switcher already brings the item in.
    Animation* presence = ActivityPresence::maybeOf(this);
    skips_ = statusSkipsEntrance(this, kStatusItemTime) || (presence && presence->isAnimating());
    if (!*skips_) controller_->forward(0.0);
    // Needed even when the entrance is skipped or has just started, since the decision above
    // changes the pose place() computes.
    place();
}

bool StatusEnterItem::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

// ---- status block ----

namespace {
// The scroll view's content: the column at most 320 wide, padded 32 / 24, standing at (0, −0.2).
class StatusColumnHost : public QWidget {
public:
    StatusColumnHost(QWidget* column, QWidget* parent = nullptr) : QWidget(parent), column_(column) {
        column->setParent(this);
    }
    // Leaves 32 on either side and stops at 320: a width of 360 gives 296, and a width under 64
    // gives 0 rather than a negative number.
    double columnWidth(int width) const { return std::clamp(width - 64.0, 0.0, kStatusColumnWidth); }
    int columnHeight(int width) const {
        const int w = int(columnWidth(width));
        return column_->hasHeightForWidth() ? column_->heightForWidth(w) : column_->sizeHint().height();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The content is at least as high as its parent, so a short column has free space to be
        // placed in; a taller one grows past the viewport and scrolls.
        const int viewport = parentWidget() ? parentWidget()->height() : 0;
        return std::max(viewport, columnHeight(width) + 48);
    }
    QSize sizeHint() const override {
        return {int(kStatusColumnWidth) + 64, columnHeight(int(kStatusColumnWidth) + 64) + 48};
    }
    QRect columnRect() const {
        const double w = columnWidth(width());
        const double h = columnHeight(width());
        // A vertical alignment of -0.2 means 0.4 of the free space goes above the column. At
        // height 648 with a column of 400, 200 is free and the column starts at 24 + 80 = 104.
        // Without free space it starts at the padding.
        const double freeY = std::max(0.0, height() - 48 - h);
        return QRectF((width() - w) / 2, 24 + freeY * 0.4, w, h).toAlignedRect();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        column_->setGeometry(columnRect());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            // A changed text can alter the column's height while the host keeps its size, and then
            // no resize would follow, so the column is placed here as well.
            column_->setGeometry(columnRect());
        }
        return QWidget::event(event);
    }

private:
    QWidget* column_;
};
} // namespace

// Nests scroll view, host, column and staggered items. Illustration size and first gap are taken
// once, here; a later change of window height does not alter them.
NullStatus::NullStatus(const NullStatusParams& params, QWidget* parent)
    : QWidget(parent), scroll_(new ScrollView(Axis::vertical, this)), column_(new QWidget) {
    setObjectName("null-status");
    const bool low = emptyIllustrationDimensionOf(this) < 160;
    const int gap = low ? 12 : 16;
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    illustration_ = new EmptyIllustration(params.illustration, emptyIllustrationDimensionOf(this));
    auto* first = new StatusEnterItem(0ms, illustration_);
    items_.push_back(first);
    layout->addWidget(first, 0, Qt::AlignHCenter);

    title_ = new Text(params.title);
    title_->setTextAlign(TextAlign::center);
    layout->addSpacing(gap);
    items_.push_back(new StatusEnterItem(60ms, title_));
    layout->addWidget(items_.back());
    if (params.description) {
        description_ = new Text(*params.description);
        description_->setTextAlign(TextAlign::center);
        layout->addSpacing(8);
        items_.push_back(new StatusEnterItem(120ms, description_));
        layout->addWidget(items_.back());
    }
    if (params.actions) {
        // Actions keep standard density whatever the page uses.
        actions_ = params.actions;
        actionsTheme_ = new Theme(Theme::dataOf(this), params.actions);
        layout->addSpacing(24);
        // The actions take the description's turn when there is none, so the stagger stays at even
        // steps of 60 ms after the title.
        items_.push_back(new StatusEnterItem(params.description ? 180ms : 120ms, params.actions));
        layout->addWidget(items_.back(), 0, Qt::AlignHCenter);
    }
    // The column was created without a parent; the host takes it over here.
    auto* host = new StatusColumnHost(column_);
    scroll_->setContent(host);
    restyle();
}

QRect NullStatus::columnGeometry() const {
    return QRect(column_->mapTo(this, QPoint()), column_->size());
}

// Reads the colours and styles again from the current theme. The constructor calls it last, since
// it needs the title and, where present, the description and actions theme.
void NullStatus::restyle() {
    const ColorScheme& scheme = colorScheme(this);
    title_->setStyle(AppTextStyle::headline.of(this).withColor(scheme.onSurface));
    if (actionsTheme_) {
        const ThemeDataPtr ambient = Theme::dataOf(this);
        // Every copyWith yields new data, so the ambient data it came from is remembered. A
        // restyle under an unchanged theme, such as a plain show, then leaves the actions alone.
        if (ambient != actionsSource_) {
            actionsSource_ = ambient;
            actionsTheme_->setData(ambient->copyWith(std::nullopt, std::nullopt, VisualDensity::standard));
        }
    }
    if (description_)
        description_->setStyle(AppTextStyle::subheadline.of(this).withColor(scheme.onSurfaceVariant));
}

void NullStatus::relayout() {
    scroll_->setGeometry(rect());
}

void NullStatus::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool NullStatus::event(QEvent* event) {
    // A new parent can mean a different surrounding theme, and a show catches whatever changed
    // while the block was hidden.
    if (event->type() == Theme::changeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        restyle();
    return QWidget::event(event);
}

// ---- switcher ----

namespace {
// Paints its source at an opacity and a scale about the centre.
class SwitcherSlideEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setPose(double opacity, double scale) {
        if (opacity == opacity_ && scale == scale_) return;
        opacity_ = opacity;
        scale_ = scale;
        // At full opacity and scale the effect is switched off, so the slide paints directly
        // instead of through a pixmap. That also leaves room for the effects of the staggered
        // items inside it.
        setEnabled(opacity < 1 || scale < 1);
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        // The size in logical units matches the logical offset. The pixmap's raw size would put
        // the centre in the wrong place on a high-density screen.
        const QRectF box(offset, pixmap.deviceIndependentSize());
        painter->save();
        painter->setOpacity(painter->opacity() * opacity_);
        painter->translate(box.center());
        painter->scale(scale_, scale_);
        painter->translate(-box.center());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double opacity_ = 1;
    double scale_ = 1;
};
} // namespace

// Bookkeeping for one slot on the stage. Controller, curve and effect are children of the box and
// go with it, while the slot's widget has to be moved out before the box is deleted.
struct NullStatusSwitcher::Slide {
    std::optional<NullStatusSlot> slot;
    QWidget* box = nullptr;    // the wrapper carrying the effect and the presence
    QWidget* widget = nullptr; // the slot's widget, not owned by the slide (none for the blank box)
    AnimationController* controller = nullptr;
    CurvedAnimation* curved = nullptr;
    SwitcherSlideEffect* effect = nullptr;
};

// With holdsArrival and loading both set, nothing is shown at first: the slot is empty, and a
// timer brings in the loading status after 400 ms unless loading ends sooner. Without a loading
// status no timer starts and the stage stays blank until then.
NullStatusSwitcher::NullStatusSwitcher(const NullStatusSwitcherParams& params, QWidget* parent)
    : QWidget(parent), params_(params), loaded_(!params.loading), showsLoadingStatus_(!params.holdsArrival),
      timer_(std::make_unique<KitTimer>()) {
    setObjectName("null-status-switcher");
    stage_ = new QWidget;
    if (params.holdsArrival) {
        hold_ = new ArrivalHold(loaded_, this);
        hold_->setChild(stage_);
    } else {
        stage_->setParent(this);
    }
    for (QWidget* w : {params_.loadingStatus, params_.emptyStatus, params_.child}) {
        if (!w) continue;
        w->setParent(stage_);
        w->hide();
    }
    if (params_.loading && !showsLoadingStatus_ && params_.loadingStatus) {
        timer_->start(kLoadingStatusDelay, [this] {
            showsLoadingStatus_ = true;
            switchTo(slot());
        });
    }
    switchTo(slot());
    // The first slot shows at once.
    if (!slides_.empty()) slides_.back()->controller->setValue(1);
}

NullStatusSwitcher::~NullStatusSwitcher() {
    // The timer's callback uses this object, so it must not fire once destruction has begun.
    timer_->cancel();
}

// Loading outranks the other states, and searching counts only together with empty: a search with
// hits still shows the content.
std::optional<NullStatusSlot> NullStatusSwitcher::slot() const {
    if (!loaded_ && !showsLoadingStatus_) return std::nullopt;
    if (!loaded_) return NullStatusSlot::loading;
    if (params_.empty && params_.searching) return NullStatusSlot::noResults;
    if (params_.empty) return NullStatusSlot::empty;
    return NullStatusSlot::content;
}

void NullStatusSwitcher::setLoading(bool loading) {
    params_.loading = loading;
    refresh(loaded_);
}
void NullStatusSwitcher::setEmpty(bool empty) {
    params_.empty = empty;
    refresh(loaded_);
}
void NullStatusSwitcher::setSearching(bool searching) {
    params_.searching = searching;
    refresh(loaded_);
}

// Callers pass the loaded state from before the change, so the arrival hold is released only on
// the step from loading to loaded. That state is never taken back: a later setLoading(true) keeps
// the content or empty status on show.
void NullStatusSwitcher::refresh(bool wasLoaded) {
    if (!params_.loading) loaded_ = true;
    if (loaded_) timer_->cancel();
    if (hold_ && loaded_ && !wasLoaded) hold_->setReady(true);
    switchTo(slot());
}

QWidget* NullStatusSwitcher::widgetFor(NullStatusSlot slot) {
    switch (slot) {
    case NullStatusSlot::loading:
        return params_.loadingStatus;
    case NullStatusSlot::empty:
        return params_.emptyStatus;
    case NullStatusSlot::noResults:
        // Made on first need and kept, since most of its use is a repeated switch during
        // searching; its title is read from the localizations at that moment.
        if (!noResults_) {
            noResults_ = new NullStatus(
                {.title = UiLocalizations::of(this).noSearchResults(), .illustration = searchIllustration()},
                stage_);
            noResults_->hide();
        }
        return noResults_;
    case NullStatusSlot::content:
        return params_.child;
    }
    return nullptr;
}

// Sends the current slide out and brings the wanted one in on top. Asking for the slot already
// showing returns early, so repeated setter calls do not restart the fade.
void NullStatusSwitcher::switchTo(std::optional<NullStatusSlot> slot) {
    if (!slides_.empty() && slides_.back()->slot == slot &&
        slides_.back()->controller->status() != AnimationStatus::reverse)
        return;
    // Asked anew on each switch, so a changed motion setting also reaches a slide that is reused.
    const auto in = motionDuration(this, 300ms), out = motionDuration(this, 150ms);
    // The current slide leaves.
    if (!slides_.empty()) slides_.back()->controller->reverse();
    // A slide still leaving for this slot comes back; else a new one.
    auto it = std::find_if(slides_.begin(), slides_.end(), [&](const auto& s) { return s->slot == slot; });
    std::unique_ptr<Slide> slide;
    // Reuse keeps a slot to one slide; a second would pull the shared widget out of the first.
    // Going from empty to no results and back within 150 ms turns the leaving slide round, and
    // forward() without a start value continues from where it is.
    if (it != slides_.end()) {
        slide = std::move(*it);
        slides_.erase(it);
    } else {
        slide = std::make_unique<Slide>();
        slide->slot = slot;
        slide->box = new QWidget(stage_);
        slide->widget = slot ? widgetFor(*slot) : nullptr;
        if (slide->widget) {
            slide->widget->setParent(slide->box);
            slide->widget->show();
        }
        slide->controller = new AnimationController({.duration = in, .reverseDuration = out}, slide->box);
        slide->curved =
            new CurvedAnimation(slide->controller, cubic(0.05, 0.7, 0.1, 1.0), cubic(0.42, 0.0, 1.0, 1.0));
        slide->curved->setParent(slide->box);
        new ActivityPresence(slide->curved, slide->box);
        slide->effect = new SwitcherSlideEffect(slide->box);
        slide->box->setGraphicsEffect(slide->effect);
        Slide* raw = slide.get();
        connect(slide->curved, &Animation::valueChanged, this, [raw] {
            const double v = raw->curved->value();
            raw->effect->setPose(v, 0.92 + 0.08 * v);
        });
        connect(slide->controller, &Animation::statusChanged, this, [this, raw](AnimationStatus status) {
            if (status != AnimationStatus::dismissed) return;
            // Gone: the slot's widget goes back to the stage, hidden, for a later switch.
            auto gone =
                std::find_if(slides_.begin(), slides_.end(), [raw](const auto& s) { return s.get() == raw; });
            // The last slide is the current one and stays listed even at zero, so that switchTo()
            // can rely on it.
            if (gone == slides_.end() || gone->get() == slides_.back().get()) return;
            std::unique_ptr<Slide> dead = std::move(*gone);
            slides_.erase(gone);
            if (dead->widget) {
                dead->widget->hide();
                // Taken out of the box first, otherwise deleting the box would delete the widget
                // with it.
                dead->widget->setParent(stage_);
            }
            dead->box->hide();
            // Deferred, because this runs inside a signal from the controller, which is a child of
            // the box.
            dead->box->deleteLater();
        });
        // Sets the starting pose by hand, so the new slide cannot appear at full strength before
        // the first animation tick.
        slide->effect->setPose(0, 0.92);
    }
    slide->controller->setDuration(in);
    slide->controller->setReverseDuration(out);
    slide->box->show();
    slide->box->raise();
    slides_.push_back(std::move(slide));
    slides_.back()->controller->forward();
    // Comes after the push, so that the new box and its widget get their geometry without waiting
    // for a resize.
    placeSlides();
}

QWidget* NullStatusSwitcher::current() const {
    return slides_.empty() ? nullptr : slides_.back()->widget;
}

// The slide just below the current one. After quick switches older slides may still be fading
// further down; they are not reported.
QWidget* NullStatusSwitcher::outgoing() const {
    return slides_.size() < 2 ? nullptr : slides_[slides_.size() - 2]->widget;
}

// A widget without a slide yields 0, the same as one fully faded out.
double NullStatusSwitcher::opacityOf(QWidget* w) const {
    for (const auto& s : slides_)
        if (s->widget == w) return s->curved->value();
    return 0;
}

double NullStatusSwitcher::scaleOf(QWidget* w) const {
    for (const auto& s : slides_)
        if (s->widget == w) return 0.92 + 0.08 * s->curved->value();
    return 0;
}

// Slides lie on top of each other over the whole area, so a switch changes only opacity and scale,
// never the layout.
void NullStatusSwitcher::placeSlides() {
    const QRect area(QPoint(), size());
    if (hold_) hold_->setGeometry(area);
    stage_->setGeometry(area);
    for (const auto& s : slides_) {
        s->box->setGeometry(area);
        if (s->widget) s->widget->setGeometry(area);
    }
}

void NullStatusSwitcher::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSlides();
}

} // namespace vessa
