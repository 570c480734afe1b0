#include "l10n/app_localizations.h"
#include "l10n/localization_delegate.h"
#include "l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle::l10n {
namespace {

class SpanishCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        savedLocale_ = currentLocale();
        setCurrentLocale("es");
        es_ = catalogFor("es");
        ASSERT_NE(es_, nullptr);
    }
    void TearDown() override { setCurrentLocale(savedLocale_); }

    std::string format(std::string_view key, const std::vector<MessageArg>& args = {}) const {
        auto text = es_->format(key, args);
        EXPECT_TRUE(text.has_value()) << key;
        return text.value_or("");
    }

    const MessageLookup* es_ = nullptr;

private:
    std::string savedLocale_;
};

struct Row {
    const char* key;
    std::vector<MessageArg> args;
    const char* expected;
};

TEST_F(SpanishCatalog, PluralChoicesFollowTheSpanishRule) {
    const std::vector<Row> rows{
        // one holds the number 1 alone; 0, 21, fractions and millions fall to other.
        {"accessControlSelectedCount", {std::int64_t{1}}, "1 seleccionada"},
        {"accessControlSelectedCount", {std::int64_t{0}}, "0 seleccionadas"},
        {"accessControlSelectedCount", {std::int64_t{21}}, "21 seleccionadas"},
        {"accessControlSelectedCount", {1.0}, "1.0 seleccionada"},
        {"daysAgo", {std::int64_t{1}}, "hace 1 día"},
        {"daysAgo", {std::int64_t{0}}, "hace 0 días"},
        {"daysAgo", {std::int64_t{21}}, "hace 21 días"},
        {"daysAgo", {1.0}, "hace 1 día"},
        {"daysAgo", {1.5}, "hace 1.5 días"},
        {"hoursAgo", {std::int64_t{1}}, "hace 1 hora"},
        {"hoursAgo", {std::int64_t{2}}, "hace 2 horas"},
        {"minutesAgo", {std::int64_t{1}}, "hace 1 minuto"},
        {"monthsAgo", {std::int64_t{21}}, "hace 21 meses"},
        {"yearsAgo", {std::int64_t{1}}, "hace 1 año"},
        {"yearsAgo", {1.0}, "hace 1 año"},
        {"yearsAgo", {std::int64_t{3}}, "hace 3 años"},
        {"secondsCount", {std::int64_t{1}}, "1 segundo"},
        {"secondsCount", {std::int64_t{0}}, "0 segundos"},
        {"itemsCount", {std::int64_t{1}}, "1 elemento"},
        {"itemsCount", {std::int64_t{21}}, "21 elementos"},
        {"inviteDays", {std::int64_t{1}}, "1 día"},
        {"inviteDays", {std::int64_t{1000000}}, "1000000 días"},
        {"inviteDaysUnit", {std::int64_t{1}}, "día"},
        {"inviteDaysUnit", {std::int64_t{21}}, "días"},
        {"inviteMonths", {std::int64_t{1}}, "1 mes"},
        {"inviteMonthsUnit", {std::int64_t{0}}, "meses"},
        // Short forms have only other, which 1 uses too.
        {"daysAgoShort", {std::int64_t{1}}, "hace 1 d"},
        {"hoursAgoShort", {std::int64_t{1}}, "hace 1 h"},
        {"minutesAgoShort", {std::int64_t{1}}, "hace 1 min"},
        {"monthsAgoShort", {std::int64_t{1}}, "hace 1 m"},
        {"yearsAgoShort", {std::int64_t{1}}, "hace 1 a"},
        {"yearsAgoShort", {std::int64_t{5}}, "hace 5 a"},
        // Choices inside longer text, and on the second argument.
        {"inviteRemind", {std::int64_t{1}, std::string("7 días")},
         "1 amigo aún no ha comprado. Su primer pedido recibe 7 días."},
        {"inviteRemind", {std::int64_t{21}, std::string("7 días")},
         "21 amigos aún no han comprado. Su primer pedido recibe 7 días."},
        {"storePeriodMonths", {std::string("Pro"), std::int64_t{1}}, "Pro · 1 mes"},
        {"storePeriodMonths", {std::string("Pro"), std::int64_t{12}}, "Pro · 12 meses"},
        {"storeSubscriptionMonths", {std::int64_t{1}}, "Un solo pago por 1 mes"},
        {"storeSubscriptionMonths", {std::int64_t{6}}, "Un solo pago por 6 meses"},
        // A plain template in Spanish, unlike English.
        {"simplePlanExpiry", {std::string("Pro"), std::int64_t{1}}, "Pro · quedan 1 días"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(format(row.key, row.args), row.expected);
    }
}

TEST_F(SpanishCatalog, TemplatesInsertTheirArgumentsAsGiven) {
    const std::vector<Row> rows{
        {"aboutBuildVersion", {std::string("2.4.1")}, "Compilación 2.4.1"},
        {"agentRulesExample",
         {std::string("¥30"), std::string("¥6"), std::string("¥60"), std::int64_t{3}, std::string("¥9")},
         "Ejemplo: tu amigo A paga ¥30 por primera vez y ganas ¥6; después A renueva por ¥60 y, si "
         "entonces eres L3, ganas ¥9."},
        {"agentRulesWithdrawFee", {std::string("¥100"), std::string("1"), std::string("2")},
         "Por debajo de ¥100 se cobra 1 USDT, gratis desde ¥100; una dirección que nunca tuvo USDT "
         "cuesta 2 USDT más;"},
        {"agentRulesLevel", {std::int64_t{2}, std::string("15%"), std::int64_t{10}},
         "L2: 15% desde 10 invitaciones de pago;"},
        {"agentRulesWithdrawRate", {std::string("7.2")}, "1 USDT = ¥7.2;"},
        {"customIssueDialerLoop", {std::string("A"), std::string("B")},
         "A marca a través de B, que lleva de vuelta a A, por lo que la marcación entra en bucle"},
        {"deleteMultipTip", {std::string("3")}, "¿Seguro que quieres eliminar los elementos seleccionados (3)?"},
        {"agentRejectedReason", {std::string("spam")}, "Motivo: spam"},
        {"agentWithdrawalRejectReason", {std::string("spam")}, "Motivo: spam"},
        {"emptyTip", {std::string("")}, " no puede estar vacío"},
        {"coreBlockedByPolicyTip", {std::int64_t{1260}},
         "Windows se negó a ejecutar OrbelleCore.exe (error 1260). Una directiva de control de "
         "aplicaciones, como Smart App Control o AppLocker, bloquea los programas sin firmar; permite "
         "Orbelle VPN en esa directiva o desactívala e inténtalo de nuevo."},
        {"storeReplaceOrderConfirm", {std::string("Pro"), std::string("Max")},
         "Se cancelará el pedido pendiente de «Pro» y se revisarán el precio y los descuentos de «Max»."},
        {"invitePosterHeadline", {std::string("7 días")}, "Uso Orbelle VPN.\nTe regalo 7 días"},
        {"inviteShareText", {std::string("AB12"), std::string("3 días"), std::string("https://x.test/i")},
         "Uso Orbelle VPN. Regístrate con mi código AB12 y tu primer pedido recibe 3 días extra: "
         "https://x.test/i"},
        {"platformQrExpiresIn", {std::int64_t{45}}, "Caduca en 45 s"},
        {"simpleRemainingPercent", {std::int64_t{12}}, "12% restante"},
        {"safeModeAppTitle", {std::string("Orbelle VPN")}, "Orbelle VPN (Modo seguro)"},
        // Digits are never grouped.
        {"platformDeviceQuotaUsage", {std::int64_t{1234567}, std::int64_t{10000}},
         "Sesión iniciada en 1234567 dispositivos; límite de dispositivos: 10000."},
        {"portTip", {std::int64_t{-65536}}, "-65536 debe estar entre 1024 y 49151"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(format(row.key, row.args), row.expected);
    }
}

TEST_F(SpanishCatalog, InsertedTextIsNeverScannedForPlaceholders) {
    EXPECT_EQ(format("emptyTip", {std::string("{p1}")}), "{p1} no puede estar vacío");
    EXPECT_EQ(format("inviteRemind", {std::int64_t{2}, std::string("{p1}")}),
              "2 amigos aún no han comprado. Su primer pedido recibe {p1}.");
    EXPECT_EQ(format("storePeriodMonths", {std::string("{p2, plural, other{x}}"), std::int64_t{3}}),
              "{p2, plural, other{x}} · 3 meses");
}

TEST_F(SpanishCatalog, PluralCountMustBeANumber) {
    EXPECT_THROW((void)es_->format("daysAgo", std::vector<MessageArg>{std::string("3")}), std::invalid_argument);
    EXPECT_THROW((void)es_->format("storePeriodMonths", std::vector<MessageArg>{std::string("Pro"), std::string("1")}),
                 std::invalid_argument);
    // simplePlanExpiry chooses nothing in Spanish, so any value will do.
    EXPECT_EQ(format("simplePlanExpiry", {std::string("Pro"), std::string("dos")}), "Pro · quedan dos días");
}

TEST_F(SpanishCatalog, FixedTextsKeepTheirGivenForm) {
    EXPECT_EQ(es_->localeName(), "es");
    const std::vector<std::pair<const char*, const char*>> given{
        {"entries", " entradas"},
        {"inviteInviteeGiftLabel", "Tus amigos también ganan: "},
        {"inviteHeroTitle", "Invita amigos\ny renueva gratis"},
        {"platformAuthTagline", "Un toque,\nun mundo más cerca."},
        {"invitePosterHeadlinePlain", "Uso Orbelle VPN.\nÚnete"},
        {"simpleLoginWrenly", "Iniciar sesión en Orbelle VPN"},
        {"socks5ChainHelpRoute", "Tu dispositivo → Nodo Orbelle → Proxy residencial → Servicio extranjero"},
        {"helperCorruptTip", "El servicio auxiliar (Helper) no está disponible; no se puede activar el modo "
                             "TUN. Reinstala Orbelle VPN para restaurarlo."},
    };
    for (const auto& [key, expected] : given) EXPECT_EQ(format(key), expected) << key;

    // The product is named in exactly these texts, the mascot in none.
    const std::set<std::string> naming{
        "brandName", "coreBlockedByPolicyTip", "coreBlockedBySmartAppControlTip", "helperCorruptTip",
        "initFailedTip", "invitePosterHeadline", "invitePosterHeadlinePlain", "inviteShareText",
        "inviteShareTextPlain", "platformAbout", "platformRegisterSubtitle", "simpleLoginWrenly",
        "simpleWelcome", "socks5ChainDescription", "socks5ChainHelpExit", "socks5ChainHelpIntro",
        "socks5ChainHelpRoute", "socks5ChainHelpWhitelist"};
    std::set<std::string> found;
    for (const auto& key : es_->keys()) {
        const std::string& raw = *es_->rawTemplate(key);
        if (raw.find("Orbelle") != std::string::npos) found.insert(key);
        EXPECT_EQ(raw.find("Wrenly"), std::string::npos) << key;
    }
    EXPECT_EQ(found, naming);
}

TEST_F(SpanishCatalog, OnlyTheListedTextsEqualEnglish) {
    const MessageLookup* en = catalogFor("en");
    ASSERT_NE(en, nullptr);
    const std::set<std::string> same{
        "agentRulesWithdrawRate", "agentWithdrawalLine", "app", "brandName", "color", "error", "failedItem",
        "general", "global", "hex", "host", "internet", "liquidGlass", "local", "matchTarget", "mitm", "no",
        "platformDeviceQuotaShort", "proxies", "restoreStrategyCompatible", "root", "script",
        "simpleTotalTraffic", "sniffer", "socks5ChainHelpLiveTitle", "storeTotal", "total", "ultra", "url",
        "userAgent"};
    std::set<std::string> found;
    for (const auto& key : es_->keys())
        if (*es_->rawTemplate(key) == *en->rawTemplate(key)) found.insert(key);
    EXPECT_EQ(found, same);

    // The rule example keeps the English example domain, commas and no spaces.
    const std::string& english = *en->rawTemplate("ruleTextInvalid");
    const auto start = english.find("DOMAIN,");
    ASSERT_NE(start, std::string::npos);
    const std::string example = english.substr(start);
    EXPECT_NE(example.find(",DIRECT"), std::string::npos);
    const std::string spanish = format("ruleTextInvalid");
    EXPECT_EQ(spanish.rfind("La regla debe empezar por un tipo admitido", 0), 0u) << spanish;
    EXPECT_NE(spanish.find(example), std::string::npos) << spanish;
}

class SpanishLocale : public ::testing::Test {
protected:
    void SetUp() override { resetLocalizationStateForTesting(); }
    void TearDown() override { resetLocalizationStateForTesting(); }
};

TEST_F(SpanishLocale, AppLocalizationsShowsSpanishOnceLoaded) {
    EXPECT_EQ(AppLocalizations().cancel(), "Cancel");
    const auto l = AppLocalizations::load("es");
    EXPECT_EQ(currentLocale(), "es");
    EXPECT_EQ(l.cancel(), "Cancelar");
    EXPECT_EQ(l.autoText(), "Automático");
    EXPECT_EQ(l.settings(), "Configuración");
    EXPECT_EQ(l.secondsCount(1), "1 segundo");
    EXPECT_EQ(l.secondsCount(21), "21 segundos");
    EXPECT_EQ(l.storePeriodMonths("Pro", 3), "Pro · 3 meses");
    EXPECT_EQ(l.simplePlanExpiry("Pro", 1), "Pro · quedan 1 días");
    EXPECT_EQ(currentAppLocalizations().zhCN(), "Chino simplificado");
    // A Spanish region resolves to the same catalogue.
    EXPECT_EQ(AppLocalizations::load("es_MX").cancel(), "Cancelar");
}

} // namespace
} // namespace orbelle::l10n
