#pragma once
// A small widget that opens its page by growing into it: the page route measures where the closed
// widget sits, lifts that widget (with its state) into the route and zooms a rounded, shadowed frame
// from the closed rectangle to the full page while cross-fading the two. A swipe back shrinks the
// page as a card that follows the finger and then chases the closed rectangle. The frames are pure
// functions of the route's value; the route and its view apply them.
#include "vessa_ui/card_transition.h"
#include "vessa_ui/deferred_push.h"
#include "vessa_ui/page_routes.h"
#include "vessa_ui/simulation.h"
#include "vessa_ui/swipe_back.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vessa {

namespace open_container {

const SpringDescription& openSpring();        // 340 ms, no bounce
const SpringDescription& closeSpring();       // 340 ms, bounce 0.08
const SpringDescription& morphSpring();       // 400 ms: the route value during a drag dismissal
const SpringDescription& chaseScaleSpring();  // 420 ms, bounce 0.2
const SpringDescription& chasePlaceSpring();  // 450 ms, bounce 0.18
const SpringDescription& firstFollowSpring(); // 200 ms
const SpringDescription& returnSpring();      // 250 ms
// The open spring's stiffness × 0.016: the opening speed per unit of distance left.
double openSpeed();

struct ZoomFrame {
    QRectF rect;
    double radius = 0;
    double blur = 0;
    double drop = 0;
    // This frame plus (to − from) × t, member by member.
    ZoomFrame movedBy(double t, const ZoomFrame& from, const ZoomFrame& to) const;
    bool operator==(const ZoomFrame&) const = default;
};

struct ZoomEnds {
    QRectF closed;
    QRectF open;
    double closedRadius = 0;
    double openRadius = 0;
};

// The zoom while opening: the page grows from the closed width about a moving centre.
ZoomFrame openingFrame(const ZoomEnds& ends, double v);
// Plain interpolation while closing.
ZoomFrame closingFrame(const ZoomEnds& ends, double v);
// What was on screen when an opening was reversed; the closing continues from it.
struct ZoomCut {
    double value;
    ZoomFrame closing;
    ZoomFrame opening;
};
ZoomCut cutAt(const ZoomEnds& ends, double v);
ZoomFrame closingFrameAfterCut(const ZoomEnds& ends, double v, const ZoomCut& cut);

// A swipe in progress: the page shrinks with the offset about the grab point.
ZoomFrame draggedFrame(QSizeF page, QPointF dragOffset, QPointF grabPoint, bool vertical, bool rightToLeft);
// The dismissal after a swipe: scale and centre chased towards the closed rectangle.
ZoomFrame dismissalFrame(const ZoomEnds& ends, double v, double scale, QPointF centre);

// The closed child fades out over the first 65 % of the way, the open page in.
double closedOpacity(double v, bool completed);
double openOpacity(double v, bool completed);

// Where the finger takes the page: up to 0.6 of the extent as it is, rubber-banded beyond and the
// other way; across the axis rubber-banded.
QPointF swipeTarget(QPointF offset, double width, double extent, bool vertical);
// Pops when the offset along the axis plus a tenth of the velocity reaches 150.
bool swipePops(double offsetAlong, double velocityAlong);

// The route's value falls on the morph spring while scale and centre chase the closed rectangle at
// that value, integrated in steps of at most 1/480 s.
class DragDismissSimulation : public Simulation {
public:
    using Target = std::function<std::pair<double, QPointF>(double x)>;
    DragDismissSimulation(double value, double scale, double scaleVelocity, QPointF centre,
                          QPointF centreVelocity, Target target);
    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double time) const override;
    double scaleAt(double time) const;
    QPointF centreAt(double time) const;

private:
    void advance(double time) const;
    SpringSimulation inner_;
    Target target_;
    mutable double scale_, scaleVelocity_;
    mutable QPointF centre_, centreVelocity_;
    mutable double time_ = 0;
};

} // namespace open_container

} // namespace vessa
