#include "tests/support/kit_testing.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/sliver_viewport.h"
#include "vessa_ui/scrolling/vessa_list_view.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

using namespace vessa;

namespace {
// A 100-high header, list A (100 rows in padding 16) and list B (50 rows) in a 400 x 600 viewport.
class SliverViewportTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(400, 600);
        auto* header = new test::KitBox({400, 100});
        header->setObjectName("header");
        box = static_cast<SliverBox*>(view.addSliver(std::make_unique<SliverBox>(header)));
        auto a = std::make_unique<SliverVessaList>(rows(100, "a", 98));
        listA = a.get();
        view.addSliver(std::make_unique<SliverPadding>(QMarginsF(16, 16, 16, 16), std::move(a)));
        auto b = std::make_unique<SliverVessaList>(rows(50, "b"));
        listB = b.get();
        view.addSliver(std::move(b));
        view.show();
        view.layoutSlivers();
    }
    // Rows 72 high (`tall` measures 100, against the estimate of 72).
    SliverVessaListArgs rows(int count, QString name, int tall = -1) {
        SliverVessaListArgs args;
        args.itemCount = count;
        args.itemBuilder = [name, tall](QWidget* parent, int index) -> QWidget* {
            auto* row = new test::KitBox({400, index == tall ? 100 : 72}, parent);
            row->setObjectName(name + QString::number(index));
            return row;
        };
        return args;
    }
    void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ManualFrameClock clock{std::chrono::microseconds(16000)};
    SliverViewport view;
    SliverBox* box = nullptr;
    SliverVessaList* listA = nullptr;
    SliverVessaList* listB = nullptr;
};
} // namespace

TEST_F(SliverViewportTest, SliversFollowOneAnotherAndJumpsBuildOnlyTheRowsThere) {
    ScrollPosition* p = view.position();
    EXPECT_EQ(box->child()->geometry(), QRect(0, 0, 400, 100));
    ASSERT_NE(listA->rowOf(0), nullptr);
    // Inside the padding: 16 in from each side.
    EXPECT_EQ(listA->rowOf(0)->geometry(), QRect(16, 116, 368, 72));
    EXPECT_EQ(listB->rowCount(), 0);
    EXPECT_DOUBLE_EQ(p->maxScrollExtent(), 100 + 16 + 100 * 72 + 16 + 50 * 72 - 600);

    // Something deep inside a row of A asks to be kept; the row survives the jump, hidden.
    QPointer<QWidget> kept = listA->rowOf(0);
    KeepScope::keep(new QWidget(kept));
    QPointer<QWidget> dropped = listA->rowOf(1);

    // Row 25 of B starts at 100 + 16 + 7,200 + 16 + 25 x 72.
    p->jumpTo(9132);
    flush();
    ASSERT_NE(listB->rowOf(25), nullptr);
    EXPECT_EQ(listB->rowOf(25)->geometry(), QRect(0, 0, 400, 72));
    EXPECT_EQ(listB->rowOf(0), nullptr);
    // A list scrolled past keeps only its last row, which tells where it ends.
    EXPECT_EQ(listA->rowCount(), 1);
    EXPECT_NE(listA->rowOf(99), nullptr);
    EXPECT_LT(listB->rowCount(), 20);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(kept->isVisible());
    EXPECT_FALSE(dropped);
    // The header stays built, off screen.
    EXPECT_LT(box->child()->geometry().bottom(), 0);

    p->jumpTo(0);
    EXPECT_EQ(listA->rowOf(0), kept.data());
    EXPECT_TRUE(kept->isVisible());
}

TEST_F(SliverViewportTest, ACorrectionInAnEarlierListKeepsBothListsStillAndJoined) {
    ScrollPosition* p = view.position();
    // Row 99 of A by the estimates; building the rows above it measures row 98 at 100.
    p->jumpTo(100 + 16 + 99 * 72);
    EXPECT_DOUBLE_EQ(p->pixels(), 100 + 16 + 99 * 72 + 28);
    ASSERT_NE(listA->rowOf(99), nullptr);
    EXPECT_EQ(listA->rowOf(99)->geometry().top(), 0);
    EXPECT_EQ(listA->rowOf(98)->geometry(), QRect(16, -100, 368, 100));
    // B starts right after A's bottom padding.
    ASSERT_NE(listB->rowOf(0), nullptr);
    EXPECT_EQ(listB->rowOf(0)->geometry().top(), 72 + 16);
    EXPECT_DOUBLE_EQ(p->maxScrollExtent(), 100 + 16 + 100 * 72 + 28 + 16 + 50 * 72 - 600);

    // The lists laid out again in that round lay out once more after it: nothing moves.
    QCoreApplication::sendPostedEvents(&view, QEvent::LayoutRequest);
    EXPECT_DOUBLE_EQ(p->pixels(), 100 + 16 + 99 * 72 + 28);
    EXPECT_EQ(listB->rowOf(0)->geometry().top(), 72 + 16);
    // Once the scrollbar has faded nothing ticks.
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(SliverViewportTest, ReversedTheSliversRunUpFromTheBottom) {
    view.setReverse(true);
    QCoreApplication::sendPostedEvents(&view, QEvent::LayoutRequest);
    EXPECT_EQ(box->child()->geometry(), QRect(0, 500, 400, 100));
    EXPECT_EQ(listA->rowOf(0)->geometry(), QRect(16, 600 - 116 - 72, 368, 72));
    view.position()->jumpTo(9132);
    ASSERT_NE(listB->rowOf(25), nullptr);
    EXPECT_EQ(listB->rowOf(25)->geometry(), QRect(0, 600 - 72, 400, 72));
}

TEST_F(SliverViewportTest, ScreenReadersSeeOneListWithRowsNumberedAcrossItsLists) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(list->tableInterface()->rowCount(), 150);
    // The header keeps its usual interface and comes first.
    ASSERT_GE(list->childCount(), 2);
    EXPECT_EQ(list->child(0)->object(), box->child());
    EXPECT_EQ(list->child(0)->tableCellInterface(), nullptr);
    EXPECT_EQ(list->child(1)->object(), listA->rowOf(0));

    // A row kept off screen is not heard; the rows of the second list follow all of the first's.
    QPointer<QWidget> kept = listA->rowOf(0);
    KeepScope::keep(kept);
    view.position()->jumpTo(9132);
    flush();
    QAccessibleInterface* cell = list->tableInterface()->cellAt(125, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->object(), listB->rowOf(25));
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 125);
    for (int i = 0; i < list->childCount(); ++i)
        EXPECT_NE(list->child(i)->object(), kept.data()) << i;
}

TEST(SliverPaintOffsetTest, ClampsToThePaintedAndCachedRegions) {
    SliverConstraints c;
    c.scrollOffset = 50;
    c.remainingPaintExtent = 600;
    c.cacheOrigin = -50;
    c.remainingCacheExtent = 900;
    EXPECT_DOUBLE_EQ(sliverPaintOffset(c, 0, 100), 50);
    EXPECT_DOUBLE_EQ(sliverPaintOffset(c, 0, 1000), 600);
    EXPECT_DOUBLE_EQ(sliverCacheOffset(c, 0, 100), 100);
    EXPECT_DOUBLE_EQ(sliverCacheOffset(c, 800, 2000), 100);
}
