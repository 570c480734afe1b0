#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/elastic_button.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/foundation/frame_clock.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;

TEST(ElasticPressTest, SwellIsCappedAtAQuarter) {
    struct Case {
        QRectF bounds;
        double scale;
    };
    const Case cases[] = {
        {{0, 0, 40, 40}, 1.25},  // 16 / 40 = 0.4, capped
        {{0, 0, 200, 44}, 1.08}, // 16 / 200
        {{0, 0, 64, 200}, 1.08}, // the longest side counts
        {{0, 0, 0, 0}, 1.0},     // nothing to swell
    };
    for (const Case& c : cases)
        EXPECT_NEAR(elasticScale(c.bounds, 1.0, 16), c.scale, 1e-12) << c.bounds.width();
    EXPECT_NEAR(elasticScale({0, 0, 200, 44}, 0.5, 16), 1.04, 1e-12);

    // Full press of a 40 × 40 box: 50 × 50 about the same centre.
    const QTransform t = elasticPressTransform({0, 0, 40, 40}, 1.0, {}, 16);
    EXPECT_EQ(t.mapRect(QRectF(0, 0, 40, 40)), QRectF(-5, -5, 50, 50));
    // A pull stretches along itself and moves the box: 8 right on a 40-wide box.
    const QRectF pulled =
        elasticPressTransform({0, 0, 40, 40}, 0.0, {8, 0}, 16).mapRect(QRectF(0, 0, 40, 40));
    EXPECT_NEAR(pulled.width(), 40 * 1.1, 1e-9);
    EXPECT_NEAR(pulled.height(), 40, 1e-9);
    EXPECT_NEAR(pulled.center().x(), 28, 1e-9);
}

TEST(ElasticPressTest, PullsRubberBandTowardsTheirLimit) {
    const QRectF bounds(0, 0, 160, 48);
    const double limit = elasticPullLimit(bounds, std::nullopt);
    EXPECT_DOUBLE_EQ(limit, 0.21875 * 48);
    EXPECT_EQ(elasticPullLimit(bounds, 3.0), 3.0);

    // Outside only: nothing while inside; 10 px past the right edge pulls by the band of 10.
    EXPECT_EQ(elasticPull({150, 20}, {10, 10}, bounds, true, std::nullopt), QPointF(0, 0));
    const QPointF past = elasticPull({170, 20}, {10, 10}, bounds, true, std::nullopt);
    EXPECT_NEAR(past.x(), 0.55 * 10 / (0.55 * 10 / limit + 1), 1e-12);
    EXPECT_EQ(past.y(), 0.0);
    // From the press origin otherwise, both ways.
    const QPointF left = elasticPull({0, 30}, {20, 20}, bounds, false, std::nullopt);
    EXPECT_NEAR(left.x(), -elasticRubberBand(20, limit), 1e-12);
    EXPECT_GT(left.y(), 0);
    // Near zero the slope is 0.55; far away it never reaches the limit.
    EXPECT_NEAR(elasticRubberBand(0.001, limit) / 0.001, 0.55, 1e-3);
    for (double x : {10.0, 100.0, 1e4, 1e8}) {
        EXPECT_LT(std::abs(elasticRubberBand(x, limit)), limit);
        EXPECT_LT(std::abs(elasticRubberBand(-x, limit)), limit);
    }
    EXPECT_NEAR(elasticRubberBand(1e9, limit), limit, 1e-6);
}

TEST(ElasticPressTest, SpringsOfThePress) {
    const SpringDescription press = elasticPressSpring();
    EXPECT_EQ(press.mass, 1.0);
    EXPECT_EQ(press.stiffness, 311.0);
    EXPECT_NEAR(press.dampingRatio(), 0.593, 1e-3);
    EXPECT_EQ(elasticSettleSpring(), SpringDescription::withDurationAndBounce(0.5, 0.32));
    EXPECT_EQ(elasticTrackSpring(), SpringDescription::withDurationAndBounce(0.12, 0.0));
}

// ---- the widget ----

namespace {
using namespace std::chrono_literals;

// A window with an elastic press of `size` at (40, 40) around a red box.
struct ElasticScene {
    ManualFrameClock clock{std::chrono::microseconds(5000)};
    QWidget window;
    ElasticPress* press;
    QWidget* box;

    explicit ElasticScene(QSize size = QSize(40, 40)) {
        window.resize(200, 140);
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        box = new test::KitBox(size);
        box->setAutoFillBackground(true);
        QPalette red;
        red.setColor(QPalette::Window, Qt::red);
        box->setPalette(red);
        press = new ElasticPress(box, &window);
        press->setGeometry(QRect(QPoint(40, 40), size));
        window.show();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, box->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    }
    // Runs frames until every spring rests, noting the deepest press on the way.
    double settle() {
        double deepest = 0;
        for (int i = 0; i < 400 && clock.hasTickers(); ++i) {
            clock.pump();
            deepest = std::max(deepest, press->liftValue());
        }
        return deepest;
    }
};
} // namespace

TEST(ElasticPressWidgetTest, ShortTapSwellsFullyThenSpringsBack) {
    ElasticScene scene;
    scene.mouse(QEvent::MouseButtonPress, {20, 20});
    scene.clock.pump();
    scene.mouse(QEvent::MouseButtonRelease, {20, 20});
    EXPECT_LT(scene.press->liftValue(), 0.5); // released long before the swell was done
    EXPECT_GE(scene.settle(), 0.975);
    EXPECT_EQ(scene.press->liftValue(), 0.0);
    EXPECT_FALSE(scene.press->pressTransform()->isDeformed());
    EXPECT_FALSE(scene.clock.hasTickers());
    EXPECT_EQ(scene.box->geometry(), QRect(0, 0, 40, 40)); // the layout never moved

    // Another button does nothing.
    scene.mouse(QEvent::MouseButtonPress, {20, 20}, Qt::RightButton);
    EXPECT_FALSE(scene.press->isTracking());
    EXPECT_FALSE(scene.clock.hasTickers());
    scene.mouse(QEvent::MouseButtonRelease, {20, 20}, Qt::RightButton);
}

TEST(ElasticPressWidgetTest, PaintsTheSwollenChildOutsideItsBoundsAndLiveAtRest) {
    ElasticScene scene;
    auto pixel = [&](QPoint at) { return scene.window.grab().toImage().pixelColor(at); };
    EXPECT_EQ(pixel({37, 60}), QColor(Qt::white));
    scene.press->press(scene.box->mapToGlobal(QPointF(20, 20)));
    scene.settle();
    ASSERT_NEAR(scene.press->liftValue(), 1.0, 1e-3);
    // 40 × 40 with swell 16: capped at 1.25, so 5 px on every side.
    EXPECT_EQ(pixel({37, 60}), QColor(Qt::red));
    EXPECT_EQ(pixel({60, 83}), QColor(Qt::red));
    EXPECT_EQ(pixel({60, 87}), QColor(Qt::white));
    const QRectF painted = ElasticPress::paintBoundsOf(scene.box);
    EXPECT_NEAR(painted.width(), 50, 0.1);
    EXPECT_NEAR(painted.center().x(), 20, 1e-6);
    EXPECT_NEAR(painted.center().y(), 20, 1e-6);

    // The picture follows the child's repaints while deformed.
    QPalette blue;
    blue.setColor(QPalette::Window, Qt::blue);
    scene.box->setPalette(blue);
    EXPECT_EQ(pixel({37, 60}), QColor(Qt::blue));

    scene.press->release();
    scene.settle();
    EXPECT_EQ(pixel({37, 60}), QColor(Qt::white));
    EXPECT_EQ(pixel({41, 60}), QColor(Qt::blue));
    EXPECT_EQ(ElasticPress::paintBoundsOf(scene.box), QRectF(0, 0, 40, 40));
}

TEST(ElasticPressWidgetTest, DragsPullWithARubberBand) {
    ElasticScene scene(QSize(160, 48));
    const double limit = 0.21875 * 48;
    scene.mouse(QEvent::MouseButtonPress, {80, 24});
    for (int dx = 10; dx <= 400; dx += 10) {
        scene.clock.advance(10ms);
        scene.mouse(QEvent::MouseMove, {80 + dx, 24});
    }
    scene.clock.advance(1s);
    EXPECT_NEAR(scene.press->pullValue().x(), elasticRubberBand(400, limit), 1e-3);
    EXPECT_LT(scene.press->pullValue().x(), limit);
    EXPECT_NEAR(scene.press->pullValue().y(), 0, 1e-9);
    scene.mouse(QEvent::MouseButtonRelease, {480, 24});
    scene.settle();
    EXPECT_EQ(scene.press->pullValue(), QPointF(0, 0));

    // Outside only: moving about inside pulls nothing; 10 px past the right edge pulls a little.
    scene.press->setOutsideOnly(true);
    scene.press->press(scene.box->mapToGlobal(QPointF(80, 24)));
    scene.press->drag(scene.box->mapToGlobal(QPointF(150, 40)));
    scene.clock.advance(1s);
    EXPECT_EQ(scene.press->pullValue(), QPointF(0, 0));
    scene.press->drag(scene.box->mapToGlobal(QPointF(170, 24)));
    scene.clock.advance(1s);
    EXPECT_NEAR(scene.press->pullValue().x(), 0.55 * 10 / (0.55 * 10 / limit + 1), 1e-3);
    scene.press->release();
    scene.settle();
    EXPECT_FALSE(scene.clock.hasTickers());
}

TEST(ElasticPressWidgetTest, HoverRegionsAreCounted) {
    ElasticScene scene;
    auto* row = new QWidget;
    auto* a = new ElasticHover(new QWidget, row);
    auto* b = new ElasticHover(new QWidget, row);
    scene.press->setChild(row);
    auto enter = [](QWidget* w) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &e);
    };
    auto leave = [](QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    };
    enter(a);
    enter(b);
    enter(b); // already counted
    EXPECT_EQ(scene.press->hoverCount(), 2);
    leave(a);
    scene.settle();
    EXPECT_NEAR(scene.press->hoverValue(), 0.4, 1e-3);
    // Swells the child partway: lift 0.4 of a full press.
    EXPECT_NEAR(scene.press->pressTransform()->lift(), 0.4, 1e-3);
    delete b; // a region going away while hovered counts as leaving
    EXPECT_EQ(scene.press->hoverCount(), 0);
    scene.press->hover(false); // more leaves than entries: still none
    EXPECT_EQ(scene.press->hoverCount(), 0);
    scene.settle();
    EXPECT_EQ(scene.press->hoverValue(), 0.0);

    // Switched off, hovering swells nothing.
    scene.press->setPressEnabled(false);
    enter(a);
    scene.settle();
    EXPECT_EQ(scene.press->hoverValue(), 0.0);
}

TEST(ElasticPressWidgetTest, HitPointsOfTheDeformedChild) {
    const QTransform swollen = elasticPressTransform({0, 0, 40, 40}, 1.0, {}, 16); // -5..45
    struct Case {
        QTransform transform;
        QPointF point;
        std::optional<QPointF> hit;
    };
    const Case cases[] = {
        {swollen, {20, 20}, QPointF(20, 20)}, // inside: as it is
        {swollen, {-3, 20}, QPointF(0, 20)},  // on the swollen part: clamped in
        {swollen, {44, 44}, QPointF(40 - 1e-10, 40 - 1e-10)},
        {swollen, {-6, 20}, std::nullopt},         // beyond the painted box
        {QTransform(), {-3, 20}, QPointF(-3, 20)}, // at rest: the plain test
    };
    for (const Case& c : cases)
        EXPECT_EQ(PressTransform::hitPoint(c.transform, {40, 40}, c.point), c.hit) << c.point.x();
}

TEST(ElasticPressWidgetTest, ElasticButtonTurnsThePressLookOff) {
    ManualFrameClock clock;
    QWidget window;
    auto* button = new FilledButton("Go", [] {});
    auto* elastic = new ElasticButton(button, &window);
    EXPECT_EQ(button->resolved().pressLook, PressLook::none);
    EXPECT_EQ(elastic->swell(), 16);
    EXPECT_TRUE(elastic->pressEnabled());
    EXPECT_FALSE(elastic->outsideOnly());
}

namespace {
// A white window with a red elastic box of 40 × 40 in a box just as big (which would clip its swell),
// and a plain neighbour to its left that records the presses it gets.
struct TightElasticScene {
    class Recorder : public QWidget {
    public:
        using QWidget::QWidget;
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent* e) override {
            ++presses;
            e->accept();
        }
    };

    ManualFrameClock clock{std::chrono::microseconds(5000)};
    QWidget window;
    Recorder* tight;
    Recorder* neighbour;
    ElasticPress* press;
    QWidget* box;

    TightElasticScene() {
        window.resize(200, 140);
        window.setAutoFillBackground(true);
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        neighbour = new Recorder(&window);
        neighbour->setGeometry(0, 0, 60, 140);
        tight = new Recorder(&window);
        tight->setGeometry(60, 50, 40, 40);
        box = new test::KitBox(QSize(40, 40));
        box->setAutoFillBackground(true);
        QPalette red;
        red.setColor(QPalette::Window, Qt::red);
        box->setPalette(red);
        press = new ElasticPress(box, tight);
        press->setGeometry(0, 0, 40, 40);
        window.show();
    }
    QColor pixel(QPoint at) { return window.grab().toImage().pixelColor(at); }
    void settle() {
        for (int i = 0; i < 400 && clock.hasTickers(); ++i)
            clock.pump();
    }
};
} // namespace

TEST(ElasticPressWidgetTest, TheSwellOverflowsATightParentAndTakesPressesThere) {
    TightElasticScene scene;
    scene.press->press(scene.box->mapToGlobal(QPointF(20, 20)));
    scene.settle();
    ASSERT_NEAR(scene.press->liftValue(), 1.0, 1e-3);
    // 5 px around on every side, though the parent is only as big as the box.
    EXPECT_EQ(scene.pixel({57, 70}), QColor(Qt::red));
    EXPECT_EQ(scene.pixel({80, 47}), QColor(Qt::red));
    EXPECT_EQ(scene.pixel({80, 93}), QColor(Qt::red));
    EXPECT_EQ(scene.pixel({80, 97}), QColor(Qt::white));
    EXPECT_EQ(scene.pixel({53, 70}), QColor(Qt::white));
    const QRegion overflow = scene.press->pressTransform()->overflowRegion();
    EXPECT_TRUE(overflow.contains(scene.window.mapToGlobal(QPoint(57, 70))));
    EXPECT_FALSE(overflow.contains(scene.window.mapToGlobal(QPoint(80, 70))));

    // Painting stays put while nothing changes (the overflow asks for no repaints of its own).
    auto* layer = scene.window.findChild<QWidget*>("press-paint-layer");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    scene.window.grab();
    QCoreApplication::processEvents();
    scene.window.grab();
    QCoreApplication::processEvents();
    EXPECT_FALSE(scene.clock.hasTickers());

    // A press on the swollen part over the neighbour (Qt hands it to the neighbour) reaches the box.
    scene.press->release();
    scene.clock.pump();
    ASSERT_TRUE(scene.press->pressTransform()->isDeformed());
    test::kitMouseDown(scene.neighbour, {57, 70});
    EXPECT_EQ(scene.neighbour->presses, 0);
    EXPECT_TRUE(scene.press->isTracking());
    test::kitMouseMove(scene.neighbour, {50, 70});
    test::kitMouseUp(scene.neighbour, {50, 70});
    EXPECT_FALSE(scene.press->isTracking());
    // Beyond the swell the neighbour keeps its presses.
    test::kitClick(scene.neighbour, {40, 70});
    EXPECT_EQ(scene.neighbour->presses, 1);
    // A finger on the swollen part reaches the box too.
    scene.press->press(scene.box->mapToGlobal(QPointF(20, 20)));
    scene.settle();
    scene.press->release();
    scene.clock.pump();
    test::kitTouchDown(&scene.window, {57, 70});
    EXPECT_TRUE(scene.press->isTracking());
    test::kitTouchUp(&scene.window, {57, 70});
    EXPECT_FALSE(scene.press->isTracking());
    EXPECT_EQ(scene.neighbour->presses, 1);

    scene.settle();
    EXPECT_FALSE(scene.press->pressTransform()->isDeformed());
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(scene.pixel({57, 70}), QColor(Qt::white));
    EXPECT_EQ(scene.pixel({61, 70}), QColor(Qt::red));
    // At rest nothing is redirected.
    test::kitClick(scene.neighbour, {57, 70});
    EXPECT_EQ(scene.neighbour->presses, 2);
}

TEST(ElasticPressWidgetTest, AScrollViewCutsTheOverflow) {
    TightElasticScene scene;
    // The same box in a viewport that scrolls: what lies outside the viewport stays cut.
    auto* area = new QScrollArea(&scene.window);
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(120, 50, 40, 40);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* red = new test::KitBox(QSize(40, 40));
    red->setAutoFillBackground(true);
    red->setPalette(scene.box->palette());
    auto* scrolled = new ElasticPress(red);
    area->setWidget(scrolled);
    area->show();
    scrolled->press(red->mapToGlobal(QPointF(20, 20)));
    scene.settle();
    ASSERT_TRUE(scrolled->pressTransform()->isDeformed());
    EXPECT_TRUE(scrolled->pressTransform()->overflowRegion().isEmpty());
    EXPECT_EQ(scene.pixel({117, 70}), QColor(Qt::white));
    scrolled->release();
    scene.settle();
}

TEST(ElasticPressWidgetTest, AHoverHoldsWhileTheMouseIsOverTheSwollenPart) {
    TightElasticScene scene;
    auto* hover = new ElasticHover(new test::KitBox(QSize(40, 40)));
    scene.press->setChild(hover);
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), hover->mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(hover, &enter);
    scene.settle();
    ASSERT_NEAR(scene.press->hoverValue(), 0.4, 1e-3); // 40 × 1.1: 2 px around
    // Off the hover region but on the swell: it holds.
    QCursor::setPos(scene.window.mapToGlobal(QPoint(59, 70)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hover, &leave);
    EXPECT_EQ(scene.press->hoverCount(), 1);
    auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(scene.window.mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(scene.neighbour, &move);
    };
    moveTo({58, 70});
    EXPECT_EQ(scene.press->hoverCount(), 1);
    // Off the swell too: the hover ends and the child springs back.
    moveTo({50, 70});
    EXPECT_EQ(scene.press->hoverCount(), 0);
    scene.settle();
    EXPECT_FALSE(scene.press->pressTransform()->isDeformed());
    EXPECT_FALSE(scene.clock.hasTickers());
}
