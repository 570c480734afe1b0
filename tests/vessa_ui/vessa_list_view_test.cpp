#include "support/kit_testing.h"
#include "vessa_ui/frame_clock.h"
#include "vessa_ui/scroll_position.h"
#include "vessa_ui/vessa_list_view.h"
#include "vessa_ui/view_scope.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vessa;

namespace {
class VessaListViewTest : public ::testing::Test {
protected:
    std::unique_ptr<VessaListView> makeList(
        int count, double spacing = 0, std::function<int(int)> heightOf = [](int) { return 72; }) {
        VessaListArgs args;
        args.itemCount = count;
        args.spacing = spacing;
        args.itemBuilder = [this, heightOf](QWidget* parent, int index) {
            ++built;
            auto* row = new test::KitBox({400, heightOf(index)}, parent);
            row->setObjectName(QString::number(index));
            return static_cast<QWidget*>(row);
        };
        auto list = std::make_unique<VessaListView>(std::move(args));
        list->resize(400, 600);
        list->show();
        list->layoutRows();
        return list;
    }
    void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        for (int i = 0; i < 600 && clock.hasTickers(); ++i)
            clock.advance(std::chrono::milliseconds(16));
        flush();
    }
    ManualFrameClock clock{std::chrono::microseconds(16000)};
    int built = 0;
};
} // namespace

TEST_F(VessaListViewTest, JumpsBuildOnlyTheRowsThereAndRowsOffScreenGo) {
    auto list = makeList(10000);
    EXPECT_NE(list->rowOf(0), nullptr);
    EXPECT_EQ(list->rowOf(0)->geometry(), QRect(0, 0, 400, 72));
    EXPECT_DOUBLE_EQ(list->position()->maxScrollExtent(), 10000 * 72 - 600);

    built = 0;
    list->position()->jumpTo(360000);
    flush();
    EXPECT_LT(built, 30);
    ASSERT_NE(list->rowOf(5000), nullptr);
    EXPECT_EQ(list->rowOf(5000)->geometry().top(), 0);
    EXPECT_EQ(list->rowOf(5000)->property("vessaListIndex").toInt(), 5000);
    EXPECT_EQ(list->rowOf(0), nullptr); // destroyed once off screen
    EXPECT_LT(list->rowCount(), 30);
}

TEST_F(VessaListViewTest, MeasuredRowsAboveKeepTheVisibleRowsStill) {
    auto list = makeList(10000, 0, [](int index) { return index == 4999 ? 100 : 72; });
    list->position()->jumpTo(360000);
    ASSERT_NE(list->rowOf(5000), nullptr);
    EXPECT_DOUBLE_EQ(list->position()->pixels(), 360028);
    EXPECT_EQ(list->rowOf(5000)->geometry().top(), 0);
    EXPECT_EQ(list->rowOf(4999)->geometry(), QRect(0, -100, 400, 100));
}

TEST_F(VessaListViewTest, SpacingPlacesSpacersBetweenItems) {
    auto list = makeList(3, 8);
    ASSERT_NE(list->rowOf(2), nullptr);
    EXPECT_EQ(list->rowOf(0)->geometry(), QRect(0, 0, 400, 72));
    EXPECT_EQ(list->rowOf(1)->geometry(), QRect(0, 80, 400, 72));
    EXPECT_EQ(list->rowOf(2)->geometry(), QRect(0, 160, 400, 72));
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->rowOf(2)->property("vessaListIndex").toInt(), 2);
}

TEST_F(VessaListViewTest, WheelKeysAndKeptRows) {
    auto list = makeList(200);
    KeepScope::keep(list->rowOf(1));
    QPointer<QWidget> kept = list->rowOf(1);

    QWheelEvent wheel(QPointF(200, 300), list->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.get(), &wheel);
    settle();
    EXPECT_GT(list->position()->pixels(), 0);

    const double before = list->position()->pixels();
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &pageDown);
    settle();
    EXPECT_NEAR(list->position()->pixels(), before + 480, 1e-9);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &end);
    settle();
    EXPECT_DOUBLE_EQ(list->position()->pixels(), 200 * 72 - 600);
    EXPECT_NE(list->rowOf(199), nullptr);
    // The kept row survived off screen, hidden, and comes back on the way up.
    EXPECT_TRUE(kept);
    EXPECT_FALSE(kept->isVisible());
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &home);
    settle();
    EXPECT_EQ(list->rowOf(1), kept.data());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(VessaListViewTest, ShrinkingTheCountKeepsTheOffsetInRange) {
    auto list = makeList(200);
    list->position()->jumpTo(200 * 72 - 600);
    list->setItemCount(20);
    flush();
    EXPECT_DOUBLE_EQ(list->position()->maxScrollExtent(), 20 * 72 - 600);
    EXPECT_LE(list->position()->pixels(), 20 * 72 - 600);
    EXPECT_NE(list->rowOf(19), nullptr);
    EXPECT_EQ(list->rowOf(19)->geometry().bottom() + 1, 600);
}

TEST_F(VessaListViewTest, TouchAndMouseDragsAndAFlingScrollTheRows) {
    auto list = makeList(500);
    test::kitTouchDown(list.get(), {200, 400});
    for (int y = 380; y >= 200; y -= 20) {
        clock.advance(std::chrono::milliseconds(16));
        test::kitTouchMove(list.get(), {200, y});
    }
    EXPECT_DOUBLE_EQ(list->position()->pixels(), 200);
    ASSERT_NE(list->rowOf(3), nullptr);
    EXPECT_EQ(list->rowOf(3)->geometry().top(), 3 * 72 - 200);
    // Lifted while moving fast: the list flings on and comes to rest on the clock.
    clock.advance(std::chrono::milliseconds(16));
    test::kitTouchUp(list.get(), {200, 200});
    EXPECT_TRUE(clock.hasTickers());
    settle();
    EXPECT_GT(list->position()->pixels(), 260);
    EXPECT_FALSE(clock.hasTickers());

    const double before = list->position()->pixels();
    test::kitMouseDown(list.get(), {200, 300});
    test::kitMouseMove(list.get(), {200, 301});
    test::kitMouseMove(list.get(), {200, 360});
    clock.advance(std::chrono::milliseconds(200));
    test::kitMouseUp(list.get(), {200, 360});
    EXPECT_NEAR(list->position()->pixels(), before - 60, 1.0);
    settle();
}
