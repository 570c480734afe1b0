// The Russian catalogue: its plural rule (the only catalogue with few and many forms), its message
// functions and the fixed texts that must read exactly as written.
#include "app/l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle::l10n {
namespace {

using Args = std::vector<MessageArg>;

// Sets the current locale to ru and keeps the looked-up catalogue in ru_ for the tests. googletest
// builds a fresh fixture object for each test, so neither the pointer nor the locale scope carries
// over from one test to the next.
class RuCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentLocale("ru");
        ru_ = catalogFor("ru");
        // A fatal assertion in SetUp makes googletest skip the test body, so the tests may
        // dereference ru_ without checking it again.
        ASSERT_NE(ru_, nullptr);
    }

    // Formats through ru_ and turns an absent result into a test failure that names the key. The
    // caller still receives a string, "<missing>", so the comparison around the call fails as well
    // and an empty optional is never read. An exception thrown by format passes straight through.
    std::string fmt(std::string_view key, const Args& args = {}) const {
        auto text = ru_->format(key, args);
        EXPECT_TRUE(text.has_value()) << key;
        return text.value_or("<missing>");
    }

    // Not owned: SetUp takes the pointer from catalogFor and nothing in the fixture frees it. It
    // is null until SetUp has run.
    const MessageLookup* ru_ = nullptr;

private:
    // As a data member it is constructed before SetUp runs, so the setCurrentLocale call there
    // happens with the override in place, and it is destroyed with the fixture after the test. A
    // local variable in SetUp would end the override before the test body starts.
    ServiceScope localeScope_{{currentLocaleService.overrideWithNew()}}; // the tests' own locale
};

// The second check compares addresses and not contents: a repeated lookup of ru has to return the
// very object that SetUp received, not an equal copy.
TEST_F(RuCatalog, IsServedUnderItsOwnName) {
    EXPECT_EQ(ru_->localeName(), "ru");
    EXPECT_EQ(catalogFor("ru"), ru_);
}

// Every plural message has all four forms, the other form (fractions) reading like few.
struct PluralForms {
    // The key goes to format, while the other three fields hold the whole expected text with {n}
    // where the count belongs. That mark is this table's own and is resolved by fill below; it
    // says nothing about how the catalogue names its placeholders.
    const char* key;
    const char* one;
    const char* few;
    const char* many;
};

// inviteRemind also changes with its count, but it takes a second argument and so has a test of
// its own. The two Unit rows carry no {n} because those messages choose a word by the count
// without showing the count. yearsAgoShort reads the same for one and few, yet it still needs a
// plural choice because many turns г. into л.
const PluralForms kPlurals[] = {
    {"daysAgo", "{n} день назад", "{n} дня назад", "{n} дней назад"},
    {"hoursAgo", "{n} час назад", "{n} часа назад", "{n} часов назад"},
    {"minutesAgo", "{n} минуту назад", "{n} минуты назад", "{n} минут назад"},
    {"monthsAgo", "{n} месяц назад", "{n} месяца назад", "{n} месяцев назад"},
    {"yearsAgo", "{n} год назад", "{n} года назад", "{n} лет назад"},
    {"yearsAgoShort", "{n} г. назад", "{n} г. назад", "{n} л. назад"},
    {"secondsCount", "{n} секунда", "{n} секунды", "{n} секунд"},
    {"itemsCount", "{n} элемент", "{n} элемента", "{n} элементов"},
    {"inviteDays", "{n} день", "{n} дня", "{n} дней"},
    {"inviteMonths", "{n} месяц", "{n} месяца", "{n} месяцев"},
    {"inviteDaysUnit", "день", "дня", "дней"},
    {"inviteMonthsUnit", "месяц", "месяца", "месяцев"},
};

// The form is taken by value, so the table stays intact. The first {n} is replaced, 3 being the
// length of that mark, and a form without it comes back unchanged: "{n} дня" with "22" gives "22
// дня", while "дня" stays "дня".
std::string fill(std::string form, const std::string& count) {
    if (auto at = form.find("{n}"); at != std::string::npos) form.replace(at, 3, count);
    return form;
}

// Runs the 12 rows of kPlurals against 19 counts, 228 comparisons in all. For whole numbers the
// rule looks at the end of the number: a last digit of 1 gives one, 2 to 4 give few and the rest
// many, except that endings 11 to 14 are many whatever their last digit. So 21 and 101 are one,
// 104 is few, and 14 and 111 are many.
TEST_F(RuCatalog, PluralFormsFollowTheRussianRule) {
    // The fourth category, other, has no name of its own here because fractions expect the few
    // text.
    enum Form { one, few, many };
    struct Count {
        // The value is what format receives and the text is how it must look in the result. They
        // are stored apart because a double keeps its decimal part when inserted: 22.0 has to
        // appear as "22.0" and not as "22".
        MessageArg value;
        const char* text;
        Form form;
    };
    // The integer rows sit on the edges of the rule: 0 and 5 lie just outside the few range, 11,
    // 12 and 14 are teens, and 111 is a teen after a hundred. The double rows show that a whole
    // value chooses the same form as the integer of that size, so 22.0 is few just as 22 is.
    const Count counts[] = {
        {std::int64_t{1}, "1", one},
        {std::int64_t{21}, "21", one},
        {std::int64_t{101}, "101", one},
        {std::int64_t{2}, "2", few},
        {std::int64_t{3}, "3", few},
        {std::int64_t{22}, "22", few},
        {std::int64_t{104}, "104", few},
        {std::int64_t{0}, "0", many},
        {std::int64_t{5}, "5", many},
        {std::int64_t{11}, "11", many},
        {std::int64_t{12}, "12", many},
        {std::int64_t{14}, "14", many},
        {std::int64_t{25}, "25", many},
        {std::int64_t{111}, "111", many},
        {1.0, "1.0", one},
        {22.0, "22.0", few},
        {5.0, "5.0", many},
        // A fraction falls in other, which reads like few.
        {1.5, "1.5", few},
        {0.5, "0.5", few},
    };
    for (const auto& p : kPlurals) {
        // A key without plural forms ends the whole test here, which keeps one wrong entry from
        // producing a long series of failed comparisons below.
        ASSERT_TRUE(ru_->isPlural(p.key)) << p.key;
        for (const auto& c : counts) {
            // Chooses the expected text, with many as the fallback. For hoursAgo and 22 the form
            // is few, so fill turns "{n} часа назад" into "22 часа назад"; for 1.5 the same form
            // gives "1.5 часа назад".
            const char* form = c.form == one ? p.one : c.form == few ? p.few : p.many;
            EXPECT_EQ(fmt(p.key, {c.value}), fill(form, c.text)) << p.key << " with " << c.text;
        }
    }
}

// In this message the noun and the verb both change with the count: 21 друг goes with купил, while
// 3 друга and 11 друзей go with купили. The sentence that follows has to stay the same for each
// count.
TEST_F(RuCatalog, PluralInsideLongerTextKeepsTheRest) {
    // The second argument is finished text, and the number inside it takes no part in the choice:
    // the count 3 gives друга even though "7 дней" comes later.
    EXPECT_EQ(fmt("inviteRemind", {std::int64_t{3}, std::string("7 дней")}),
              "3 друга ещё не купили. Первая покупка даст 7 дней.");
    EXPECT_EQ(fmt("inviteRemind", {std::int64_t{21}, std::string("1 месяц")}),
              "21 друг ещё не купил. Первая покупка даст 1 месяц.");
    // 11 ends in 1 like the 21 above but belongs to many, so both the noun and the verb differ
    // from that case.
    EXPECT_EQ(fmt("inviteRemind", {std::int64_t{11}, std::string("3 дня")}),
              "11 друзей ещё не купили. Первая покупка даст 3 дня.");
    // A fraction reaches the other form, which reads like few in this message too: друга with the
    // plural verb.
    EXPECT_EQ(fmt("inviteRemind", {1.5, std::string("X")}),
              "1.5 друга ещё не купили. Первая покупка даст X.");
}

// A plural choice needs a number to work on, so a string is refused even when it holds nothing but
// digits. The calls go to ru_->format directly because no text is expected back, and the cast to
// void marks the result as deliberately unused.
TEST_F(RuCatalog, PluralCountMustBeANumber) {
    EXPECT_THROW((void)ru_->format("itemsCount", Args{std::string("3")}), std::invalid_argument);
    // Only the count has the wrong type here; the second argument is text, as the message expects.
    // The exception must therefore come from the count.
    EXPECT_THROW((void)ru_->format("inviteRemind", Args{std::string("3"), std::string("X")}),
                 std::invalid_argument);
}

// These choose a form in English but are written with invariable abbreviations or a label in Russian.
TEST_F(RuCatalog, AbbreviatedCountsDoNotInflect) {
    // yearsAgoShort does not belong in this list: its abbreviation changes from г. to л., so it is
    // checked among the plurals above.
    for (const char* key :
         {"accessControlSelectedCount", "daysAgoShort", "hoursAgoShort", "minutesAgoShort", "monthsAgoShort",
          "simplePlanExpiry", "storePeriodMonths", "storeSubscriptionMonths"})
        EXPECT_FALSE(ru_->isPlural(key)) << key;
    // Under the Russian rule 1 and 21 are one, 3 is few and 5 is many, so text that inflected
    // would differ in at least one pass. The list holds plain ints, and the declared type of n
    // converts them to the 64-bit type that the other tests use for counts.
    for (std::int64_t n : {1, 3, 5, 21}) {
        const std::string s = std::to_string(n);
        EXPECT_EQ(fmt("daysAgoShort", {n}), s + " дн. назад");
        EXPECT_EQ(fmt("hoursAgoShort", {n}), s + " ч назад");
        EXPECT_EQ(fmt("minutesAgoShort", {n}), s + " мин назад");
        EXPECT_EQ(fmt("monthsAgoShort", {n}), s + " мес. назад");
        EXPECT_EQ(fmt("accessControlSelectedCount", {n}), "Выбрано: " + s);
        // Here and in storePeriodMonths the count is the second argument, after a name, and the
        // text keeps that order.
        EXPECT_EQ(fmt("simplePlanExpiry", {std::string("Pro"), n}), "Pro · осталось " + s + " дн.");
        EXPECT_EQ(fmt("storePeriodMonths", {std::string("Pro"), n}), "Pro · " + s + " мес.");
        EXPECT_EQ(fmt("storeSubscriptionMonths", {n}), "Оплата сразу за " + s + " мес.");
    }
}

// Two arguments fill four places in the first text, and ¥100 stands twice in the second. Replacing
// just the first occurrence would leave a bare placeholder in the sentence. argumentCount, checked
// in the next test, counts the arguments and not the places they fill: 2 for
// customIssueDialerLoop.
TEST_F(RuCatalog, ArgumentsRepeatWhereTheTextNamesThemTwice) {
    EXPECT_EQ(fmt("customIssueDialerLoop", {std::string("A"), std::string("B")}),
              "A подключается через B, а B снова ведёт к A, поэтому подключение зацикливается");
    // The threshold is named once for amounts below it, which pay the fee, and once for amounts
    // from it upward, which do not, so both places must show the same argument.
    EXPECT_EQ(
        fmt("agentRulesWithdrawFee", {std::string("¥100"), std::string("1"), std::string("2")}),
        "Ниже ¥100 комиссия 1 USDT, от ¥100 — без неё; за адрес без истории USDT удерживается ещё 2 USDT;");
    // Inserted text is never scanned for placeholders.
    EXPECT_EQ(fmt("existsTip", {std::string("{p1}")}), "«{p1}» уже существует");
}

// Text arguments are Alpha..Omega, number arguments 25, 3, 14, 4, 9 by position (25 picks many).
TEST_F(RuCatalog, EveryMessageFunctionGivesItsText) {
    // The arguments must follow the order and types that the message expects. The text is the
    // finished sentence, so one row checks wording, argument order and, where there is one, the
    // plural form together.
    struct Row {
        const char* key;
        Args args;
        const char* text;
    };
    // Arguments within a row differ, so a swapped pair changes the text: agentRulesLevel takes 25,
    // Beta and 14 and must read "L25: Beta от 14 оплаченных приглашений;". A number's value
    // depends on its place in the list and not on how many numbers came before it, so
    // simplePlanExpiry, whose first argument is text, gets 3 and not 25.
    const Row rows[] = {
        {"aboutBuildVersion", {std::string("Alpha")}, "Сборка Alpha"},
        {"accessControlSelectedCount", {std::int64_t{25}}, "Выбрано: 25"},
        {"addedToLocalProxies", {std::string("Alpha")}, "«Alpha» добавлен в локальные прокси"},
        {"agentBackupLink", {std::string("Alpha")}, "Запасная ссылка: Alpha"},
        {"agentCommissionLine",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "Alpha · заказ Beta · Gamma"},
        {"agentDomainChangeAvailable", {std::string("Alpha")}, "Снова сменить можно после Alpha"},
        {"agentDomainChangePending", {std::string("Alpha")}, "Смена на Alpha на проверке"},
        {"agentEligibilityHint",
         {std::int64_t{25}, std::int64_t{3}},
         "Пригласите ещё 25 друзей, которые оплатят подписку (учитываются после 3 дней проверки), чтобы "
         "подать заявку на роль агента."},
        {"agentInviteeLine", {std::string("Alpha"), std::string("Beta")}, "Регистрация Alpha · Beta"},
        {"agentInviteePaidTotal",
         {std::string("Alpha"), std::string("Beta")},
         "Оплачено Alpha · принёс вам Beta"},
        {"agentLevelMaxed", {std::string("Alpha")}, "Максимальный уровень · первый заказ всегда Alpha"},
        {"agentLevelNext",
         {std::int64_t{25}, std::int64_t{3}, std::string("Gamma")},
         "Ещё 25 платящих друзей до L3 · первый заказ всегда Gamma"},
        {"agentPaidInviteesCount", {std::int64_t{25}, std::int64_t{3}}, "Оплаченные приглашения: 25 / 3"},
        {"agentPeople", {std::int64_t{25}}, "25 чел."},
        {"agentRejectedReason", {std::string("Alpha")}, "Причина: Alpha"},
        {"agentRuleFirst", {std::string("Alpha")}, "Первый заказ Alpha"},
        {"agentRuleLevel", {std::string("Alpha")}, "Уровень Alpha"},
        {"agentRuleReversal", {std::string("Alpha")}, "Возврат заказа · Alpha"},
        {"agentRulesBecomeBody",
         {std::int64_t{25}},
         "Когда 25 приглашённых оплатят подписку, подайте заявку в центре агента; после одобрения откроется "
         "ваш поддомен."},
        {"agentRulesExample",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma"), std::int64_t{4},
          std::string("Omega")},
         "Пример: друг A впервые платит Alpha, вы получаете Beta; позже A продлевает за Gamma, и если вы к "
         "тому времени на L4, вы получаете ещё Omega."},
        {"agentRulesFirstOrder",
         {std::string("Alpha")},
         "Первая оплата каждого друга приносит Alpha, дальше — по ставке вашего уровня;"},
        {"agentRulesLevel",
         {std::int64_t{25}, std::string("Beta"), std::int64_t{14}},
         "L25: Beta от 14 оплаченных приглашений;"},
        {"agentRulesLevelBase",
         {std::int64_t{25}, std::string("Beta")},
         "L25: Beta сразу после подключения;"},
        {"agentRulesSettle",
         {std::int64_t{25}},
         "Комиссия зачисляется на баланс через 25 дней после завершения заказа, затем её можно вывести."},
        {"agentRulesWithdrawFee",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "Ниже Alpha комиссия Beta USDT, от Alpha — без неё; за адрес без истории USDT удерживается ещё "
         "Gamma USDT;"},
        {"agentRulesWithdrawMethod", {std::string("Alpha")}, "В USDT (TRC20), минимум Alpha;"},
        {"agentRulesWithdrawRate", {std::string("Alpha")}, "1 USDT = ¥Alpha;"},
        {"agentSlugAvailable", {std::string("Alpha")}, "Alpha свободен"},
        {"agentSubmittedAt", {std::string("Alpha")}, "Подана Alpha"},
        {"agentWithdrawAmountHint",
         {std::string("Alpha"), std::string("Beta")},
         "Минимум Alpha · без комиссии от Beta"},
        {"agentWithdrawConversion", {std::string("Alpha")}, "По курсу (1 USDT = ¥Alpha)"},
        {"agentWithdrawInactiveNote",
         {std::string("Alpha")},
         "Если на адресе никогда не было USDT, при выплате удержат ещё Alpha USDT. Действуют суммы на момент "
         "проверки; деньги придут в течение 7 дней."},
        {"agentWithdrawMinimum", {std::string("Alpha")}, "Вывод от Alpha"},
        {"agentWithdrawalLine", {std::string("Alpha"), std::string("Beta")}, "Alpha · Beta"},
        {"agentWithdrawalRejectReason", {std::string("Alpha")}, "Причина: Alpha"},
        {"agentWithdrawalTxid", {std::string("Alpha")}, "Транзакция: Alpha"},
        {"agentWithdrawingAmount", {std::string("Alpha")}, "Выводится Alpha"},
        {"alreadyInLocalProxies", {std::string("Alpha")}, "«Alpha» уже есть в локальных прокси"},
        {"clearDataFailed", {std::string("Alpha")}, "Не удалось очистить данные: Alpha"},
        {"coreBlockedByPolicyTip",
         {std::int64_t{25}},
         "Windows отказалась запускать OrbelleCore.exe (ошибка 25). Политики контроля приложений, такие как "
         "Smart App Control или AppLocker, блокируют неподписанные программы; разрешите Orbelle VPN в этой "
         "политике или отключите её и повторите попытку."},
        {"crashDetectedTip",
         {std::string("Alpha")},
         "Приложение два раза подряд не смогло завершить запуск. Чтобы разорвать цикл, профиль Alpha снят с "
         "выбора, а автоматическая настройка пропущена. Вы можете выбрать его снова в любой момент."},
        {"customIssueCoreRejected", {std::string("Alpha")}, "Ядро не может разобрать этот прокси: Alpha"},
        {"customIssueDialerLoop",
         {std::string("Alpha"), std::string("Beta")},
         "Alpha подключается через Beta, а Beta снова ведёт к Alpha, поэтому подключение зацикливается"},
        {"customIssueDuplicateName",
         {std::string("Alpha")},
         "Имя Alpha уже занято другим прокси или группой прокси"},
        {"customIssueGroupLoop",
         {std::string("Alpha")},
         "Группы прокси ссылаются друг на друга по кругу: Alpha"},
        {"customIssueInvalidEmptyFallback",
         {std::string("Alpha")},
         "Резервом для пустой группы может быть только прокси, а Alpha не существует или является группой "
         "прокси"},
        {"customIssueInvalidFilter",
         {std::string("Alpha"), std::string("Beta")},
         "Alpha: недопустимое регулярное выражение: Beta"},
        {"customIssueMissingDialer", {std::string("Alpha")}, "Прокси для подключения Alpha не существует"},
        {"customIssueMissingProviders", {std::string("Alpha")}, "Эти провайдеры прокси не существуют: Alpha"},
        {"customIssueMissingProxies", {std::string("Alpha")}, "Эти прокси или политики не существуют: Alpha"},
        {"customIssueReservedName",
         {std::string("Alpha")},
         "Alpha — встроенное имя политики, его нельзя использовать"},
        {"daysAgo", {std::int64_t{25}}, "25 дней назад"},
        {"daysAgoShort", {std::int64_t{25}}, "25 дн. назад"},
        {"deleteMultipTip",
         {std::string("Alpha")},
         "Вы уверены, что хотите удалить выбранные элементы (Alpha)?"},
        {"details", {std::string("Alpha")}, "Сведения: Alpha"},
        {"dialerProxyLoopStopped",
         {std::string("Alpha")},
         "Подключение через Alpha ведёт обратно к прокси, который его использует, поэтому соединение "
         "остановлено"},
        {"emptyTip", {std::string("Alpha")}, "Поле «Alpha» не может быть пустым"},
        {"existsTip", {std::string("Alpha")}, "«Alpha» уже существует"},
        {"failedCount", {std::string("Alpha")}, "Ошибок: Alpha. Нажмите, чтобы посмотреть"},
        {"failedItem", {std::string("Alpha"), std::string("Beta")}, "Alpha: Beta"},
        {"geoSkipped", {std::string("Alpha")}, "Alpha: уже последняя версия"},
        {"geoUpdated", {std::string("Alpha")}, "Alpha: обновлено"},
        {"hoursAgo", {std::int64_t{25}}, "25 часов назад"},
        {"hoursAgoShort", {std::int64_t{25}}, "25 ч назад"},
        {"invalidPolicy", {std::string("Alpha")}, "Alpha — недопустимая политика"},
        {"invalidRuleSet", {std::string("Alpha")}, "Alpha — недопустимый набор правил"},
        {"invalidSubRule", {std::string("Alpha")}, "Alpha — недопустимый SUB_RULE"},
        {"inviteBannerSubtitle",
         {std::string("Alpha"), std::string("Beta")},
         "Друг покупает Alpha — вам Beta"},
        {"inviteDays", {std::int64_t{25}}, "25 дней"},
        {"inviteDaysUnit", {std::int64_t{25}}, "дней"},
        {"inviteFriendBuys", {std::string("Alpha")}, "Друг берёт Alpha"},
        {"inviteInviteeGift", {std::string("Alpha")}, "по вашему коду первая покупка даст ещё Alpha"},
        {"inviteMonths", {std::int64_t{25}}, "25 месяцев"},
        {"inviteMonthsUnit", {std::int64_t{25}}, "месяцев"},
        {"invitePendingNote", {std::string("Alpha")}, "Ещё Alpha ждут и добавятся со следующим тарифом"},
        {"invitePosterHeadline", {std::string("Alpha")}, "Я пользуюсь Orbelle VPN.\nДарю тебе Alpha"},
        {"inviteRecordBought", {std::string("Alpha"), std::string("Beta")}, "Купил Alpha · Beta"},
        {"inviteRecordRegistered", {std::string("Alpha")}, "Зарегистрировался · Alpha"},
        {"inviteRemind",
         {std::int64_t{25}, std::string("Beta")},
         "25 друзей ещё не купили. Первая покупка даст Beta."},
        {"inviteRuleBonus", {std::string("Alpha")}, "Первая покупка друга приносит ему Alpha в подарок"},
        {"inviteRulesIntro",
         {std::string("Alpha")},
         "Друг, указавший код Alpha при регистрации, привязывается к вам. За каждую его покупку вы получаете "
         "соответствующие дни."},
        {"inviteShareText",
         {std::string("Alpha"), std::string("Beta"), std::string("Gamma")},
         "Я пользуюсь Orbelle VPN. Зарегистрируйся с кодом Alpha, и первая покупка даст ещё Beta: Gamma"},
        {"inviteShareTextPlain",
         {std::string("Alpha"), std::string("Beta")},
         "Я пользуюсь Orbelle VPN. Зарегистрируйся с кодом Alpha: Beta"},
        {"itemsCount", {std::int64_t{25}}, "25 элементов"},
        {"lineIssueTip", {std::string("Alpha"), std::string("Beta")}, "Строка Alpha: Beta"},
        {"maxLengthTip", {std::string("Alpha"), std::string("Beta")}, "«Alpha» — не более Beta символов"},
        {"minutesAgo", {std::int64_t{25}}, "25 минут назад"},
        {"minutesAgoShort", {std::int64_t{25}}, "25 мин назад"},
        {"mitmCertutilMissing",
         {std::string("Alpha")},
         "Chrome и Firefox используют собственные хранилища сертификатов, для которых нужен certutil: Alpha"},
        {"mitmFileTooLarge", {std::string("Alpha")}, "Файл больше Alpha МБ"},
        {"mitmModuleScriptsChanged",
         {std::string("Alpha")},
         "Скрипты модуля Alpha изменились, модуль выключен"},
        {"monthsAgo", {std::int64_t{25}}, "25 месяцев назад"},
        {"monthsAgoShort", {std::int64_t{25}}, "25 мес. назад"},
        {"networkAccessDeniedError",
         {std::int64_t{25}},
         "Сервер запретил доступ (HTTP 25). Возможно, ссылка устарела или учётные данные неверны"},
        {"networkBadResponseError", {std::int64_t{25}}, "Сервер отклонил запрос (HTTP 25)"},
        {"networkNotFoundError",
         {std::int64_t{25}},
         "По этому адресу ничего не найдено (HTTP 25). Проверьте правильность URL"},
        {"networkRequestFailed", {std::string("Alpha")}, "Сетевой запрос не выполнен: Alpha"},
        {"networkServerError",
         {std::int64_t{25}},
         "На сервере произошла ошибка (HTTP 25). Повторите попытку позже"},
        {"platformDeviceLastActive", {std::string("Alpha")}, "Последняя активность Alpha"},
        {"platformDeviceQuotaShort", {std::int64_t{25}, std::int64_t{3}}, "25 / 3"},
        {"platformDeviceQuotaUsage",
         {std::int64_t{25}, std::int64_t{3}},
         "Сейчас выполнен вход на 25 устройствах; лимит устройств: 3."},
        {"platformDeviceRemoved", {std::string("Alpha")}, "Alpha удалено, место освобождено."},
        {"platformGoogleVerifyEmail",
         {std::string("Alpha")},
         "Подтвердите Alpha, чтобы связать существующий аккаунт."},
        {"platformLimitHint",
         {std::int64_t{25}, std::int64_t{3}},
         "Тариф допускает 25 устройств; выберите не менее 3 для выхода."},
        {"platformLimitThisDevice", {std::string("Alpha")}, "Вход · Alpha"},
        {"platformQrExpiresIn", {std::int64_t{25}}, "Истекает через 25 с"},
        {"portTip", {std::string("Alpha")}, "Значение «Alpha» должно быть от 1024 до 49151"},
        {"safeModeAppTitle", {std::string("Alpha")}, "Alpha (Безопасный режим)"},
        {"secondsCount", {std::int64_t{25}}, "25 секунд"},
        {"simpleAutoSelectCurrent", {std::string("Alpha")}, "Сейчас: Alpha"},
        {"simpleExhaustedNotice", {std::string("Alpha")}, "Осталось Alpha. Перейдите в магазин"},
        {"simpleLineRenewMessage",
         {std::string("Alpha"), std::string("Beta")},
         "Продлите Alpha, чтобы пользоваться линией Beta"},
        {"simpleLineUpgradeMessage",
         {std::string("Alpha"), std::string("Beta")},
         "Перейдите на Alpha, чтобы пользоваться линией Beta"},
        {"simplePlanExpiry", {std::string("Alpha"), std::int64_t{3}}, "Alpha · осталось 3 дн."},
        {"simpleRemainingPercent", {std::int64_t{25}}, "Осталось 25%"},
        {"simpleTodayAt", {std::string("Alpha")}, "Сегодня Alpha"},
        {"simpleUpdatedAt", {std::string("Alpha")}, "Данные обновлены Alpha"},
        {"singleValueTip", {std::string("Alpha")}, "«Alpha» — только одно значение"},
        {"storeBenefitsTitle", {std::string("Alpha")}, "Условия: Alpha"},
        {"storeConfirmedHandlingFee", {std::string("Alpha")}, "Подтверждённая комиссия Alpha"},
        {"storeCurrentPlan", {std::string("Alpha")}, "Сейчас: Alpha"},
        {"storeGroupTabLabel", {std::string("Alpha")}, "Alpha планы"},
        {"storeHandlingFeeDetails", {std::string("Alpha"), std::string("Beta")}, "Комиссия Alpha (Beta)"},
        {"storeMonthlyEquivalent", {std::string("Alpha")}, "Около Alpha/мес."},
        {"storePaymentDevices", {std::int64_t{25}}, "До 25 устройств"},
        {"storePaymentReadyNotice", {std::string("Alpha")}, "Тариф Alpha активирован. Можно подключаться."},
        {"storePaymentRemaining", {std::string("Alpha")}, "Время на оплату: Alpha"},
        {"storePeriodMonths", {std::string("Alpha"), std::int64_t{3}}, "Alpha · 3 мес."},
        {"storeReplaceOrderConfirm",
         {std::string("Alpha"), std::string("Beta")},
         "Отмените неоплаченный заказ «Alpha», затем проверьте цену и скидки для «Beta»."},
        {"storeSubscriptionMonths", {std::int64_t{25}}, "Оплата сразу за 25 мес."},
        {"trafficPeak", {std::string("Alpha")}, "Пик Alpha"},
        {"trafficTotal", {std::string("Alpha")}, "Всего Alpha"},
        {"urlTip", {std::string("Alpha")}, "Значение «Alpha» должно быть URL"},
        {"validUntil", {std::string("Alpha")}, "Действителен до Alpha"},
        {"yearsAgo", {std::int64_t{25}}, "25 лет назад"},
        {"yearsAgoShort", {std::int64_t{25}}, "25 л. назад"},
    };
    // Collects the keys met in the rows for the comparison with the catalogue after the loop.
    // Being a set, it counts a key listed twice only once.
    std::set<std::string> seen;
    for (const auto& r : rows) {
        seen.insert(r.key);
        // Ties the length of the row to the catalogue's own count, so a row with an argument too
        // many or too few fails here even if the resulting text happened to agree.
        EXPECT_EQ(ru_->argumentCount(r.key), static_cast<int>(r.args.size())) << r.key;
        EXPECT_EQ(fmt(r.key, r.args), r.text) << r.key;
    }
    // Every key with arguments is in the table above.
    for (const auto& key : ru_->keys()) {
        // Texts without arguments are passed over; FixedTextsGivenWordForWord compares a selection
        // of those.
        if (ru_->argumentCount(key) > 0) {
            EXPECT_TRUE(seen.count(key)) << key;
        }
    }
    // Together with the loop above, this fixes the number of messages with arguments at 136.
    // Adding such a message needs a new row and a new total. Repeating an existing row leaves the
    // size unchanged, so it cannot stand in for a missing key.
    EXPECT_EQ(seen.size(), 136u);
}

// Compares whole texts, down to spaces and line breaks. Adjacent string literals are joined by the
// compiler, so the way a long text is split over source lines adds nothing to it.
TEST_F(RuCatalog, FixedTextsGivenWordForWord) {
    // The text of entries begins with a space and that of inviteInviteeGiftLabel ends with one,
    // and both spaces are part of what is compared. The same holds for the line breaks in
    // inviteHeroTitle, invitePosterHeadlinePlain and platformAuthTagline.
    const std::pair<const char*, const char*> rows[] = {
        {"brandName", "Orbelle VPN"},
        {"coreBlockedBySmartAppControlTip",
         "Smart App Control в Windows заблокировал неподписанный OrbelleCore.exe. Откройте Безопасность "
         "Windows → "
         "Управление приложениями и браузером → Параметры Smart App Control, выберите «Выкл.» и снова "
         "запустите "
         "Orbelle VPN. Повторно включить Smart App Control без переустановки Windows нельзя."},
        {"helperCorruptTip",
         "Служба Helper недоступна, поэтому TUN-режим включить нельзя. Переустановите Orbelle VPN."},
        {"initFailedTip", "При запуске Orbelle VPN произошла ошибка, и работа не может быть продолжена. "
                          "Скопируйте подробности, чтобы "
                          "сообщить о проблеме. Если ошибка повторяется, очистка данных обычно позволяет "
                          "снова запустить приложение."},
        {"invitePosterHeadlinePlain", "Я пользуюсь Orbelle VPN.\nПрисоединяйся"},
        {"platformAbout", "О Orbelle VPN"},
        {"platformRegisterSubtitle", "Создайте аккаунт, чтобы начать пользоваться Orbelle VPN."},
        {"simpleLoginWrenly", "Войти в Orbelle VPN"},
        {"simpleWelcome", "Добро пожаловать в Orbelle VPN"},
        {"socks5ChainDescription", "Подключайтесь через узел Orbelle, затем через выбранный прокси к "
                                   "зарубежным сервисам. Резидентный прокси "
                                   "может предоставить выходной IP, видимый сайтам."},
        {"socks5ChainHelpExit", "Orbelle обеспечивает первое соединение, ваш прокси — конечный выход. "
                                "Регион, постоянный или сменный IP и "
                                "лимит трафика зависят от поставщика."},
        {"socks5ChainHelpIntro", "Обращайтесь к зарубежным сервисам через выбранный резидентный IP. Цепочка "
                                 "соединяет узел Orbelle с вашим "
                                 "собственным резидентным прокси."},
        {"socks5ChainHelpRoute", "Устройство → Узел Orbelle → Резидентный прокси → Зарубежный сервис"},
        {"socks5ChainHelpWhitelist",
         "При авторизации по списку IP разрешите публичный выходной IP первого узла Orbelle."},
        {"entries", " записей"},
        {"inviteInviteeGiftLabel", "Подарок и другу: "},
        {"inviteHeroTitle", "Приглашайте друзей —\nпродлевайте бесплатно"},
        {"platformAuthTagline", "Одно касание —\nи мир чуть ближе."},
        {"hex", "Hex"},
        {"matchTarget", "MATCH-TARGET"},
        {"mitm", "MITM"},
        {"root", "Root"},
        {"socks5ChainHelpLiveTitle", "TikTok LIVE"},
        {"url", "URL"},
        {"userAgent", "User-Agent"},
    };
    for (const auto& [key, text] : rows) {
        // fmt is called without arguments below, so the count has to be zero. A text that gained a
        // placeholder is reported here as such and not merely as different wording.
        EXPECT_EQ(ru_->argumentCount(key), 0) << key;
        EXPECT_EQ(fmt(key), text) << key;
    }
}

// Walks the Russian keys and collects those whose template is identical in both catalogues. A
// forgotten translation appears as an extra key, while a listed text changed on one side drops out
// of the collected set; either way the two sets differ.
TEST_F(RuCatalog, OnlyTheListedTextsMatchEnglish) {
    const MessageLookup* en = catalogFor("en");
    ASSERT_NE(en, nullptr);
    // Names, technical terms and templates with hardly a word in them. failedItem, for instance,
    // is two arguments with a colon between them, which leaves nothing to translate.
    const std::set<std::string> expected{"agentRulesWithdrawRate",
                                         "agentWithdrawalLine",
                                         "brandName",
                                         "failedItem",
                                         "hex",
                                         "matchTarget",
                                         "mitm",
                                         "platformDeviceQuotaShort",
                                         "root",
                                         "socks5ChainHelpLiveTitle",
                                         "url",
                                         "userAgent"};
    std::set<std::string> same;
    for (const auto& key : ru_->keys()) {
        // The templates are compared before any argument goes in, so no sample values are needed,
        // and messages listed as equal must also write their placeholders alike.
        const std::string* mine = ru_->rawTemplate(key);
        const std::string* theirs = en->rawTemplate(key);
        // Stops at the first key whose template is missing in one of the catalogues, since both
        // pointers are dereferenced next. It also requires the English catalogue to know each
        // Russian key.
        ASSERT_TRUE(mine && theirs) << key;
        if (*mine == *theirs) same.insert(key);
    }
    EXPECT_EQ(same, expected);
}

// Examines the templates and not formatted results, so quotation marks inside an argument do not
// matter here. The guillemets around a field name belong to the message, and a caller passes the
// bare name.
TEST_F(RuCatalog, QuotesOnlyWithGuillemets) {
    for (const auto& key : ru_->keys()) {
        const std::string& text = *ru_->rawTemplate(key);
        // The list holds straight, curly and low quotation marks and also the plain apostrophe, so
        // a Russian text cannot use an apostrophe for any other purpose either. Searching by bytes
        // is enough because a complete UTF-8 character cannot match in the middle of another one.
        for (const char* mark : {"\"", "'", "“", "”", "„", "‘", "’"})
            EXPECT_EQ(text.find(mark), std::string::npos) << key << " holds " << mark;
    }
    // The name goes in without quotes and comes out between guillemets, which shows that the
    // template supplies them.
    EXPECT_EQ(fmt("emptyTip", {std::string("Имя")}), "Поле «Имя» не может быть пустым");
    EXPECT_EQ(fmt("portTip", {std::string("Порт")}), "Значение «Порт» должно быть от 1024 до 49151");
}

// The example rule is cut out of the English text at run time, so changing it there and not in
// Russian makes this test fail. The Russian sentence has to end with the same characters, from
// "DOMAIN," to the last one.
TEST_F(RuCatalog, RuleTextInvalidKeepsTheEnglishExampleRule) {
    const std::string& english = *catalogFor("en")->rawTemplate("ruleTextInvalid");
    const auto at = english.find("DOMAIN,");
    // substr throws when the position lies past the end, as npos does, so the search must succeed
    // before the cut is made.
    ASSERT_NE(at, std::string::npos);
    const std::string rule = english.substr(at);
    // This check and the next make sure that the tail is the rule alone: without a space no
    // further words can follow it, and the ending ",DIRECT" rules out a full stop attached to it.
    ASSERT_EQ(rule.find(' '), std::string::npos);
    ASSERT_TRUE(rule.ends_with(",DIRECT"));
    EXPECT_EQ(fmt("ruleTextInvalid"), "Правило должно начинаться с поддерживаемого типа, например " + rule);
}

} // namespace
} // namespace orbelle::l10n
