/*
 * Checks the Spanish catalogue at two levels. The SpanishCatalog tests take the MessageLookup for
 * "es", format messages by key with positional arguments and compare whole texts; they also walk
 * the raw templates to see which ones name the product and which equal English. The SpanishLocale
 * test goes through AppLocalizations instead, from load to the typed methods. The first group sets
 * the locale inside its own service scope, while the second changes the shared localization state
 * and resets it before and after. Expected texts are written out, so rewording a message listed
 * here means changing its row too.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegate.h"
#include "app/l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle::l10n {
namespace {

// Gives each test the Spanish lookup directly, without AppLocalizations, so that messages can be
// addressed by key and given arguments of an unusual type, such as a fraction for a count or text
// for a port.
class SpanishCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs after localeScope_ has been constructed, so the locale is set in the service that
        // belongs to this fixture.
        setCurrentLocale("es");
        es_ = catalogFor("es");
        // A fatal failure in SetUp keeps the test body from running, which is why the tests can
        // dereference es_ without checking it again.
        ASSERT_NE(es_, nullptr);
    }

    // Formats one message and reports a missing key by name. A function that returns a value can't
    // use the ASSERT macros, so a missing key gives an empty string and the caller's comparison
    // goes on. In a table loop the rows after it are still checked. A wrong argument type is not
    // handled here: the exception from the lookup passes through.
    std::string format(std::string_view key, const std::vector<MessageArg>& args = {}) const {
        auto text = es_->format(key, args);
        EXPECT_TRUE(text.has_value()) << key;
        return text.value_or("");
    }

    // Not owned: nothing in the fixture frees it, so the catalogue has to live longer than the
    // test.
    const MessageLookup* es_ = nullptr;

private:
    // As a member, the scope exists before SetUp sets the locale and lasts until the fixture is
    // destroyed after the test body. A local variable in SetUp would be gone before the test
    // began.
    ServiceScope localeScope_{{currentLocaleService.overrideWithNew()}}; // the tests' own locale
};

// One formatted message. The key and the expected text point to string literals, so rows can be
// copied freely, and a key may appear in several rows with different arguments.
struct EsRow {
    const char* key;
    // In the order of the template's placeholders: the first element is p1, the second p2. The
    // type counts as well as the value, since an integer 1 and a double 1.0 can print differently.
    std::vector<MessageArg> args;
    const char* expected;
};

TEST_F(SpanishCatalog, PluralChoicesFollowTheSpanishRule) {
    // The count picks the wording, and the message decides how the number is shown: 1.0 takes the
    // singular in both, but prints as "1.0 seleccionada" in one message and "hace 1 día" in
    // another, while 1.5 gives "hace 1.5 días". The unit messages print no number, so 21 gives
    // just "días". In inviteRemind the choice changes the verb too, from "ha comprado" to "han
    // comprado", while the second argument "7 días" is inserted as it stands. In storePeriodMonths
    // the count is the second argument, so "Pro" plays no part in the choice.
    const std::vector<EsRow> rows{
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
        {"inviteRemind",
         {std::int64_t{1}, std::string("7 días")},
         "1 amigo aún no ha comprado. Su primer pedido recibe 7 días."},
        {"inviteRemind",
         {std::int64_t{21}, std::string("7 días")},
         "21 amigos aún no han comprado. Su primer pedido recibe 7 días."},
        {"storePeriodMonths", {std::string("Pro"), std::int64_t{1}}, "Pro · 1 mes"},
        {"storePeriodMonths", {std::string("Pro"), std::int64_t{12}}, "Pro · 12 meses"},
        {"storeSubscriptionMonths", {std::int64_t{1}}, "Un solo pago por 1 mes"},
        {"storeSubscriptionMonths", {std::int64_t{6}}, "Un solo pago por 6 meses"},
        // A plain template in Spanish, unlike English.
        {"simplePlanExpiry", {std::string("Pro"), std::int64_t{1}}, "Pro · quedan 1 días"},
    };
    for (const auto& row : rows) {
        // Several rows share a key, so the trace alone doesn't single out a row; the expected text
        // printed with a mismatch does.
        SCOPED_TRACE(row.key);
        EXPECT_EQ(format(row.key, row.args), row.expected);
    }
}

TEST_F(SpanishCatalog, TemplatesInsertTheirArgumentsAsGiven) {
    // An argument may be used more than once: "¥100" appears twice in agentRulesWithdrawFee, and
    // "A" twice in customIssueDialerLoop. Text next to a placeholder stays attached, so the level
    // 3 becomes "L3" and 12 becomes "12%". Nothing is trimmed or filled in: an empty name in
    // emptyTip leaves the sentence with its leading space. Numbers keep their sign and get no
    // separators, as -65536 and 1234567 show. Amounts such as "¥30" arrive as finished text, with
    // the currency sign already in them.
    const std::vector<EsRow> rows{
        {"aboutBuildVersion", {std::string("2.4.1")}, "Compilación 2.4.1"},
        {"agentRulesExample",
         {std::string("¥30"), std::string("¥6"), std::string("¥60"), std::int64_t{3}, std::string("¥9")},
         "Ejemplo: tu amigo A paga ¥30 por primera vez y ganas ¥6; después A renueva por ¥60 y, si "
         "entonces eres L3, ganas ¥9."},
        {"agentRulesWithdrawFee",
         {std::string("¥100"), std::string("1"), std::string("2")},
         "Por debajo de ¥100 se cobra 1 USDT, gratis desde ¥100; una dirección que nunca tuvo USDT "
         "cuesta 2 USDT más;"},
        {"agentRulesLevel",
         {std::int64_t{2}, std::string("15%"), std::int64_t{10}},
         "L2: 15% desde 10 invitaciones de pago;"},
        {"agentRulesWithdrawRate", {std::string("7.2")}, "1 USDT = ¥7.2;"},
        {"customIssueDialerLoop",
         {std::string("A"), std::string("B")},
         "A marca a través de B, que lleva de vuelta a A, por lo que la marcación entra en bucle"},
        {"deleteMultipTip",
         {std::string("3")},
         "¿Seguro que quieres eliminar los elementos seleccionados (3)?"},
        {"agentRejectedReason", {std::string("spam")}, "Motivo: spam"},
        {"agentWithdrawalRejectReason", {std::string("spam")}, "Motivo: spam"},
        {"emptyTip", {std::string("")}, " no puede estar vacío"},
        {"coreBlockedByPolicyTip",
         {std::int64_t{1260}},
         "Windows se negó a ejecutar OrbelleCore.exe (error 1260). Una directiva de control de "
         "aplicaciones, como Smart App Control o AppLocker, bloquea los programas sin firmar; permite "
         "Orbelle VPN en esa directiva o desactívala e inténtalo de nuevo."},
        {"storeReplaceOrderConfirm",
         {std::string("Pro"), std::string("Max")},
         "Se cancelará el pedido pendiente de «Pro» y se revisarán el precio y los descuentos de «Max»."},
        {"invitePosterHeadline", {std::string("7 días")}, "Uso Orbelle VPN.\nTe regalo 7 días"},
        {"inviteShareText",
         {std::string("AB12"), std::string("3 días"), std::string("https://x.test/i")},
         "Uso Orbelle VPN. Regístrate con mi código AB12 y tu primer pedido recibe 3 días extra: "
         "https://x.test/i"},
        {"platformQrExpiresIn", {std::int64_t{45}}, "Caduca en 45 s"},
        {"simpleRemainingPercent", {std::int64_t{12}}, "12% restante"},
        {"safeModeAppTitle", {std::string("Orbelle VPN")}, "Orbelle VPN (Modo seguro)"},
        // Digits are never grouped.
        {"platformDeviceQuotaUsage",
         {std::int64_t{1234567}, std::int64_t{10000}},
         "Sesión iniciada en 1234567 dispositivos; límite de dispositivos: 10000."},
        {"portTip", {std::int64_t{-65536}}, "-65536 debe estar entre 1024 y 49151"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // The comparison is exact, so quotation marks such as « », the line break in
        // invitePosterHeadline and the final punctuation are all part of what a row fixes.
        EXPECT_EQ(format(row.key, row.args), row.expected);
    }
}

// Text arguments are Alpha..Omega, number arguments 25, 3, 14, 4, 9 by position (counts take other).
TEST_F(SpanishCatalog, EveryMessageFunctionGivesItsText) {
    // Distinct arguments make a mix-up visible. The word or number depends on the position in the
    // whole list, not on the count of its type: agentRulesLevel gets 25, Beta and 14, and must
    // give "L25: Beta desde 14 invitaciones de pago;". If the first and third arguments changed
    // places, the text would begin with "L14". In agentRulesExample the fourth argument is 4 and
    // the fifth Omega, so "L4" and "ganas Omega" confirm both places. Singular forms don't appear
    // here, since 25, 3, 14 and 4 are not 1; the plural table covers them.
    const std::vector<EsRow> rows{
        {"aboutBuildVersion", {std::string("Alpha")}, "Compilación Alpha"},
        {"accessControlSelectedCount", {std::int64_t{25}}, "25 seleccionadas"},
        {"addedToLocalProxies", {std::string("Alpha")}, "Alpha añadido a proxies locales"},
        {"agentBackupLink", {std::string("Alpha")}, "Enlace de invitación de respaldo: Alpha"},
        {"agentCommissionLine",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "Alpha · pedido Beta · Gamma"},
        {"agentDomainChangeAvailable", {std::string("Alpha")}, "Podrás cambiarla de nuevo después del Alpha"},
        {"agentDomainChangePending", {std::string("Alpha")}, "Cambio a Alpha en revisión"},
        {"agentEligibilityHint",
         {std::int64_t{25}, std::int64_t{3}},
         "Invita a 25 amigos más que paguen (cuentan tras el periodo de confirmación de 3 días) para "
         "solicitar ser agente."},
        {"agentInviteeLine", {std::string("Alpha"), std::string("Beta")}, "Registro Alpha · Beta"},
        {"agentInviteePaidTotal",
         {std::string("Alpha"), std::string("Beta")},
         "Pagado Alpha · te ha dado Beta"},
        {"agentLevelMaxed",
         {std::string("Alpha")},
         "Nivel máximo alcanzado · el primer pedido siempre da Alpha"},
        {"agentLevelNext",
         {std::int64_t{25}, std::int64_t{3}, std::string("Gamma")},
         "25 amigos de pago más para L3 · el primer pedido siempre da Gamma"},
        {"agentPaidInviteesCount", {std::int64_t{25}, std::int64_t{3}}, "Invitaciones de pago: 25 / 3"},
        {"agentPeople", {std::int64_t{25}}, "25 invitados"},
        {"agentRejectedReason", {std::string("Alpha")}, "Motivo: Alpha"},
        {"agentRuleFirst", {std::string("Alpha")}, "Primer pedido Alpha"},
        {"agentRuleLevel", {std::string("Alpha")}, "Nivel Alpha"},
        {"agentRuleReversal", {std::string("Alpha")}, "Pedido reembolsado · Alpha"},
        {"agentRulesBecomeBody",
         {std::int64_t{25}},
         "Cuando 25 amigos invitados hayan pagado, solicita en el centro de agente; tu subdominio se "
         "configura al aprobarse."},
        {"agentRulesExample",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma"), std::int64_t{4},
          std::string("Omega")},
         "Ejemplo: tu amigo A paga Alpha por primera vez y ganas Beta; después A renueva por Gamma y, si "
         "entonces eres L4, ganas Omega."},
        {"agentRulesFirstOrder",
         {std::string("Alpha")},
         "El primer pago de cada amigo da Alpha; los siguientes, la tasa de tu nivel;"},
        {"agentRulesLevel",
         {std::int64_t{25}, std::string("Beta"), std::int64_t{14}},
         "L25: Beta desde 14 invitaciones de pago;"},
        {"agentRulesLevelBase", {std::int64_t{25}, std::string("Beta")}, "L25: Beta desde el inicio;"},
        {"agentRulesSettle",
         {std::int64_t{25}},
         "La comisión pasa a tu saldo 25 días después de completar el pedido y luego puede retirarse."},
        {"agentRulesWithdrawFee",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "Por debajo de Alpha se cobra Beta USDT, gratis desde Alpha; una dirección que nunca tuvo USDT "
         "cuesta Gamma USDT más;"},
        {"agentRulesWithdrawMethod", {std::string("Alpha")}, "En USDT (TRC20), mínimo Alpha;"},
        {"agentRulesWithdrawRate", {std::string("Alpha")}, "1 USDT = ¥Alpha;"},
        {"agentSlugAvailable", {std::string("Alpha")}, "Alpha está disponible"},
        {"agentSubmittedAt", {std::string("Alpha")}, "Enviada el Alpha"},
        {"agentWithdrawAmountHint",
         {std::string("Alpha"), std::string("Beta")},
         "Mínimo Alpha · sin comisión desde Beta"},
        {"agentWithdrawConversion", {std::string("Alpha")}, "Conversión (1 USDT = ¥Alpha)"},
        {"agentWithdrawInactiveNote",
         {std::string("Alpha")},
         "Si esta dirección nunca ha tenido USDT, se descuentan Alpha USDT más al pagar. Se aplican las "
         "cifras de la revisión; los fondos llegan en 7 días."},
        {"agentWithdrawMinimum", {std::string("Alpha")}, "Retiros desde Alpha"},
        {"agentWithdrawalLine", {std::string("Alpha"), std::string("Beta")}, "Alpha · Beta"},
        {"agentWithdrawalRejectReason", {std::string("Alpha")}, "Motivo: Alpha"},
        {"agentWithdrawalTxid", {std::string("Alpha")}, "Transacción: Alpha"},
        {"agentWithdrawingAmount", {std::string("Alpha")}, "Retirando Alpha"},
        {"alreadyInLocalProxies", {std::string("Alpha")}, "Alpha ya está en proxies locales"},
        {"clearDataFailed", {std::string("Alpha")}, "No se pudieron borrar los datos: Alpha"},
        {"coreBlockedByPolicyTip",
         {std::int64_t{25}},
         "Windows se negó a ejecutar OrbelleCore.exe (error 25). Una directiva de control de aplicaciones, "
         "como Smart App Control o AppLocker, bloquea los programas sin firmar; permite Orbelle VPN en esa "
         "directiva o desactívala e inténtalo de nuevo."},
        {"crashDetectedTip",
         {std::string("Alpha")},
         "La app no pudo terminar de iniciarse dos veces seguidas. Para romper el ciclo, se ha "
         "deseleccionado el perfil Alpha y se ha omitido la configuración automática. Puedes volver a "
         "seleccionarlo en cualquier momento."},
        {"customIssueCoreRejected",
         {std::string("Alpha")},
         "El núcleo no puede interpretar este proxy: Alpha"},
        {"customIssueDialerLoop",
         {std::string("Alpha"), std::string("Beta")},
         "Alpha marca a través de Beta, que lleva de vuelta a Alpha, por lo que la marcación entra en bucle"},
        {"customIssueDuplicateName",
         {std::string("Alpha")},
         "El nombre Alpha ya lo usa otro proxy o grupo de proxies"},
        {"customIssueGroupLoop",
         {std::string("Alpha")},
         "Los grupos de proxies se referencian entre sí en bucle: Alpha"},
        {"customIssueInvalidEmptyFallback",
         {std::string("Alpha")},
         "El respaldo si está vacío debe ser un proxy, pero Alpha no existe o es un grupo de proxies"},
        {"customIssueInvalidFilter",
         {std::string("Alpha"), std::string("Beta")},
         "Alpha no es una expresión regular válida: Beta"},
        {"customIssueMissingDialer", {std::string("Alpha")}, "El proxy de marcación Alpha no existe"},
        {"customIssueMissingProviders",
         {std::string("Alpha")},
         "Estos proveedores de proxies no existen: Alpha"},
        {"customIssueMissingProxies", {std::string("Alpha")}, "Estos proxies o políticas no existen: Alpha"},
        {"customIssueReservedName",
         {std::string("Alpha")},
         "Alpha es un nombre de política integrada y no se puede usar aquí"},
        {"daysAgo", {std::int64_t{25}}, "hace 25 días"},
        {"daysAgoShort", {std::int64_t{25}}, "hace 25 d"},
        {"deleteMultipTip",
         {std::string("Alpha")},
         "¿Seguro que quieres eliminar los elementos seleccionados (Alpha)?"},
        {"details", {std::string("Alpha")}, "Detalles de Alpha"},
        {"dialerProxyLoopStopped",
         {std::string("Alpha")},
         "La marcación a través de Alpha lleva de vuelta al proxy que lo usa, por lo que se detuvo la "
         "conexión"},
        {"emptyTip", {std::string("Alpha")}, "Alpha no puede estar vacío"},
        {"existsTip", {std::string("Alpha")}, "Alpha ya existe"},
        {"failedCount", {std::string("Alpha")}, "Alpha elementos fallaron. Toca para ver"},
        {"failedItem", {std::string("Alpha"), std::string("Beta")}, "Alpha: Beta"},
        {"geoSkipped", {std::string("Alpha")}, "Alpha ya está actualizado"},
        {"geoUpdated", {std::string("Alpha")}, "Alpha actualizado"},
        {"hoursAgo", {std::int64_t{25}}, "hace 25 horas"},
        {"hoursAgoShort", {std::int64_t{25}}, "hace 25 h"},
        {"invalidPolicy", {std::string("Alpha")}, "Alpha no es una política válida"},
        {"invalidRuleSet", {std::string("Alpha")}, "Alpha no es un conjunto de reglas válido"},
        {"invalidSubRule", {std::string("Alpha")}, "Alpha no es una SUB_RULE válida"},
        {"inviteBannerSubtitle",
         {std::string("Alpha"), std::string("Beta")},
         "Un amigo compra un Alpha y tú ganas Beta"},
        {"inviteDays", {std::int64_t{25}}, "25 días"},
        {"inviteDaysUnit", {std::int64_t{25}}, "días"},
        {"inviteFriendBuys", {std::string("Alpha")}, "Un amigo compra un Alpha"},
        {"inviteInviteeGift", {std::string("Alpha")}, "con tu código, su primer pedido recibe Alpha extra"},
        {"inviteMonths", {std::int64_t{25}}, "25 meses"},
        {"inviteMonthsUnit", {std::int64_t{25}}, "meses"},
        {"invitePendingNote", {std::string("Alpha")}, "Alpha más en espera; se añadirán con tu próximo plan"},
        {"invitePosterHeadline", {std::string("Alpha")}, "Uso Orbelle VPN.\nTe regalo Alpha"},
        {"inviteRecordBought", {std::string("Alpha"), std::string("Beta")}, "Compró un Alpha · Beta"},
        {"inviteRecordRegistered", {std::string("Alpha")}, "Registrado · Alpha"},
        {"inviteRemind",
         {std::int64_t{25}, std::string("Beta")},
         "25 amigos aún no han comprado. Su primer pedido recibe Beta."},
        {"inviteRuleBonus",
         {std::string("Alpha")},
         "El primer pedido de tu amigo le da Alpha de regalo de bienvenida"},
        {"inviteRulesIntro",
         {std::string("Alpha")},
         "Un amigo que introduce el código Alpha al registrarse queda vinculado a ti. Cada vez que compre un "
         "plan, recibes el tiempo correspondiente."},
        {"inviteShareText",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "Uso Orbelle VPN. Regístrate con mi código Alpha y tu primer pedido recibe Beta extra: Gamma"},
        {"inviteShareTextPlain",
         {std::string("Alpha"), std::string("Beta")},
         "Uso Orbelle VPN. Regístrate con mi código Alpha: Beta"},
        {"itemsCount", {std::int64_t{25}}, "25 elementos"},
        {"lineIssueTip", {std::string("Alpha"), std::string("Beta")}, "Línea Alpha: Beta"},
        {"maxLengthTip",
         {std::string("Alpha"), std::string("Beta")},
         "Alpha debe tener como máximo Beta caracteres"},
        {"minutesAgo", {std::int64_t{25}}, "hace 25 minutos"},
        {"minutesAgoShort", {std::int64_t{25}}, "hace 25 min"},
        {"mitmCertutilMissing",
         {std::string("Alpha")},
         "Chrome y Firefox tienen sus propios almacenes de certificados, que necesitan certutil: Alpha"},
        {"mitmFileTooLarge", {std::string("Alpha")}, "El archivo supera los Alpha MB"},
        {"mitmModuleScriptsChanged",
         {std::string("Alpha")},
         "Los scripts de Alpha han cambiado y se ha desactivado"},
        {"monthsAgo", {std::int64_t{25}}, "hace 25 meses"},
        {"monthsAgoShort", {std::int64_t{25}}, "hace 25 m"},
        {"networkAccessDeniedError",
         {std::int64_t{25}},
         "El servidor denegó el acceso (HTTP 25). Puede que el enlace haya caducado o que las credenciales "
         "sean incorrectas"},
        {"networkBadResponseError", {std::int64_t{25}}, "El servidor rechazó la solicitud (HTTP 25)"},
        {"networkNotFoundError",
         {std::int64_t{25}},
         "No se encontró nada en esta dirección (HTTP 25). Comprueba que la URL sea correcta"},
        {"networkRequestFailed", {std::string("Alpha")}, "Falló la solicitud de red: Alpha"},
        {"networkServerError",
         {std::int64_t{25}},
         "El servidor tuvo un problema (HTTP 25). Inténtalo de nuevo más tarde"},
        {"platformDeviceLastActive", {std::string("Alpha")}, "Última actividad Alpha"},
        {"platformDeviceQuotaShort", {std::int64_t{25}, std::int64_t{3}}, "25 / 3"},
        {"platformDeviceQuotaUsage",
         {std::int64_t{25}, std::int64_t{3}},
         "Sesión iniciada en 25 dispositivos; límite de dispositivos: 3."},
        {"platformDeviceRemoved", {std::string("Alpha")}, "Se quitó Alpha y se liberó su plaza."},
        {"platformGoogleVerifyEmail",
         {std::string("Alpha")},
         "Verifica Alpha para vincular tu cuenta existente."},
        {"platformLimitHint",
         {std::int64_t{25}, std::int64_t{3}},
         "Este plan permite hasta 25 dispositivos; elige al menos 3 para cerrar sesión."},
        {"platformLimitThisDevice", {std::string("Alpha")}, "Iniciando sesión · Alpha"},
        {"platformQrExpiresIn", {std::int64_t{25}}, "Caduca en 25 s"},
        {"portTip", {std::string("Alpha")}, "Alpha debe estar entre 1024 y 49151"},
        {"safeModeAppTitle", {std::string("Alpha")}, "Alpha (Modo seguro)"},
        {"secondsCount", {std::int64_t{25}}, "25 segundos"},
        {"simpleAutoSelectCurrent", {std::string("Alpha")}, "Actual: Alpha"},
        {"simpleExhaustedNotice", {std::string("Alpha")}, "Quedan Alpha. Visita la tienda"},
        {"simpleLineRenewMessage",
         {std::string("Alpha"), std::string("Beta")},
         "Renueva Alpha para usar Beta"},
        {"simpleLineUpgradeMessage",
         {std::string("Alpha"), std::string("Beta")},
         "Mejora a Alpha para usar Beta"},
        {"simplePlanExpiry", {std::string("Alpha"), std::int64_t{3}}, "Alpha · quedan 3 días"},
        {"simpleRemainingPercent", {std::int64_t{25}}, "25% restante"},
        {"simpleTodayAt", {std::string("Alpha")}, "Hoy Alpha"},
        {"simpleUpdatedAt", {std::string("Alpha")}, "Datos actualizados Alpha"},
        {"singleValueTip", {std::string("Alpha")}, "Alpha debe ser un solo elemento"},
        {"storeBenefitsTitle", {std::string("Alpha")}, "Ventajas de Alpha"},
        {"storeConfirmedHandlingFee", {std::string("Alpha")}, "Comisión confirmada Alpha"},
        {"storeCurrentPlan", {std::string("Alpha")}, "Actual: Alpha"},
        {"storeGroupTabLabel", {std::string("Alpha")}, "Alpha planes"},
        {"storeHandlingFeeDetails", {std::string("Alpha"), std::string("Beta")}, "Comisión Alpha (Beta)"},
        {"storeMonthlyEquivalent", {std::string("Alpha")}, "Aprox. Alpha/mes"},
        {"storePaymentDevices", {std::int64_t{25}}, "Hasta 25 dispositivos"},
        {"storePaymentReadyNotice", {std::string("Alpha")}, "Alpha está activado. Ya puedes conectarte."},
        {"storePaymentRemaining", {std::string("Alpha")}, "Tiempo restante para pagar: Alpha"},
        {"storePeriodMonths", {std::string("Alpha"), std::int64_t{3}}, "Alpha · 3 meses"},
        {"storeReplaceOrderConfirm",
         {std::string("Alpha"), std::string("Beta")},
         "Se cancelará el pedido pendiente de «Alpha» y se revisarán el precio y los descuentos de «Beta»."},
        {"storeSubscriptionMonths", {std::int64_t{25}}, "Un solo pago por 25 meses"},
        {"trafficPeak", {std::string("Alpha")}, "Pico: Alpha"},
        {"trafficTotal", {std::string("Alpha")}, "Total: Alpha"},
        {"urlTip", {std::string("Alpha")}, "Alpha debe ser una URL"},
        {"validUntil", {std::string("Alpha")}, "Válido hasta el Alpha"},
        {"yearsAgo", {std::int64_t{25}}, "hace 25 años"},
        {"yearsAgoShort", {std::int64_t{25}}, "hace 25 a"},
    };
    // Guards against a row being dropped or added unnoticed. Covering another message means adding
    // its row and raising this number. As a fatal check it ends the test before the loop, so a
    // wrong count is reported on its own, without the text comparisons.
    ASSERT_EQ(rows.size(), 136u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(format(row.key, row.args), row.expected);
    }
}

// User text such as a proxy name may contain braces, so an inserted argument must come out
// unchanged even when it looks like template syntax.
TEST_F(SpanishCatalog, InsertedTextIsNeverScannedForPlaceholders) {
    // The argument has the form of the very placeholder it replaces. It has to appear once, as
    // plain text, and not be replaced again.
    EXPECT_EQ(format("emptyTip", {std::string("{p1}")}), "{p1} no puede estar vacío");
    // Here the second argument names the first. If the finished text were read again, {p1} would
    // turn into the count and the sentence would end in "recibe 2."
    EXPECT_EQ(format("inviteRemind", {std::int64_t{2}, std::string("{p1}")}),
              "2 amigos aún no han comprado. Su primer pedido recibe {p1}.");
    // The first argument looks like a complete plural choice on the second. Read again as a
    // template, it would select other for 3 and print "x · 3 meses"; the real choice later in the
    // message still has to work and give "3 meses".
    EXPECT_EQ(format("storePeriodMonths", {std::string("{p2, plural, other{x}}"), std::int64_t{3}}),
              "{p2, plural, other{x}} · 3 meses");
}

// An argument that drives a plural choice has to be numeric. Other arguments may be text or
// numbers, since they are only inserted.
TEST_F(SpanishCatalog, PluralCountMustBeANumber) {
    // The text "3" is not converted, although it reads as a number. Without the exception the
    // message would have to guess a plural form.
    EXPECT_THROW((void)es_->format("daysAgo", std::vector<MessageArg>{std::string("3")}),
                 std::invalid_argument);
    // The rule applies to the argument that makes the choice, wherever it stands. "Pro" is rightly
    // text in first place; the text "1" in second place is what makes this call throw.
    EXPECT_THROW(
        (void)es_->format("storePeriodMonths", std::vector<MessageArg>{std::string("Pro"), std::string("1")}),
        std::invalid_argument);
    // simplePlanExpiry chooses nothing in Spanish, so any value will do.
    EXPECT_EQ(format("simplePlanExpiry", {std::string("Pro"), std::string("dos")}), "Pro · quedan dos días");
}

TEST_F(SpanishCatalog, FixedTextsKeepTheirGivenForm) {
    // Confirms that the lookup is the Spanish one itself and not another catalogue handed out in
    // its place.
    EXPECT_EQ(es_->localeName(), "es");
    // These messages take no arguments, so format is called with its default empty list. The space
    // before "entradas" and the one after "ganan:" belong to the texts, and so do the line breaks;
    // trimming them in the catalogue fails here.
    const std::vector<std::pair<const char*, const char*>> given{
        {"entries", " entradas"},
        {"inviteInviteeGiftLabel", "Tus amigos también ganan: "},
        {"inviteHeroTitle", "Invita amigos\ny renueva gratis"},
        {"platformAuthTagline", "Un toque,\nun mundo más cerca."},
        // The fixed texts that name the product.
        {"brandName", "Orbelle VPN"},
        {"coreBlockedBySmartAppControlTip",
         "Smart App Control de Windows bloqueó OrbelleCore.exe porque no está firmado. Abre Seguridad de "
         "Windows → Control de aplicaciones y navegador → Configuración de Smart App Control, elige "
         "Desactivado y vuelve a iniciar Orbelle VPN. Smart App Control no se puede volver a activar sin "
         "reinstalar Windows."},
        {"helperCorruptTip", "El servicio auxiliar (Helper) no está disponible; no se puede activar el modo "
                             "TUN. Reinstala Orbelle VPN para restaurarlo."},
        {"initFailedTip",
         "Orbelle VPN encontró un error al iniciarse y no puede continuar. Copia los detalles para informar "
         "del problema. Si sigue ocurriendo, borrar los datos suele permitir que la app vuelva a iniciarse."},
        {"invitePosterHeadlinePlain", "Uso Orbelle VPN.\nÚnete"},
        {"platformAbout", "Acerca de Orbelle VPN"},
        {"platformRegisterSubtitle", "Crea una cuenta para empezar a usar Orbelle VPN."},
        {"simpleLoginWrenly", "Iniciar sesión en Orbelle VPN"},
        {"simpleWelcome", "Bienvenido a Orbelle VPN"},
        {"socks5ChainDescription",
         "Conecta mediante un nodo Orbelle y después tu proxy para acceder a servicios extranjeros. Un proxy "
         "residencial puede proporcionar la IP de salida que ven los sitios."},
        {"socks5ChainHelpExit", "Orbelle proporciona la primera conexión y tu proxy la salida final. La "
                                "región, la IP fija o rotativa y la cuota dependen del proveedor."},
        {"socks5ChainHelpIntro", "Accede a servicios extranjeros mediante la IP residencial que elijas. La "
                                 "cadena conecta un nodo Orbelle con tu propio proxy residencial."},
        {"socks5ChainHelpRoute", "Tu dispositivo → Nodo Orbelle → Proxy residencial → Servicio extranjero"},
        {"socks5ChainHelpWhitelist",
         "Para la autenticación por lista de IP, autoriza la IP pública de salida del primer nodo Orbelle."},
    };
    // The key is added to the message because this loop sets no trace. A missing key is reported
    // twice, once by the helper and once as an empty text that differs from the expected one.
    for (const auto& [key, expected] : given)
        EXPECT_EQ(format(key), expected) << key;

    // The product is named in exactly these texts, the mascot in none.
    const std::set<std::string> naming{"brandName",
                                       "coreBlockedByPolicyTip",
                                       "coreBlockedBySmartAppControlTip",
                                       "helperCorruptTip",
                                       "initFailedTip",
                                       "invitePosterHeadline",
                                       "invitePosterHeadlinePlain",
                                       "inviteShareText",
                                       "inviteShareTextPlain",
                                       "platformAbout",
                                       "platformRegisterSubtitle",
                                       "simpleLoginWrenly",
                                       "simpleWelcome",
                                       "socks5ChainDescription",
                                       "socks5ChainHelpExit",
                                       "socks5ChainHelpIntro",
                                       "socks5ChainHelpRoute",
                                       "socks5ChainHelpWhitelist"};
    // Collected from the catalogue itself and compared as a whole set. A text that starts naming
    // the product and one that stops doing so both fail, and the difference shows which key it
    // was.
    std::set<std::string> found;
    // Walks the catalogue's own keys, so a newly added message is checked without being listed
    // anywhere first.
    for (const auto& key : es_->keys()) {
        // The template is read before formatting, so messages with placeholders need no made-up
        // arguments. Dereferencing the result relies on keys() returning only keys that have a
        // template.
        const std::string& raw = *es_->rawTemplate(key);
        // Searches for the short name, so "nodo Orbelle" and "OrbelleCore.exe" count as well as
        // "Orbelle VPN". This is why socks5ChainHelpRoute belongs to the set although it never
        // gives the full name. The search is case-sensitive.
        if (raw.find("Orbelle") != std::string::npos) found.insert(key);
        // Only the text is checked, not the key: simpleLoginWrenly keeps its key while its Spanish
        // text names the product.
        EXPECT_EQ(raw.find("Wrenly"), std::string::npos) << key;
    }
    EXPECT_EQ(found, naming);
}

// Equality with English is the sign of a text that was left untranslated, so each key where it is
// intended has to be listed.
TEST_F(SpanishCatalog, OnlyTheListedTextsEqualEnglish) {
    const MessageLookup* en = catalogFor("en");
    // The pointer is dereferenced for each key below, so the test must stop here if there is no
    // English catalogue.
    ASSERT_NE(en, nullptr);
    // Some entries are words spelled alike in both languages, such as "no", "total" and "color".
    // Others have hardly any words to translate: agentWithdrawalLine gives "Alpha · Beta" for its
    // two arguments. When a listed text is later changed in either catalogue so that the two
    // differ, its key has to leave this list.
    const std::set<std::string> same{"agentRulesWithdrawRate",
                                     "agentWithdrawalLine",
                                     "app",
                                     "brandName",
                                     "color",
                                     "error",
                                     "failedItem",
                                     "general",
                                     "global",
                                     "hex",
                                     "host",
                                     "internet",
                                     "liquidGlass",
                                     "local",
                                     "matchTarget",
                                     "mitm",
                                     "no",
                                     "platformDeviceQuotaShort",
                                     "proxies",
                                     "restoreStrategyCompatible",
                                     "root",
                                     "script",
                                     "simpleTotalTraffic",
                                     "sniffer",
                                     "socks5ChainHelpLiveTitle",
                                     "storeTotal",
                                     "total",
                                     "ultra",
                                     "url",
                                     "userAgent"};
    std::set<std::string> found;
    // Raw templates are compared, so placeholders and plural choices count as part of the text.
    // The loop relies on each Spanish key being present in the English catalogue too, because both
    // results are dereferenced.
    for (const auto& key : es_->keys())
        if (*es_->rawTemplate(key) == *en->rawTemplate(key)) found.insert(key);
    // An exact match in both directions: an unlisted text equal to English fails, and so does a
    // listed one that no longer is.
    EXPECT_EQ(found, same);

    // The rule example keeps the English example domain, commas and no spaces.
    const std::string& english = *en->rawTemplate("ruleTextInvalid");
    // The example is cut out of the English message instead of being written here, so a change to
    // it in English makes this test fail until the Spanish text follows.
    const auto start = english.find("DOMAIN,");
    // Must come before the cut, since substr throws when it is given npos as its start.
    ASSERT_NE(start, std::string::npos);
    // Runs from "DOMAIN," to the end of the English text, so anything placed after the example in
    // English would be required in Spanish as well.
    const std::string example = english.substr(start);
    // Makes sure that the cut holds a rule through to its target. A space after the last comma, as
    // in ", DIRECT", would fail here.
    EXPECT_NE(example.find(",DIRECT"), std::string::npos);
    const std::string spanish = format("ruleTextInvalid");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this sentence, and npos that it doesn't.
    EXPECT_EQ(spanish.rfind("La regla debe empezar por un tipo admitido", 0), 0u) << spanish;
    // The example must appear unbroken, with the same commas and without added spaces; the text is
    // printed on failure because the position alone says little.
    EXPECT_NE(spanish.find(example), std::string::npos) << spanish;
}

// Unlike SpanishCatalog, this fixture has no scope of its own. The test loads a locale into the
// shared state, so that state is reset beforehand to start with nothing loaded and afterwards so
// that Spanish doesn't reach later tests.
class SpanishLocale : public ::testing::Test {
protected:
    void SetUp() override { resetLocalizationStateForTesting(); }
    void TearDown() override { resetLocalizationStateForTesting(); }
};

TEST_F(SpanishLocale, AppLocalizationsShowsSpanishOnceLoaded) {
    // With nothing loaded, a default-constructed object reads English. The check stands before the
    // load because it needs that initial state.
    EXPECT_EQ(AppLocalizations().cancel(), "Cancel");
    const auto l = AppLocalizations::load("es");
    // load does more than return an object: it also makes its locale the current one.
    EXPECT_EQ(currentLocale(), "es");
    EXPECT_EQ(l.cancel(), "Cancelar");
    EXPECT_EQ(l.autoText(), "Automático");
    EXPECT_EQ(l.settings(), "Configuración");
    // The typed methods take a plain integer and must reach the same plural choices as the lookup
    // by key: 1 gives "segundo", and 21 gives "segundos" although it ends in 1.
    EXPECT_EQ(l.secondsCount(1), "1 segundo");
    EXPECT_EQ(l.secondsCount(21), "21 segundos");
    EXPECT_EQ(l.storePeriodMonths("Pro", 3), "Pro · 3 meses");
    EXPECT_EQ(l.simplePlanExpiry("Pro", 1), "Pro · quedan 1 días");
    // Reads through the current localizations instead of the returned object, which shows that the
    // load switched both.
    EXPECT_EQ(currentAppLocalizations().zhCN(), "Chino simplificado");
    // A Spanish region resolves to the same catalogue.
    EXPECT_EQ(AppLocalizations::load("es_MX").cancel(), "Cancelar");
}

} // namespace
} // namespace orbelle::l10n
