/*
 * Tests how interface texts are found from a widget: the lookup goes up through the parents to the
 * nearest scope and falls back to the shared English texts when there is none. A marked instance
 * prefixes each text, so an answer such as "page:search" tells which scope it came from. The last
 * test also replaces a scope's instance and counts how often a watching widget is told.
 */
#include "vessa_ui/foundation/ui_localizations.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace vessa;

namespace {

// Every text with a marker in front, so a test sees which instance answered.
class MarkedUiLocalizations final : public UiLocalizations {
public:
    explicit MarkedUiLocalizations(QString mark) : mark_(std::move(mark)) {}
    QString more() const override { return mark_ + "more"; }
    QString select() const override { return mark_ + "select"; }
    QString close() const override { return mark_ + "close"; }
    QString dialog() const override { return mark_ + "dialog"; }
    QString showMore() const override { return mark_ + "showMore"; }
    QString showLess() const override { return mark_ + "showLess"; }
    QString search() const override { return mark_ + "search"; }
    QString cut() const override { return mark_ + "cut"; }
    QString copy() const override { return mark_ + "copy"; }
    QString paste() const override { return mark_ + "paste"; }
    QString selectAll() const override { return mark_ + "selectAll"; }
    QString clearSearch() const override { return mark_ + "clearSearch"; }
    QString noSearchResults() const override { return mark_ + "noSearchResults"; }

private:
    QString mark_;
};

} // namespace

TEST(UiLocalizationsTest, EnglishWithoutAScope) {
    QWidget root;
    auto* child = new QWidget(&root);
    EXPECT_EQ(UiLocalizations::maybeOf(child), nullptr);
    const UiLocalizations& texts = UiLocalizations::of(child);
    // Compares addresses, not texts: the fallback must be the one shared English object.
    EXPECT_EQ(&texts, &UiLocalizations::english());
    // showMore and showLess read Expand and Collapse, so the expected words cannot be derived from
    // the method names.
    const std::pair<QString, QString> expected[] = {
        {texts.more(), "More"},
        {texts.select(), "Select"},
        {texts.close(), "Close"},
        {texts.dialog(), "Dialog"},
        {texts.showMore(), "Expand"},
        {texts.showLess(), "Collapse"},
        {texts.search(), "Search"},
        {texts.cut(), "Cut"},
        {texts.copy(), "Copy"},
        {texts.paste(), "Paste"},
        {texts.selectAll(), "Select all"},
        {texts.clearSearch(), "Clear search"},
        {texts.noSearchResults(), "No matching results"},
    };
    for (const auto& [actual, english] : expected)
        EXPECT_EQ(actual, english);
    // A null widget is accepted and gets the English texts as well.
    EXPECT_EQ(UiLocalizations::of(nullptr).close(), "Close");
}

TEST(UiLocalizationsTest, NearestScopeAnswersAndANewInstanceReachesItsReaders) {
    QWidget root;
    auto* page = new QWidget(&root);
    auto* field = new QWidget(page);
    // Created after page and field, yet found from both host and descendants, so a scope need not
    // exist before the widgets below it.
    auto* scope = new UiLocalizationsScope(std::make_shared<MarkedUiLocalizations>("root:"), &root);
    EXPECT_EQ(UiLocalizations::of(field).clearSearch(), "root:clearSearch");
    EXPECT_EQ(UiLocalizations::of(&root).more(), "root:more"); // the host sees its own scope

    // A nearer scope wins below it.
    new UiLocalizationsScope(std::make_shared<MarkedUiLocalizations>("page:"), page);
    EXPECT_EQ(UiLocalizations::of(field).search(), "page:search");
    EXPECT_EQ(UiLocalizations::of(&root).search(), "root:search");

    int calls = 0;
    auto* reader = new QWidget(&root);
    // The reader sits beside page under root, so it depends on the root scope and the page scope
    // does not reach it.
    watchScope<UiLocalizationsScope>(reader, [&] { ++calls; });
    scope->setValue(scope->value()); // the same instance: nothing to tell
    EXPECT_EQ(calls, 0);
    scope->setValue(std::make_shared<MarkedUiLocalizations>("next:"));
    // One replacement gives exactly one call, and the lookup below already returns the new
    // instance's text.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(UiLocalizations::of(reader).cut(), "next:cut");
}
