/*
 * Checks that the widget kit sees the application's own translations through an adapter over
 * AppLocalizations. A delegate load returns that adapter and also makes the named locale current,
 * so kit texts, catalogue texts and currentAppLocalizations() have to agree after each load. One
 * test reads the texts through a scope placed in a widget tree, and the last checks how a locale
 * string is split. Because the current locale is shared state, the tests that load one use a
 * fixture that resets it.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_ui_localizations.h"
#include "app/l10n/locale.h"
#include "app/l10n/localization_delegate.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace orbelle {
namespace {

// The reset runs on both sides of each test: before it, so that a locale left by an earlier test
// has no effect, and after it, so that a locale loaded here does not reach later tests.
class AppUiTexts : public ::testing::Test {
protected:
    void SetUp() override { l10n::resetLocalizationStateForTesting(); }
    void TearDown() override { l10n::resetLocalizationStateForTesting(); }
};

TEST_F(AppUiTexts, KitTextsAreTheCatalogueTextsAndFollowALocaleChange) {
    const auto texts = appUiLocalizationsDelegate().load({"en", {}, {}});
    const vessa::UiLocalizations& kit = *texts;
    // Both columns are read anew on each call, so the same check can run again after the locale
    // has changed.
    const auto expectCatalogue = [&] {
        const AppLocalizations& l = texts->localizations();
        const std::pair<QString, std::string> pairs[] = {
            {kit.more(), l.more()},
            {kit.select(), l.select()},
            {kit.close(), l.close()},
            {kit.dialog(), l.dialog()},
            {kit.showMore(), l.showMore()},
            {kit.showLess(), l.showLess()},
            {kit.search(), l.search()},
            {kit.cut(), l.cut()},
            {kit.copy(), l.copy()},
            {kit.paste(), l.paste()},
            {kit.selectAll(), l.selectAll()},
            {kit.clearSearch(), l.clearSearch()},
            {kit.noSearchResults(), l.noSearchResults()},
        };
        for (const auto& [shown, catalogue] : pairs)
            EXPECT_EQ(shown.toStdString(), catalogue);
    };
    expectCatalogue();
    EXPECT_EQ(kit.showMore(), "Expand");
    EXPECT_EQ(kit.noSearchResults(), "No matching results");

    AppLocalizations::load(std::string_view("fr")); // the same instance now answers in French
    expectCatalogue();
    // Needed because expectCatalogue() would also pass if both sides had stayed in English.
    EXPECT_NE(kit.close(), "Close");
}

TEST_F(AppUiTexts, DelegateSupportsByLanguageAndNeverReloads) {
    const AppUiLocalizationsDelegate& delegate = appUiLocalizationsDelegate();
    EXPECT_TRUE(delegate.isSupported({"zh", {}, "TW"}));
    EXPECT_TRUE(delegate.isSupported({"en", {}, "GB"}));
    EXPECT_FALSE(delegate.isSupported({"de", {}, {}}));
    EXPECT_FALSE(delegate.shouldReload(delegate));
    // Each load is a catalogue load: the locale it names becomes the current one.
    const auto japanese = delegate.load({"ja", {}, {}});
    const std::string cancel = currentAppLocalizations().cancel();
    EXPECT_NE(cancel, "Cancel");
    EXPECT_EQ(japanese->localizations().cancel(), cancel);
    delegate.load({"en", {}, "US"});
    EXPECT_EQ(currentAppLocalizations().cancel(), "Cancel");
}

TEST_F(AppUiTexts, AppLocalizationsOfReadsTheScopeAboveAWidget) {
    QWidget root;
    auto* page = new QWidget(&root);
    // With no scope above the page the lookup throws. The scope added next hangs on root, so
    // finding it from page shows that the search climbs the parents.
    EXPECT_THROW(appLocalizationsOf(page), std::logic_error);
    new vessa::UiLocalizationsScope(appUiLocalizationsDelegate().load({"es", {}, {}}), &root);
    EXPECT_EQ(appLocalizationsOf(page).cancel(), currentAppLocalizations().cancel());
    EXPECT_EQ(vessa::UiLocalizations::of(page).search(),
              QString::fromStdString(appLocalizationsOf(page).search()));
}

TEST(GetLocaleForString, PartsAreTakenAsTheyAre) {
    using l10n::Locale;
    struct Case {
        std::optional<std::string> text;
        std::optional<Locale> locale;
    };
    // Two parts are language and country, and a third goes between them as the script. Letter case
    // is kept, so "EN_us" stays "EN" and "us", while four parts or no text at all give no locale.
    const Case cases[] = {
        {"zh_CN", Locale{"zh", {}, "CN"}}, {"zh_Hans_CN", Locale{"zh", "Hans", "CN"}},
        {"en", Locale{"en", {}, {}}},      {"EN_us", Locale{"EN", {}, "us"}},
        {"", Locale{"", {}, {}}},          {"a_b_c_d", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getLocaleForString(c.text), c.locale) << c.text.value_or("(none)");
}

} // namespace
} // namespace orbelle
