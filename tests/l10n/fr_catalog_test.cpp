/*
 * Checks the French message catalog against exact texts and against rules that hold across its
 * keys. A fixture sets the locale to "fr" and fetches the French lookup before each test. Table
 * tests then hand rows of key, arguments and expected text to one helper, which formats each row
 * and compares the strings byte for byte. Other tests walk the catalog's own keys and read the raw
 * templates, either to check spacing before punctuation or to compare them with the English
 * catalog. Several expected values are hand-kept totals or lists, so adding, removing or rewording
 * a message usually means editing a table here as well.
 */
#include "app/l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::l10n {
namespace {

using namespace std::string_literals;

// U+00A0 looks like a plain space in an editor, so it is written as an escape here and in the
// expected texts. In UTF-8 it takes two bytes, which is why it is held as a string and searched
// for as a substring; comparing a single char could not find it.
constexpr std::string_view kNbsp = "\u00a0";

// One table line: a message key, the arguments to format it with, and the exact text that must
// come out. Rows are written as brace lists in this member order, so reordering the members would
// break the tables.
struct FrRow {
    // A view, not a copy. The tables fill it from string literals, which live for the whole
    // program; a key built at run time would have to outlive the row.
    std::string_view key;
    // Matched to the message by position, so order matters. An empty list is used for messages
    // that take no argument.
    std::vector<MessageArg> args;
    std::string expected;
};

// googletest builds a new fixture object for each TEST_F, so the locale override and the catalog
// pointer are set up again for each test and no test depends on another having run first.
class FrenchCatalog : public ::testing::Test {
protected:
    // Runs after the members are constructed, so localeScope_ already exists when the locale is
    // set, and before the test body, which can therefore use fr_ straight away.
    void SetUp() override {
        setCurrentLocale("fr");
        fr_ = catalogFor("fr");
        // A fatal failure in SetUp makes googletest skip the test body. That is what lets the
        // tests dereference fr_ without a null check of their own; a non-fatal EXPECT here would
        // let them run on a null pointer.
        ASSERT_NE(fr_, nullptr);
    }

    // Formats one message and yields a plain string. When format gives no value, the failure is
    // recorded without stopping the test, and a marker such as "<missing entries>" is returned so
    // that the caller's comparison still has something to print. An exception thrown by format is
    // not caught here and ends the calling test.
    std::string text(std::string_view key, const std::vector<MessageArg>& args = {}) const {
        const auto result = fr_->format(key, args);
        EXPECT_TRUE(result.has_value()) << key;
        return result.value_or("<missing " + std::string(key) + ">");
    }

    // Compares each row and carries on after a mismatch, so one run reports all the wrong texts in
    // a table. The key is streamed into the message because the failures share one source line and
    // would otherwise be hard to tell apart. A key with no text fails twice: once inside text(),
    // once in the comparison with the marker.
    void expectTexts(const std::vector<FrRow>& rows) const {
        for (const auto& row : rows)
            EXPECT_EQ(text(row.key, row.args), row.expected) << row.key;
    }

    // Set by SetUp and not deleted by the fixture. It starts as null so that the assertion in
    // SetUp has a defined value to test even before the lookup is assigned.
    const MessageLookup* fr_ = nullptr;

private:
    // Held as a member so that it lives from before SetUp until after the test body. As a local
    // variable in SetUp it would be destroyed before the body ran.
    ServiceScope localeScope_{{currentLocaleService.overrideWithNew()}}; // the tests' own locale
};

TEST_F(FrenchCatalog, ServesFrench) {
    EXPECT_EQ(fr_->localeName(), "fr");
    // An exact total, so a message added to or dropped from the French catalog fails here until
    // the number is changed along with it. The unsigned suffix avoids comparing a signed with an
    // unsigned value.
    EXPECT_EQ(fr_->keys().size(), 1301u);
}

// Rows of every shape: no-break spaces before punctuation, repeated and five arguments,
// line breaks and leading/trailing blanks, French quotation marks.
TEST_F(FrenchCatalog, GivenRowsProduceTheirExactTexts) {
    // The arguments spell out their kind: "..."s for text, std::int64_t for whole numbers. Some
    // rows show how arguments map to the text. agentRulesWithdrawFee uses its first argument twice
    // ("¥100") and the other two once each; agentRulesExample puts its fourth, 2, into "L2".
    // Blanks at either end are part of the text, as in " entrées", so nothing may trim them. An
    // ordinary space and a no-break space before a colon count as different texts: failedItem has
    // the one, agentBackupLink the other.
    const std::vector<FrRow> rows = {
        {"aboutBuildVersion", {"2.4.0"s}, "Compilation 2.4.0"},
        {"failedItem", {"a.yaml"s, "timeout"s}, "a.yaml\u00a0: timeout"},
        {"lineIssueTip", {std::int64_t{7}, "bad"s}, "Ligne 7\u00a0: bad"},
        {"agentPaidInviteesCount", {std::int64_t{3}, std::int64_t{10}}, "Invitations payantes : 3 / 10"},
        {"agentBackupLink", {"https://x.test/a"s}, "Lien d’invitation de secours : https://x.test/a"},
        {"customIssueDialerLoop",
         {"A"s, "B"s},
         "A se connecte via B, qui renvoie à A\u00a0; la connexion boucle"},
        {"deleteMultipTip",
         {std::int64_t{4}},
         "Voulez-vous vraiment supprimer les éléments sélectionnés (4)\u00a0?"},
        {"networkRequestFailed", {"reset"s}, "Échec de la requête réseau\u00a0: reset"},
        {"agentRulesWithdrawFee",
         {"¥100"s, "1"s, "2"s},
         "En dessous de ¥100, 1 USDT de frais, offerts à partir de ¥100 ; une adresse qui n’a jamais détenu "
         "d’USDT coûte 2 USDT de plus ;"},
        {"agentRulesExample",
         {"¥30"s, "¥6"s, "¥60"s, std::int64_t{2}, "¥9"s},
         "Exemple : l’ami A paie ¥30 pour la première fois, vous gagnez ¥6 ; A renouvelle ensuite pour ¥60 "
         "et, "
         "si vous êtes L2 à ce moment-là, vous gagnez ¥9."},
        {"agentRulesWithdrawRate", {"7.2"s}, "1 USDT = ¥7.2 ;"},
        {"inviteShareText",
         {"K7Q"s, "7 jours"s, "https://x.test/r"s},
         "J’utilise Orbelle VPN. Inscris-toi avec mon code K7Q et ta première commande reçoit 7 jours de "
         "plus : "
         "https://x.test/r"},
        {"invitePosterHeadline", {"3 jours"s}, "J’utilise Orbelle VPN.\n3 jours offerts pour toi"},
        {"storeReplaceOrderConfirm",
         {"Pro"s, "Max"s},
         "Annulez la commande impayée « Pro », puis vérifiez le prix et les réductions pour « Max »."},
        {"simpleRemainingPercent", {std::int64_t{42}}, "42% restant"},
        {"platformQrExpiresIn", {std::int64_t{30}}, "Expire dans 30 s"},
        {"trafficTotal", {"3 Go"s}, "Total 3 Go"},
        {"entries", {}, " entrées"},
        {"inviteInviteeGiftLabel", {}, "Un cadeau pour vos amis aussi : "},
        {"inviteHeroTitle", {}, "Invitez des amis,\nprolongez gratuitement"},
        {"platformAuthTagline", {}, "Un geste,\nle monde se rapproche."},
        {"invitePosterHeadlinePlain", {}, "J’utilise Orbelle VPN.\nRejoins-moi"},
        {"helperCorruptTip",
         {},
         "Service Helper indisponible\u00a0; le mode TUN ne peut pas être activé. Réinstallez Orbelle VPN "
         "pour le "
         "rétablir."},
        {"platformAbout", {}, "À propos de Orbelle VPN"},
        {"socks5ChainHelpRoute", {}, "Votre appareil → Nœud Orbelle → Proxy résidentiel → Service étranger"},
        {"brandName", {}, "Orbelle VPN"},
        {"userAgent", {}, "User-Agent"},
    };
    expectTexts(rows);
}

// Text arguments are Alpha..Omega, number arguments 25, 3, 14, 4, 9 by position (counts take other).
TEST_F(FrenchCatalog, EveryMessageFunctionGivesItsText) {
    // Giving each position its own value makes swapped arguments visible: agentRulesLevel with 25,
    // "Beta", 14 must read "L25 : Beta à partir de 14", so exchanging the numbers changes the
    // text. Arguments go in as they are, without French elision, hence "Détails de Alpha". A count
    // may also pick a form without being shown: inviteDaysUnit with 25 gives just "jours".
    // Messages that do not choose a form by number accept text where a number would be usual, as
    // deleteMultipTip does here with "Alpha" and in the table above with 4.
    const std::vector<FrRow> rows = {
        {"aboutBuildVersion", {std::string("Alpha")}, "Compilation Alpha"},
        {"accessControlSelectedCount", {std::int64_t{25}}, "25 sélectionnées"},
        {"addedToLocalProxies", {std::string("Alpha")}, "Alpha ajouté aux proxys locaux"},
        {"agentBackupLink", {std::string("Alpha")}, "Lien d’invitation de secours : Alpha"},
        {"agentCommissionLine",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "Alpha · commande Beta · Gamma"},
        {"agentDomainChangeAvailable", {std::string("Alpha")}, "Nouveau changement possible après le Alpha"},
        {"agentDomainChangePending", {std::string("Alpha")}, "Passage à Alpha en cours d’examen"},
        {"agentEligibilityHint",
         {std::int64_t{25}, std::int64_t{3}},
         "Invitez encore 25 amis qui paient (comptés après la période de confirmation de 3 jours) pour "
         "devenir agent."},
        {"agentInviteeLine", {std::string("Alpha"), std::string("Beta")}, "Inscrit le Alpha · Beta"},
        {"agentInviteePaidTotal",
         {std::string("Alpha"), std::string("Beta")},
         "Payé Alpha · vous a rapporté Beta"},
        {"agentLevelMaxed",
         {std::string("Alpha")},
         "Niveau maximal atteint · la 1re commande rapporte toujours Alpha"},
        {"agentLevelNext",
         {std::int64_t{25}, std::int64_t{3}, std::string("Gamma")},
         "Encore 25 amis payants pour L3 · la 1re commande rapporte toujours Gamma"},
        {"agentPaidInviteesCount", {std::int64_t{25}, std::int64_t{3}}, "Invitations payantes : 25 / 3"},
        {"agentPeople", {std::int64_t{25}}, "25 invités"},
        {"agentRejectedReason", {std::string("Alpha")}, "Motif : Alpha"},
        {"agentRuleFirst", {std::string("Alpha")}, "1re commande Alpha"},
        {"agentRuleLevel", {std::string("Alpha")}, "Niveau Alpha"},
        {"agentRuleReversal", {std::string("Alpha")}, "Commande remboursée · Alpha"},
        {"agentRulesBecomeBody",
         {std::int64_t{25}},
         "Dès que 25 amis invités ont payé, postulez dans l’espace agent ; votre sous-domaine est créé à "
         "l’approbation."},
        {"agentRulesExample",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma"), std::int64_t{4},
          std::string("Omega")},
         "Exemple : l’ami A paie Alpha pour la première fois, vous gagnez Beta ; A renouvelle ensuite pour "
         "Gamma et, si vous êtes L4 à ce moment-là, vous gagnez Omega."},
        {"agentRulesFirstOrder",
         {std::string("Alpha")},
         "Le premier paiement de chaque ami rapporte Alpha, les suivants le taux de votre niveau ;"},
        {"agentRulesLevel",
         {std::int64_t{25}, std::string("Beta"), std::int64_t{14}},
         "L25 : Beta à partir de 14 invitations payantes ;"},
        {"agentRulesLevelBase", {std::int64_t{25}, std::string("Beta")}, "L25 : Beta dès l’ouverture ;"},
        {"agentRulesSettle",
         {std::int64_t{25}},
         "La commission est versée sur votre solde 25 jours après la commande et peut alors être retirée."},
        {"agentRulesWithdrawFee",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "En dessous de Alpha, Beta USDT de frais, offerts à partir de Alpha ; une adresse qui n’a jamais "
         "détenu d’USDT coûte Gamma USDT de plus ;"},
        {"agentRulesWithdrawMethod", {std::string("Alpha")}, "En USDT (TRC20), minimum Alpha ;"},
        {"agentRulesWithdrawRate", {std::string("Alpha")}, "1 USDT = ¥Alpha ;"},
        {"agentSlugAvailable", {std::string("Alpha")}, "Alpha est disponible"},
        {"agentSubmittedAt", {std::string("Alpha")}, "Envoyée le Alpha"},
        {"agentWithdrawAmountHint",
         {std::string("Alpha"), std::string("Beta")},
         "Minimum Alpha · sans frais dès Beta"},
        {"agentWithdrawConversion", {std::string("Alpha")}, "Conversion (1 USDT = ¥Alpha)"},
        {"agentWithdrawInactiveNote",
         {std::string("Alpha")},
         "Si cette adresse n’a jamais détenu d’USDT, Alpha USDT de plus sont déduits au paiement. Les "
         "montants de l’examen font foi ; les fonds arrivent sous 7 jours."},
        {"agentWithdrawMinimum", {std::string("Alpha")}, "Retrait à partir de Alpha"},
        {"agentWithdrawalLine", {std::string("Alpha"), std::string("Beta")}, "Alpha · Beta"},
        {"agentWithdrawalRejectReason", {std::string("Alpha")}, "Motif : Alpha"},
        {"agentWithdrawalTxid", {std::string("Alpha")}, "Transaction : Alpha"},
        {"agentWithdrawingAmount", {std::string("Alpha")}, "Retrait en cours : Alpha"},
        {"alreadyInLocalProxies", {std::string("Alpha")}, "Alpha est déjà dans les proxys locaux"},
        {"clearDataFailed", {std::string("Alpha")}, "Impossible d’effacer les données\u00a0: Alpha"},
        {"coreBlockedByPolicyTip",
         {std::int64_t{25}},
         "Windows a refusé d’exécuter OrbelleCore.exe (erreur 25). Une stratégie de contrôle des "
         "applications, telle que Smart App Control ou AppLocker, bloque les programmes non signés\u00a0; "
         "autorisez Orbelle VPN dans cette stratégie ou désactivez-la, puis réessayez."},
        {"crashDetectedTip",
         {std::string("Alpha")},
         "L’app n’a pas réussi à finir de démarrer deux fois de suite. Pour sortir de cette boucle, le "
         "profil Alpha a été désélectionné et la configuration automatique a été ignorée. Vous pouvez le "
         "sélectionner de nouveau à tout moment."},
        {"customIssueCoreRejected",
         {std::string("Alpha")},
         "Le cœur ne peut pas analyser ce proxy\u00a0: Alpha"},
        {"customIssueDialerLoop",
         {std::string("Alpha"), std::string("Beta")},
         "Alpha se connecte via Beta, qui renvoie à Alpha\u00a0; la connexion boucle"},
        {"customIssueDuplicateName",
         {std::string("Alpha")},
         "Le nom Alpha est déjà utilisé par un autre proxy ou groupe de proxys"},
        {"customIssueGroupLoop",
         {std::string("Alpha")},
         "Les groupes de proxys se référencent mutuellement en boucle\u00a0: Alpha"},
        {"customIssueInvalidEmptyFallback",
         {std::string("Alpha")},
         "Le repli si vide doit être un proxy, mais Alpha n’existe pas ou est un groupe de proxys"},
        {"customIssueInvalidFilter",
         {std::string("Alpha"), std::string("Beta")},
         "Alpha n’est pas une regex valide\u00a0: Beta"},
        {"customIssueMissingDialer", {std::string("Alpha")}, "Le proxy de connexion Alpha n’existe pas"},
        {"customIssueMissingProviders",
         {std::string("Alpha")},
         "Ces fournisseurs de proxys n’existent pas\u00a0: Alpha"},
        {"customIssueMissingProxies",
         {std::string("Alpha")},
         "Ces proxys ou stratégies n’existent pas\u00a0: Alpha"},
        {"customIssueReservedName",
         {std::string("Alpha")},
         "Alpha est un nom de stratégie intégré et ne peut pas être utilisé ici"},
        {"daysAgo", {std::int64_t{25}}, "il y a 25 jours"},
        {"daysAgoShort", {std::int64_t{25}}, "il y a 25 j"},
        {"deleteMultipTip",
         {std::string("Alpha")},
         "Voulez-vous vraiment supprimer les éléments sélectionnés (Alpha)\u00a0?"},
        {"details", {std::string("Alpha")}, "Détails de Alpha"},
        {"dialerProxyLoopStopped",
         {std::string("Alpha")},
         "La connexion via Alpha renvoie au proxy qui l’utilise\u00a0; la connexion a donc été arrêtée"},
        {"emptyTip", {std::string("Alpha")}, "Alpha ne peut pas être vide"},
        {"existsTip", {std::string("Alpha")}, "Alpha existe déjà"},
        {"failedCount", {std::string("Alpha")}, "Alpha éléments en échec. Appuyez pour afficher"},
        {"failedItem", {std::string("Alpha"), std::string("Beta")}, "Alpha\u00a0: Beta"},
        {"geoSkipped", {std::string("Alpha")}, "Alpha est déjà à jour"},
        {"geoUpdated", {std::string("Alpha")}, "Alpha mis à jour"},
        {"hoursAgo", {std::int64_t{25}}, "il y a 25 heures"},
        {"hoursAgoShort", {std::int64_t{25}}, "il y a 25 h"},
        {"invalidPolicy", {std::string("Alpha")}, "Alpha n’est pas une stratégie valide"},
        {"invalidRuleSet", {std::string("Alpha")}, "Alpha n’est pas un jeu de règles valide"},
        {"invalidSubRule", {std::string("Alpha")}, "Alpha n’est pas un SUB_RULE valide"},
        {"inviteBannerSubtitle",
         {std::string("Alpha"), std::string("Beta")},
         "Un ami prend un Alpha, vous gagnez Beta"},
        {"inviteDays", {std::int64_t{25}}, "25 jours"},
        {"inviteDaysUnit", {std::int64_t{25}}, "jours"},
        {"inviteFriendBuys", {std::string("Alpha")}, "Un ami prend un Alpha"},
        {"inviteInviteeGift",
         {std::string("Alpha")},
         "avec votre code, leur première commande reçoit Alpha de plus"},
        {"inviteMonths", {std::int64_t{25}}, "25 mois"},
        {"inviteMonthsUnit", {std::int64_t{25}}, "mois"},
        {"invitePendingNote",
         {std::string("Alpha")},
         "Alpha de plus en attente, ajoutés à votre prochain forfait"},
        {"invitePosterHeadline", {std::string("Alpha")}, "J’utilise Orbelle VPN.\nAlpha offerts pour toi"},
        {"inviteRecordBought", {std::string("Alpha"), std::string("Beta")}, "A pris un Alpha · Beta"},
        {"inviteRecordRegistered", {std::string("Alpha")}, "Inscrit · Alpha"},
        {"inviteRemind",
         {std::int64_t{25}, std::string("Beta")},
         "25 amis n’ont pas encore commandé. Leur première commande reçoit Beta."},
        {"inviteRuleBonus",
         {std::string("Alpha")},
         "La première commande de votre ami lui offre Alpha de bienvenue"},
        {"inviteRulesIntro",
         {std::string("Alpha")},
         "Un ami qui saisit le code Alpha à l’inscription vous est associé. À chacun de ses achats, vous "
         "gagnez le temps correspondant."},
        {"inviteShareText",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "J’utilise Orbelle VPN. Inscris-toi avec mon code Alpha et ta première commande reçoit Beta de plus "
         ": Gamma"},
        {"inviteShareTextPlain",
         {std::string("Alpha"), std::string("Beta")},
         "J’utilise Orbelle VPN. Inscris-toi avec mon code Alpha : Beta"},
        {"itemsCount", {std::int64_t{25}}, "25 éléments"},
        {"lineIssueTip", {std::string("Alpha"), std::string("Beta")}, "Ligne Alpha\u00a0: Beta"},
        {"maxLengthTip",
         {std::string("Alpha"), std::string("Beta")},
         "Alpha ne doit pas dépasser Beta caractères"},
        {"minutesAgo", {std::int64_t{25}}, "il y a 25 minutes"},
        {"minutesAgoShort", {std::int64_t{25}}, "il y a 25 min"},
        {"mitmCertutilMissing",
         {std::string("Alpha")},
         "Chrome et Firefox ont leurs propres magasins de certificats, qui nécessitent certutil : Alpha"},
        {"mitmFileTooLarge", {std::string("Alpha")}, "Le fichier dépasse Alpha Mo"},
        {"mitmModuleScriptsChanged",
         {std::string("Alpha")},
         "Les scripts de Alpha ont changé : le module a été désactivé"},
        {"monthsAgo", {std::int64_t{25}}, "il y a 25 mois"},
        {"monthsAgoShort", {std::int64_t{25}}, "il y a 25 m"},
        {"networkAccessDeniedError",
         {std::int64_t{25}},
         "Le serveur a refusé l’accès (HTTP 25). Le lien a peut-être expiré, ou les identifiants sont "
         "incorrects"},
        {"networkBadResponseError", {std::int64_t{25}}, "Le serveur a rejeté la requête (HTTP 25)"},
        {"networkNotFoundError",
         {std::int64_t{25}},
         "Rien n’a été trouvé à cette adresse (HTTP 25). Vérifiez que l’URL est correcte"},
        {"networkRequestFailed", {std::string("Alpha")}, "Échec de la requête réseau\u00a0: Alpha"},
        {"networkServerError",
         {std::int64_t{25}},
         "Le serveur a rencontré un problème (HTTP 25). Réessayez plus tard"},
        {"platformDeviceLastActive", {std::string("Alpha")}, "Dernière activité Alpha"},
        {"platformDeviceQuotaShort", {std::int64_t{25}, std::int64_t{3}}, "25 / 3"},
        {"platformDeviceQuotaUsage",
         {std::int64_t{25}, std::int64_t{3}},
         "Actuellement connecté sur 25 appareils ; limite : 3 appareils."},
        {"platformDeviceRemoved", {std::string("Alpha")}, "Alpha a été retiré et sa place a été libérée."},
        {"platformGoogleVerifyEmail",
         {std::string("Alpha")},
         "Vérifiez Alpha pour associer votre compte existant."},
        {"platformLimitHint",
         {std::int64_t{25}, std::int64_t{3}},
         "Cette offre autorise 25 appareils ; choisissez au moins 3 à déconnecter."},
        {"platformLimitThisDevice", {std::string("Alpha")}, "Connexion · Alpha"},
        {"platformQrExpiresIn", {std::int64_t{25}}, "Expire dans 25 s"},
        {"portTip", {std::string("Alpha")}, "Alpha doit être compris entre 1024 et 49151"},
        {"safeModeAppTitle", {std::string("Alpha")}, "Alpha (mode sans échec)"},
        {"secondsCount", {std::int64_t{25}}, "25 secondes"},
        {"simpleAutoSelectCurrent", {std::string("Alpha")}, "Actuelle : Alpha"},
        {"simpleExhaustedNotice", {std::string("Alpha")}, "Alpha restants. Consultez la boutique"},
        {"simpleLineRenewMessage",
         {std::string("Alpha"), std::string("Beta")},
         "Renouvelez Alpha pour utiliser Beta"},
        {"simpleLineUpgradeMessage",
         {std::string("Alpha"), std::string("Beta")},
         "Passez à Alpha pour utiliser Beta"},
        {"simplePlanExpiry", {std::string("Alpha"), std::int64_t{3}}, "Alpha · 3 jours restants"},
        {"simpleRemainingPercent", {std::int64_t{25}}, "25% restant"},
        {"simpleTodayAt", {std::string("Alpha")}, "Aujourd’hui Alpha"},
        {"simpleUpdatedAt", {std::string("Alpha")}, "Données actualisées Alpha"},
        {"singleValueTip", {std::string("Alpha")}, "Alpha doit être un seul élément"},
        {"storeBenefitsTitle", {std::string("Alpha")}, "Avantages : Alpha"},
        {"storeConfirmedHandlingFee", {std::string("Alpha")}, "Frais confirmés Alpha"},
        {"storeCurrentPlan", {std::string("Alpha")}, "Actuel : Alpha"},
        {"storeGroupTabLabel", {std::string("Alpha")}, "Alpha forfaits"},
        {"storeHandlingFeeDetails", {std::string("Alpha"), std::string("Beta")}, "Frais Alpha (Beta)"},
        {"storeMonthlyEquivalent", {std::string("Alpha")}, "Environ Alpha/mois"},
        {"storePaymentDevices", {std::int64_t{25}}, "Jusqu’à 25 appareils"},
        {"storePaymentReadyNotice", {std::string("Alpha")}, "Alpha est activé. Vous pouvez vous connecter."},
        {"storePaymentRemaining", {std::string("Alpha")}, "Temps restant pour payer : Alpha"},
        {"storePeriodMonths", {std::string("Alpha"), std::int64_t{3}}, "Alpha · 3 mois"},
        {"storeReplaceOrderConfirm",
         {std::string("Alpha"), std::string("Beta")},
         "Annulez la commande impayée « Alpha », puis vérifiez le prix et les réductions pour « Beta »."},
        {"storeSubscriptionMonths", {std::int64_t{25}}, "Paiement unique pour 25 mois"},
        {"trafficPeak", {std::string("Alpha")}, "Pic Alpha"},
        {"trafficTotal", {std::string("Alpha")}, "Total Alpha"},
        {"urlTip", {std::string("Alpha")}, "Alpha doit être une URL"},
        {"validUntil", {std::string("Alpha")}, "Valide jusqu’au Alpha"},
        {"yearsAgo", {std::int64_t{25}}, "il y a 25 ans"},
        {"yearsAgoShort", {std::int64_t{25}}, "il y a 25 a"},
    };
    // Stops the test if a row is lost or added without thought, before any text is compared. It
    // counts rows, not distinct keys, and is kept by hand rather than read from the catalog, so
    // change it together with the table.
    ASSERT_EQ(rows.size(), 136u);
    expectTexts(rows);
}

// The expected texts spell the product name out, so a change of name has to be made in each of
// these rows. brandName, helperCorruptTip, invitePosterHeadlinePlain, platformAbout and
// socks5ChainHelpRoute are also checked in the first table, and their wording must be kept the
// same in both places.
TEST_F(FrenchCatalog, FixedTextsNamingTheProduct) {
    // Long texts are split over adjacent literals, which the language joins into one string. Where
    // the split falls does not matter, but the blank at the end of a piece does: without it two
    // words would run together and the comparison would fail.
    const std::vector<FrRow> rows = {
        {"brandName", {}, "Orbelle VPN"},
        {"coreBlockedBySmartAppControlTip",
         {},
         "Windows Smart App Control a bloqué OrbelleCore.exe car il n’est pas signé. Ouvrez Sécurité Windows "
         "→ Contrôle des applications et du navigateur → Paramètres de Smart App Control, choisissez "
         "Désactivé, puis relancez Orbelle VPN. Smart App Control ne peut pas être réactivé sans réinstaller "
         "Windows."},
        {"helperCorruptTip",
         {},
         "Service Helper indisponible\u00a0; le mode TUN ne peut pas être activé. Réinstallez Orbelle VPN "
         "pour le rétablir."},
        {"initFailedTip",
         {},
         "Orbelle VPN a rencontré une erreur au démarrage et ne peut pas continuer. Copiez les détails pour "
         "signaler le problème. Si cela se reproduit, effacer les données permet généralement de relancer "
         "l’app."},
        {"invitePosterHeadlinePlain", {}, "J’utilise Orbelle VPN.\nRejoins-moi"},
        {"platformAbout", {}, "À propos de Orbelle VPN"},
        {"platformRegisterSubtitle", {}, "Créez un compte pour commencer avec Orbelle VPN."},
        {"simpleLoginWrenly", {}, "Se connecter à Orbelle VPN"},
        {"simpleWelcome", {}, "Bienvenue sur Orbelle VPN"},
        {"socks5ChainDescription",
         {},
         "Connectez-vous via un nœud Orbelle, puis votre proxy, pour accéder aux services étrangers. Un "
         "proxy résidentiel peut fournir l’IP de sortie vue par les sites."},
        {"socks5ChainHelpExit",
         {},
         "Orbelle assure la première connexion ; votre proxy fournit la sortie finale. La région, l’IP fixe "
         "ou tournante et le quota dépendent de votre fournisseur."},
        {"socks5ChainHelpIntro",
         {},
         "Accédez aux services étrangers via l’IP résidentielle de votre choix. La chaîne relie un nœud "
         "Orbelle à votre propre proxy résidentiel."},
        {"socks5ChainHelpRoute", {}, "Votre appareil → Nœud Orbelle → Proxy résidentiel → Service étranger"},
        {"socks5ChainHelpWhitelist",
         {},
         "Avec une liste d’IP autorisées, autorisez l’IP publique de sortie du premier nœud Orbelle."},
    };
    expectTexts(rows);
}

// French picks the form by the integer part of the count: 0 and 1 take "one", from 2 on it is
// "other", apart from the case of millions noted below. So yearsAgo gives "1 an" but "3 ans".
// Words that do not change, such as "mois", and abbreviations such as "a" must come out the same
// for both forms, which is why rows like inviteMonths appear with 1 and with 6.
TEST_F(FrenchCatalog, PluralFormsFollowTheFrenchRule) {
    // The count need not be the first argument: simplePlanExpiry takes the plan name first and the
    // number 12 second. In inviteRemind more than the noun changes, since "1 ami n’a pas" becomes
    // "2 amis n’ont pas", so each form carries the verb too. Numbers are printed without grouping,
    // as in "1000000 éléments", and a double keeps its decimal: 2.0 is plural and shown as "2.0",
    // while 1.5 has integer part 1 and takes the singular "seconde".
    const std::vector<FrRow> rows = {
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
        {"inviteRemind",
         {std::int64_t{2}, "7 jours"s},
         "2 amis n’ont pas encore commandé. Leur première commande reçoit 7 jours."},
        {"inviteRemind",
         {std::int64_t{1}, "7 jours"s},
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
TEST_F(FrenchCatalog, ZeroShowsZero) {
    // Zero is singular in French, unlike English "0 days", so daysAgo must give "0 jour". A "one"
    // form with the digit 1 written into it would pass for a count of 1 and yet print "1 jour" for
    // 0; these rows catch that. The double 0.0 follows the same rule and still prints its decimal.
    // In monthsAgo the noun is the same in both forms, so there the row checks the number alone.
    const std::vector<FrRow> rows = {
        {"daysAgo", {std::int64_t{0}}, "il y a 0 jour"},
        {"hoursAgo", {std::int64_t{0}}, "il y a 0 heure"},
        {"minutesAgo", {std::int64_t{0}}, "il y a 0 minute"},
        {"monthsAgo", {std::int64_t{0}}, "il y a 0 mois"},
        {"yearsAgo", {std::int64_t{0}}, "il y a 0 an"},
        {"inviteDays", {std::int64_t{0}}, "0 jour"},
        {"itemsCount", {std::int64_t{0}}, "0 élément"},
        {"secondsCount", {std::int64_t{0}}, "0 seconde"},
        {"inviteRemind",
         {std::int64_t{0}, "7 jours"s},
         "0 ami n’a pas encore commandé. Leur première commande reçoit 7 jours."},
        {"accessControlSelectedCount", {std::int64_t{0}}, "0 sélectionnée"},
        {"daysAgoShort", {std::int64_t{0}}, "il y a 0 j"},
        {"secondsCount", {0.0}, "0.0 seconde"},
    };
    expectTexts(rows);
}

// A count given as text is refused even when it reads like a number: "3" is not parsed. This
// differs from messages that merely insert their argument, which take text without complaint.
TEST_F(FrenchCatalog, PluralCountMustBeANumber) {
    // Built before the assertion, so the exception being tested can come from format alone and not
    // from making the argument list.
    const std::vector<MessageArg> args = {"3"s};
    // Passes for std::invalid_argument or a type derived from it; another exception type, or none,
    // fails. The cast to void states that the result is dropped on purpose.
    EXPECT_THROW((void)fr_->format("yearsAgo", args), std::invalid_argument);
}

// The no-break space before ":", ";", "?" (and inside « ») belongs to a fixed set of rows;
// everywhere else the space is an ordinary one.
TEST_F(FrenchCatalog, NoBreakSpacesStandInExactlyTheirRows) {
    // The list is searched from front to back, so its alphabetical order is a help to readers and
    // not a need of the code. The size is part of the type: one name more than 35 does not
    // compile, so raise the number when a row is added, and lower it when one is removed, since
    // unfilled places would become empty names.
    constexpr std::array<std::string_view, 35> nbspRows = {"cacheCorrupt",
                                                           "changeProxyFailedTip",
                                                           "clearDataFailed",
                                                           "coreBlockedByPolicyTip",
                                                           "customIssueCoreRejected",
                                                           "customIssueDialerLoop",
                                                           "customIssueGroupLoop",
                                                           "customIssueInvalidFilter",
                                                           "customIssueMissingProviders",
                                                           "customIssueMissingProxies",
                                                           "customIssueNoProxySource",
                                                           "databaseWriteFailedTip",
                                                           "deleteMultipTip",
                                                           "dialerProxyLoopStopped",
                                                           "discardChanges",
                                                           "failedItem",
                                                           "helperCorruptTip",
                                                           "installedAppsPermissionDeniedMessage",
                                                           "launchInterruptedTip",
                                                           "lineIssueTip",
                                                           "localNetworkDeniedTip",
                                                           "networkRequestFailed",
                                                           "resetPageChangesTip",
                                                           "ruleActionDomainWildcardDesc",
                                                           "ruleActionInUserDesc",
                                                           "ruleActionIpCidr6Desc",
                                                           "ruleActionProcessNameDesc",
                                                           "ruleActionProcessNameRegexDesc",
                                                           "ruleActionProcessNameWildcardDesc",
                                                           "ruleActionProcessPathWildcardDesc",
                                                           "ruleActionRematchNameDesc",
                                                           "ruleActionRuleSetDesc",
                                                           "ruleActionSubRuleDesc",
                                                           "ruleSetMixedTip",
                                                           "saveChanges"};
    // Tells whether a key may hold no-break spaces. The match is on the whole key, so a longer key
    // that merely starts with a listed name is not covered by it.
    const auto listed = [&](std::string_view key) {
        return std::find(nbspRows.begin(), nbspRows.end(), key) != nbspRows.end();
    };
    // Counts matches that do not overlap by resuming the search just past each hit. With a
    // two-byte pattern found at byte 1, the next search starts at byte 3. The pattern must not be
    // empty: an empty one matches where the search starts and would never move it forward.
    const auto count = [](std::string_view s, std::string_view what) {
        std::size_t n = 0;
        for (auto pos = s.find(what); pos != std::string_view::npos; pos = s.find(what, pos + what.size()))
            ++n;
        return n;
    };
    // The first pass ties the list to the catalog. It reads raw templates instead of formatted
    // texts, so no arguments have to be made up and no argument can bring in a space of its own.
    for (const auto& key : fr_->keys()) {
        // Dereferenced without a check because the key comes from this same catalog. The view
        // borrows the catalog's string and copies nothing.
        const std::string_view raw = *fr_->rawTemplate(key);
        const bool hasNbsp = raw.find(kNbsp) != std::string_view::npos;
        // Comparing the two booleans checks both directions at once: an unlisted row with a
        // no-break space fails, and so does a listed row that has none.
        EXPECT_EQ(hasNbsp, listed(key)) << key;
        // The two branches keep a row from mixing styles. An unlisted row may not have a no-break
        // space before the three marks, which already follows from the check above but names the
        // place more closely when it fails. A listed row may not have an ordinary space before
        // them, which the check above would miss: one no-break space elsewhere in the text is
        // enough to satisfy it.
        if (!listed(key)) {
            for (std::string_view tight : {"\u00a0:", "\u00a0;", "\u00a0?"})
                EXPECT_EQ(raw.find(tight), std::string_view::npos) << key;
        } else {
            for (std::string_view loose : {" :", " ;", " ?"})
                EXPECT_EQ(raw.find(loose), std::string_view::npos) << key;
        }
    }
    // Every colon, semicolon and question mark that ends a clause has a space before it, and « » a
    // space inside; a colon inside an address or a URL ("0.0.0.0:1053") is notation, not a clause end.
    for (const auto& key : fr_->keys()) {
        // The second pass asks for a space of either kind, since the first one has already settled
        // which kind belongs in which row.
        const std::string_view raw = *fr_->rawTemplate(key);
        // Takes a byte position and looks at the text that ends just before it. Testing the single
        // preceding byte would not do, because the no-break space is two bytes long. At position 0
        // the preceding text is empty and the answer is false, so a template that opens with one
        // of these marks fails.
        const auto spaced = [&](std::size_t at) {
            return raw.substr(0, at).ends_with(' ') || raw.substr(0, at).ends_with(kNbsp);
        };
        // The three marks are ASCII, and in UTF-8 the bytes of accented letters and other
        // multi-byte characters all lie above the ASCII range, so a byte-wise search cannot hit
        // the inside of a character. Starting again at the next byte visits marks that stand side
        // by side one by one.
        for (std::size_t at = raw.find_first_of(":;?"); at != std::string_view::npos;
             at = raw.find_first_of(":;?", at + 1)) {
            // A mark at the very end has no following byte, so a blank stands in for it. A closing
            // colon is then treated as the end of a clause and must have its space.
            const char next = at + 1 < raw.size() ? raw[at + 1] : ' ';
            if (raw[at] == ':' && (std::isdigit(static_cast<unsigned char>(next)) || next == '/')) continue;
            EXPECT_TRUE(spaced(at)) << key << ": " << raw;
        }
        // An opening quotation mark needs its space after it, a closing one before it, so the two
        // loops look in opposite directions. Moving on by one byte is enough although the mark has
        // two in UTF-8, because its second byte cannot begin another match.
        for (auto at = raw.find("«"); at != std::string_view::npos; at = raw.find("«", at + 1)) {
            // Skips the mark by its length in bytes, not by one, so that the remainder starts at
            // the next character. If the mark ends the template, the remainder is empty and the
            // expectation fails.
            const std::string_view after = raw.substr(at + std::string_view("«").size());
            EXPECT_TRUE(after.starts_with(' ') || after.starts_with(kNbsp)) << key;
        }
        // Uses the same look-behind as the punctuation marks, so a closing mark at the very start
        // of a template fails as well.
        for (auto at = raw.find("»"); at != std::string_view::npos; at = raw.find("»", at + 1))
            EXPECT_TRUE(spaced(at)) << key;
    }
    // The first pass asks for at least one no-break space in a listed row. These three must have
    // exactly two, so losing one of them would go unseen without this count.
    for (std::string_view wildcard : {"ruleActionDomainWildcardDesc", "ruleActionProcessNameWildcardDesc",
                                      "ruleActionProcessPathWildcardDesc"})
        EXPECT_EQ(count(*fr_->rawTemplate(wildcard), kNbsp), 2u) << wildcard;
}

// Only these rows keep the English text; every other row is translated.
TEST_F(FrenchCatalog, RowsEqualToEnglishAreExactlyTheListedOnes) {
    // The second catalog is fetched by name and checked here because the fixture looks after the
    // French one alone. The check is fatal, as the loop below dereferences the pointer for each
    // key.
    const MessageLookup* en = catalogFor("en");
    ASSERT_NE(en, nullptr);
    // Compared as a sequence, so the names must stand in the order in which keys() yields them,
    // not merely be the right set. Some rows have no words to translate: agentWithdrawalLine
    // renders as "Alpha · Beta" and platformDeviceQuotaShort as "25 / 3". When a text is
    // translated so that it no longer equals the English, or becomes equal to it, this list has to
    // change too.
    const std::vector<std::string_view> expected = {"action",
                                                    "agentWithdrawalLine",
                                                    "app",
                                                    "arguments",
                                                    "auto",
                                                    "brandName",
                                                    "cache",
                                                    "compact",
                                                    "destination",
                                                    "direct",
                                                    "global",
                                                    "hex",
                                                    "internet",
                                                    "inviteRecords",
                                                    "liquidGlass",
                                                    "local",
                                                    "matchTarget",
                                                    "minutes",
                                                    "mitm",
                                                    "mitmModule",
                                                    "mitmModules",
                                                    "mode",
                                                    "monochromeScheme",
                                                    "obfs",
                                                    "options",
                                                    "platformDeviceQuotaShort",
                                                    "platformNotificationImportant",
                                                    "platformNotifications",
                                                    "plugin",
                                                    "port",
                                                    "ports",
                                                    "regex",
                                                    "restoreStrategyCompatible",
                                                    "root",
                                                    "saturation",
                                                    "script",
                                                    "simpleRegionEurope",
                                                    "simpleTotalTraffic",
                                                    "sniffer",
                                                    "socks5ChainHelpLiveTitle",
                                                    "source",
                                                    "standard",
                                                    "storeCoupon",
                                                    "storeTotal",
                                                    "style",
                                                    "total",
                                                    "trafficTotal",
                                                    "transport",
                                                    "ultra",
                                                    "url",
                                                    "userAgent"};
    // Holds views of the keys and no copies, so the key text must outlive the loop that fills it;
    // the comparison takes place after that loop has ended.
    std::vector<std::string_view> equal;
    for (const auto& key : fr_->keys()) {
        const std::string* english = en->rawTemplate(key);
        // Each French key must also exist in English. The check is fatal because the next
        // statement dereferences the pointer, so the first key without an English text ends the
        // test. It works in one direction: a key found in English alone is not looked for here.
        ASSERT_NE(english, nullptr) << key;
        // Whole templates are compared byte for byte, so a difference in an accent, a capital or a
        // kind of space is enough for a row to count as translated.
        if (*english == *fr_->rawTemplate(key)) equal.push_back(key);
    }
    // One comparison covers both errors: a row left in English shows up as an extra entry, and a
    // listed row that has since been translated shows up as a lacking one.
    EXPECT_EQ(equal, expected);
}

// Keeps the sample rule the same in both languages while leaving the sentence around it free to
// differ. The start and the end of the French text are pinned; what lies between them is not
// checked.
TEST_F(FrenchCatalog, RuleTextExampleMatchesTheEnglishOne) {
    // This is the raw template, whereas the French side below goes through text(). The two can be
    // compared as long as formatting without arguments leaves the sample rule unchanged.
    const std::string english = *catalogFor("en")->rawTemplate("ruleTextInvalid");
    // Takes everything from the first "DOMAIN," to the end, so the sample has to be the last thing
    // in the English text. If the marker is gone, find returns npos and substr throws
    // std::out_of_range, which fails the test instead of comparing against an empty sample that
    // any text would end with.
    const auto example = english.substr(english.find("DOMAIN,"));
    const std::string french = text("ruleTextInvalid");
    // Text added after the sample in French alone, even a full stop, fails here.
    EXPECT_TRUE(french.ends_with(example)) << french;
    EXPECT_TRUE(french.starts_with("La règle doit commencer par un type pris en charge")) << french;
}

} // namespace
} // namespace orbelle::l10n
