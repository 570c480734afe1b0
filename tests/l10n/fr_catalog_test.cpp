#include "l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::l10n {
namespace {

using namespace std::string_literals;

constexpr std::string_view kNbsp = "\u00a0";

struct Row {
    std::string_view key;
    std::vector<MessageArg> args;
    std::string expected;
};

class FrenchCatalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousLocale_ = currentLocale();
        setCurrentLocale("fr");
        fr_ = catalogFor("fr");
        ASSERT_NE(fr_, nullptr);
    }
    void TearDown() override { setCurrentLocale(previousLocale_); }

    std::string text(std::string_view key, const std::vector<MessageArg>& args = {}) const
    {
        const auto result = fr_->format(key, args);
        EXPECT_TRUE(result.has_value()) << key;
        return result.value_or("<missing " + std::string(key) + ">");
    }

    void expectTexts(const std::vector<Row>& rows) const
    {
        for (const auto& row : rows)
            EXPECT_EQ(text(row.key, row.args), row.expected) << row.key;
    }

    const MessageLookup* fr_ = nullptr;

private:
    std::string previousLocale_;
};

TEST_F(FrenchCatalog, ServesFrench)
{
    EXPECT_EQ(fr_->localeName(), "fr");
    EXPECT_EQ(fr_->keys().size(), 1301u);
}

// Rows of every shape: no-break spaces before punctuation, repeated and five arguments,
// line breaks and leading/trailing blanks, French quotation marks.
TEST_F(FrenchCatalog, GivenRowsProduceTheirExactTexts)
{
    const std::vector<Row> rows = {
        {"aboutBuildVersion", {"2.4.0"s}, "Compilation 2.4.0"},
        {"failedItem", {"a.yaml"s, "timeout"s}, "a.yaml\u00a0: timeout"},
        {"lineIssueTip", {std::int64_t{7}, "bad"s}, "Ligne 7\u00a0: bad"},
        {"agentPaidInviteesCount", {std::int64_t{3}, std::int64_t{10}}, "Invitations payantes : 3 / 10"},
        {"agentBackupLink", {"https://x.test/a"s}, "Lien d’invitation de secours : https://x.test/a"},
        {"customIssueDialerLoop", {"A"s, "B"s}, "A se connecte via B, qui renvoie à A\u00a0; la connexion boucle"},
        {"deleteMultipTip", {std::int64_t{4}},
         "Voulez-vous vraiment supprimer les éléments sélectionnés (4)\u00a0?"},
        {"networkRequestFailed", {"reset"s}, "Échec de la requête réseau\u00a0: reset"},
        {"agentRulesWithdrawFee", {"¥100"s, "1"s, "2"s},
         "En dessous de ¥100, 1 USDT de frais, offerts à partir de ¥100 ; une adresse qui n’a jamais détenu "
         "d’USDT coûte 2 USDT de plus ;"},
        {"agentRulesExample", {"¥30"s, "¥6"s, "¥60"s, std::int64_t{2}, "¥9"s},
         "Exemple : l’ami A paie ¥30 pour la première fois, vous gagnez ¥6 ; A renouvelle ensuite pour ¥60 et, "
         "si vous êtes L2 à ce moment-là, vous gagnez ¥9."},
        {"agentRulesWithdrawRate", {"7.2"s}, "1 USDT = ¥7.2 ;"},
        {"inviteShareText", {"K7Q"s, "7 jours"s, "https://x.test/r"s},
         "J’utilise Orbelle VPN. Inscris-toi avec mon code K7Q et ta première commande reçoit 7 jours de plus : "
         "https://x.test/r"},
        {"invitePosterHeadline", {"3 jours"s}, "J’utilise Orbelle VPN.\n3 jours offerts pour toi"},
        {"storeReplaceOrderConfirm", {"Pro"s, "Max"s},
         "Annulez la commande impayée « Pro », puis vérifiez le prix et les réductions pour « Max »."},
        {"simpleRemainingPercent", {std::int64_t{42}}, "42% restant"},
        {"platformQrExpiresIn", {std::int64_t{30}}, "Expire dans 30 s"},
        {"trafficTotal", {"3 Go"s}, "Total 3 Go"},
        {"entries", {}, " entrées"},
        {"inviteInviteeGiftLabel", {}, "Un cadeau pour vos amis aussi : "},
        {"inviteHeroTitle", {}, "Invitez des amis,\nprolongez gratuitement"},
        {"platformAuthTagline", {}, "Un geste,\nle monde se rapproche."},
        {"invitePosterHeadlinePlain", {}, "J’utilise Orbelle VPN.\nRejoins-moi"},
        {"helperCorruptTip", {},
         "Service Helper indisponible\u00a0; le mode TUN ne peut pas être activé. Réinstallez Orbelle VPN pour le "
         "rétablir."},
        {"platformAbout", {}, "À propos de Orbelle VPN"},
        {"socks5ChainHelpRoute", {}, "Votre appareil → Nœud Orbelle → Proxy résidentiel → Service étranger"},
        {"brandName", {}, "Orbelle VPN"},
        {"userAgent", {}, "User-Agent"},
    };
    expectTexts(rows);
}

TEST_F(FrenchCatalog, PluralFormsFollowTheFrenchRule)
{
    const std::vector<Row> rows = {
        {"yearsAgo", {std::int64_t{1}}, "il y a 1 an"},
        {"yearsAgo", {std::int64_t{3}}, "il y a 3 ans"},
        {"yearsAgoShort", {std::int64_t{3}}, "il y a 3 a"},
        {"yearsAgoShort", {std::int64_t{1}}, "il y a 1 a"},
        {"accessControlSelectedCount", {std::int64_t{1}}, "1 sélectionnée"},
        {"accessControlSelectedCount", {std::int64_t{5}}, "5 sélectionnées"},
        {"inviteMonths", {std::int64_t{1}}, "1 mois"},
        {"inviteMonths", {std::int64_t{6}}, "6 mois"},
        {"inviteMonthsUnit", {std::int64_t{1}}, "mois"},
        {"inviteMonthsUnit", {std::int64_t{12}}, "mois"},
        {"inviteDaysUnit", {std::int64_t{1}}, "jour"},
        {"inviteDaysUnit", {std::int64_t{5}}, "jours"},
        {"storePeriodMonths", {"Pro"s, std::int64_t{12}}, "Pro · 12 mois"},
        {"storeSubscriptionMonths", {std::int64_t{6}}, "Paiement unique pour 6 mois"},
        {"simplePlanExpiry", {"Pro"s, std::int64_t{12}}, "Pro · 12 jours restants"},
        {"inviteRemind", {std::int64_t{2}, "7 jours"s},
         "2 amis n’ont pas encore commandé. Leur première commande reçoit 7 jours."},
        {"inviteRemind", {std::int64_t{1}, "7 jours"s},
         "1 ami n’a pas encore commandé. Leur première commande reçoit 7 jours."},
        // Whole-valued doubles count as integers; 1.5 is "one" in French; a million is "many",
        // which French messages lack, so it falls back to other.
        {"secondsCount", {2.0}, "2.0 secondes"},
        {"secondsCount", {1.5}, "1.5 seconde"},
        {"itemsCount", {std::int64_t{1000000}}, "1000000 éléments"},
    };
    expectTexts(rows);
}

// French puts 0 in the one category, so those forms must show the count rather than a spelt 1.
TEST_F(FrenchCatalog, ZeroShowsZero)
{
    const std::vector<Row> rows = {
        {"daysAgo", {std::int64_t{0}}, "il y a 0 jour"},
        {"hoursAgo", {std::int64_t{0}}, "il y a 0 heure"},
        {"minutesAgo", {std::int64_t{0}}, "il y a 0 minute"},
        {"monthsAgo", {std::int64_t{0}}, "il y a 0 mois"},
        {"yearsAgo", {std::int64_t{0}}, "il y a 0 an"},
        {"inviteDays", {std::int64_t{0}}, "0 jour"},
        {"itemsCount", {std::int64_t{0}}, "0 élément"},
        {"secondsCount", {std::int64_t{0}}, "0 seconde"},
        {"inviteRemind", {std::int64_t{0}, "7 jours"s},
         "0 ami n’a pas encore commandé. Leur première commande reçoit 7 jours."},
        {"accessControlSelectedCount", {std::int64_t{0}}, "0 sélectionnée"},
        {"daysAgoShort", {std::int64_t{0}}, "il y a 0 j"},
        {"secondsCount", {0.0}, "0.0 seconde"},
    };
    expectTexts(rows);
}

TEST_F(FrenchCatalog, PluralCountMustBeANumber)
{
    const std::vector<MessageArg> args = {"3"s};
    EXPECT_THROW((void)fr_->format("yearsAgo", args), std::invalid_argument);
}

// The no-break space before ":", ";", "?" (and inside « ») belongs to a fixed set of rows;
// everywhere else the space is an ordinary one.
TEST_F(FrenchCatalog, NoBreakSpacesStandInExactlyTheirRows)
{
    constexpr std::array<std::string_view, 35> nbspRows = {
        "cacheCorrupt", "changeProxyFailedTip", "clearDataFailed", "coreBlockedByPolicyTip",
        "customIssueCoreRejected", "customIssueDialerLoop", "customIssueGroupLoop", "customIssueInvalidFilter",
        "customIssueMissingProviders", "customIssueMissingProxies", "customIssueNoProxySource",
        "databaseWriteFailedTip", "deleteMultipTip", "dialerProxyLoopStopped", "discardChanges", "failedItem",
        "helperCorruptTip", "installedAppsPermissionDeniedMessage", "launchInterruptedTip", "lineIssueTip",
        "localNetworkDeniedTip", "networkRequestFailed", "resetPageChangesTip", "ruleActionDomainWildcardDesc",
        "ruleActionInUserDesc", "ruleActionIpCidr6Desc", "ruleActionProcessNameDesc",
        "ruleActionProcessNameRegexDesc", "ruleActionProcessNameWildcardDesc",
        "ruleActionProcessPathWildcardDesc", "ruleActionRematchNameDesc", "ruleActionRuleSetDesc",
        "ruleActionSubRuleDesc", "ruleSetMixedTip", "saveChanges"};
    const auto listed = [&](std::string_view key) {
        return std::find(nbspRows.begin(), nbspRows.end(), key) != nbspRows.end();
    };
    const auto count = [](std::string_view s, std::string_view what) {
        std::size_t n = 0;
        for (auto pos = s.find(what); pos != std::string_view::npos; pos = s.find(what, pos + what.size()))
            ++n;
        return n;
    };
    for (const auto& key : fr_->keys()) {
        const std::string_view raw = *fr_->rawTemplate(key);
        const bool hasNbsp = raw.find(kNbsp) != std::string_view::npos;
        EXPECT_EQ(hasNbsp, listed(key)) << key;
        if (!listed(key)) {
            for (std::string_view tight : {"\u00a0:", "\u00a0;", "\u00a0?"})
                EXPECT_EQ(raw.find(tight), std::string_view::npos) << key;
        } else {
            for (std::string_view loose : {" :", " ;", " ?"})
                EXPECT_EQ(raw.find(loose), std::string_view::npos) << key;
        }
    }
    for (std::string_view wildcard :
         {"ruleActionDomainWildcardDesc", "ruleActionProcessNameWildcardDesc", "ruleActionProcessPathWildcardDesc"})
        EXPECT_EQ(count(*fr_->rawTemplate(wildcard), kNbsp), 2u) << wildcard;
}

// Only these rows keep the English text; every other row is translated.
TEST_F(FrenchCatalog, RowsEqualToEnglishAreExactlyTheListedOnes)
{
    const MessageLookup* en = catalogFor("en");
    ASSERT_NE(en, nullptr);
    const std::vector<std::string_view> expected = {
        "action", "agentWithdrawalLine", "app", "arguments", "auto", "brandName", "cache", "compact",
        "destination", "direct", "global", "hex", "internet", "inviteRecords", "liquidGlass", "local",
        "matchTarget", "minutes", "mitm", "mitmModule", "mitmModules", "mode", "monochromeScheme", "obfs",
        "options", "platformDeviceQuotaShort", "platformNotificationImportant", "platformNotifications", "plugin",
        "port", "ports", "regex", "restoreStrategyCompatible", "root", "saturation", "script",
        "simpleRegionEurope", "simpleTotalTraffic", "sniffer", "socks5ChainHelpLiveTitle", "source", "standard",
        "storeCoupon", "storeTotal", "style", "total", "trafficTotal", "transport", "ultra", "url", "userAgent"};
    std::vector<std::string_view> equal;
    for (const auto& key : fr_->keys()) {
        const std::string* english = en->rawTemplate(key);
        ASSERT_NE(english, nullptr) << key;
        if (*english == *fr_->rawTemplate(key))
            equal.push_back(key);
    }
    EXPECT_EQ(equal, expected);
}

TEST_F(FrenchCatalog, RuleTextExampleMatchesTheEnglishOne)
{
    const std::string english = *catalogFor("en")->rawTemplate("ruleTextInvalid");
    const auto example = english.substr(english.find("DOMAIN,"));
    const std::string french = text("ruleTextInvalid");
    EXPECT_TRUE(french.ends_with(example)) << french;
    EXPECT_TRUE(french.starts_with("La règle doit commencer par un type pris en charge")) << french;
}

} // namespace
} // namespace orbelle::l10n
