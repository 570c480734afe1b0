// The Korean catalogue: its message functions, the texts that must read exactly as written, the
// writing rules that hold over every fixed text, and Korean through AppLocalizations.
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegate.h"
#include "app/l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orbelle::l10n {
namespace {

using Args = std::vector<MessageArg>;

// Wraps the literal in std::string, so the argument is held as text and owns its characters.
// Plural choices depend on this distinction: S("3") is text even though it looks like a number,
// and a plural message must reject it.
MessageArg S(const char* text) {
    return std::string(text);
}
// Fixes the argument type to a 64-bit integer, which keeps I(1) distinct from the floating-point
// 1.0 that the plural test also passes. The two print differently, as 1 and 1.0.
MessageArg I(std::int64_t n) {
    return n;
}

// Turns UTF-8 into one element per code point, so that the rule tests can look at the character
// before or after a given one. The lead byte gives the length, and each continuation byte adds six
// bits. For 한, the bytes ED 95 9C give 0x0D, then 0x355, then 0xD55C. Input is taken to be well
// formed: nothing checks that continuation bytes really are such.
std::u32string decode(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        // The second condition stops at the end of the string, so a sequence cut short yields a
        // partial code point instead of reading past the buffer. The step below then moves i
        // beyond size() and the outer loop ends.
        for (int k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Covers the block of precomposed syllables, 가 to 힣. Single letters such as ㄹ lie outside it, so a
// text holding a stray jamo fails the character check.
bool isSyllable(char32_t c) {
    return c >= 0xAC00 && c <= 0xD7A3;
}
// Syllables are laid out in runs of 28, one for each possible final consonant, so the remainder
// names the final. For 습, U+C2B5, the offset is 5813 and 5813 % 28 is 17. The subtraction is
// unsigned and wraps below 0xAC00, so call isSyllable first.
int finalJamo(char32_t syllable) {
    return static_cast<int>((syllable - 0xAC00) % 28);
} // 0 none, 8 rieul, 17 bieup
bool isLatin(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
// Searching bytes is enough here: in UTF-8 a lead byte never looks like a continuation byte, so a
// whole character cannot match in the middle of another one.
bool koContains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
bool koContains(const std::u32string& text, const std::u32string& part) {
    return text.find(part) != std::u32string::npos;
}

// Fixture shared by the catalogue tests. GoogleTest builds a fresh object for each test, so fixed_
// is refilled every time and no test sees another's changes to it.
class KoCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentLocale("ko");
        ko_ = catalogFor("ko");
        en_ = catalogFor("en");
        // These are fatal assertions because the loop below dereferences ko_ and english()
        // dereferences en_. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_NE(ko_, nullptr);
        ASSERT_NE(en_, nullptr);
        // Messages without arguments go into fixed_ as key and text. The rule tests walk this
        // list, so a message that takes an argument is outside their reach and is covered by the
        // table of message functions instead.
        for (const auto& key : ko_->keys())
            if (ko_->argumentCount(key) == 0) fixed_.emplace_back(key, *ko_->rawTemplate(key));
    }

    // A missing key is reported as a non-fatal failure and the placeholder text is returned, so
    // the loops over long tables go on and name each missing key in one run.
    std::string fmt(std::string_view key, const Args& args = {}) const {
        auto text = ko_->format(key, args);
        EXPECT_TRUE(text.has_value()) << key;
        return text.value_or("<missing>");
    }
    // Dereferences the lookup directly, so the key has to exist in the English catalogue. The
    // callers pass keys taken from the Korean one, which means the two catalogues must cover the
    // same fixed messages.
    const std::string& english(const std::string& key) const { return *en_->rawTemplate(key); }
    // Counts texts, not occurrences: a text that holds the part twice still adds one. The expected
    // totals in the tests below are to be read that way.
    std::size_t countHolding(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& entry : fixed_)
            n += koContains(entry.second, part) ? 1 : 0;
        return n;
    }

    const MessageLookup* ko_ = nullptr;
    const MessageLookup* en_ = nullptr;
    std::vector<std::pair<std::string, std::string>> fixed_; // every text without arguments

private:
    // Constructed together with the fixture and therefore before SetUp, so the setCurrentLocale
    // call there already meets the override. Moving that call into an initializer of an earlier
    // member would change this order.
    ServiceScope localeScope_{{currentLocaleService.overrideWithNew()}}; // the tests' own locale
};

TEST_F(KoCatalog, IsServedUnderItsOwnName) {
    EXPECT_EQ(ko_->localeName(), "ko");
    // Compares pointers, so a second request must return the very same catalogue object and not an
    // equal copy.
    EXPECT_EQ(catalogFor("ko"), ko_);
    // Pins the number of messages without arguments. Adding or removing one, or giving a fixed
    // message its first argument, changes this total, and usually some of the other totals in the
    // rule tests as well.
    EXPECT_EQ(fixed_.size(), 1165u);
}

// Text arguments are Alpha..Omega, integer arguments 25, 3, 14, 4, 9 by position.
TEST_F(KoCatalog, EveryMessageFunctionGivesItsText) {
    struct Row {
        const char* key;
        Args args;
        const char* text;
    };
    // Each position has its own value, so swapped arguments show up in the text. The order in the
    // text may differ from the order of the arguments: agentRulesLevel takes 25, Beta, 14 and
    // reads "L25: 14명 이상 Beta;". The unit messages inviteDaysUnit and inviteMonthsUnit take a
    // count but do not print it.
    const Row rows[] = {
        {"aboutBuildVersion", {S("Alpha")}, "빌드 Alpha"},
        {"accessControlSelectedCount", {I(25)}, "25개 선택됨"},
        {"addedToLocalProxies", {S("Alpha")}, "Alpha을(를) 로컬 프록시에 추가했습니다"},
        {"agentBackupLink", {S("Alpha")}, "예비 초대 링크: Alpha"},
        {"agentCommissionLine", {S("Alpha"), S("Beta"), S("Gamma")}, "Alpha · 주문 Beta · Gamma"},
        {"agentDomainChangeAvailable", {S("Alpha")}, "Alpha 이후 다시 변경할 수 있습니다"},
        {"agentDomainChangePending", {S("Alpha")}, "Alpha(으)로 변경 심사 중"},
        {"agentEligibilityHint",
         {I(25), I(3)},
         "친구 25명이 더 결제하면(3일 확인 기간 후 반영) 에이전트를 신청할 수 있습니다."},
        {"agentInviteeLine", {S("Alpha"), S("Beta")}, "Alpha 가입 · Beta"},
        {"agentInviteePaidTotal", {S("Alpha"), S("Beta")}, "누적 결제 Alpha · 리베이트 Beta"},
        {"agentLevelMaxed", {S("Alpha")}, "최고 등급 달성 · 새 친구 첫 주문은 항상 Alpha"},
        {"agentLevelNext",
         {I(25), I(3), S("Gamma")},
         "유료 친구 25명 더 초대 시 L3 · 새 친구 첫 주문은 항상 Gamma"},
        {"agentPaidInviteesCount", {I(25), I(3)}, "유효 유료 초대 25 / 3"},
        {"agentPeople", {I(25)}, "25명"},
        {"agentRejectedReason", {S("Alpha")}, "사유: Alpha"},
        {"agentRuleFirst", {S("Alpha")}, "첫 주문 Alpha"},
        {"agentRuleLevel", {S("Alpha")}, "등급 Alpha"},
        {"agentRuleReversal", {S("Alpha")}, "주문 환불 · Alpha"},
        {"agentRulesBecomeBody",
         {I(25)},
         "유효 유료 초대가 25명이 되면 에이전트 센터에서 신청하세요. 승인되면 전용 서브도메인이 개설됩니다."},
        {"agentRulesExample",
         {S("Alpha"), S("Beta"), S("Gamma"), I(4), S("Omega")},
         "예: 친구 A가 처음 Alpha를 결제하면 Beta를 받습니다. "
         "A가 나중에 Gamma로 갱신할 때 L4이면 Omega를 더 받습니다."},
        {"agentRulesFirstOrder",
         {S("Alpha")},
         "친구마다 첫 결제는 Alpha, 이후에는 에이전트 등급 비율로 지급됩니다;"},
        {"agentRulesLevel", {I(25), S("Beta"), I(14)}, "L25: 14명 이상 Beta;"},
        {"agentRulesLevelBase", {I(25), S("Beta")}, "L25: 개설 즉시 Beta;"},
        {"agentRulesSettle", {I(25)}, "주문 완료 25일 후 잔액으로 정산되며 출금할 수 있습니다."},
        {"agentRulesWithdrawFee",
         {S("Alpha"), S("Beta"), S("Gamma")},
         "Alpha 미만은 Beta USDT 차감, 이상은 면제. USDT를 보유한 적 없는 주소는 Gamma USDT 추가 차감;"},
        {"agentRulesWithdrawMethod", {S("Alpha")}, "USDT(TRC20), 최소 Alpha;"},
        {"agentRulesWithdrawRate", {S("Alpha")}, "1 USDT = ¥Alpha;"},
        {"agentSlugAvailable", {S("Alpha")}, "Alpha을(를) 사용할 수 있습니다"},
        {"agentSubmittedAt", {S("Alpha")}, "Alpha 제출"},
        {"agentWithdrawAmountHint", {S("Alpha"), S("Beta")}, "최소 Alpha · Beta 이상 수수료 면제"},
        {"agentWithdrawConversion", {S("Alpha")}, "환산(1 USDT = ¥Alpha)"},
        {"agentWithdrawInactiveNote",
         {S("Alpha")},
         "이 주소가 USDT를 보유한 적이 없으면 송금 시 Alpha USDT를 추가로 차감합니다. "
         "심사 시점 기준이며 7일 이내에 입금됩니다."},
        {"agentWithdrawMinimum", {S("Alpha")}, "Alpha부터 출금할 수 있습니다"},
        {"agentWithdrawalLine", {S("Alpha"), S("Beta")}, "Alpha · Beta"},
        {"agentWithdrawalRejectReason", {S("Alpha")}, "반려 사유: Alpha"},
        {"agentWithdrawalTxid", {S("Alpha")}, "트랜잭션: Alpha"},
        {"agentWithdrawingAmount", {S("Alpha")}, "출금 중 Alpha"},
        {"alreadyInLocalProxies", {S("Alpha")}, "Alpha은(는) 이미 로컬 프록시에 있습니다"},
        {"clearDataFailed", {S("Alpha")}, "데이터를 지우지 못했습니다: Alpha"},
        {"coreBlockedByPolicyTip",
         {I(25)},
         "Windows에서 OrbelleCore.exe 실행을 거부했습니다(오류 25). "
         "Smart App Control이나 AppLocker와 같은 앱 제어 정책이 서명되지 않은 프로그램을 차단합니다. "
         "해당 정책에서 Orbelle VPN를 허용하거나 정책을 끈 후 다시 시도하세요."},
        {"crashDetectedTip",
         {S("Alpha")},
         "앱이 두 번 연속 시작을 완료하지 못했습니다. "
         "반복을 끊기 위해 프로필 Alpha의 선택을 해제하고 자동 설정을 건너뛰었습니다. "
         "언제든지 다시 선택할 수 있습니다."},
        {"customIssueCoreRejected", {S("Alpha")}, "코어가 이 프록시를 해석할 수 없습니다: Alpha"},
        {"customIssueDialerLoop",
         {S("Alpha"), S("Beta")},
         "Alpha이(가) Beta을(를) 거쳐 다시 Alpha(으)로 돌아오므로 다이얼이 순환합니다"},
        {"customIssueDuplicateName",
         {S("Alpha")},
         "다른 프록시 또는 프록시 그룹이 이미 사용 중인 이름입니다: Alpha"},
        {"customIssueGroupLoop", {S("Alpha")}, "프록시 그룹이 서로를 순환 참조합니다: Alpha"},
        {"customIssueInvalidEmptyFallback",
         {S("Alpha")},
         "빈 폴백은 프록시여야 하지만 존재하지 않거나 프록시 그룹입니다: Alpha"},
        {"customIssueInvalidFilter", {S("Alpha"), S("Beta")}, "올바른 정규식이 아닙니다(Alpha): Beta"},
        {"customIssueMissingDialer", {S("Alpha")}, "존재하지 않는 다이얼러 프록시: Alpha"},
        {"customIssueMissingProviders", {S("Alpha")}, "존재하지 않는 프록시 공급자: Alpha"},
        {"customIssueMissingProxies", {S("Alpha")}, "존재하지 않는 프록시 또는 정책: Alpha"},
        {"customIssueReservedName", {S("Alpha")}, "내장 정책 이름이라 여기에서 사용할 수 없습니다: Alpha"},
        {"daysAgo", {I(25)}, "25일 전"},
        {"daysAgoShort", {I(25)}, "25일 전"},
        {"deleteMultipTip", {S("Alpha")}, "선택한 Alpha을(를) 삭제하시겠습니까?"},
        {"details", {S("Alpha")}, "Alpha 상세 정보"},
        {"dialerProxyLoopStopped",
         {S("Alpha")},
         "Alpha을(를) 거치는 다이얼이 이를 사용하는 프록시로 되돌아와 연결을 중단했습니다"},
        {"emptyTip", {S("Alpha")}, "Alpha을(를) 입력하세요"},
        {"existsTip", {S("Alpha")}, "Alpha이(가) 이미 있습니다"},
        {"failedCount", {S("Alpha")}, "Alpha개 항목 실패. 눌러서 보기"},
        {"failedItem", {S("Alpha"), S("Beta")}, "Alpha: Beta"},
        {"geoSkipped", {S("Alpha")}, "Alpha: 이미 최신 상태입니다"},
        {"geoUpdated", {S("Alpha")}, "Alpha: 업데이트됨"},
        {"hoursAgo", {I(25)}, "25시간 전"},
        {"hoursAgoShort", {I(25)}, "25시간 전"},
        {"invalidPolicy", {S("Alpha")}, "올바르지 않은 정책: Alpha"},
        {"invalidRuleSet", {S("Alpha")}, "올바르지 않은 규칙 세트: Alpha"},
        {"invalidSubRule", {S("Alpha")}, "올바르지 않은 SUB_RULE: Alpha"},
        {"inviteBannerSubtitle", {S("Alpha"), S("Beta")}, "친구가 Alpha 구매 시 Beta 지급"},
        {"inviteDays", {I(25)}, "25일"},
        {"inviteDaysUnit", {I(25)}, "일"},
        {"inviteFriendBuys", {S("Alpha")}, "친구 Alpha 구매"},
        {"inviteInviteeGift", {S("Alpha")}, "내 초대 코드로 첫 구매 시 Alpha 추가"},
        {"inviteMonths", {I(25)}, "25개월"},
        {"inviteMonthsUnit", {I(25)}, "개월"},
        {"invitePendingNote", {S("Alpha")}, "Alpha이(가) 대기 중이며 다음 플랜 개통 시 함께 추가됩니다"},
        {"invitePosterHeadline", {S("Alpha")}, "Orbelle VPN 쓰는 중\nAlpha 선물해요"},
        {"inviteRecordBought", {S("Alpha"), S("Beta")}, "Alpha 구매 · Beta"},
        {"inviteRecordRegistered", {S("Alpha")}, "가입함 · Alpha"},
        {"inviteRemind",
         {I(25), S("Beta")},
         "아직 25명의 친구가 구매하지 않았어요. 첫 구매 시 Beta을(를) 받는다고 알려 주세요"},
        {"inviteRuleBonus", {S("Alpha")}, "친구 첫 구매 시 Alpha 웰컴 선물 지급"},
        {"inviteRulesIntro",
         {S("Alpha")},
         "친구가 가입할 때 초대 코드 Alpha를 입력하면 연결됩니다. "
         "이후 친구가 구매할 때마다 해당 기간을 받아요."},
        {"inviteShareText",
         {S("Alpha"), S("Beta"), S("Gamma")},
         "Orbelle VPN 쓰는 중이에요. 초대 코드 Alpha로 가입하면 첫 구매 시 Beta 추가: Gamma"},
        {"inviteShareTextPlain",
         {S("Alpha"), S("Beta")},
         "Orbelle VPN 쓰는 중이에요. 초대 코드 Alpha로 가입해 주세요: Beta"},
        {"itemsCount", {I(25)}, "항목 25개"},
        {"lineIssueTip", {S("Alpha"), S("Beta")}, "Alpha행: Beta"},
        {"maxLengthTip", {S("Alpha"), S("Beta")}, "Alpha은(는) 최대 Beta자까지 입력할 수 있습니다"},
        {"minutesAgo", {I(25)}, "25분 전"},
        {"minutesAgoShort", {I(25)}, "25분 전"},
        {"mitmCertutilMissing",
         {S("Alpha")},
         "Chrome과 Firefox는 자체 인증서 저장소를 쓰며, 여기에는 certutil이 필요합니다: Alpha"},
        {"mitmFileTooLarge", {S("Alpha")}, "파일이 AlphaMB보다 큽니다"},
        {"mitmModuleScriptsChanged", {S("Alpha")}, "Alpha의 스크립트가 변경되어 껐습니다"},
        {"monthsAgo", {I(25)}, "25개월 전"},
        {"monthsAgoShort", {I(25)}, "25개월 전"},
        {"networkAccessDeniedError",
         {I(25)},
         "서버가 접근을 거부했습니다(HTTP 25). 링크가 만료되었거나 자격 증명이 잘못되었을 수 있습니다"},
        {"networkBadResponseError", {I(25)}, "서버가 요청을 거부했습니다(HTTP 25)"},
        {"networkNotFoundError",
         {I(25)},
         "이 주소에서 아무것도 찾지 못했습니다(HTTP 25). URL이 올바른지 확인하세요"},
        {"networkRequestFailed", {S("Alpha")}, "네트워크 요청 실패: Alpha"},
        {"networkServerError", {I(25)}, "서버에 문제가 발생했습니다(HTTP 25). 나중에 다시 시도하세요"},
        {"platformDeviceLastActive", {S("Alpha")}, "마지막 활동 Alpha"},
        {"platformDeviceQuotaShort", {I(25), I(3)}, "25 / 3 대"},
        {"platformDeviceQuotaUsage",
         {I(25), I(3)},
         "현재 25대에 로그인되어 있습니다. 기기 한도는 3대입니다."},
        {"platformDeviceRemoved", {S("Alpha")}, "Alpha 기기를 제거하고 자리를 해제했습니다."},
        {"platformGoogleVerifyEmail", {S("Alpha")}, "기존 계정을 연결하려면 Alpha을 인증하세요."},
        {"platformLimitHint",
         {I(25), I(3)},
         "이 요금제는 최대 25대까지 가능합니다. 최소 3대를 선택해 로그아웃하세요."},
        {"platformLimitThisDevice", {S("Alpha")}, "로그인 중 · Alpha"},
        {"platformQrExpiresIn", {I(25)}, "25초 후 만료"},
        {"portTip", {S("Alpha")}, "Alpha은(는) 1024에서 49151 사이여야 합니다"},
        {"safeModeAppTitle", {S("Alpha")}, "Alpha (안전 모드)"},
        {"secondsCount", {I(25)}, "25초"},
        {"simpleAutoSelectCurrent", {S("Alpha")}, "현재: Alpha"},
        {"simpleExhaustedNotice", {S("Alpha")}, "남은 데이터 Alpha. 스토어를 방문하세요"},
        {"simpleLineRenewMessage",
         {S("Alpha"), S("Beta")},
         "Alpha을(를) 갱신하면 Beta을(를) 사용할 수 있습니다"},
        {"simpleLineUpgradeMessage",
         {S("Alpha"), S("Beta")},
         "Alpha(으)로 업그레이드하면 Beta을(를) 사용할 수 있습니다"},
        {"simplePlanExpiry", {S("Alpha"), I(3)}, "Alpha · 3일 남음"},
        {"simpleRemainingPercent", {I(25)}, "25% 남음"},
        {"simpleTodayAt", {S("Alpha")}, "오늘 Alpha"},
        {"simpleUpdatedAt", {S("Alpha")}, "데이터 업데이트: Alpha"},
        {"singleValueTip", {S("Alpha")}, "Alpha은(는) 하나만 입력해야 합니다"},
        {"storeBenefitsTitle", {S("Alpha")}, "Alpha 혜택"},
        {"storeConfirmedHandlingFee", {S("Alpha")}, "확정된 수수료 Alpha"},
        {"storeCurrentPlan", {S("Alpha")}, "현재: Alpha"},
        {"storeGroupTabLabel", {S("Alpha")}, "Alpha 요금제"},
        {"storeHandlingFeeDetails", {S("Alpha"), S("Beta")}, "수수료 Alpha (Beta)"},
        {"storeMonthlyEquivalent", {S("Alpha")}, "월 약 Alpha"},
        {"storePaymentDevices", {I(25)}, "기기 25대 지원"},
        {"storePaymentReadyNotice", {S("Alpha")}, "Alpha 활성화가 완료되었어요. 이제 연결할 수 있어요."},
        {"storePaymentRemaining", {S("Alpha")}, "결제 남은 시간 Alpha"},
        {"storePeriodMonths", {S("Alpha"), I(3)}, "Alpha · 3개월"},
        {"storeReplaceOrderConfirm",
         {S("Alpha"), S("Beta")},
         "“Alpha”의 미결제 주문을 취소하고 “Beta”의 금액과 할인을 다시 확인합니다."},
        {"storeSubscriptionMonths", {I(25)}, "25개월 이용료 일시불 결제"},
        {"trafficPeak", {S("Alpha")}, "최고 Alpha"},
        {"trafficTotal", {S("Alpha")}, "합계 Alpha"},
        {"urlTip", {S("Alpha")}, "Alpha은(는) URL이어야 합니다"},
        {"validUntil", {S("Alpha")}, "Alpha까지 유효"},
        {"yearsAgo", {I(25)}, "25년 전"},
        {"yearsAgoShort", {I(25)}, "25년 전"},
    };
    // Collects the distinct keys of the table. A row entered twice does not raise the size, so the
    // total checked after the loop counts messages, not rows.
    std::set<std::string> seen;
    for (const auto& r : rows) {
        seen.insert(r.key);
        EXPECT_EQ(ko_->argumentCount(r.key), static_cast<int>(r.args.size())) << r.key;
        EXPECT_EQ(fmt(r.key, r.args), r.text) << r.key;
    }
    EXPECT_EQ(seen.size(), 136u);
    // The reverse direction: a catalogue key that takes arguments must have a row above. A new
    // message with arguments therefore fails here until its row is added and the total is raised.
    for (const auto& key : ko_->keys())
        EXPECT_TRUE(ko_->argumentCount(key) == 0 || seen.count(key)) << key;
}

// Korean has no plural categories: the choices keep only other, so 1 reads like every other number.
TEST_F(KoCatalog, PluralChoicesHoldOnlyTheOtherForm) {
    // The # is this test's own mark for where the count goes and is no part of the catalogue's
    // syntax. The two unit messages have no #, so they must give the same word for every count.
    const std::pair<const char*, const char*> forms[] = {
        {"daysAgo", "#일 전"},         {"daysAgoShort", "#일 전"},     {"hoursAgo", "#시간 전"},
        {"hoursAgoShort", "#시간 전"}, {"minutesAgo", "#분 전"},       {"minutesAgoShort", "#분 전"},
        {"monthsAgo", "#개월 전"},     {"monthsAgoShort", "#개월 전"}, {"yearsAgo", "#년 전"},
        {"yearsAgoShort", "#년 전"},   {"inviteDays", "#일"},          {"inviteMonths", "#개월"},
        {"inviteDaysUnit", "일"},      {"inviteMonthsUnit", "개월"},   {"itemsCount", "항목 #개"},
        {"secondsCount", "#초"},
    };
    // The numbers are chosen to fall into different plural categories elsewhere: Russian has 1 and
    // 21 under one, 2 under few, 0 and 5 under many. Here they must all share one form. The two
    // doubles check the printing of the count: 1.0 keeps its decimal and becomes "1.0일 전" for
    // daysAgo.
    const std::pair<MessageArg, const char*> counts[] = {
        {I(0), "0"}, {I(1), "1"}, {I(2), "2"}, {I(5), "5"}, {I(21), "21"}, {1.0, "1.0"}, {1.5, "1.5"}};
    for (const auto& [key, form] : forms) {
        EXPECT_TRUE(ko_->isPlural(key)) << key;
        for (const auto& [count, text] : counts) {
            std::string expected = form;
            // Replaces the first # only, which is enough as no form above has more than one. For
            // daysAgo and 21, "#일 전" becomes "21일 전".
            if (auto at = expected.find('#'); at != std::string::npos) expected.replace(at, 1, text);
            EXPECT_EQ(fmt(key, {count}), expected) << key << " with " << text;
        }
        // A plural choice needs a number. Text is refused with an exception even when it spells
        // one, so callers must not format the count before passing it.
        EXPECT_THROW((void)ko_->format(key, Args{S("3")}), std::invalid_argument) << key;
    }
    // Tested apart from the table because it takes a second argument. The first one drives the
    // plural choice, the second is plain text placed in the following sentence.
    EXPECT_EQ(fmt("inviteRemind", {I(1), S("7일")}),
              "아직 1명의 친구가 구매하지 않았어요. 첫 구매 시 7일을(를) 받는다고 알려 주세요");
    // The type check belongs to the first argument. The same "7일" was accepted as the second one
    // just above, so it is the text "3" that makes this call throw.
    EXPECT_THROW((void)ko_->format("inviteRemind", Args{S("3"), S("7일")}), std::invalid_argument);

    // Counts that choose a form in English are plain arguments here: any value is shown as given.
    for (const char* key :
         {"accessControlSelectedCount", "simplePlanExpiry", "storePeriodMonths", "storeSubscriptionMonths"})
        EXPECT_FALSE(ko_->isPlural(key)) << key;
    EXPECT_EQ(fmt("accessControlSelectedCount", {I(1)}), "1개 선택됨");
    // The day count is passed as text here, while the table of message functions passes the
    // integer 3. Both work because the message has no plural choice to evaluate.
    EXPECT_EQ(fmt("simplePlanExpiry", {S("Pro"), S("3")}), "Pro · 3일 남음");
    EXPECT_EQ(fmt("storePeriodMonths", {S("Pro"), S("세")}), "Pro · 세개월");
    EXPECT_EQ(fmt("storeSubscriptionMonths", {I(1)}), "1개월 이용료 일시불 결제");
}

// Particles after an argument are written in both forms; nothing looks at the argument's last sound.
TEST_F(KoCatalog, ArgumentsAreInsertedAsGiven) {
    // The samples mix endings: 서버 ends in a vowel and would take 가 in running text, 규칙 ends in a
    // consonant and would take 이. Both must come out with the same 이(가).
    for (const char* arg : {"서버", "규칙", "URL", "IP"})
        EXPECT_EQ(fmt("existsTip", {S(arg)}), std::string(arg) + "이(가) 이미 있습니다");
    EXPECT_EQ(fmt("emptyTip", {S("포트")}), "포트을(를) 입력하세요");
    // An empty argument is inserted as nothing and the surrounding text is not trimmed, so the
    // space that follows the argument is left at the front.
    EXPECT_EQ(fmt("details", {S("")}), " 상세 정보");
    EXPECT_EQ(fmt("customIssueDialerLoop", {S("A"), S("B")}),
              "A이(가) B을(를) 거쳐 다시 A(으)로 돌아오므로 다이얼이 순환합니다");
    EXPECT_EQ(fmt("agentRulesWithdrawFee", {S("¥100"), S("1"), S("2")}),
              "¥100 미만은 1 USDT 차감, 이상은 면제. USDT를 보유한 적 없는 주소는 2 USDT 추가 차감;");
    // An argument that looks like a placeholder must survive unchanged. This shows that inserted
    // text is not scanned again for placeholders, so user-supplied names with braces cannot pull
    // in other values.
    EXPECT_EQ(fmt("existsTip", {S("{p1}")}), "{p1}이(가) 이미 있습니다");
    // Compares the raw templates, not formatted results, so the placeholder has to be written
    // identically in both messages as well as the words around it.
    EXPECT_EQ(*ko_->rawTemplate("simpleAutoSelectCurrent"), *ko_->rawTemplate("storeCurrentPlan"));
}

TEST_F(KoCatalog, FixedTextsGivenWordForWord) {
    // Exact texts for product names, core terms and pairs that are easily confused, such as 직접 for
    // direct against 직결 for simpleLineDirect. Some entries are fragments meant to follow a number,
    // like "개 항목" and "대", and so start without a space.
    const std::pair<const char*, const char*> rows[] = {
        {"brandName", "Orbelle VPN"},
        {"liquidGlass", "Liquid Glass"},
        {"matchTarget", "MATCH-TARGET"},
        {"mitm", "MITM"},
        {"root", "Root"},
        {"socks5ChainHelpLiveTitle", "TikTok LIVE"},
        {"url", "URL"},
        {"userAgent", "User-Agent"},
        {"coreBlockedBySmartAppControlTip",
         "서명되지 않아 Windows Smart App Control이 OrbelleCore.exe를 차단했습니다. "
         "Windows 보안 → 앱 및 브라우저 컨트롤 → Smart App Control 설정에서 끔을 선택한 후 Orbelle VPN를 "
         "다시 시작하세요. "
         "Smart App Control은 Windows를 다시 설치하지 않으면 다시 켤 수 없습니다."},
        {"helperCorruptTip",
         "헬퍼 서비스를 사용할 수 없어 TUN 모드를 켤 수 없습니다. Orbelle VPN를 다시 설치하여 복구하세요."},
        {"initFailedTip", "Orbelle VPN를 시작하는 중 오류가 발생하여 계속할 수 없습니다. "
                          "세부 정보를 복사하여 문제를 보고하세요. 문제가 계속되면 데이터를 지우면 대개 앱이 "
                          "다시 시작됩니다."},
        {"invitePosterHeadlinePlain", "Orbelle VPN 쓰는 중\n같이 써요"},
        {"platformAbout", "Orbelle VPN 정보"},
        {"platformRegisterSubtitle", "계정을 만들고 Orbelle VPN를 시작하세요."},
        {"simpleLoginWrenly", "Orbelle VPN 로그인"},
        {"simpleWelcome", "Orbelle VPN에 오신 것을 환영합니다"},
        {"socks5ChainDescription",
         "Orbelle 노드를 거쳐 지정한 프록시로 해외 서비스에 연결합니다. "
         "주거용 프록시를 연결하면 해당 IP를 웹사이트에 보이는 출구로 사용할 수 있습니다."},
        {"socks5ChainHelpExit", "Orbelle은 첫 연결을, 주거용 프록시는 최종 출구를 제공합니다. "
                                "지역, 고정·회전 IP 여부와 사용량은 공급업체에 따라 다릅니다."},
        {"socks5ChainHelpIntro", "지정한 주거용 IP로 해외 서비스에 접속합니다. "
                                 "Orbelle 노드와 직접 준비한 주거용 프록시를 연결하는 기능입니다."},
        {"socks5ChainHelpRoute", "내 기기 → Orbelle 노드 → 주거용 프록시 → 해외 서비스"},
        {"socks5ChainHelpWhitelist",
         "IP 허용 목록 인증 시 첫 번째 Orbelle 노드의 공인 출구 IP를 등록하세요."},
        {"simpleConnection", "연결"},
        {"simpleConnect", "바로 연결"},
        {"simpleDisconnect", "연결 해제"},
        {"connected", "연결됨"},
        {"connecting", "연결 중…"},
        {"disconnected", "연결 끊김"},
        {"simpleLines", "서버"},
        {"simpleCurrentLine", "현재 서버"},
        {"simpleSwitchLine", "회선 변경"},
        {"simpleLineRelay", "중계"},
        {"simpleLineDirect", "직결"},
        {"simpleMe", "내 정보"},
        {"simpleStore", "스토어"},
        {"simpleSubscription", "현재 요금제"},
        {"simpleRule", "스마트 라우팅"},
        {"simpleRouting", "연결 방식"},
        {"mode", "모드"},
        {"global", "전역"},
        {"direct", "직접"},
        {"rule", "규칙"},
        {"rules", "규칙"},
        {"proxies", "프록시"},
        {"proxyGroup", "프록시 그룹"},
        {"profile", "프로필"},
        {"profiles", "프로필"},
        {"systemProxy", "시스템 프록시"},
        {"tun", "TUN 모드"},
        {"delay", "지연"},
        {"delayTest", "지연 테스트"},
        {"traffic", "트래픽"},
        {"settings", "설정"},
        {"account", "계정"},
        {"platformLogin", "로그인"},
        {"platformLogout", "로그아웃"},
        {"platformRegister", "계정 만들기"},
        {"platformDevices", "기기"},
        {"platformNotifications", "알림"},
        {"storeBuyNow", "지금 구매"},
        {"storeOrders", "주문"},
        {"inviteFriends", "친구 초대"},
        {"agentCenter", "에이전트 센터"},
        {"socks5ChainTitle", "프록시 체인"},
        {"logs", "로그"},
        {"exit", "종료"},
        {"cancel", "취소"},
        {"confirm", "확인"},
        {"save", "저장"},
        {"en", "영어"},
        {"es", "스페인어"},
        {"fr", "프랑스어"},
        {"ja", "일본어"},
        {"ko", "한국어"},
        {"ru", "러시아어"},
        {"zhCN", "중국어 간체"},
        {"inviteHeroTitle", "친구 초대하고\n무료로 연장"},
        {"platformAuthTagline", "한 번의 터치로,\n세상이 더 가까이."},
        {"entries", "개 항목"},
        {"platformDeviceQuotaLabel", "대 기기 로그인됨"},
        {"storeDeviceUnit", "대"},
        {"hours", "시간"},
        {"minutes", "분"},
        {"seconds", "초"},
        {"inviteInviteeGiftLabel", "친구도 혜택: "},
        {"platformQrWaitingHint",
         "로그인된 앱에서 '내 정보'를 열고 오른쪽 위 '스캔'을 눌러 이 컴퓨터를 승인하세요."},
        {"agentSlugRule", "소문자, 숫자, 하이픈 3~20자"},
        {"agentRulesBecome", "1. 에이전트가 되는 방법"},
        {"agentRulesRates", "2. 리베이트 비율"},
        {"agentRulesWithdraw", "3. 출금 규칙"},
        {"agentRulesNotice", "4. 특별 안내"},
        {"agentRulesRecurring", "반복 리베이트: 친구의 이후 결제에도 리베이트가 지급됩니다;"},
        {"storePaymentProcessingTitle", "결제 확인 완료 · 활성화 중"},
        {"invitePosterScan", "스캔하여 가입 · 코드"},
        {"socks5ChainHelpResidentialTitle", "주거용 IP를 사용하는 이유"},
        {"agentWithdrawAmountLabel", "출금 금액(위안)"},
        {"bind", "연결"},
        {"outboundExit", "출구"},
        {"yes", "예"},
        {"no", "아니요"},
        // Shared and split texts of the glossary.
        {"simpleTotalTraffic", "총량"},
        {"total", "합계"},
        {"storeTotal", "합계"},
        {"platformLimitBusy", "로그인 중…"},
        {"platformSigningIn", "로그인 중…"},
        {"platformSyncSignIn", "로그인하는 중…"},
        {"time", "시간"},
        {"platformSupport", "고객 지원"},
        {"refresh", "새로고침"},
        {"platformQrRefresh", "QR 코드 새로 고침"},
        {"ageSecretKey", "age 비밀 키"},
        {"useHosts", "hosts 사용"},
        {"sudoPasswordTitle", "sudo 비밀번호를 입력하세요"},
    };
    for (const auto& [key, text] : rows) {
        EXPECT_EQ(ko_->argumentCount(key), 0) << key;
        EXPECT_EQ(fmt(key), text) << key;
        // Formats the same key again to show that the first call left the stored text as it was.
        EXPECT_EQ(fmt(key), text) << key << " a second time";
    }

    // The example rule keeps DOMAIN, a domain and DIRECT joined by commas, with 처럼 attached.
    const std::string rule = fmt("ruleTextInvalid");
    const std::string head = "규칙은 DOMAIN,";
    const std::string tail = ",DIRECT처럼 지원하는 유형으로 시작해야 합니다";
    // These two are fatal because the length passed to substr below is an unsigned difference. If
    // the head or the tail were not there, the subtraction could wrap and the piece cut out would
    // not be the domain.
    ASSERT_EQ(rule.rfind(head, 0), 0u) << rule;
    ASSERT_TRUE(rule.ends_with(tail)) << rule;
    const std::string domain = rule.substr(head.size(), rule.size() - head.size() - tail.size());
    EXPECT_TRUE(koContains(domain, ".")) << domain;
    // With no comma and no space in the middle part, exactly one field lies between DOMAIN and
    // DIRECT. The dot required above makes it look like a domain without fixing which one it is.
    EXPECT_EQ(domain.find_first_of(" ,"), std::string::npos) << domain;
}

TEST_F(KoCatalog, GrammaticalNumberIsNotMarked) {
    // Each group is compared with its first key, so the singular, the plural and any related keys
    // must share one Korean text. The last group goes further: bind and simpleConnection share 연결
    // with connection and connections.
    const std::vector<std::vector<const char*>> groups = {
        {"rule", "rules", "inviteRules"},
        {"filter", "filters"},
        {"log", "logs"},
        {"mitmModule", "mitmModules"},
        {"port", "ports"},
        {"profile", "profiles"},
        {"request", "requests"},
        {"connection", "connections", "bind", "simpleConnection"},
    };
    for (const auto& group : groups)
        for (const char* key : group)
            EXPECT_EQ(fmt(key), fmt(group.front())) << key;

    // Two opposite groupings of the same keys. byText finds different keys that ended up with one
    // Korean text, and byEnglish gathers keys with one English text so that differing translations
    // can be spotted.
    std::map<std::string, std::set<std::string>> byText, byEnglish;
    for (const auto& [key, text] : fixed_) {
        byText[text].insert(key);
        byEnglish[english(key)].insert(key);
    }
    std::size_t sharedTexts = 0, sharedKeys = 0, splitEnglish = 0;
    for (const auto& [text, keys] : byText) {
        // A text used by one key is not shared. 연결, for example, adds one to sharedTexts and at
        // least four to sharedKeys, as four keys of the groups above read that way.
        if (keys.size() < 2) continue;
        ++sharedTexts;
        sharedKeys += keys.size();
    }
    for (const auto& [text, keys] : byEnglish) {
        std::set<std::string> korean;
        for (const auto& key : keys)
            korean.insert(fmt(key));
        // Counts English texts that have more than one Korean rendering. The totals below pin the
        // deliberate sharing and splitting, so rewording a single key may move any of the three.
        if (korean.size() > 1) ++splitEnglish;
    }
    EXPECT_EQ(sharedTexts, 41u);
    EXPECT_EQ(sharedKeys, 89u);
    EXPECT_EQ(splitEnglish, 14u);
}

TEST_F(KoCatalog, OnlyHangulAndTheAllowedMarks) {
    // The marks a fixed text may use besides letters, digits, space and line break. An exclamation
    // mark is not among them. The curly quotes and the yen sign of some messages do not conflict
    // with this, since those messages take arguments and are not in fixed_.
    const std::u32string marks = U".,?:;()/-*~'%…·→";
    // Names and terms left in Latin script. The set is compared in both directions: a text that
    // loses its Hangul must be added, and one that gains Hangul must be removed. Each must also
    // equal its English text.
    const std::set<std::string> noHangul{"brandName", "liquidGlass", "matchTarget",
                                         "mitm",      "root",        "socks5ChainHelpLiveTitle",
                                         "url",       "userAgent"};
    const std::set<std::string> lineBreaks{"inviteHeroTitle", "invitePosterHeadlinePlain",
                                           "platformAuthTagline"};
    std::set<std::string> withoutHangul, withBreak;
    std::size_t latin = 0, digits = 0, characters = 0;
    for (const auto& [key, raw] : fixed_) {
        const std::u32string text = decode(raw);
        // Counts code points, so a Hangul syllable adds one here although it takes three bytes in
        // raw.
        characters += text.size();
        bool hangul = false, hasLatin = false, hasDigit = false;
        for (char32_t c : text) {
            hangul |= isSyllable(c);
            hasLatin |= isLatin(c);
            hasDigit |= isDigit(c);
            const bool ok = isSyllable(c) || isLatin(c) || isDigit(c) || c == ' ' || c == '\n' ||
                            marks.find(c) != std::u32string::npos;
            EXPECT_TRUE(ok) << key << " holds U+" << std::hex << static_cast<std::uint32_t>(c);
        }
        if (!hangul) withoutHangul.insert(key);
        latin += hasLatin ? 1 : 0;
        digits += hasDigit ? 1 : 0;
        // Counting in the raw bytes is sound because a line feed is ASCII and cannot be part of a
        // multi-byte character.
        const auto breaks = std::count(raw.begin(), raw.end(), '\n');
        if (breaks > 0) {
            withBreak.insert(key);
            EXPECT_EQ(breaks, 1) << key;
        }
        EXPECT_FALSE(raw.empty()) << key;
        EXPECT_NE(raw.front(), ' ') << key;
        EXPECT_FALSE(koContains(raw, "  ")) << key;
        // An equality of two conditions: the label "친구도 혜택: " must end in a space and every other
        // fixed text must not. Trimming that label would fail here just as a stray trailing space
        // elsewhere would.
        EXPECT_EQ(raw.back() == ' ', key == "inviteInviteeGiftLabel") << key;
    }
    EXPECT_EQ(withoutHangul, noHangul);
    for (const auto& key : noHangul)
        EXPECT_EQ(fmt(key), english(key)) << key;
    EXPECT_EQ(withBreak, lineBreaks);
    EXPECT_EQ(latin, 158u);
    EXPECT_EQ(digits, 35u);
    // Total length of the fixed texts in code points. Any change that adds or drops a character
    // moves it, so it has to be updated along with the wording.
    EXPECT_EQ(characters, 14410u);
}

TEST_F(KoCatalog, PunctuationFollowsItsRules) {
    std::set<std::string> ellipsis, expectedEllipsis, questions, colons, parens, dots, arrows, quotes;
    for (const auto& [key, raw] : fixed_) {
        const std::string& en = english(key);
        // The final full stop follows the English text, present or absent. For inviteRecordsEmpty
        // the right side is false, so that Korean text must have none whatever the English does.
        EXPECT_EQ(raw.ends_with("."), en.ends_with(".") && key != "inviteRecordsEmpty") << key;
        EXPECT_FALSE(koContains(raw, "...")) << key;
        // Builds the expected set from the English texts, so an ellipsis must be kept in
        // translation and must not be introduced. The one exception reads "결제 확인 완료 · 활성화 중" and
        // closes without it.
        if (koContains(en, "…") && key != "storePaymentProcessingTitle") expectedEllipsis.insert(key);
        if (koContains(raw, "…")) {
            ellipsis.insert(key);
            // The ellipsis takes three bytes, so a first occurrence at size() - 3 means it is the
            // last character and the only one of its kind. "연결 중…" has 13 bytes and the mark is
            // found at 10. No space may stand before it.
            EXPECT_TRUE(raw.ends_with("…") && raw.find("…") == raw.size() - 3 && !koContains(raw, " …"))
                << key;
        }
        if (raw.ends_with("?"))
            questions.insert(key);
        else
            EXPECT_TRUE(!koContains(raw, "?") || koContains(raw, "*와 ?만 지원")) << key;
        EXPECT_TRUE(!koContains(raw, ";") ||
                    (key == "agentRulesRecurring" && raw.find(';') == raw.size() - 1))
            << key;
        if (koContains(raw, ":")) {
            colons.insert(key);
            // Visits each colon in the text. It must end the text or be followed by a space. The
            // size test comes before the character access, so a colon in last place is not read
            // past. invalidListenContent is exempt from the spacing rule.
            for (auto at = raw.find(':'); at != std::string::npos; at = raw.find(':', at + 1))
                EXPECT_TRUE(key == "invalidListenContent" || at + 1 == raw.size() || raw[at + 1] == ' ')
                    << key;
        }
        if (koContains(raw, "(")) {
            parens.insert(key);
            // An opening bracket attaches to the word before it, as in "출금 금액(위안)". The comparison
            // also demands that the one exempt key does have the space.
            EXPECT_EQ(koContains(raw, " ("), key == "platformAuthInviteOptional") << key;
        }
        const std::u32string text = decode(raw);
        // Works on decoded text because the rule concerns the neighbouring characters, which
        // single bytes would not show. A middle dot has spaces on both sides, as in "완료 · 활성화", or
        // syllables on both sides, as in "고정·회전". At either end of a text it fails.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'·') {
                dots.insert(key);
                const bool spaced = i > 0 && i + 1 < text.size() && text[i - 1] == ' ' && text[i + 1] == ' ';
                const bool joined =
                    i > 0 && i + 1 < text.size() && isSyllable(text[i - 1]) && isSyllable(text[i + 1]);
                EXPECT_TRUE(spaced || joined) << key;
            }
            if (text[i] == U'→') {
                arrows.insert(key);
                EXPECT_TRUE(i > 0 && i + 1 < text.size() && text[i - 1] == ' ' && text[i + 1] == ' ') << key;
            }
        }
        if (koContains(raw, "'")) quotes.insert(key);
    }
    EXPECT_EQ(ellipsis, expectedEllipsis);
    EXPECT_EQ(ellipsis.size(), 23u);
    EXPECT_EQ(questions, (std::set<std::string>{"cacheCorrupt", "discardChanges", "platformDeviceRemoveTitle",
                                                "platformLogoutNotice", "resetPageChangesTip", "saveChanges",
                                                "socks5ChainHelpPrepareTitle", "socks5ChainHelpScenarios",
                                                "socks5ChainHelpTitle", "storeCancelOrder"}));
    EXPECT_EQ(colons.size(), 6u);
    EXPECT_TRUE(colons.count("agentChannelHint") && colons.count("invalidListenContent"));
    EXPECT_EQ(parens.size(), 6u);
    EXPECT_EQ(dots, (std::set<std::string>{"invitePosterScan", "storePaymentProcessingTitle",
                                           "socks5ChainHelpExit", "socks5ChainHelpPrepare"}));
    EXPECT_EQ(arrows, (std::set<std::string>{"coreBlockedBySmartAppControlTip", "socks5ChainHelpRoute"}));
    EXPECT_EQ(quotes, std::set<std::string>{"platformQrWaitingHint"});
    EXPECT_TRUE(fmt("agentWithdrawAmountLabel").ends_with("(위안)"));
}

// Formal statements (-습니다) and -세요 requests; the informal -요 style only on the invitation and payment
// screens.
TEST_F(KoCatalog, SentencesKeepTheirRegister) {
    // The full list of fixed texts in the informal style. It is compared with what the scan finds,
    // so a new informal ending anywhere else fails, and so does rewriting one of these formally
    // without removing its key.
    const std::set<std::string> informalKeys{"inviteAutofilledHint",
                                             "inviteHeroBadge",
                                             "inviteImageSaved",
                                             "invitePosterHeadlinePlain",
                                             "inviteRecordsEmpty",
                                             "inviteRecordsFilteredEmpty",
                                             "inviteRuleAuto",
                                             "inviteRulePending",
                                             "inviteRuleRefund",
                                             "inviteRuleSelf",
                                             "inviteStep1Body",
                                             "inviteStep2Body",
                                             "inviteStep3Body",
                                             "inviteUnavailable",
                                             "inviteeGiftBody",
                                             "storeActivationTimeout",
                                             "storeLongerCheaper",
                                             "storePaymentCancelledTitle",
                                             "storePaymentPendingTitle",
                                             "storePaymentProcessingHint",
                                             "storePaymentSuccessHint",
                                             "storePaymentSyncFailedTitle",
                                             "storePaymentSyncHint",
                                             "storePaymentTimeoutTitle",
                                             "storePaymentUnavailableTitle",
                                             "storePaymentWaitingNotice",
                                             "platformAuthWelcome"};
    // Nouns that happen to end in 요. Without them a text that closes with 필요 would be taken for
    // the informal style.
    const std::u32string nounsInYo[] = {U"필요", U"중요", U"개요", U"소요"};
    // Tells whether the character at i closes a unit: it is the last one, or the next one is among
    // the given followers. The caller chooses the followers, so the same test serves sentence ends
    // and word ends.
    auto ends = [](const std::u32string& t, std::size_t i, const std::u32string& followers) {
        return i + 1 == t.size() || followers.find(t[i + 1]) != std::u32string::npos;
    };
    std::set<std::string> informal;
    std::size_t pleaseForms = 0;
    for (const auto& [key, raw] : fixed_) {
        const std::u32string text = decode(raw);
        EXPECT_FALSE(koContains(text, U"십시오")) << key;
        bool formal = false;
        // Starts at 1 because each check looks at the character before. The look two back is
        // guarded by its own i >= 2.
        for (std::size_t i = 1; i < text.size(); ++i) {
            const bool sentenceEndsInDa = text[i] == U'다' && ends(text, i, U".?;\n…");
            EXPECT_TRUE(!sentenceEndsInDa || text[i - 1] == U'니') << key << ": plain -다 ending";
            // Recognises the formal ending by a syllable with final ㅂ before 니다. In 합니다 the
            // syllable 합 has the final 17, and in 있습니다 it is 습. Words that merely contain 니다 after
            // another final do not count.
            if (text[i] == U'다' && text[i - 1] == U'니' && i >= 2 &&
                (text[i - 2] == U'습' || (isSyllable(text[i - 2]) && finalJamo(text[i - 2]) == 17)))
                formal = true;
            // A 요 after 세 belongs to requests such as 하세요, which both styles use, so it is no sign
            // of the informal one. A question mark is not among the followers, which is why
            // questions ending in 까요? or 나요? are not recorded here but checked separately below.
            if (text[i] == U'요' && text[i - 1] != U'세' && ends(text, i, U" .,\n…")) {
                std::size_t start = i;
                // Walks back to the first syllable of the word so that the exceptions can be
                // judged on the word: 아니요 must match as a whole, while the nouns need only match
                // at the end.
                while (start > 0 && isSyllable(text[start - 1]))
                    --start;
                const std::u32string word = text.substr(start, i + 1 - start);
                bool noun = word == U"아니요";
                for (const auto& n : nounsInYo)
                    noun |= word.ends_with(n);
                if (!noun) informal.insert(key);
            }
        }
        // Applies to the listed keys only: once a text is informal, no sentence in it may use the
        // formal ending.
        EXPECT_FALSE(informalKeys.count(key) && formal) << key << " mixes -습니다 with the informal style";
        pleaseForms += koContains(raw, "주세요") ? 1 : 0;
    }
    EXPECT_EQ(informal, informalKeys);
    EXPECT_EQ(pleaseForms, 10u);
    // Together with the two loops that follow, this covers the ten keys that the punctuation test
    // lists as questions, each with its type of ending. A new question needs an entry in both
    // places.
    for (const char* key : {"cacheCorrupt", "discardChanges", "resetPageChangesTip", "saveChanges"})
        EXPECT_TRUE(fmt(key).ends_with("시겠습니까?")) << key;
    for (const char* key : {"platformDeviceRemoveTitle", "platformLogoutNotice", "storeCancelOrder"})
        EXPECT_TRUE(fmt(key).ends_with("까요?")) << key;
    for (const char* key :
         {"socks5ChainHelpPrepareTitle", "socks5ChainHelpScenarios", "socks5ChainHelpTitle"})
        EXPECT_TRUE(fmt(key).ends_with("나요?") || fmt(key).ends_with("가요?")) << key;
}

// Maximal runs of Latin letters, digits, dots and hyphens that hold a letter or a digit.
std::vector<std::pair<std::string, std::size_t>> latinTokens(const std::u32string& text) {
    std::vector<std::pair<std::string, std::size_t>> tokens; // token, index after it
    for (std::size_t i = 0; i < text.size();) {
        if (!isLatin(text[i]) && !isDigit(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        // Dots and hyphens are accepted inside a run, which keeps OrbelleCore.exe, UTF-8 and
        // IP-CIDR6 in one piece.
        while (j < text.size() && (isLatin(text[j]) || isDigit(text[j]) || text[j] == '.' || text[j] == '-'))
            ++j;
        // Gives back trailing dots and hyphens, which are punctuation and not part of the word.
        // For "1. 에이전트가" the token is "1" and the index after it points at the dot.
        while (j > i && (text[j - 1] == '.' || text[j - 1] == '-'))
            --j;
        tokens.emplace_back(std::string(text.begin() + static_cast<std::ptrdiff_t>(i),
                                        text.begin() + static_cast<std::ptrdiff_t>(j)),
                            j);
        // Skipping the character at j loses nothing: it is either one that cannot belong to a
        // token or one of the marks just given back.
        i = j + 1;
    }
    return tokens;
}

// Separates words from plain numbers. SOCKS5 counts as a word because one letter is enough; a
// token such as 20 does not.
bool hasLetter(const std::string& token) {
    for (char c : token)
        if (isLatin(static_cast<char32_t>(c))) return true;
    return false;
}

// How the Korean reading of a word ends: 0 a vowel, 8 the consonant ㄹ, 1 another consonant.
int readingEnd(const std::string& token) {
    // Looked up before the digit rule, because a word is judged by its own reading even when it
    // ends in a digit. Add an entry when a text first puts a particle directly after a new Latin
    // word.
    static const std::map<std::string, int> words{
        {"VPN", 1}, {"URL", 8},   {"Control", 8}, {"Orbelle", 8},  {"Google", 8},  {"QR", 8},
        {"IP", 0},  {"DNS", 0},   {"IPv6", 0},    {"IP-CIDR6", 0}, {"Windows", 0}, {"OrbelleCore.exe", 0},
        {"age", 0}, {"SOCKS5", 0}};
    if (auto it = words.find(token); it != words.end()) return it->second;
    // Returns -1 for a word missing from the table, so the caller can report it instead of
    // guessing a particle.
    if (hasLetter(token) || token.empty() || !isDigit(static_cast<char32_t>(token.back()))) return -1;
    // A number ends in its last non-zero digit or, after zeros, in the unit 십, 백, 천 or 만.
    const auto last = token.find_last_not_of('0');
    // A trailing zero means the reading ends in a unit with a final consonant other than ㄹ: 20 is
    // 이십, so the result is 1. A number of zeros only gives npos and lands here too.
    if (last != token.size() - 1) return 1;
    static const int digitEnds[] = {1, 8, 0, 1, 0, 0, 1, 8, 8, 0}; // 영 일 이 삼 사 오 육 칠 팔 구
    // Otherwise the last digit decides: 25 ends in 오 and gives 0, while 7 is 칠 and gives 8.
    return digitEnds[token.back() - '0'];
}

TEST_F(KoCatalog, LatinWordsComeFromTheGlossaryAndTakeParticlesBySound) {
    const std::set<std::string> glossary{"IP",
                                         "QR",
                                         "VPN",
                                         "DNS",
                                         "URL",
                                         "TCP",
                                         "UDP",
                                         "TUN",
                                         "LAN",
                                         "IPv6",
                                         "ASN",
                                         "ID",
                                         "AI",
                                         "CIDR",
                                         "DSCP",
                                         "HTTP",
                                         "ICMP",
                                         "MITM",
                                         "NAS",
                                         "SOCKS",
                                         "SOCKS5",
                                         "TLS",
                                         "UTF-8",
                                         "UWP",
                                         "MATCH-TARGET",
                                         "User-Agent",
                                         "DOMAIN",
                                         "DIRECT",
                                         "AND",
                                         "NOT",
                                         "OR",
                                         "IP-CIDR6",
                                         "GeoIP",
                                         "Geosite",
                                         "Geo",
                                         "Redir",
                                         "TProxy",
                                         "tproxy",
                                         "Root",
                                         "rule-providers",
                                         "hosts",
                                         "mrs",
                                         "ms",
                                         "sudo",
                                         "tcp",
                                         "udp",
                                         "gvisor",
                                         "age",
                                         "TRC20",
                                         "TRON",
                                         "Google",
                                         "TikTok",
                                         "Windows",
                                         "Smart",
                                         "App",
                                         "Control",
                                         "Telegram",
                                         "WeChat",
                                         "Android",
                                         "Linux",
                                         "Dock",
                                         "Surge",
                                         "Loon",
                                         "Quantumult",
                                         "X",
                                         "Stash",
                                         "ClashMeta",
                                         "Liquid",
                                         "Glass",
                                         "Orbelle",
                                         "OrbelleCore.exe",
                                         "LIVE",
                                         "SNS"};
    // Particles that change with the preceding sound, in matching order: 을 and 를, 이 and 가, 은 and
    // 는, 과 and 와. The pair 으로 and 로 is handled apart because it treats ㄹ differently.
    const std::u32string afterConsonant = U"을이은과";
    const std::u32string afterVowel = U"를가는와";
    std::map<std::string, std::size_t> textsWith;
    std::set<std::string> words;
    for (const auto& [key, raw] : fixed_) {
        const std::u32string text = decode(raw);
        // Gathers the words of one text, so that a word repeated within it raises textsWith by one
        // only.
        std::set<std::string> seen;
        for (const auto& [token, after] : latinTokens(text)) {
            if (hasLetter(token)) {
                words.insert(token);
                seen.insert(token);
                // The example rule's domain is the only word outside the glossary.
                EXPECT_TRUE(glossary.count(token) || (key == "ruleTextInvalid" && koContains(token, ".")))
                    << key << ": " << token;
            }
            // Only a syllable attached directly to the token can be its particle. A token at the
            // end of the text or before a space or mark is finished here.
            if (after >= text.size() || !isSyllable(text[after])) continue;
            const char32_t particle = text[after];
            // For 으로 the particle starts at 으, so the next character has to be checked as well; 으
            // alone is not taken for a particle.
            const bool roForm = particle == U'로' ||
                                (particle == U'으' && after + 1 < text.size() && text[after + 1] == U'로');
            if (afterConsonant.find(particle) == std::u32string::npos &&
                afterVowel.find(particle) == std::u32string::npos && !roForm)
                continue;
            // The table gives VPN a consonant ending, which calls for 을, so the product name with
            // 를 has to be let through before the comparison. Its number of texts is pinned at the
            // end of this test.
            if (token == "VPN" && particle == U'를' && koContains(raw, "Orbelle VPN를"))
                continue; // the product's own form
            const int end = readingEnd(token);
            // Fatal, so the test stops at the first unknown reading. The cure is an entry in the
            // table of readingEnd.
            ASSERT_NE(end, -1) << key << ": no reading known for " << token;
            const bool vowelForm =
                roForm ? particle == U'로' : afterVowel.find(particle) != std::u32string::npos;
            // 로 follows a vowel or ㄹ, hence end != 1; the other pairs take the vowel form after a
            // vowel only. URL ends in ㄹ and gives 8, so it takes URL로 but URL을.
            EXPECT_EQ(vowelForm, roForm ? end != 1 : end == 0) << key << ": " << token;
        }
        for (const auto& token : seen)
            ++textsWith[token];
    }
    // The glossary has 73 entries and the domain makes 74. As no other word is allowed, this total
    // also means that each glossary entry occurs in some text, so an entry no longer used must be
    // deleted.
    EXPECT_EQ(words.size(), 74u); // the glossary, the product's names and the example rule's domain
    const std::pair<const char*, std::size_t> counts[] = {
        {"IP", 33}, {"QR", 18}, {"VPN", 16}, {"DNS", 9}, {"URL", 7}, {"TCP", 6},    {"UDP", 5},
        {"TUN", 4}, {"LAN", 4}, {"IPv6", 3}, {"ASN", 3}, {"ID", 3},  {"Google", 7}, {"TikTok", 3}};
    for (const auto& [word, n] : counts)
        EXPECT_EQ(textsWith[word], n) << word;
    EXPECT_EQ(countHolding("Orbelle VPN를"), 4u);
    EXPECT_EQ(countHolding("Orbelle VPN에"), 1u);
    EXPECT_EQ(countHolding("VPN을"), 2u);
}

TEST_F(KoCatalog, GlossaryTermsKeepToTheirScreens) {
    std::map<std::string, std::size_t> prefixed;
    for (const auto& [key, text] : fixed_) {
        // Splits the two words for a plan by key prefix: 플랜 is allowed under these prefixes only,
        // and 요금제 must not appear there. The agent prefix in the same way owns 고객센터.
        const bool plansScreen = key.starts_with("invite") || key.starts_with("advancedSettings");
        EXPECT_TRUE(plansScreen || !koContains(text, "플랜")) << key;
        EXPECT_FALSE(plansScreen && koContains(text, "요금제")) << key;
        EXPECT_TRUE(key.starts_with("agent") || !koContains(text, "고객센터")) << key;
    }
    const std::pair<const char*, std::size_t> counts[] = {
        {"요금제", 53}, {"플랜", 15},   {"회선", 13},   {"고객센터", 4},  {"지원팀", 3}, {"리베이트", 10},
        {"휴대폰", 14}, {"컴퓨터", 12}, {"로그인", 53}, {"로그아웃", 12}, {"프록시", 37}};
    for (const auto& [term, n] : counts)
        EXPECT_EQ(countHolding(term), n) << term;
    std::size_t devices = 0; // 기기, not the ending of 숨기기
    for (const auto& [key, text] : fixed_) {
        std::string rest = text;
        // Removes each 숨기기 from a copy before searching, since its last two syllables would match
        // 기기. The nine bytes erased are three syllables of three bytes, and the loop ends because
        // every pass shortens the copy.
        for (auto at = rest.find("숨기기"); at != std::string::npos; at = rest.find("숨기기"))
            rest.erase(at, 9);
        devices += koContains(rest, "기기") ? 1 : 0;
    }
    EXPECT_EQ(devices, 26u);

    // These texts must say 서버 and avoid 회선. The latter remains in use elsewhere, for instance in
    // simpleSwitchLine, so a blanket replacement of one by the other would break something.
    for (const char* key :
         {"simpleLines", "simpleCurrentLine", "simpleDirectLines", "simpleLinesAfterConnect",
          "platformConfigUnavailable", "storePaymentAutoSyncHint", "storePaymentProcessingHint",
          "storePaymentSuccessHint"}) {
        EXPECT_TRUE(koContains(fmt(key), "서버")) << key;
        EXPECT_FALSE(koContains(fmt(key), "회선")) << key;
    }
    EXPECT_TRUE(koContains(fmt("platformPurchaseSyncNotice"), "연결 경로"));
    EXPECT_TRUE(koContains(fmt("storeActivationComplete"), "연결 정보"));

    std::set<std::string> oneWord, twoWords;
    for (const auto& [key, text] : fixed_) {
        if (koContains(text, "새로고침")) oneWord.insert(key);
        // Stops before the last syllable so that inflected forms of the two-word spelling are
        // found too, not just 새로 고침. Both spellings are in use, and the two sets below fix which
        // keys have which.
        if (koContains(text, "새로 고")) twoWords.insert(key);
    }
    EXPECT_EQ(oneWord,
              (std::set<std::string>{"refresh", "storePaymentPendingHint", "storePaymentSyncFailed"}));
    EXPECT_EQ(twoWords, (std::set<std::string>{"platformQrRefresh", "platformDeviceRefreshFailed",
                                               "platformQrConflictHint"}));
}

TEST_F(KoCatalog, DependentNounsStandApartAndCountersAttach) {
    std::size_t progress = 0, progressWithEllipsis = 0, standAlone = 0;
    for (const auto& [key, raw] : fixed_) {
        const std::u32string text = decode(raw);
        for (std::size_t i = 1; i < text.size(); ++i) {
            // 후 has to stand apart from the word before it, as in "결제 후". The syllables 이 and 추
            // are let through for the words 이후 and 추후, where it is part of the word.
            const bool attachedHu = text[i] == U'후' && isSyllable(text[i - 1]);
            EXPECT_TRUE(!attachedHu || text[i - 1] == U'이' || text[i - 1] == U'추') << key;
            // Counts 중 after a space, leaving out 중지, which merely begins with the same syllable.
            // This counts occurrences, not texts, and includes those in mid-sentence.
            if (text[i] == U'중' && text[i - 1] == ' ' && (i + 1 == text.size() || text[i + 1] != U'지'))
                ++standAlone;
        }
        // Texts that end in 중, with or without the ellipsis. Each of these 34 also adds to
        // standAlone, so the 39 expected there leaves five occurrences in other positions.
        if (raw.ends_with(" 중") || raw.ends_with(" 중…")) {
            ++progress;
            progressWithEllipsis += raw.ends_with("…") ? 1 : 0;
        }
        // A plain number is followed by its counter directly; only a conjunction may follow after a space.
        for (const auto& [token, after] : latinTokens(text)) {
            // Picks out numbers followed by a space and a syllable. "3~20자" passes untouched
            // because 자 is attached, and "1. 에이전트가" because a dot follows the number. The length
            // test precedes the reads at after and after + 1.
            if (hasLetter(token) || after + 1 >= text.size() || text[after] != ' ' ||
                !isSyllable(text[after + 1]))
                continue;
            EXPECT_EQ(text.compare(after + 1, 2, U"또는"), 0) << key << ": " << token;
        }
    }
    EXPECT_EQ(progress, 34u);
    EXPECT_EQ(progressWithEllipsis, 21u);
    EXPECT_EQ(standAlone, 39u);
    // The number here is 3 with 천 attached, so the rule above is met and 명 may stand apart after
    // the numeral word.
    EXPECT_TRUE(koContains(fmt("agentChannelHint"), "3천 명"));
    EXPECT_EQ(fmt("agentSlugRule"), "소문자, 숫자, 하이픈 3~20자");
}

// Separate from the catalogue fixture because these tests load a locale through the public entry
// point. State is reset before and after, so the result depends neither on earlier tests nor leaks
// into later ones.
class KoLocale : public ::testing::Test {
protected:
    void SetUp() override { resetLocalizationStateForTesting(); }
    void TearDown() override { resetLocalizationStateForTesting(); }
};

TEST_F(KoLocale, AppLocalizationsShowsKoreanOnceLoaded) {
    // Has to come before the load: it shows that English is served while no locale has been
    // loaded, so the Korean texts below are the effect of that call.
    EXPECT_EQ(AppLocalizations().cancel(), "Cancel");
    const auto l = AppLocalizations::load("ko");
    EXPECT_EQ(currentLocale(), "ko");
    EXPECT_EQ(l.cancel(), "취소");
    EXPECT_EQ(l.settings(), "설정");
    EXPECT_EQ(l.brandName(), "Orbelle VPN");
    EXPECT_EQ(l.inviteHeroTitle(), "친구 초대하고\n무료로 연장");
    EXPECT_EQ(l.daysAgoShort(1), "1일 전");
    EXPECT_EQ(l.inviteDaysUnit(1), "일");
    EXPECT_EQ(l.secondsCount(21), "21초");
    EXPECT_EQ(l.simplePlanExpiry("Pro", 1), "Pro · 1일 남음");
    EXPECT_EQ(l.storePeriodMonths("Pro", 3), "Pro · 3개월");
    // The arguments keep the order of the message, level, rate, people, although the text prints
    // the people before the rate. Swapping the first and third would still compile, and this line
    // would catch it.
    EXPECT_EQ(l.agentRulesLevel(2, "10%", 5), "L2: 5명 이상 10%;");
    EXPECT_EQ(l.inviteRemind(3, "7일"),
              "아직 3명의 친구가 구매하지 않았어요. 첫 구매 시 7일을(를) 받는다고 알려 주세요");
    // Reached through the global accessor and not through l, so it checks that loading also
    // switched what the rest of the program gets.
    EXPECT_EQ(currentAppLocalizations().zhCN(), "중국어 간체");
    // A Korean region resolves to the same catalogue.
    EXPECT_EQ(AppLocalizations::load("ko_KR").cancel(), "취소");
}

} // namespace
} // namespace orbelle::l10n
