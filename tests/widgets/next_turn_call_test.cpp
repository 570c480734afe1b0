/*
 * Checks a deferred call that is asked for now and runs when the event loop next turns. Requests
 * made within one turn collapse into one call, and either a cancel or the end of the context
 * object drops it.
 */
#include "app/widgets/next_turn_call.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <memory>

using orbelle::NextTurnCall;

TEST(NextTurnCallTest, RunsOnceOnTheNextTurnUnlessCancelledOrItsContextIsGone) {
    int calls = 0;
    QObject context;
    NextTurnCall call(&context, [&] { ++calls; });
    call.schedule();
    call.schedule();
    EXPECT_TRUE(call.pending());
    EXPECT_EQ(calls, 0) << "never within the turn that asked";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "two asks, one call";
    EXPECT_FALSE(call.pending());

    call.schedule();
    call.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "a cancelled call does not run";
    call.schedule();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2) << "asking again after a cancel schedules again";

    int orphanCalls = 0;
    auto owner = std::make_unique<QObject>();
    auto orphan = std::make_unique<NextTurnCall>(owner.get(), [&] { ++orphanCalls; });
    orphan->schedule();
    // The context dies first, with the call still pending, so destroying the NextTurnCall
    // afterwards must cope with a context that no longer exists.
    owner.reset();
    orphan.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(orphanCalls, 0) << "nothing runs once the context is gone";
}
