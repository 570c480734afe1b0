// Every compiled-in catalogue must have the English catalogue's shape: same keys in the same
// order, same arguments, every argument used, no empty text, and plural choices only where the
// locale is meant to have them (on the right argument).
#include "app/l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle::l10n {
namespace {

// Keys whose English text chooses a plural form: the argument that carries the count and the
// catalogues whose message for the key is a plural choice (elsewhere it is a plain template).
struct PluralRow {
    const char* key;
    int countArgument;
    std::set<std::string> locales;
};

const std::vector<PluralRow>& pluralRows() {
    static const std::set<std::string> all{"en", "es", "fr", "ru", "ja", "ko", "zh_CN"};
    static const std::set<std::string> firstGroupAndKo{"en", "es", "fr", "ru", "ko"};
    static const std::set<std::string> shortForms{"en", "es", "fr", "ko"};
    static const std::vector<PluralRow> rows{
        {"accessControlSelectedCount", 1, {"en", "es", "fr"}},
        {"daysAgo", 1, firstGroupAndKo},
        {"daysAgoShort", 1, shortForms},
        {"hoursAgo", 1, firstGroupAndKo},
        {"hoursAgoShort", 1, shortForms},
        {"inviteDays", 1, all},
        {"inviteDaysUnit", 1, all},
        {"inviteMonths", 1, all},
        {"inviteMonthsUnit", 1, all},
        {"inviteRemind", 1, all},
        {"itemsCount", 1, firstGroupAndKo},
        {"minutesAgo", 1, firstGroupAndKo},
        {"minutesAgoShort", 1, shortForms},
        {"monthsAgo", 1, firstGroupAndKo},
        {"monthsAgoShort", 1, shortForms},
        {"secondsCount", 1, firstGroupAndKo},
        {"simplePlanExpiry", 2, {"en"}},
        {"storePeriodMonths", 2, {"en", "es"}},
        {"storeSubscriptionMonths", 1, {"en", "es"}},
        {"yearsAgo", 1, firstGroupAndKo},
        {"yearsAgoShort", 1, firstGroupAndKo},
    };
    return rows;
}

const PluralRow* pluralRow(const std::string& key) {
    for (const auto& row : pluralRows())
        if (key == row.key) return &row;
    return nullptr;
}

bool isSecondGroup(const std::string& locale) {
    return locale == "ja" || locale == "ko" || locale == "zh_CN";
}

// Text that cannot be mistaken for template syntax or for a number.
std::string argumentText(int n) {
    return "<arg" + std::string(1, static_cast<char>('a' + n - 1)) + ">";
}

// The argument list an AppLocalizations member would pass: integers for the count, texts otherwise.
std::vector<MessageArg> argumentsFor(const std::string& key, int count, std::int64_t countValue) {
    const PluralRow* row = pluralRow(key);
    std::vector<MessageArg> args;
    for (int n = 1; n <= count; ++n) {
        if (row && row->countArgument == n)
            args.emplace_back(countValue);
        else
            args.emplace_back(argumentText(n));
    }
    return args;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

std::string joined(const std::vector<std::string>& items) {
    std::ostringstream out;
    for (const auto& item : items)
        out << "\n  " << item;
    return out.str();
}

class CatalogConformance : public ::testing::TestWithParam<const char*> {
protected:
private:
    ServiceScope localeScope_{{currentLocaleService.overrideWithNew()}}; // the tests' own locale
};

TEST_P(CatalogConformance, MatchesTheEnglishCatalogue) {
    const std::string locale = GetParam();
    const MessageLookup* catalog = nullptr;
    try {
        catalog = catalogFor(locale); // reading a catalogue parses every template
    } catch (const std::exception& e) {
        FAIL() << "catalogue " << locale << " does not load: " << e.what();
    }
    if (!catalog) GTEST_SKIP() << "no catalogue compiled in for " << locale;
    const MessageLookup* en = catalogFor("en");
    ASSERT_NE(en, nullptr);
    setCurrentLocale(locale);

    EXPECT_EQ(catalog->localeName(), locale);
    ASSERT_EQ(catalog->keys(), en->keys()) << "keys or their order differ from English";

    // Guards the table above: it must describe the English catalogue too.
    std::vector<std::string> tableMismatches;
    for (const auto& key : en->keys()) {
        const PluralRow* row = pluralRow(key);
        if (en->isPlural(key) != (row != nullptr)) tableMismatches.push_back(key);
    }
    EXPECT_TRUE(tableMismatches.empty())
        << "English plural keys differ from the table:" << joined(tableMismatches);

    std::vector<std::string> empty, argumentCounts, unusedArguments, pluralKinds, countArgument, badOutput,
        pluralForms;
    for (const auto& key : en->keys()) {
        const std::string* raw = catalog->rawTemplate(key);
        if (!raw || raw->empty()) {
            empty.push_back(key);
            continue;
        }

        const int count = en->argumentCount(key);
        if (catalog->argumentCount(key) != count) {
            argumentCounts.push_back(key + " has " + std::to_string(catalog->argumentCount(key)) +
                                     ", English " + std::to_string(count));
            continue;
        }
        std::vector<int> expectedUsed(static_cast<std::size_t>(count));
        std::iota(expectedUsed.begin(), expectedUsed.end(), 1);
        if (catalog->argumentsUsed(key) != expectedUsed) unusedArguments.push_back(key);

        const PluralRow* row = pluralRow(key);
        const bool wantPlural = row && row->locales.count(locale) > 0;
        if (catalog->isPlural(key) != wantPlural) pluralKinds.push_back(key);

        // Formatting must consume all template syntax, insert every text argument and give text.
        std::optional<std::string> text;
        try {
            text = catalog->format(key, argumentsFor(key, count, 2));
        } catch (const std::exception& e) {
            badOutput.push_back(key + ": threw " + e.what());
            continue;
        }
        bool ok = text && !text->empty() && text->find_first_of("{}") == std::string::npos;
        for (int n = 1; ok && n <= count; ++n)
            if (!(row && row->countArgument == n)) ok = text->find(argumentText(n)) != std::string::npos;
        if (!ok) badOutput.push_back(key + ": " + text.value_or("<none>"));

        if (wantPlural && catalog->isPlural(key)) {
            // The choice is made on the count argument: a text there is a type error.
            auto args = argumentsFor(key, count, 2);
            args[static_cast<std::size_t>(row->countArgument - 1)] = std::string("3");
            bool threw = false;
            try {
                (void)catalog->format(key, args);
            } catch (const std::invalid_argument&) {
                threw = true;
            } catch (...) {
            }
            if (!threw) countArgument.push_back(key);

            // The second group keeps only the other form, so 1 reads like any other number.
            if (isSecondGroup(locale)) {
                auto one = catalog->format(key, argumentsFor(key, count, 1));
                auto many = catalog->format(key, argumentsFor(key, count, 987654));
                if (one && many) {
                    replaceAll(*many, "987654", "1");
                    if (*one != *many) pluralForms.push_back(key + ": " + *one + " / " + *many);
                }
            }
        }
    }
    // The product is named in the same texts as in English; the mascot's name only in a key.
    std::vector<std::string> productNames;
    for (const auto& key : en->keys()) {
        const std::string* raw = catalog->rawTemplate(key);
        if (!raw) continue;
        const bool names = raw->find("Orbelle") != std::string::npos;
        if (names != (en->rawTemplate(key)->find("Orbelle") != std::string::npos) ||
            raw->find("Wrenly") != std::string::npos)
            productNames.push_back(key);
    }
    EXPECT_TRUE(productNames.empty()) << "product or mascot named against English:" << joined(productNames);
    EXPECT_TRUE(empty.empty()) << "missing or empty texts:" << joined(empty);
    EXPECT_TRUE(argumentCounts.empty()) << "argument counts differ from English:" << joined(argumentCounts);
    EXPECT_TRUE(unusedArguments.empty()) << "arguments not all used:" << joined(unusedArguments);
    EXPECT_TRUE(pluralKinds.empty()) << "plural choice present or missing against the table:"
                                     << joined(pluralKinds);
    EXPECT_TRUE(countArgument.empty()) << "plural choice not on the count argument:" << joined(countArgument);
    EXPECT_TRUE(badOutput.empty()) << "templates that leave braces or drop arguments when formatted:"
                                   << joined(badOutput);
    EXPECT_TRUE(pluralForms.empty()) << "plural forms beyond other:" << joined(pluralForms);
}

INSTANTIATE_TEST_SUITE_P(Catalogues, CatalogConformance,
                         ::testing::Values("es", "fr", "ja", "ko", "ru", "zh_CN"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace orbelle::l10n
