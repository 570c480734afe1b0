/*
 * Checks that a label offers its full title as a tooltip message only while its text is cut, and
 * that each change is signalled once. A resize does not update the label directly: its report is
 * applied when events are processed, so the test resizes, processes events and then reads the
 * state. Deleting the label with a report still waiting closes the test.
 */
#include "vessa_ui/controls/tooltip_text.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/theme.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vessa;

TEST(TooltipTextTest, OffersTheTooltipOnlyWhileCutOneChangeAtATime) {
    // Declared before the window, so it is destroyed after the widgets that may use it.
    ManualFrameClock clock(std::chrono::microseconds(5000));
    QWidget window;
    new Theme(std::make_shared<const ThemeData>(), &window);
    const QString title = "Route every connection of the selected applications through the proxy";
    auto* label = new TooltipLabel(title, &window);
    QSignalSpy changes(label, &TooltipText::cutChanged);
    EXPECT_EQ(label->text()->effective().maxLines, 2);
    EXPECT_EQ(label->text()->effective().overflow, TextOverflow::ellipsis);

    window.show(); // the label's layout works once shown
    label->resize(2000, 200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(label->isCut());
    EXPECT_TRUE(label->params().message.isEmpty());
    EXPECT_EQ(changes.count(), 0);

    // Narrow and wide again before the reports are applied: nothing changes at all.
    label->resize(60, 200);
    label->resize(2000, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);

    // The narrow width still holds when the report is applied this time, so exactly one change is
    // counted.
    label->resize(60, 200);
    QCoreApplication::processEvents();
    ASSERT_TRUE(label->isCut());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(label->params().message, title);
    EXPECT_FALSE(label->params().preferBelow);
    EXPECT_EQ(label->text()->accessibleDescription(), title);
    // A new string while cut becomes the new message.
    label->setText(title + " and back");
    // No events are processed before this check: setText must update the message by itself.
    EXPECT_EQ(label->params().message, title + " and back");

    label->resize(4000, 200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(label->isCut());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(label->params().message.isEmpty());
    EXPECT_TRUE(label->text()->accessibleDescription().isEmpty());

    // Removed with a report pending: the report is dropped.
    label->resize(60, 200);
    delete label;
    QCoreApplication::processEvents();
    EXPECT_FALSE(clock.hasTickers());
}
