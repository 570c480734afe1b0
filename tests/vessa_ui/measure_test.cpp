/*
 * Checks text measuring and the scopes through which widgets inherit values from their ancestors.
 * A lookup walks up from a widget to the nearest scope of its kind; depending on the scope,
 * finding none throws or gives a default. Some lookups also register the reader, which is then
 * told when the value it read changes, and the tests count those notices. The last test covers the
 * caching of built widgets by their dependencies.
 */
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/primary_scroll_controller.h"
#include "vessa_ui/text/measure.h"
#include "vessa_ui/theme/app_text_style.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace vessa;

TEST(MeasureTest, LineHeightsAndListRows) {
    QWidget root;
    Measure normal(&root, 1.0);
    EXPECT_DOUBLE_EQ(normal.textHeight(AppTextStyle::body), 22.0);
    EXPECT_DOUBLE_EQ(normal.textHeight(AppTextStyle::caption1), 16.0);
    // 22 + 20 = 42 is below the minimum, so the row stays at 56. At 1.8 the line is 39.6, and 39.6
    // + 20 = 59.6 passes it.
    EXPECT_DOUBLE_EQ(normal.listRowHeight(), 56.0);
    // The row grows once the scaled body line passes 36: 22 × 1.8 = 39.6.
    Measure large(&root, 1.8);
    EXPECT_DOUBLE_EQ(large.listTitleHeight(), 39.6);
    EXPECT_DOUBLE_EQ(large.listRowHeight(), 59.6);
    EXPECT_EQ(large.sizeCacheCount(), 1u); // one "X" per style, heights cached per step
    large.textHeight(AppTextStyle::body);
    EXPECT_EQ(large.sizeCacheCount(), 1u);
}

TEST(MeasureTest, SizesAreCachedAndFlushedWhole) {
    QWidget root;
    Measure measure(&root, 1.0);
    const TextStyle body = AppTextStyle::body.of(&root);
    const QSizeF two = measure.computeTextSize("first line\nsecond line", body);
    EXPECT_DOUBLE_EQ(two.height(), 44.0);
    // The limit of one line cuts the second line off, so the height halves and the width can only
    // shrink or stay.
    const QSizeF one = measure.computeTextSize("first line\nsecond line", body, 1);
    EXPECT_DOUBLE_EQ(one.height(), 22.0);
    EXPECT_LE(one.width(), two.width());
    EXPECT_GT(measure.computeTextSize("a much longer line of text", body).width(),
              measure.computeTextSize("short", body).width());

    Measure fresh(&root, 1.0);
    for (int i = 0; i < 512; ++i)
        fresh.computeTextSize(QString::number(i), body);
    EXPECT_EQ(fresh.sizeCacheCount(), 512u);
    // A repeated text must be found before the size limit is looked at; otherwise this call would
    // flush a full cache.
    fresh.computeTextSize("511", body);
    EXPECT_EQ(fresh.sizeCacheCount(), 512u);
    fresh.computeTextSize("the 513th", body);
    // The cache holds 512 entries. The next new text empties it whole and is then stored, which
    // leaves one.
    EXPECT_EQ(fresh.sizeCacheCount(), 1u);
}

TEST(MeasureTest, ScopeIsRequired) {
    QWidget root;
    auto* child = new QWidget(&root);
    // There is no default measure, so a lookup without a scope is an error and not a silent
    // fallback.
    EXPECT_THROW(MeasureScope::of(child), std::logic_error);
    auto* scope = new MeasureScope(Measure::of(&root, 1.2), &root);
    EXPECT_DOUBLE_EQ(MeasureScope::of(child).textScaleFactor(), 1.2);
    int calls = 0;
    // The watch is set once the scope exists, and the count covers changes only, not the value
    // present at the start.
    watchScope<MeasureScope>(child, [&] { ++calls; });
    scope->setValue(scope->value()); // the same object: nothing to tell
    scope->setValue(Measure::of(&root, 1.0));
    EXPECT_EQ(calls, 1);
}

TEST(ViewScopeTest, AspectsNotifyOnlyTheirDependents) {
    QWidget root;
    auto* mobileReader = new QWidget(&root);
    auto* controlsReader = new QWidget(&root);
    auto* wholeReader = new QWidget(&root);
    auto* quietReader = new QWidget(&root);
    // The two lookups differ without a scope: the mobile flag throws, while the window controls
    // fall back to an empty size.
    EXPECT_THROW(ViewScope::isMobileOf(mobileReader), std::logic_error);
    EXPECT_EQ(ViewScope::windowControlsOf(controlsReader), QSizeF());
    auto* scope = new ViewScope({QSizeF(800, 600), false, QSizeF(72, 28), QSizeF()}, &root);
    // Each of these reads registers its widget for one aspect, or for the whole data with of().
    // isMobileView() answers without registering.
    EXPECT_FALSE(ViewScope::isMobileOf(mobileReader));
    EXPECT_EQ(ViewScope::windowControlsOf(controlsReader), QSizeF(72, 28));
    EXPECT_EQ(ViewScope::of(wholeReader)->size, QSizeF(800, 600));
    EXPECT_FALSE(isMobileView(quietReader));

    std::map<QWidget*, int> calls;
    // Counts change events per widget and returns false, so the events still reach the widgets.
    struct Counter : QObject {
        std::map<QWidget*, int>* calls;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == ViewScope::changeEventType()) ++(*calls)[static_cast<QWidget*>(o)];
            return false;
        }
    } counter;
    counter.calls = &calls;
    // Installed after the first reads, so the counts start from zero changes.
    for (QWidget* w : {mobileReader, controlsReader, wholeReader, quietReader})
        w->installEventFilter(&counter);

    scope->setData({QSizeF(500, 600), false, QSizeF(72, 28), QSizeF()}); // size only
    // Checked right after setData with no event loop in between, so the notice has to be delivered
    // at once and not queued.
    EXPECT_EQ(calls[wholeReader], 1);
    EXPECT_EQ(calls[mobileReader], 0);
    scope->setData({QSizeF(500, 600), true, QSizeF(72, 28), QSizeF()});
    EXPECT_EQ(calls[mobileReader], 1);
    EXPECT_EQ(calls[controlsReader], 0);
    // The reader of the whole data hears of every change, here the second, while the controls
    // reader is left alone because 72 x 28 stayed the same.
    EXPECT_EQ(calls[wholeReader], 2);
    EXPECT_EQ(calls[quietReader], 0); // read without listening
    scope->setData({QSizeF(500, 600), true, QSizeF(72, 30), QSizeF()});
    EXPECT_EQ(calls[controlsReader], 1);
    EXPECT_EQ(calls[mobileReader], 1);
}

TEST(InheritedScopesTest, DefaultsOutsideAndValuesInside) {
    QWidget root;
    auto* child = new QWidget(&root);
    EXPECT_EQ(BottomInsetScope::of(child), 0.0);
    EXPECT_FALSE(TopInsetScope::of(child));
    EXPECT_FALSE(FloatingBarScope::of(child));
    EXPECT_FALSE(SheetProvider::of(child));
    EXPECT_FALSE(SheetOverhangScope::of(child));
    EXPECT_FALSE(SheetOverhangScope::fillsDetentOf(child));
    EXPECT_FALSE(SheetScrollScope::of(child));
    EXPECT_TRUE(PageActivityScope::isActiveOf(child));
    EXPECT_FALSE(ItemPositionProvider::of(child));
    // Without a SheetScrollScope a plain controller at offset 0 is made; with one, the scope's
    // factory is called instead, which made counts.
    EXPECT_EQ(sheetScrollController(child)->initialScrollOffset(), 0.0);

    new BottomInsetScope(84.0, &root);
    new TopInsetScope(12.0, &root);
    new FloatingBarScope(60.0, &root);
    new SheetProvider(SheetType::formSheet, &root);
    DoubleNotifier lift(3.0);
    new SheetOverhangScope(SheetOverhang{&lift, true}, &root);
    int made = 0;
    new SheetScrollScope(
        [&](double offset) {
            ++made;
            return std::make_unique<ScrollController>(offset);
        },
        &root);
    auto* activity = new PageActivityScope(false, &root);
    new ItemPositionProvider(ItemPosition::end, &root);
    EXPECT_EQ(BottomInsetScope::of(child), 84.0);
    EXPECT_EQ(TopInsetScope::of(child), 12.0);
    EXPECT_EQ(FloatingBarScope::of(child), 60.0);
    EXPECT_EQ(SheetProvider::of(child)->type(), SheetType::formSheet);
    EXPECT_EQ(SheetOverhangScope::of(child), &lift);
    EXPECT_FALSE(SheetOverhangScope::fillsDetentOf(child));
    EXPECT_TRUE(sheetScrollController(child));
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(PageActivityScope::isActiveOf(child));
    EXPECT_EQ(ItemPositionProvider::of(child)->position(), ItemPosition::end);
    // Reading the activity registers the child for changes. Asking for a scroll controller does
    // not, so a later change of factory would not notify it.
    EXPECT_TRUE(activity->hasDependent(child));
    EXPECT_FALSE(static_cast<SheetScrollScope*>(Scope::nearest(child, SheetScrollScope::scopeKind()))
                     ->hasDependent(child));
}

TEST(MemoBuilderTest, RebuildsOnlyForDifferentDependencies) {
    // The built widgets belong to whoever places them, here `owner`: a replaced one is only
    // scheduled for deletion, and the last one is the caller's.
    QWidget owner;
    MemoBuilder memo;
    int builds = 0;
    auto make = [&] {
        ++builds;
        return new QWidget(&owner);
    };
    QWidget* first = memo.build({1, QString("a")}, make);
    EXPECT_EQ(memo.build({1, QString("a")}, make), first);
    EXPECT_EQ(builds, 1);
    QWidget* second = memo.build({1, QString("b")}, make);
    // The first widget is not freed yet, so the new one cannot happen to get its address and the
    // comparison is reliable.
    EXPECT_NE(second, first);
    // Drops the remembered dependencies, so the next call builds again although they are equal:
    // the third build.
    memo.invalidate();
    memo.build({1, QString("b")}, make);
    EXPECT_EQ(builds, 3);

    QWidget row;
    // Keeping alive is opt-in: a widget asks for it only after going through keep().
    EXPECT_FALSE(KeepScope::wantsKeepAlive(&row));
    EXPECT_TRUE(KeepScope::wantsKeepAlive(KeepScope::keep(&row)));
}
