/*
 * Drives a locale from its name to the text shown. Loading canonicalizes the name, makes it
 * current and registers the closest catalogue; messages then come from that catalogue, or from
 * built-in English when none matches. The current locale and the registered catalogues are
 * process-wide, so tests that load derive from a fixture that resets them. The template tests
 * build small catalogues of their own and depend only on the current locale, which picks the
 * plural rule.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_names.h"
#include "app/l10n/localization_delegate.h"
#include "app/l10n/message_lookup.h"
#include "app/l10n/message_registry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orbelle::l10n {
namespace {

// An omitted part stays nullopt, which differs from an empty string: loc("en", {}, "US") has no
// script, while loc("en", {}, "") has a country that is present but empty.
Locale loc(std::string language, std::optional<std::string> script = {},
           std::optional<std::string> country = {}) {
    return Locale{std::move(language), std::move(script), std::move(country)};
}

// Resets on both sides: before, because plain TEST cases also change the current locale, and
// after, so that loaded state doesn't reach them.
class Localization : public ::testing::Test {
protected:
    void SetUp() override { resetLocalizationStateForTesting(); }
    void TearDown() override { resetLocalizationStateForTesting(); }
};

TEST(LocaleNames, CanonicalForm) {
    // Separators become underscores and a short region is uppercased, but a longer second part
    // keeps its case: "fil-ph" gives "fil_PH", "sr-latn" gives "sr_latn".
    const std::pair<const char*, const char*> cases[] = {
        {"C", "en_ISO"},
        {"en", "en"},
        {"en_US", "en_US"},
        {"en-us", "en_US"},
        {"zh_Hans_CN", "zh_Hans_CN"},
        {"fil-ph", "fil_PH"},
        {"english", "english"},
        {"de_ch", "de_CH"},
        {"es_419", "es_419"},
        {"sr-latn", "sr_latn"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(canonicalizedLocale(in), out) << in;
}

TEST(LocaleNames, ShorterForms) {
    EXPECT_EQ(languageAndRegionLocale("zh_Hans_CN"), "zh_CN");
    EXPECT_EQ(languageAndRegionLocale("zh-Hant-tw"), "zh_TW");
    EXPECT_EQ(languageAndRegionLocale("en_US"), "en_US");
    // Only the script is dropped; whatever follows the region is kept.
    EXPECT_EQ(languageAndRegionLocale("sr_Latn_XK_x"), "sr_XK_x");
    EXPECT_EQ(languageOnlyLocale("en_US"), "en");
    EXPECT_EQ(languageOnlyLocale("FIL-PH"), "fil");
    EXPECT_EQ(languageOnlyLocale("EN"), "en");
    // A special case, not a cut to two letters: "english" has no separator either and comes back
    // whole.
    EXPECT_EQ(languageOnlyLocale("invalid"), "in");
    EXPECT_EQ(languageOnlyLocale("english"), "english");
    EXPECT_EQ(languageOnlyLocale("e"), "e");
    EXPECT_EQ(deprecatedLocaleAlias("iw"), "he");
    EXPECT_EQ(deprecatedLocaleAlias("nb"), "no");
    EXPECT_EQ(deprecatedLocaleAlias("en"), std::nullopt);
}

TEST(LocaleNames, VerifiedAgainstTheSevenCatalogues) {
    const auto names = catalogNames();
    // Stands in for the question "is there a catalogue of this name?", which verifiedLocale asks
    // for each candidate. It refers to names, which must outlive it.
    const auto known = [&](std::string_view n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    // Candidates get shorter until one is known: "zh_Hans_CN" matches as "zh_CN", but "zh_TW"
    // shrinks to "zh", which is no catalogue, so nothing is found. "C" fails while its canonical
    // form "en_ISO" reaches "en", so canonicalizing has to come first.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"en_US", "en"},         {"fr_CA", "fr"},
        {"zh_Hans_CN", "zh_CN"}, {"zh_CN", "zh_CN"},
        {"zh-cn", "zh_CN"},      {"en_ISO", "en"},
        {"C", std::nullopt},     {"ru", "ru"},
        {"zh_TW", std::nullopt}, {"zh_Hant_TW", std::nullopt},
        {"zh", std::nullopt},    {"de_DE", std::nullopt},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(verifiedLocale(std::string_view(in), known), out) << in;
    // Deprecated codes and "fallback" are tried last.
    const auto hebrew = [](std::string_view n) { return n == "he"; };
    // Needs two steps: "iw_IL" is shortened to "iw", and only then does the alias give "he".
    EXPECT_EQ(verifiedLocale(std::string_view("iw_IL"), hebrew), "he");
    EXPECT_EQ(verifiedLocale(std::string_view("xx"), [](std::string_view n) { return n == "fallback"; }),
              "fallback");
    // A null name means the current locale. This case has no fixture, so it restores the locale
    // itself.
    setCurrentLocale("ko_KR");
    EXPECT_EQ(verifiedLocale(std::nullopt, known), "ko");
    resetCurrentLocale();
}

TEST_F(Localization, CurrentLocaleStartsAsEnUs) {
    EXPECT_EQ(currentLocale(), "en_US");
    setCurrentLocale("fr");
    EXPECT_EQ(currentLocale(), "fr");
}

TEST_F(Localization, LoadSetsTheCanonicalNameAndTheCatalogue) {
    struct Case {
        Locale locale;
        std::string current;
        bool registered;
        std::string catalog; // the one that serves it (English when not compiled in)
    };
    // The current name keeps script and region even when the catalogue is less specific:
    // zh_Hans_CN stays current but is served by zh_CN. An empty country leaves no trailing
    // underscore.
    const Case cases[] = {
        {loc("en", {}, "US"), "en_US", true, "en"},
        {loc("fr", {}, "CA"), "fr_CA", true, "fr"},
        {loc("zh", "Hans", "CN"), "zh_Hans_CN", true, "zh_CN"},
        {loc("en", {}, ""), "en", true, "en"},
        {loc("zh", {}, "TW"), "zh_TW", false, ""},
        {loc("zh", "Hant", "TW"), "zh_Hant_TW", false, ""},
        {loc("zh"), "zh", false, ""},
        {loc("de", {}, "DE"), "de_DE", false, ""},
        {loc("C"), "en_ISO", true, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.toString());
        const auto l = AppLocalizations::load(c.locale);
        EXPECT_EQ(currentLocale(), c.current);
        // Load has already registered the catalogue, so true means that one exists for the name,
        // not that it was newly added.
        EXPECT_EQ(initializeMessages(c.current), c.registered);
        // Null here covers both a locale without a catalogue and a catalogue that isn't compiled
        // in; in either case the English text must appear.
        const MessageLookup* expected = c.catalog.empty() ? nullptr : catalogFor(c.catalog);
        EXPECT_EQ(currentCatalog(), expected);
        if (!expected) {
            EXPECT_EQ(l.cancel(), "Cancel");
        }
    }
}

// Registration goes by catalogue name, not by locale: en_US and en_GB both end at "en", so the
// list keeps one entry.
TEST_F(Localization, LoadingTwiceKeepsOneRegistration) {
    AppLocalizations::load(loc("en", {}, "US"));
    const auto names = availableCatalogNames();
    EXPECT_EQ(names, (std::vector<std::string>{"en"}));
    AppLocalizations::load(loc("en", {}, "US"));
    EXPECT_EQ(availableCatalogNames(), names);
    AppLocalizations::load("en_GB");
    EXPECT_EQ(availableCatalogNames(), names);
}

TEST_F(Localization, RegisteringACatalogueRefreshesTheLookupCache) {
    AppLocalizations::load("en");
    // Unlike load, this changes the name without registering anything. The null lookup that
    // follows must come before initializeMessages, or no stale cache entry would exist to be
    // refreshed.
    setCurrentLocale("ko");
    EXPECT_EQ(currentCatalog(), nullptr); // remembered: no catalogue for "ko" yet
    EXPECT_TRUE(initializeMessages("ko"));
    EXPECT_EQ(currentCatalog(), catalogFor("ko"));
    EXPECT_EQ(AppLocalizations().cancel(), "취소");
}

TEST_F(Localization, NoLoadMeansEnglishAndNoCurrentInstance) {
    EXPECT_THROW(currentAppLocalizations(), std::logic_error);
    EXPECT_THROW(currentAppLocalizations(), std::logic_error); // tried again, fails again
    EXPECT_EQ(currentCatalog(), nullptr);
    EXPECT_EQ(AppLocalizations().secondsCount(3), "3 seconds");
    // Even a locale without a catalogue creates the current instance.
    AppLocalizations::load("de");
    EXPECT_EQ(currentAppLocalizations().noData(), "No data");
}

TEST_F(Localization, CurrentInstanceFollowsLocaleChanges) {
    AppLocalizations::load("de");
    // The reference is held across the next load on purpose: the same object must survive and
    // answer in the new locale, so callers may keep it.
    const AppLocalizations& current = currentAppLocalizations();
    AppLocalizations::load("en");
    EXPECT_EQ(&currentAppLocalizations(), &current);
    EXPECT_EQ(current.select(), "Select");
    EXPECT_EQ(currentCatalog(), catalogFor("en"));
}

TEST_F(Localization, EnglishFormsFollowTheEnglishRuleWithoutACatalogue) {
    // Portuguese puts 0 and Latvian puts 21 in "one"; the English one form says "1", so it must not
    // be chosen for those counts.
    AppLocalizations::load("pt_BR");
    EXPECT_EQ(AppLocalizations().secondsCount(0), "0 seconds");
    AppLocalizations::load("lv");
    EXPECT_EQ(AppLocalizations().inviteDays(21), "21 days");
    // Shows that the singular is still reachable, so the results above come from the English rule
    // and not from always taking the plural.
    EXPECT_EQ(AppLocalizations().inviteDays(1), "1 day");
}

TEST_F(Localization, CatalogueOfTheLocaleSuppliesItsOwnPluralForms) {
    const MessageLookup* ru = catalogFor("ru");
    if (!ru) GTEST_SKIP() << "Russian catalogue not built in yet";
    const auto l = AppLocalizations::load("ru_RU");
    // In Russian these counts fall in one, few, many and one again. The expected text is read from
    // the catalogue, so rewording a translation doesn't break the test.
    for (std::int64_t n : {1, 3, 5, 21}) {
        const MessageArg args[] = {n};
        EXPECT_EQ(l.secondsCount(n), ru->format("secondsCount", args)) << n;
    }
}

TEST(LocalizationDelegate, SupportedLocales) {
    const auto& supported = AppLocalizationDelegate::supportedLocales();
    // ASSERT stops the test here, since front() and back() on an empty list would be undefined.
    ASSERT_EQ(supported.size(), 7u);
    EXPECT_EQ(supported.front(), loc("en"));
    EXPECT_EQ(supported.back(), loc("zh", {}, "CN"));
    const AppLocalizationDelegate& delegate = appLocalizationDelegate();
    // Support is judged by language alone, so zh_TW passes although only zh_CN is listed;
    // resolveLocale then picks the entry to load.
    EXPECT_TRUE(delegate.isSupported(loc("zh", {}, "TW")));
    EXPECT_TRUE(delegate.isSupported(loc("en", {}, "GB")));
    EXPECT_TRUE(delegate.isSupported(loc("ja", "Jpan", "JP")));
    EXPECT_FALSE(delegate.isSupported(loc("de")));
    EXPECT_FALSE(delegate.isSupported(loc("iw")));
    EXPECT_FALSE(delegate.shouldReload(delegate));
}

TEST(LocalizationDelegate, ResolvesPreferredLocales) {
    const auto& supported = AppLocalizationDelegate::supportedLocales();
    const auto resolve = [&](std::vector<Locale> preferred) { return resolveLocale(preferred, supported); };
    EXPECT_EQ(resolve({loc("zh", {}, "TW")}), loc("zh", {}, "CN"));
    EXPECT_EQ(resolve({loc("zh", "Hans", "CN")}), loc("zh", {}, "CN"));
    EXPECT_EQ(resolve({loc("en", {}, "US")}), loc("en"));
    EXPECT_EQ(resolve({loc("ru")}), loc("ru"));
    EXPECT_EQ(resolve({}), loc("en"));
    EXPECT_EQ(resolve({loc("de", {}, "DE")}), loc("en"));
    // A preference without any match is passed over: de_DE finds nothing, so fr_FR decides and
    // yields "fr".
    EXPECT_EQ(resolve({loc("de", {}, "DE"), loc("fr", {}, "FR")}), loc("fr"));
    EXPECT_EQ(resolve({loc("xx", {}, "CN")}), loc("zh", {}, "CN")); // country only
    // A second locale of the same language may still match more closely.
    const std::vector<Locale> regional = {loc("en"), loc("en", {}, "GB")};
    // en_US matches "en" by language only, while the second preference matches en_GB exactly, and
    // the exact match wins.
    EXPECT_EQ(resolveLocale({loc("en", {}, "US"), loc("en", {}, "GB")}, regional), loc("en", {}, "GB"));
}

TEST_F(Localization, DelegateLoadsThroughTheResolvedLocale) {
    // A saved "zh_TW" loaded directly gives English; through the delegate it resolves to zh_CN.
    AppLocalizations::load("zh_TW");
    EXPECT_EQ(currentCatalog(), nullptr);
    const Locale resolved = resolveLocale({loc("zh", {}, "TW")}, AppLocalizationDelegate::supportedLocales());
    appLocalizationDelegate().load(resolved);
    EXPECT_EQ(currentLocale(), "zh_CN");
    EXPECT_EQ(currentCatalog(), catalogFor("zh_CN"));
}

// ---- templates ---------------------------------------------------------------------------------

MessageLookup sample(std::vector<std::pair<std::string, std::string>> entries) {
    // Templates are parsed on construction, so a malformed one throws here and not in format. The
    // name "xx" doesn't affect plurals.
    return MessageLookup("xx", std::move(entries));
}

TEST(MessageTemplates, ArgumentsPluralsAndLiteralBraces) {
    setCurrentLocale("en");
    const MessageLookup m = sample({
        {"a", "{p2} then {p1} and {p2}"},
        {"b", "{p1} · {p2, plural, one{1 day left} other{{p2} days left}}"},
        {"c", "{name} {p} {p0} {p1,x} {pA} }{"},
        {"d", "{p1, plural, other{{p1}d ago}}"},
        {"e", "x{p3}"},
    });
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Argument numbers are listed once and in ascending order, although the text uses p2, p1, p2.
    EXPECT_EQ(m.argumentsUsed("a"), (std::vector<int>{1, 2}));
    // The count is the highest number used, not how many are used: "x{p3}" needs three arguments.
    EXPECT_EQ(m.argumentCount("e"), 3);
    EXPECT_EQ(m.argumentsUsed("e"), (std::vector<int>{3}));
    EXPECT_TRUE(m.isPlural("b"));
    EXPECT_FALSE(m.isPlural("a"));
    // Braces that don't form a valid placeholder are plain text, so this message formats without
    // arguments.
    EXPECT_EQ(m.argumentCount("c"), 0);

    const MessageArg ab[] = {std::string("x"), std::int64_t{7}};
    EXPECT_EQ(m.format("a", ab), "7 then x and 7");
    const MessageArg plan1[] = {std::string("Pro"), 1.0}, plan0[] = {std::string("Pro"), 0.0};
    EXPECT_EQ(m.format("b", plan1), "Pro · 1 day left");
    EXPECT_EQ(m.format("b", plan0), "Pro · 0.0 days left"); // inserted as given
    EXPECT_EQ(m.format("c"), "{name} {p} {p0} {p1,x} {pA} }{");
    const MessageArg tiny[] = {1e-7}, one[] = {std::int64_t{1}};
    EXPECT_EQ(m.format("d", tiny), "1e-07d ago");
    EXPECT_EQ(m.format("d", one), "1d ago");
    // Too few arguments throw instead of leaving a gap in the text.
    EXPECT_THROW(m.format("a", std::span<const MessageArg>(ab, 1)), std::invalid_argument);
}

TEST(MessageTemplates, BrokenPluralsFailLoudly) {
    // In order: no other form, an unclosed brace, an unaccepted category, a repeated form, and a
    // form without braces.
    for (const char* text : {"{p1, plural, one{x}}", "{p1, plural, other{x}", "{p1, plural, two{x} other{y}}",
                             "{p1, plural, other{x} other{y}}", "{p1, plural, other x}"}) {
        EXPECT_THROW(sample({{"k", text}}), std::invalid_argument) << text;
    }
    EXPECT_THROW(sample({{"k", "a"}, {"k", "b"}}), std::invalid_argument);
}

TEST(MessageTemplates, PluralCategoriesOfTheCurrentLocale) {
    const MessageLookup m = sample({{"k", "{p1, plural, one{one} few{few} many{many} other{other}}"},
                                    {"o", "{p1, plural, one{one} other{other}}"}});
    // The result is dereferenced unchecked, so key must be "k" or "o". Taking n by value gives the
    // span an object that lives through the call.
    const auto form = [&](const char* key, MessageArg n) { return *m.format(key, std::span(&n, 1)); };
    setCurrentLocale("ru");
    for (std::int64_t n : {1, 21})
        EXPECT_EQ(form("k", n), "one") << n;
    for (std::int64_t n : {2, 3, 4, 22, 104})
        EXPECT_EQ(form("k", n), "few") << n;
    // The teens break the last-digit rule: 21 is one and 22 is few, but 11, 12 and 111 are many.
    for (std::int64_t n : {0, 5, 11, 12, 14, 25, 111})
        EXPECT_EQ(form("k", n), "many") << n;
    EXPECT_EQ(form("k", 1.5), "other");
    EXPECT_EQ(form("o", std::int64_t{5}), "other"); // many without a many form
    setCurrentLocale("es");
    EXPECT_EQ(form("k", 1.0), "one");
    EXPECT_EQ(form("k", std::int64_t{0}), "other");
    EXPECT_EQ(form("k", std::int64_t{2}), "other");
    // Spanish puts a round million in many; "o" has no such form, so other is used.
    EXPECT_EQ(form("o", std::int64_t{1000000}), "other");
    setCurrentLocale("fr");
    EXPECT_EQ(form("o", std::int64_t{0}), "one");
    setCurrentLocale("zh_CN");
    EXPECT_EQ(form("k", std::int64_t{1}), "one"); // exactly 1 takes the one form whatever the rule
    EXPECT_EQ(form("k", std::int64_t{2}), "other");
    setCurrentLocale("en_US");
    EXPECT_EQ(form("k", 1.5), "other");
    // Text can't select a plural form, even when it reads as a number.
    EXPECT_THROW(form("k", std::string("1")), std::invalid_argument);
    resetCurrentLocale();
}

} // namespace
} // namespace orbelle::l10n
