/*
 * Tests the Japanese message catalogue, with the English one as the measure for keys, argument
 * counts and many marks. The first fixture fetches both catalogues and collects the keys that take
 * no arguments. Its tests then compare exact wordings through text(), read raw templates for
 * structure, and run typographic rules over the argument-free texts by way of the small character
 * and search helpers above it. Exceptions to those rules are named in the constant key lists or
 * inline in the checks, so a reworded text may need an edit there as well. The second fixture goes
 * through AppLocalizations instead and resets the shared localization state around its test.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "app/l10n/localization_delegate.h"
#include "app/l10n/message_lookup.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::l10n {
namespace {

using namespace std::string_literals;

// One expectation: format the key with these arguments, in the order the message numbers them, and
// get exactly this text. The key is only a view, which works here because the tables write their
// keys as string literals.
struct JaRow {
    std::string_view key;
    std::vector<MessageArg> args;
    std::string expected;
};

// Decodes UTF-8 by way of QString, so one element of the result is one code point and neighbours
// can be compared by index. Bytes that are not valid UTF-8 come out as U+FFFD instead of raising
// an error; the round trip in FixedTextsAreWellFormed relies on that. The size is passed along, so
// the view needs no terminator.
std::u32string jaCodePoints(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdU32String();
}

// Covers hiragana, katakana with the long-vowel and iteration marks, two blocks of kanji, and 々
// and 〆. U+30FB, the middle dot "・", falls in the gap between 0x30FA and 0x30FC on purpose of the
// spacing rules: it counts as punctuation, not as a letter.
bool isJapaneseLetter(char32_t c) {
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FE) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || c == 0x3005 || c == 0x3006;
}

// These are the marks that no space may touch. The arrow "→" and the dot U+00B7 are absent, as
// texts do put spaces around those.
bool isJapanesePunctuation(char32_t c) {
    return std::u32string_view(U"、。「」（）：；？・〜…").find(c) != std::u32string_view::npos;
}

// ASCII only. Signs such as "%" or "-" belong to neither class, so a pair like "%" and a kanji
// says nothing about a text's spacing habit.
bool isLatinOrDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

bool oneOf(std::span<const std::string_view> list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

// Counts occurrences that do not overlap, since each search resumes behind the last hit: "aaaa"
// holds "aa" twice. The searched string must not be empty, or the position would stay put and the
// loop would not end.
std::size_t count(std::string_view s, std::string_view what) {
    std::size_t n = 0;
    for (auto pos = s.find(what); pos != std::string_view::npos; pos = s.find(what, pos + what.size()))
        ++n;
    return n;
}

// A plain byte search is enough for UTF-8: every byte of a multi-byte character is 0x80 or above,
// so looking for "?" cannot hit the inside of "？", and a whole character matches only at a
// character boundary.
bool has(std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
}

// The texts that keep their English form; no other row may.
constexpr std::string_view kEnglishRows[] = {
    "brandName", "matchTarget", "mitm", "root", "socks5ChainHelpLiveTitle", "url", "userAgent"};
// Argument-free texts with exactly one line break; every other one must have none.
// invitePosterHeadline also breaks its line but takes an argument, so it does not belong here.
constexpr std::string_view kLineBreakRows[] = {"inviteHeroTitle", "invitePosterHeadlinePlain",
                                               "platformAuthTagline"};
// The rows that may contain an ASCII "?", because they name it as a wildcard character. A real
// question takes "？".
constexpr std::string_view kWildcardRows[] = {
    "ruleActionDomainWildcardDesc", "ruleActionProcessNameWildcardDesc", "ruleActionProcessPathWildcardDesc"};
// English question titles that Japanese words as noun phrases.
constexpr std::string_view kQuestionTitlesAsPhrases[] = {
    "socks5ChainHelpTitle", "socks5ChainHelpPrepareTitle", "socks5ChainHelpResidentialTitle"};
// Texts in which a particle follows "Orbelle VPN" with no space.
constexpr std::string_view kProductNameTight[] = {"platformAbout", "simpleLoginWrenly", "simpleWelcome",
                                                  "invitePosterHeadlinePlain"};
// The complete set of keys for which isPlural() must be true. Each takes its count as the first
// argument; inviteRemind takes a second one, the reward text.
constexpr std::string_view kPluralKeys[] = {"inviteDays", "inviteDaysUnit", "inviteMonths",
                                            "inviteMonthsUnit", "inviteRemind"};

// Holds both catalogues and the list of argument-free keys for each test. GoogleTest builds a new
// fixture per test, so fixed_ is filled afresh and a locale switched in one test is set back to
// "ja" by the next SetUp.
class JapaneseCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentLocale("ja");
        ja_ = catalogFor("ja");
        en_ = catalogFor("en");
        // A failed ASSERT leaves SetUp, and GoogleTest then skips the test body. Both checks must
        // stay ahead of the loop below, which dereferences the two pointers.
        ASSERT_NE(ja_, nullptr);
        ASSERT_NE(en_, nullptr);
        // The keys come from Japanese but the argument count from English. The two agree only as
        // long as IsServedUnderItsOwnNameWithTheEnglishKeys passes, so look at that test first
        // when many others fail together.
        for (const auto& key : ja_->keys())
            if (en_->argumentCount(key) == 0) fixed_.push_back(key);
    }

    // A missing message is recorded as a failure but does not stop the test. The caller gets a
    // marker such as "<missing about>", which contains the key, so two missing messages do not
    // compare equal by accident. Exceptions from format() pass through.
    std::string text(std::string_view key, const std::vector<MessageArg>& args = {}) const {
        const auto result = ja_->format(key, args);
        EXPECT_TRUE(result.has_value()) << key;
        return result.value_or("<missing " + std::string(key) + ">");
    }
    // Returns the template as stored, without formatting, so it can be compared with text() only
    // for keys that take no arguments. The key must exist in English, since the result is
    // dereferenced without a check.
    std::string english(std::string_view key) const { return *en_->rawTemplate(key); }

    // Uses EXPECT, so one run reports every row that differs and names its key.
    void expectTexts(const std::vector<JaRow>& rows) const {
        for (const auto& row : rows) {
            EXPECT_EQ(text(row.key, row.args), row.expected) << row.key;
        }
    }

    const MessageLookup* ja_ = nullptr;
    const MessageLookup* en_ = nullptr;
    std::vector<std::string> fixed_; // the argument-free keys, catalogue order

private:
    // As a member it is built before SetUp runs, so the override stands by the time of the first
    // setCurrentLocale call, and it lasts until the fixture is destroyed after the test body.
    ServiceScope localeScope_{{currentLocaleService.overrideWithNew()}}; // the tests' own locale
};

// Guards the assumptions the other tests build on: same keys, same argument counts, known totals.
// Adding or removing a message means changing the totals here; 1301 keys with 1165 argument-free
// ones leave 136 that take arguments.
TEST_F(JapaneseCatalog, IsServedUnderItsOwnNameWithTheEnglishKeys) {
    EXPECT_EQ(ja_->localeName(), "ja");
    EXPECT_EQ(ja_->keys(), en_->keys());
    // ASSERT rather than EXPECT, because front() and back() below need a list that is not empty.
    ASSERT_EQ(ja_->keys().size(), 1301u);
    EXPECT_EQ(ja_->keys().front(), "about");
    EXPECT_EQ(ja_->keys().back(), "zhCN");
    EXPECT_EQ(fixed_.size(), 1165u);
    for (const auto& key : ja_->keys()) {
        EXPECT_EQ(ja_->argumentCount(key), en_->argumentCount(key)) << key;
    }
}

// Pins a selection of argument-free texts, not all of them; the rule-based tests further down
// cover the rest. Long texts are split into adjacent literals that the compiler joins, sometimes
// in the middle of a word, so a blank at the end of a piece is part of the expected text and must
// survive reformatting.
TEST_F(JapaneseCatalog, GivenFixedTextsWordForWord) {
    const std::vector<JaRow> rows = {
        {"about", {}, "アプリについて"},
        {"account", {}, "アカウント"},
        {"agentCenter", {}, "エージェントセンター"},
        {"agentRulesBecome", {}, "一、エージェントになるには"},
        {"agentRulesNotice", {}, "四、注意事項"},
        {"agentRulesRates", {}, "二、報酬率"},
        {"agentRulesRecurring", {}, "継続報酬：友達のその後の支払いにも報酬が付きます；"},
        {"agentRulesWithdraw", {}, "三、出金ルール"},
        {"agentSlugRule", {}, "小文字・数字・ハイフンで 3〜20 文字"},
        {"brandName", {}, "Orbelle VPN"},
        {"cancel", {}, "キャンセル"},
        {"confirm", {}, "OK"},
        {"connected", {}, "接続済み"},
        {"connecting", {}, "接続中…"},
        {"coreBlockedBySmartAppControlTip",
         {},
         "Windows のスマート アプリ コントロールが、署名されていない OrbelleCore.exe "
         "をブロックしました。Windows セキュリティ → アプリとブラウザーの制御 → スマート アプリ "
         "コントロールの設定で「オフ」を選び、Orbelle VPN を再起動してください。一度オフにすると、Windows "
         "を再インストールしない限り再度オンにはできません。"},
        {"delay", {}, "遅延"},
        {"delayTest", {}, "遅延テスト"},
        {"direct", {}, "ダイレクト"},
        {"disconnected", {}, "切断済み"},
        {"en", {}, "英語"},
        {"entries", {}, " 件"},
        {"es", {}, "スペイン語"},
        {"exit", {}, "終了"},
        {"fr", {}, "フランス語"},
        {"global", {}, "グローバル"},
        {"helperCorruptTip",
         {},
         "Helper サービスが利用できないため、TUN モードを有効にできません。Orbelle VPN "
         "を再インストールしてください。"},
        {"initFailedTip",
         {},
         "Orbelle VPN "
         "の起動中にエラーが発生したため、続行できません。詳細をコピーして問題を報告できます。繰り返し発生す"
         "る場合は、データを消去すると起動できるようになることがあります。"},
        {"invalidPortRangeContent", {}, "443 や 8000-9000 のようなポートまたは範囲を入力してください"},
        {"inviteCopyLink", {}, "リンクをコピー"},
        {"inviteFriends", {}, "友達を招待"},
        {"inviteHeroTitle", {}, "友達を招待して\n無料で延長"},
        {"inviteInviteeGiftLabel", {}, "友達にも特典："},
        {"invitePosterHeadlinePlain", {}, "Orbelle VPNを使っています\n一緒に使おう"},
        {"invitePosterScan", {}, "スキャンして登録・コード"},
        {"invitePosterSubtitle", {}, "登録時に私の招待コードを入力してね"},
        {"inviteRecordsEmpty", {}, "まだ招待履歴がありません。リンクを友達に送ってみましょう"},
        {"ja", {}, "日本語"},
        {"ko", {}, "韓国語"},
        {"logs", {}, "ログ"},
        {"matchTarget", {}, "MATCH-TARGET"},
        {"mitm", {}, "MITM"},
        {"mode", {}, "モード"},
        {"outboundExit", {}, "出口"},
        {"platformAbout", {}, "Orbelle VPNについて"},
        {"platformAuthTagline", {}, "ワンタップで、\n世界がもっと近くに。"},
        {"platformDevices", {}, "デバイス"},
        {"platformLogin", {}, "ログイン"},
        {"platformLogout", {}, "ログアウト"},
        {"platformNotifications", {}, "通知"},
        {"platformQrWaitingHint",
         {},
         "ログイン済みのアプリで「マイ」を開き、右上の「スキャン」からこのパソコンを承認してください。"},
        {"platformRegister", {}, "アカウント作成"},
        {"platformRegisterSubtitle", {}, "アカウントを作成して Orbelle VPN を始めましょう。"},
        {"profile", {}, "プロファイル"},
        {"profiles", {}, "プロファイル"},
        {"proxies", {}, "プロキシ"},
        {"proxyGroup", {}, "プロキシグループ"},
        {"qrcodeTooLongTip",
         {},
         "このリンクは長すぎて QR コードにできません。「リンクをコピー」を使ってください。"},
        {"root", {}, "Root"},
        {"ru", {}, "ロシア語"},
        {"rule", {}, "ルール"},
        {"ruleActionDomainWildcardDesc", {}, "ワイルドカードでマッチ（* と ? のみ対応）"},
        {"ruleActionIpCidr6Desc", {}, "IPアドレス範囲にマッチ（IP-CIDR6 は別名です）"},
        {"ruleActionProcessNameWildcardDesc", {}, "プロセス名のワイルドカードでマッチ（* と ? のみ対応）"},
        {"ruleActionProcessPathWildcardDesc", {}, "プロセスパスのワイルドカードでマッチ（* と ? のみ対応）"},
        {"rules", {}, "ルール"},
        {"save", {}, "保存"},
        {"settings", {}, "設定"},
        {"simpleConnect", {}, "接続する"},
        {"simpleConnection", {}, "接続"},
        {"simpleCurrentLine", {}, "現在の接続先"},
        {"simpleDisconnect", {}, "切断する"},
        {"simpleLineDirect", {}, "直結"},
        {"simpleLineRelay", {}, "中継"},
        {"simpleLines", {}, "接続先"},
        {"simpleLoginWrenly", {}, "Orbelle VPNにログイン"},
        {"simpleMe", {}, "マイページ"},
        {"simpleRouting", {}, "接続方法"},
        {"simpleRule", {}, "スマート振り分け"},
        {"simpleStore", {}, "ストア"},
        {"simpleSubscription", {}, "現在のプラン"},
        {"simpleSwitchLine", {}, "接続先を変更"},
        {"simpleWelcome", {}, "Orbelle VPNへようこそ"},
        {"socks5ChainDescription",
         {},
         "Orbelle "
         "のノードを経由し、指定したプロキシで海外サービスに接続します。住宅プロキシを設定すると、その IP "
         "がサイトへの出口になります。"},
        {"socks5ChainHelpExit",
         {},
         "Orbelle が最初の接続を担当し、住宅プロキシが最終的な出口になります。地域、固定・ローテーション "
         "IP、通信量はプロバイダーにより異なります。"},
        {"socks5ChainHelpIntro",
         {},
         "指定した住宅 IP を通じて海外サービスにアクセスします。Orbelle "
         "のノードと、ご自身の住宅プロキシをつなぐ機能です。"},
        {"socks5ChainHelpLiveTitle", {}, "TikTok LIVE"},
        {"socks5ChainHelpPrepareTitle", {}, "準備するもの"},
        {"socks5ChainHelpResidentialTitle", {}, "住宅 IP を使う理由"},
        {"socks5ChainHelpRoute", {}, "端末 → Orbelle ノード → 住宅プロキシ → 海外サービス"},
        {"socks5ChainHelpTitle", {}, "チェーンプロキシでできること"},
        {"socks5ChainHelpWhitelist",
         {},
         "IP 許可リスト認証では、最初の Orbelle ノードの公開出口 IP を登録してください。"},
        {"socks5ChainTitle", {}, "チェーンプロキシ"},
        {"storeBuyNow", {}, "今すぐ購入"},
        {"storeOrders", {}, "注文"},
        {"storePaymentProcessingTitle", {}, "入金確認済み・有効化中"},
        {"systemProxy", {}, "システムプロキシ"},
        {"traffic", {}, "通信量"},
        {"tun", {}, "TUN モード"},
        {"url", {}, "URL"},
        {"userAgent", {}, "User-Agent"},
        {"zhCN", {}, "簡体字中国語"},
    };
    expectTexts(rows);
    // The example rule stays as English writes it, after the lead-in "例：".
    const std::string englishRule = english("ruleTextInvalid");
    // Takes the example out of the English text, so both languages must show the same rule. If
    // English no longer held "DOMAIN,", find would return npos and substr would throw, which also
    // fails the test. The check after it pins the full wording, so a change made to the example in
    // both languages is noticed too.
    EXPECT_EQ(text("ruleTextInvalid"),
              "ルールは対応する種類で始めてください。例：" + englishRule.substr(englishRule.find("DOMAIN,")));
    EXPECT_EQ(text("ruleTextInvalid"), "ルールは対応する種類で始めてください。例：DOMAIN,example.com,DIRECT");
    // The tagline is the same sentence on one line.
    std::string oneLine = text("platformAuthTagline");
    // Drops the line break and nothing else: "ワンタップで、\n世界がもっと近くに。" becomes "ワンタップで、世界がもっと近くに。".
    // Without a line break in the text, erase would throw.
    oneLine.erase(oneLine.find('\n'), 1);
    EXPECT_EQ(text("platformBrandTagline"), oneLine);
    // Code points that look alike elsewhere.
    EXPECT_EQ(text("entries"), "\u0020\u4EF6");
    EXPECT_EQ(text("inviteInviteeGiftLabel"), "友達にも特典\uFF1A");
    EXPECT_EQ(text("agentSlugRule"), "小文字\u30FB数字\u30FBハイフンで 3\u301C20 文字");
    // The full-width semicolon takes three bytes in UTF-8, so the last three bytes are the last
    // character.
    EXPECT_EQ(text("agentRulesRecurring").substr(text("agentRulesRecurring").size() - 3), "\uFF1B");
    EXPECT_EQ(text("connecting"), "接続中\u2026");
}

// Formats every message that takes arguments. Different letters and numbers show where each
// argument lands: agentRulesLevel with 3, "B" and 7 gives "L3：7 人で B；", so its third argument
// stands before the second. Swapping two placeholders in such a template therefore breaks its row.
TEST_F(JapaneseCatalog, EveryMessageFunctionGivesItsText) {
    const std::vector<JaRow> rows = {
        {"aboutBuildVersion", {"A"s}, "ビルド A"},
        {"accessControlSelectedCount", {std::int64_t{3}}, "3 件選択済み"},
        {"addedToLocalProxies", {"A"s}, "A をローカルプロキシに追加しました"},
        {"agentBackupLink", {"A"s}, "予備の招待リンク：A"},
        {"agentCommissionLine", {"A"s, "B"s, "C"s}, "A · 注文 B · C"},
        {"agentDomainChangeAvailable", {"A"s}, "A 以降に再変更できます"},
        {"agentDomainChangePending", {"A"s}, "A への変更を審査中"},
        {"agentEligibilityHint",
         {std::int64_t{3}, std::int64_t{5}},
         "あと 3 人の友達が支払いを完了すると（5 日間の確認期間後にカウント）、エージェントに申請できます。"},
        {"agentInviteeLine", {"A"s, "B"s}, "A 登録 · B"},
        {"agentInviteePaidTotal", {"A"s, "B"s}, "支払い合計 A · 報酬 B"},
        {"agentLevelMaxed", {"A"s}, "最高レベルです · 新しい友達の初回注文は常に A"},
        {"agentLevelNext",
         {std::int64_t{3}, std::int64_t{5}, "C"s},
         "あと 3 人の有料の友達で L5 · 新しい友達の初回注文は常に C"},
        {"agentPaidInviteesCount", {std::int64_t{3}, std::int64_t{5}}, "有効な有料招待 3 / 5"},
        {"agentPeople", {std::int64_t{3}}, "3 人"},
        {"agentRejectedReason", {"A"s}, "理由：A"},
        {"agentRuleFirst", {"A"s}, "初回 A"},
        {"agentRuleLevel", {"A"s}, "レベル A"},
        {"agentRuleReversal", {"A"s}, "注文の返金 · A"},
        {"agentRulesBecomeBody",
         {std::int64_t{3}},
         "有料招待が 3 "
         "人に達したら、エージェントセンターで申請してください。承認されると専用サブドメインが開設されます"
         "。"},
        {"agentRulesExample",
         {"A"s, "B"s, "C"s, std::int64_t{2}, "E"s},
         "例：友達 A が初めて A を支払うと、あなたは B を獲得。A が後に C で更新し、その時あなたが L2 "
         "なら、さらに E を獲得します。"},
        {"agentRulesFirstOrder",
         {"A"s},
         "友達ごとの初回支払いは A、以降はエージェントレベルの率になります；"},
        {"agentRulesLevel", {std::int64_t{3}, "B"s, std::int64_t{7}}, "L3：7 人で B；"},
        {"agentRulesLevelBase", {std::int64_t{3}, "B"s}, "L3：開設時から B；"},
        {"agentRulesSettle", {std::int64_t{3}}, "注文完了から 3 日後に残高へ確定し、出金できます。"},
        {"agentRulesWithdrawFee",
         {"A"s, "B"s, "C"s},
         "A 未満は B USDT の手数料、以上は無料。USDT を保有したことのないアドレスはさらに C USDT；"},
        {"agentRulesWithdrawMethod", {"A"s}, "USDT（TRC20）で、最低 A；"},
        {"agentRulesWithdrawRate", {"A"s}, "1 USDT = ¥A；"},
        {"agentSlugAvailable", {"A"s}, "A は使用できます"},
        {"agentSubmittedAt", {"A"s}, "A に申請"},
        {"agentWithdrawAmountHint", {"A"s, "B"s}, "最低 A · B 以上は手数料無料"},
        {"agentWithdrawConversion", {"A"s}, "換算（1 USDT = ¥A）"},
        {"agentWithdrawInactiveNote",
         {"A"s},
         "このアドレスが USDT を保有したことがない場合、送金時にさらに A USDT "
         "を差し引きます。審査時の金額が適用され、7 日以内に着金します。"},
        {"agentWithdrawMinimum", {"A"s}, "A から出金できます"},
        {"agentWithdrawalLine", {"A"s, "B"s}, "A · B"},
        {"agentWithdrawalRejectReason", {"A"s}, "却下理由：A"},
        {"agentWithdrawalTxid", {"A"s}, "トランザクション：A"},
        {"agentWithdrawingAmount", {"A"s}, "出金処理中 A"},
        {"alreadyInLocalProxies", {"A"s}, "A はすでにローカルプロキシにあります"},
        {"clearDataFailed", {"A"s}, "データを消去できませんでした：A"},
        {"coreBlockedByPolicyTip",
         {std::int64_t{3}},
         "Windows が OrbelleCore.exe の実行を拒否しました（エラー 3）。スマート アプリ コントロールや "
         "AppLocker などのアプリ制御ポリシーは未署名のプログラムをブロックします。ポリシーで Orbelle VPN "
         "を許可するか、ポリシーを無効にしてから再試行してください。"},
        {"crashDetectedTip",
         {"A"s},
         "アプリの起動が2回連続で完了しませんでした。クラッシュループを断ち切るため、プロファイル A "
         "の選択を解除し、今回の自動セットアップをスキップしました。いつでも選択し直せます。"},
        {"customIssueCoreRejected", {"A"s}, "コアがこのプロキシを解析できません：A"},
        {"customIssueDialerLoop",
         {"A"s, "B"s},
         "A は B 経由で接続しますが、B から再び A に戻るため、ループになります"},
        {"customIssueDuplicateName", {"A"s}, "名前 A は他のプロキシまたはプロキシグループで使用されています"},
        {"customIssueGroupLoop", {"A"s}, "プロキシグループが循環参照しています：A"},
        {"customIssueInvalidEmptyFallback",
         {"A"s},
         "空グループのフォールバックはプロキシである必要がありますが、A は存在しないかプロキシグループです"},
        {"customIssueInvalidFilter", {"A"s, "B"s}, "Aは有効な正規表現ではありません：B"},
        {"customIssueMissingDialer", {"A"s}, "ダイヤラープロキシ A が存在しません"},
        {"customIssueMissingProviders", {"A"s}, "次のプロキシプロバイダーは存在しません：A"},
        {"customIssueMissingProxies", {"A"s}, "次のプロキシまたはポリシーは存在しません：A"},
        {"customIssueReservedName", {"A"s}, "A は組み込みポリシー名のため使用できません"},
        {"daysAgo", {std::int64_t{3}}, "3 日前"},
        {"daysAgoShort", {std::int64_t{3}}, "3 日前"},
        {"deleteMultipTip", {"A"s}, "選択したAを削除してもよろしいですか？"},
        {"details", {"A"s}, "Aの詳細"},
        {"dialerProxyLoopStopped", {"A"s}, "A 経由の接続が使用元のプロキシに戻るため、接続を中止しました"},
        {"emptyTip", {"A"s}, "Aは空にできません"},
        {"existsTip", {"A"s}, "Aはすでに存在します"},
        {"failedCount", {"A"s}, "A 件が失敗しました。タップして表示"},
        {"failedItem", {"A"s, "B"s}, "A：B"},
        {"geoSkipped", {"A"s}, "A はすでに最新です"},
        {"geoUpdated", {"A"s}, "A を更新しました"},
        {"hoursAgo", {std::int64_t{3}}, "3 時間前"},
        {"hoursAgoShort", {std::int64_t{3}}, "3 時間前"},
        {"invalidPolicy", {"A"s}, "A は無効なポリシーです"},
        {"invalidRuleSet", {"A"s}, "A は無効なルールセットです"},
        {"invalidSubRule", {"A"s}, "A は無効な SUB_RULE です"},
        {"inviteBannerSubtitle", {"A"s, "B"s}, "友達がAを購入するとB"},
        {"inviteDays", {std::int64_t{3}}, "3日"},
        {"inviteDaysUnit", {std::int64_t{3}}, "日"},
        {"inviteFriendBuys", {"A"s}, "友達がAを購入"},
        {"inviteInviteeGift", {"A"s}, "あなたの招待コードで初回購入にA追加"},
        {"inviteMonths", {std::int64_t{3}}, "3か月"},
        {"inviteMonthsUnit", {std::int64_t{3}}, "か月"},
        {"invitePendingNote", {"A"s}, "さらにAが保留中です。次にプランを開始すると追加されます"},
        {"invitePosterHeadline", {"A"s}, "Orbelle VPNを使っています\nA分プレゼント"},
        {"inviteRecordBought", {"A"s, "B"s}, "Aを購入 · B"},
        {"inviteRecordRegistered", {"A"s}, "登録済み · A"},
        {"inviteRemind",
         {std::int64_t{3}, "B"s},
         "まだ3人の友達が未購入です。初回購入でBもらえることを伝えましょう"},
        {"inviteRuleBonus", {"A"s}, "友達の初回購入にはAのウェルカム特典"},
        {"inviteRulesIntro",
         {"A"s},
         "友達が登録時に招待コード A "
         "を入力すると紐付けされます。その後、友達が購入するたびに対応する期間を獲得できます。"},
        {"inviteShareText",
         {"A"s, "B"s, "C"s},
         "Orbelle VPNを使っています。招待コード A で登録すると初回購入にB追加：C"},
        {"inviteShareTextPlain", {"A"s, "B"s}, "Orbelle VPNを使っています。招待コード A で登録してね：B"},
        {"itemsCount", {std::int64_t{3}}, "3 件"},
        {"lineIssueTip", {"A"s, "B"s}, "A行目：B"},
        {"maxLengthTip", {"A"s, "B"s}, "Aは最大B文字です"},
        {"minutesAgo", {std::int64_t{3}}, "3 分前"},
        {"minutesAgoShort", {std::int64_t{3}}, "3 分前"},
        {"mitmCertutilMissing",
         {"A"s},
         "Chrome と Firefox は独自の証明書ストアを使うため、certutil が必要です：A"},
        {"mitmFileTooLarge", {"A"s}, "ファイルが A MB を超えています"},
        {"mitmModuleScriptsChanged", {"A"s}, "A のスクリプトが変更されたためオフにしました"},
        {"monthsAgo", {std::int64_t{3}}, "3 か月前"},
        {"monthsAgoShort", {std::int64_t{3}}, "3 か月前"},
        {"networkAccessDeniedError",
         {std::int64_t{3}},
         "サーバーがアクセスを拒否しました（HTTP "
         "3）。リンクの期限切れか、認証情報が誤っている可能性があります"},
        {"networkBadResponseError", {std::int64_t{3}}, "サーバーがリクエストを拒否しました（HTTP 3）"},
        {"networkNotFoundError",
         {std::int64_t{3}},
         "このアドレスには何も見つかりませんでした（HTTP 3）。URL が正しいか確認してください"},
        {"networkRequestFailed", {"A"s}, "ネットワークリクエストに失敗しました：A"},
        {"networkServerError",
         {std::int64_t{3}},
         "サーバーで問題が発生しました（HTTP 3）。しばらくしてから再試行してください"},
        {"platformDeviceLastActive", {"A"s}, "最終アクティブ A"},
        {"platformDeviceQuotaShort", {std::int64_t{3}, std::int64_t{5}}, "3 / 5 台"},
        {"platformDeviceQuotaUsage",
         {std::int64_t{3}, std::int64_t{5}},
         "現在 3 台でログイン中です。デバイスの上限は 5 台です。"},
        {"platformDeviceRemoved", {"A"s}, "A を削除しました。枠が解放されました。"},
        {"platformGoogleVerifyEmail", {"A"s}, "既存のアカウントを連携するには A を確認してください。"},
        {"platformLimitHint",
         {std::int64_t{3}, std::int64_t{5}},
         "このプランは最大 3 台です。少なくとも 5 台を選んでログアウトしてください。"},
        {"platformLimitThisDevice", {"A"s}, "ログイン中 · A"},
        {"platformQrExpiresIn", {std::int64_t{3}}, "残り 3 秒"},
        {"portTip", {"A"s}, "A は 1024〜49151 の範囲で指定してください"},
        {"safeModeAppTitle", {"A"s}, "A（セーフモード）"},
        {"secondsCount", {std::int64_t{3}}, "3 秒"},
        {"simpleAutoSelectCurrent", {"A"s}, "現在：A"},
        {"simpleExhaustedNotice", {"A"s}, "残量 A。ストアをご確認ください"},
        {"simpleLineRenewMessage", {"A"s, "B"s}, "Aを更新するとBを利用できます"},
        {"simpleLineUpgradeMessage", {"A"s, "B"s}, "AにアップグレードするとBを利用できます"},
        {"simplePlanExpiry", {"A"s, std::int64_t{5}}, "A · 残り 5 日"},
        {"simpleRemainingPercent", {std::int64_t{3}}, "残り 3%"},
        {"simpleTodayAt", {"A"s}, "今日 A"},
        {"simpleUpdatedAt", {"A"s}, "データ更新：A"},
        {"singleValueTip", {"A"s}, "Aは1項目のみ指定できます"},
        {"storeBenefitsTitle", {"A"s}, "Aの特典"},
        {"storeConfirmedHandlingFee", {"A"s}, "確定した手数料 A"},
        {"storeCurrentPlan", {"A"s}, "現在：A"},
        {"storeGroupTabLabel", {"A"s}, "Aプラン"},
        {"storeHandlingFeeDetails", {"A"s, "B"s}, "手数料 A（B）"},
        {"storeMonthlyEquivalent", {"A"s}, "月あたり約 A"},
        {"storePaymentDevices", {std::int64_t{3}}, "3 台のデバイスに対応"},
        {"storePaymentReadyNotice", {"A"s}, "A が有効になりました。接続できます。"},
        {"storePaymentRemaining", {"A"s}, "お支払いの残り時間 A"},
        {"storePeriodMonths", {"A"s, std::int64_t{5}}, "A · 5か月"},
        {"storeReplaceOrderConfirm",
         {"A"s, "B"s},
         "「A」の未払い注文をキャンセルし、「B」の金額と割引を再確認します。"},
        {"storeSubscriptionMonths", {std::int64_t{3}}, "3 か月分を一括払い"},
        {"trafficPeak", {"A"s}, "ピーク A"},
        {"trafficTotal", {"A"s}, "累計 A"},
        {"urlTip", {"A"s}, "AはURLである必要があります"},
        {"validUntil", {"A"s}, "有効期限 A"},
        {"yearsAgo", {std::int64_t{3}}, "3 年前"},
        {"yearsAgoShort", {std::int64_t{3}}, "3 年前"},
    };
    expectTexts(rows);
    // Collects the keys seen in the table; repeated keys collapse into one entry.
    std::set<std::string_view> covered;
    for (const auto& row : rows)
        covered.insert(row.key);
    for (const auto& key : ja_->keys()) {
        // Compares two truth values, so it works in both directions: a key with arguments must
        // have a row, and a key without arguments must not. A new message with arguments fails
        // here until it gets its row.
        EXPECT_EQ(covered.count(key) == 1, ja_->argumentCount(key) > 0) << key;
    }
}

// The marks inside the templates are the full-width ones (the middle dot and the wave dash aside),
// and every blank is an ASCII space.
TEST_F(JapaneseCatalog, TemplateMarksAreTheirExactCodePoints) {
    const std::vector<JaRow> rows = {
        {"agentRulesLevel", {std::int64_t{2}, "10%"s, std::int64_t{5}}, "L2\uFF1A5\u0020人で\u002010%\uFF1B"},
        {"agentCommissionLine", {"a"s, "b"s, "c"s}, "a\u0020\u00B7\u0020注文 b \u00B7 c"},
        {"portTip", {"Mixed"s}, "Mixed は 1024\u301C49151 の範囲で指定してください"},
        {"safeModeAppTitle", {"Orbelle VPN"s}, "Orbelle VPN\uFF08セーフモード\uFF09"},
        {"deleteMultipTip", {"ルール"s}, "選択したルールを削除してもよろしいですか\uFF1F"},
        {"storeReplaceOrderConfirm",
         {"Pro"s, "Max"s},
         "\u300CPro\u300Dの未払い注文をキャンセルし、\u300CMax\u300Dの金額と割引を再確認します\u3002"},
        {"invitePosterHeadline", {"7日"s}, "Orbelle VPNを使っています\u000A7日分プレゼント"},
    };
    expectTexts(rows);
    for (const auto& key : ja_->keys()) {
        if (ja_->argumentCount(key) == 0) continue;
        // Looks at the template and not at a formatted text, so that characters brought in by an
        // argument cannot trip the check.
        const std::string& raw = *ja_->rawTemplate(key);
        // Three blanks other than the ASCII space, the tab, and the ASCII forms of marks that
        // these templates write full-width. The plural syntax passes, as it needs only braces and
        // commas.
        for (std::string_view banned : {"\u3000", "\u00A0", "\u202F", "'", ":", ";", "?", "(", ")", "\t"}) {
            EXPECT_FALSE(has(raw, banned)) << key << " holds " << banned;
        }
        // Every argument is used, and none beyond the key's own.
        std::vector<int> all(static_cast<std::size_t>(en_->argumentCount(key)));
        // Builds the list 1 to n, so a key with three arguments expects {1, 2, 3} whatever order
        // the text puts them in. A plural selector counts as a use: inviteDaysUnit prints only "日"
        // but still has to report argument 1.
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i) + 1;
        EXPECT_EQ(ja_->argumentsUsed(key), all) << key;
    }
}

// Checks the plural flag in both directions against kPluralKeys, then the shape of those
// templates. Giving another message a plural choice, or taking one away, means changing that list.
TEST_F(JapaneseCatalog, OnlyFiveKeysKeepAPluralChoiceWithTheOtherFormAlone) {
    for (const auto& key : ja_->keys()) {
        EXPECT_EQ(ja_->isPlural(key), oneOf(kPluralKeys, key)) << key;
    }
    for (const auto& key : kPluralKeys) {
        const std::string& raw = *ja_->rawTemplate(key);
        EXPECT_TRUE(has(raw, "{p1, plural, other{")) << key;
        // The check above only shows that "other" comes first, so further branches could still
        // follow it. This loop rules out the remaining plural categories by name.
        for (std::string_view form : {"zero{", "one{", "two{", "few{", "many{"}) {
            EXPECT_FALSE(has(raw, form)) << key;
        }
    }
}

// Japanese has no singular: 1 takes the same form as any other count, whatever the current locale.
TEST_F(JapaneseCatalog, PluralChoicesGiveTheOtherFormForEveryCount) {
    // English separates 1 from other counts, and Russian also separates 2 from 5, so a form picked
    // by the current locale instead of the catalogue's own would be likely to show here. The ja_
    // pointer from SetUp stays in use throughout; only the current locale changes.
    for (const char* locale : {"ja", "en", "ru"}) {
        setCurrentLocale(locale);
        for (std::int64_t n : {0, 1, 2, 5, 30, 1000000}) {
            // The count appears as bare digits without grouping, so the largest case expects
            // "1000000日".
            const std::string digits = std::to_string(n);
            EXPECT_EQ(text("inviteDays", {n}), digits + "日") << locale << " " << n;
            EXPECT_EQ(text("inviteMonths", {n}), digits + "か月") << locale << " " << n;
            EXPECT_EQ(text("inviteDaysUnit", {n}), "日") << locale << " " << n;
            EXPECT_EQ(text("inviteMonthsUnit", {n}), "か月") << locale << " " << n;
            EXPECT_EQ(text("inviteRemind", {n, "7日"s}),
                      "まだ" + digits + "人の友達が未購入です。初回購入で7日もらえることを伝えましょう")
                << locale << " " << n;
        }
        // Counts may be floating-point numbers too. The unit messages print no number, so 1.0 and
        // 2.5 give the same bare unit that whole counts do.
        EXPECT_EQ(text("inviteDaysUnit", {1.0}), "日");
        EXPECT_EQ(text("inviteMonthsUnit", {2.5}), "か月");
        EXPECT_EQ(text("inviteDays", {1.0}), "1.0日"); // the count is shown as given
    }
    // The loop ends with "ru" selected, so the last check needs Japanese set again.
    setCurrentLocale("ja");
    // The reward is not a count: any text goes.
    EXPECT_EQ(text("inviteRemind", {std::int64_t{3}, "1 か月"s}),
              "まだ3人の友達が未購入です。初回購入で1 か月もらえることを伝えましょう");
}

// A count given as text is refused with an exception even when it reads as a number, because a
// plural choice needs a numeric argument. Messages without a plural choice accept text in the same
// place, as the next test shows.
TEST_F(JapaneseCatalog, PluralCountMustBeANumber) {
    for (const auto& key : kPluralKeys) {
        std::vector<MessageArg> args = {"3"s};
        // inviteRemind gets its second argument as well, so that the type of the count is the only
        // thing wrong with the call.
        if (key == "inviteRemind") args.push_back("7日"s);
        EXPECT_THROW((void)ja_->format(key, args), std::invalid_argument) << key;
    }
}

// Keys whose English makes a plural choice but Japanese does not: plain text, any argument kind.
TEST_F(JapaneseCatalog, DroppedPluralsAreConcatenations) {
    // Pairs of keys that share one Japanese text, such as "3 日前" for both daysAgo and
    // daysAgoShort. Rewording one of a pair means rewording the other.
    const std::vector<std::pair<std::string_view, std::string_view>> twins = {
        {"daysAgo", "daysAgoShort"},       {"hoursAgo", "hoursAgoShort"},
        {"minutesAgo", "minutesAgoShort"}, {"monthsAgo", "monthsAgoShort"},
        {"yearsAgo", "yearsAgoShort"},     {"simpleAutoSelectCurrent", "storeCurrentPlan"}};
    for (const auto& [a, b] : twins)
        for (const MessageArg& arg :
             {MessageArg{std::int64_t{1}}, MessageArg{std::int64_t{5}}, MessageArg{"三"s}}) {
            EXPECT_EQ(text(a, {arg}), text(b, {arg})) << a;
        }
    const std::vector<JaRow> rows = {
        {"daysAgo", {std::int64_t{1}}, "1 日前"},
        {"daysAgo", {"三"s}, "三 日前"},
        {"itemsCount", {std::int64_t{1}}, "1 件"},
        {"secondsCount", {"数"s}, "数 秒"},
        {"accessControlSelectedCount", {std::int64_t{0}}, "0 件選択済み"},
        {"simplePlanExpiry", {"Pro"s, std::int64_t{1}}, "Pro · 残り 1 日"},
        {"simplePlanExpiry", {"Pro"s, "数"s}, "Pro · 残り 数 日"},
        {"storePeriodMonths", {"Pro"s, std::int64_t{1}}, "Pro · 1か月"},
        {"storeSubscriptionMonths", {std::int64_t{12}}, "12 か月分を一括払い"},
    };
    expectTexts(rows);
}

// Checks encoding and character set for each argument-free text. Later tests search these texts
// byte by byte for exact marks, which gives dependable answers only if the strings are valid and
// composed.
TEST_F(JapaneseCatalog, FixedTextsAreWellFormed) {
    for (const auto& key : fixed_) {
        const std::string v = text(key);
        const std::u32string cps = jaCodePoints(v);
        EXPECT_FALSE(v.empty()) << key;
        // Faulty bytes are decoded to U+FFFD and encoded again as that character, so the result
        // differs from the input. Valid text comes back byte for byte.
        EXPECT_EQ(QString::fromStdU32String(cps).toStdString(), v) << key << ": not valid UTF-8";
        const QString q = QString::fromStdString(v);
        // Requires composed characters: "が" must be the single U+304C and not "か" followed by the
        // combining mark U+3099. The two look the same but would not match in a search.
        EXPECT_EQ(q.normalized(QString::NormalizationForm_C), q) << key << ": not NFC";
        // Keeps texts within the Basic Multilingual Plane, which leaves out emoji and the rarer
        // kanji of the supplementary planes.
        EXPECT_TRUE(std::all_of(cps.begin(), cps.end(), [](char32_t c) { return c <= 0xFFFF; })) << key;
        EXPECT_EQ(count(v, "\n"), oneOf(kLineBreakRows, key) ? 1u : 0u) << key;
        for (std::string_view banned : {"\t", "\u3000", "  ", "\r"}) {
            EXPECT_FALSE(has(v, banned)) << key;
        }
        EXPECT_FALSE(v.ends_with(' ')) << key;
        // Only entries, " 件", begins with a space, and there it is required: trimming that text
        // fails the check.
        EXPECT_EQ(v.starts_with(' '), key == "entries") << key;
        for (char32_t c : cps) {
            // Full-width digits, capitals and small letters are barred, but not the full-width
            // punctuation between those ranges. "：" is U+FF1A, one past the last digit U+FF19, and
            // stays allowed.
            const bool fullWidthLatin =
                (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
            const bool halfWidthKana = c >= 0xFF61 && c <= 0xFF9F;
            EXPECT_FALSE(fullWidthLatin || halfWidthKana) << key;
        }
        const bool japanese = std::any_of(cps.begin(), cps.end(), isJapaneseLetter);
        // Every text must hold at least one Japanese letter, except the rows kept in English and
        // confirm. confirm reads "OK" and has no Japanese letter, yet it is not in kEnglishRows
        // because that list is for texts equal to the English ones.
        EXPECT_EQ(japanese, !oneOf(kEnglishRows, key) && key != "confirm") << key;
    }
}

// Ties the closing marks of each text to those of its English counterpart, so editing the end of
// an English text can make this test fail for Japanese.
TEST_F(JapaneseCatalog, SentenceMarksFollowTheEnglishEnds) {
    for (const auto& key : fixed_) {
        const std::string v = text(key);
        const std::string en = english(key);
        // For inviteRecordsEmpty the right side is false whatever the English ends in, so that
        // text must not end in "。". For the other keys the two endings must agree.
        EXPECT_EQ(v.ends_with("。"), en.ends_with('.') && key != "inviteRecordsEmpty") << key;
        EXPECT_FALSE(v.ends_with('.')) << key;
        // No semicolon joins clauses; only the rules-list item ends in one.
        EXPECT_FALSE(has(v, ";")) << key;
        EXPECT_EQ(has(v, "；"), key == "agentRulesRecurring") << key;
        if (has(v, "；")) {
            EXPECT_TRUE(v.ends_with("；") && count(v, "；") == 1) << key;
        }
        EXPECT_FALSE(has(v, "!") || has(v, "！")) << key;
        // Questions end in "？"; the ASCII "?" is the wildcard character only.
        const bool question = en.ends_with('?') && !oneOf(kQuestionTitlesAsPhrases, key);
        // The titles in kQuestionTitlesAsPhrases are reworded as noun phrases, such as "準備するもの",
        // and must then contain no "？" at all.
        EXPECT_EQ(has(v, "？"), question) << key;
        if (question) {
            EXPECT_TRUE(v.ends_with("？") && count(v, "？") == 1) << key;
        }
        EXPECT_EQ(has(v, "?"), oneOf(kWildcardRows, key)) << key;
        // One ellipsis character, last, where English has one.
        EXPECT_FALSE(has(v, "...")) << key;
        // This title is exempt from matching English on the ellipsis; its exact text is pinned
        // after the loop instead.
        if (key != "storePaymentProcessingTitle") {
            EXPECT_EQ(has(v, "…"), has(en, "…")) << key;
        }
        if (has(v, "…")) {
            EXPECT_TRUE(v.ends_with("…") && count(v, "…") == 1) << key;
        }
    }
    EXPECT_EQ(text("storePaymentProcessingTitle"), "入金確認済み・有効化中");
}

// Applies to argument-free texts only. Messages with arguments do use "·" as a separator, for
// example "A · B", which this test would reject.
TEST_F(JapaneseCatalog, BracketsAndMarksAreTheJapaneseOnes) {
    for (const auto& key : fixed_) {
        const std::string v = text(key);
        const std::string en = english(key);
        EXPECT_FALSE(has(v, "(") || has(v, ")")) << key;
        // Compares the number of opening and closing brackets, not their order or nesting.
        EXPECT_EQ(count(v, "（"), count(v, "）")) << key;
        EXPECT_EQ(count(v, "「"), count(v, "」")) << key;
        // Works one way only: where English has brackets Japanese needs them, but Japanese may add
        // a pair of its own.
        if (has(en, "(")) {
            EXPECT_TRUE(has(v, "（")) << key;
        }
        // The ASCII colon only inside the address example.
        EXPECT_EQ(has(v, ":"), key == "invalidListenContent") << key;
        if (has(v, ":")) {
            // The address example holds a single colon, so equal counts mean that no colon stands
            // outside it.
            EXPECT_EQ(count(v, ":"), count(v, "0.0.0.0:1053")) << key;
        }
        // Corner brackets are the only quotation marks.
        for (std::string_view quote : {"\"", "'", "“", "”", "‘", "’", "『", "』", "«", "»"}) {
            EXPECT_FALSE(has(v, quote)) << key;
        }
        // Listed items take "・", ranges in prose "〜"; no bullets, dashes or Western separators.
        for (std::string_view mark : {"·", "•", "◦", "‧", "–", "—", "～"}) {
            // The last entry is the full-width tilde U+FF5E. It resembles the permitted wave dash
            // U+301C and is easily typed in its place.
            EXPECT_FALSE(has(v, mark)) << key;
        }
        // The arrow stands where English has it, one space on each side.
        EXPECT_EQ(has(v, "→"), has(en, "→")) << key;
        // Equal counts mean that each arrow has its own space on both sides. socks5ChainHelpRoute,
        // for example, has three arrows and three spaced arrows.
        EXPECT_EQ(count(v, "→"), count(v, " → ")) << key;
        // The only ASCII signs are those of technical notation.
        for (char c : v)
            if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c))) {
                // Bytes from 0x80 up are parts of multi-byte characters and are left out by the
                // condition above. Some signs listed here are limited further elsewhere: "?" to
                // the wildcard rows, ":" to invalidListenContent and the line break to
                // kLineBreakRows.
                EXPECT_TRUE(std::string_view(" -/.*,%?:\n").find(c) != std::string_view::npos)
                    << key << " holds " << c;
            }
    }
}

// Between Japanese and Latin letters or digits a text puts one space everywhere or nowhere; no space
// touches Japanese punctuation or parts two Japanese letters (but inside a Windows feature name).
TEST_F(JapaneseCatalog, SpacingIsConsistentWithinEachText) {
    for (const auto& key : fixed_) {
        const std::u32string v = jaCodePoints(text(key));
        // Collects which habits occur: true for a pair parted by a space, false for a pair that
        // touches. Two entries mean that the text mixes both; a text with no such pair leaves the
        // set empty and passes.
        std::set<bool> spaced;
        // Written as i + 1 < size because size - 1 would wrap around for an empty text.
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            const char32_t a = v[i];
            // Looks past one space to the character behind it. In "TUN モード" the pair is "N" and
            // "モ" with a gap, so true is recorded; in "IPアドレス" it is "P" and "ア" without one, so
            // false is.
            const bool gap = v[i + 1] == U' ' && i + 2 < v.size();
            const char32_t b = gap ? v[i + 2] : v[i + 1];
            if ((isJapaneseLetter(a) && isLatinOrDigit(b)) || (isLatinOrDigit(a) && isJapaneseLetter(b)))
                spaced.insert(gap);
        }
        // This text mixes both habits: "IPア" touches while "6 は" has a space. It is exempt here
        // and its exact wording is pinned after the loop.
        if (key != "ruleActionIpCidr6Desc") {
            EXPECT_LE(spaced.size(), 1u) << key;
        }
        // The Windows feature name itself has spaces between katakana words. A text containing it
        // skips the check between Japanese letters as a whole, but still obeys the rule on
        // punctuation.
        const bool featureName = has(text(key), "スマート アプリ コントロール");
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] != U' ') continue;
            // U+0000 stands for the edge of the text and belongs to no character class, so the
            // leading space of " 件" passes.
            const char32_t before = i > 0 ? v[i - 1] : U'\0';
            const char32_t after = i + 1 < v.size() ? v[i + 1] : U'\0';
            EXPECT_FALSE(isJapanesePunctuation(before) || isJapanesePunctuation(after)) << key;
            if (!featureName) {
                EXPECT_FALSE(isJapaneseLetter(before) && isJapaneseLetter(after)) << key;
            }
        }
    }
    EXPECT_EQ(text("ruleActionIpCidr6Desc"), "IPアドレス範囲にマッチ（IP-CIDR6 は別名です）");
}

// Checks style and word choice: sentence endings, barred words, singular and plural keys that
// share one text, and pairs of keys that must stay different.
TEST_F(JapaneseCatalog, RegisterAndVocabulary) {
    for (const auto& key : fixed_) {
        const std::string v = text(key);
        // No sentence in the plain copula.
        std::size_t start = 0;
        // Cuts the text into sentences at "。", "？" and line breaks. With <=, a text that ends in a
        // stop gives one last empty piece, which matches neither ending and then leaves through
        // the break.
        while (start <= v.size()) {
            std::size_t end = v.size();
            for (std::string_view stop : {"。", "？", "\n"})
                end =
                    std::min(end, v.find(stop, start) == std::string::npos ? v.size() : v.find(stop, start));
            const std::string_view sentence(v.data() + start, end - start);
            EXPECT_FALSE(sentence.ends_with("だ") || sentence.ends_with("である")) << key;
            if (end == v.size()) break;
            // Steps over the stop: one byte for a line break, three for "。" or "？" in UTF-8. In
            // "ワンタップで、\n世界がもっと近くに。" the break is at byte 21, so the next sentence starts at 22;
            // its "。" is at 49, and 52 is the end of the text.
            start = end + (v.compare(end, 1, "\n") == 0 ? 1 : 3);
        }
        EXPECT_FALSE(has(v, "サインイン")) << key;
        // "端末" is kept for the chain proxy help; elsewhere a device is "デバイス", as in
        // platformDevices.
        if (has(v, "端末")) {
            EXPECT_TRUE(key.starts_with("socks5ChainHelp")) << key;
        }
    }
    // Grammatical number is not marked.
    for (const auto& [one, many] :
         std::vector<std::pair<std::string_view, std::string_view>>{{"closeConnection", "closeConnections"},
                                                                    {"connection", "connections"},
                                                                    {"filter", "filters"},
                                                                    {"log", "logs"},
                                                                    {"mitmModule", "mitmModules"},
                                                                    {"port", "ports"},
                                                                    {"profile", "profiles"},
                                                                    {"request", "requests"},
                                                                    {"rule", "rules"}})
        EXPECT_EQ(text(one), text(many)) << one;
    // One English word, two meanings.
    EXPECT_NE(text("direct"), text("simpleLineDirect"));
    // exit is "終了", to quit, while outboundExit is "出口", a way out. direct and simpleLineDirect
    // differ likewise, "ダイレクト" against "直結", so merging either pair would lose a meaning.
    EXPECT_NE(text("exit"), text("outboundExit"));
}

// The product name stays in Latin letters exactly where English names it; a particle follows
// "Orbelle VPN" directly only in four short texts, elsewhere one space parts it from Japanese.
TEST_F(JapaneseCatalog, ProductNameStaysLatin) {
    for (const auto& key : fixed_) {
        const std::string v = text(key);
        EXPECT_EQ(has(v, "Orbelle"), has(english(key), "Orbelle")) << key;
        for (auto pos = v.find("Orbelle"); pos != std::string::npos; pos = v.find("Orbelle", pos + 1)) {
            // Starts with the 7 bytes of "Orbelle" and extends the end if a longer name begins at
            // the same place, so that the character examined next follows the whole name. Near the
            // end of the text compare sees a shorter piece, which simply does not match.
            std::size_t end = pos + 7;
            for (std::string_view longer : {"Orbelle VPN", "OrbelleCore.exe"})
                if (v.compare(pos, longer.size(), longer) == 0) end = pos + longer.size();
            // Both cuts fall next to ASCII letters, so no multi-byte character is split before
            // decoding.
            const std::u32string before = jaCodePoints(v.substr(0, pos));
            const std::u32string after = jaCodePoints(v.substr(end));
            // A Japanese letter may not touch the name from the left. Punctuation may, as in
            // "選び、Orbelle VPN".
            EXPECT_FALSE(!before.empty() && isJapaneseLetter(before.back())) << key;
            // A Japanese letter directly behind the name is accepted only in the listed texts, and
            // only after the full "Orbelle VPN", which is 11 bytes long.
            if (!after.empty() && isJapaneseLetter(after.front())) {
                EXPECT_TRUE(oneOf(kProductNameTight, key) && v.compare(pos, 11, "Orbelle VPN") == 0) << key;
            }
            // The reverse check: in a listed text each occurrence of the name must be followed
            // directly by a Japanese letter, so adding a space there means taking the key off the
            // list.
            if (oneOf(kProductNameTight, key)) {
                EXPECT_TRUE(!after.empty() && isJapaneseLetter(after.front())) << key;
            }
        }
    }
}

// Catches both a text left in English by oversight and a listed one that no longer equals its
// English form. The comparison includes the order, and fixed_ follows the catalogue, so
// kEnglishRows must list its keys in catalogue order.
TEST_F(JapaneseCatalog, OnlyTheListedTextsMatchEnglish) {
    std::vector<std::string_view> equal;
    for (const auto& key : fixed_)
        if (text(key) == english(key)) equal.push_back(key);
    EXPECT_EQ(equal, std::vector<std::string_view>(std::begin(kEnglishRows), std::end(kEnglishRows)));
}

// Covers the typed accessors that callers use, in place of looking up messages by key. It has no
// locale override of its own and works on the shared localization state.
class JapaneseLocalizations : public ::testing::Test {
protected:
    // Resetting before the test clears what earlier tests may have left behind; resetting
    // afterwards keeps the Japanese selection from reaching later ones. TearDown also runs when an
    // expectation in the test has failed.
    void SetUp() override { resetLocalizationStateForTesting(); }
    void TearDown() override { resetLocalizationStateForTesting(); }
};

TEST_F(JapaneseLocalizations, SelectingJapaneseShowsJapanese) {
    // The same checks run on every AppLocalizations obtained below, so each way of selecting
    // Japanese must give the same texts. They mix plain texts, plural choices with a count of 1,
    // and messages with several arguments.
    const auto check = [](const AppLocalizations& l) {
        EXPECT_EQ(l.about(), "アプリについて");
        EXPECT_EQ(l.confirm(), "OK");
        EXPECT_EQ(l.connecting(), "接続中…");
        EXPECT_EQ(l.brandName(), "Orbelle VPN");
        EXPECT_EQ(l.platformAuthTagline(), "ワンタップで、\n世界がもっと近くに。");
        EXPECT_EQ(l.inviteDays(1), "1日");
        EXPECT_EQ(l.inviteMonthsUnit(1), "か月");
        EXPECT_EQ(l.inviteRemind(3, "7日"),
                  "まだ3人の友達が未購入です。初回購入で7日もらえることを伝えましょう");
        EXPECT_EQ(l.daysAgoShort(1), "1 日前");
        EXPECT_EQ(l.agentRulesLevel(2, "10%", 5), "L2：5 人で 10%；");
        EXPECT_EQ(l.simplePlanExpiry("Pro", 1), "Pro · 残り 1 日");
        EXPECT_EQ(l.storePeriodMonths("Pro", 1), "Pro · 1か月");
        EXPECT_EQ(l.invitePosterHeadline("7日"), "Orbelle VPNを使っています\n7日分プレゼント");
        EXPECT_EQ(l.aboutBuildVersion("2.4.0"), "ビルド 2.4.0");
    };
    // Loading also makes the locale current. It has to come before currentAppLocalizations(),
    // which takes no locale and must then hand out Japanese as well.
    check(AppLocalizations::load("ja"));
    EXPECT_EQ(currentLocale(), "ja");
    check(currentAppLocalizations());
    // A country does not stand in the way: the language alone finds the catalogue.
    check(AppLocalizations::load(Locale{"ja", {}, "JP"}));
    // The country stays in the name of the current locale even though the texts are those of plain
    // "ja".
    EXPECT_EQ(currentLocale(), "ja_JP");
}

} // namespace
} // namespace orbelle::l10n
