// The agent programme's exact money arithmetic and its address, amount and slug checks.
#include "app/common/errors.h"
#include "app/common/utf8.h"
#include "app/models/platform_agent.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <limits>

namespace orbelle {

namespace {

using AgentWide = __int128;

bool agentIsDigit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void agentDecimalOverflow() {
    throw FormatException("Invalid decimal");
}

// 10^exponent in 128 bits, or "Invalid decimal" past them.
AgentWide agentPowerOfTen(int exponent) {
    // The largest power that fits is 10^38; an exponent of 39 throws.
    AgentWide out = 1;
    for (int i = 0; i < exponent; ++i)
        if (__builtin_mul_overflow(out, AgentWide(10), &out)) agentDecimalOverflow();
    return out;
}

AgentWide agentTimes(AgentWide a, AgentWide b) {
    AgentWide out;
    if (__builtin_mul_overflow(a, b, &out)) agentDecimalOverflow();
    return out;
}

// Brings a 128-bit result back to 64 bits. The range test comes before the cast, because the cast
// alone would drop the high bits without a sign.
std::int64_t agentNarrow(AgentWide v) {
    if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max())
        agentDecimalOverflow();
    return static_cast<std::int64_t>(v);
}

constexpr std::string_view kBase58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

} // namespace

PlatformAgentDecimal PlatformAgentDecimal::parse(std::string_view raw) {
    const std::string_view text = trimmedView(raw);
    // Passes on the text as it came in, blanks included, not the trimmed view.
    const auto fail = [&] { throw FormatException("Invalid decimal", std::string(raw)); };
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // A point needs digits on both sides here, so "12." and ".5" both fail, whereas parseAgentYuan
    // takes "12.".
    if (whole.empty() || (point != std::string_view::npos && fraction.empty())) fail();
    PlatformAgentDecimal out;
    // Both parts run into one integer as if the point were absent: "1.05" goes 1, 10, 105, and the
    // scale of 2 set below puts the point back. Trailing zeros therefore count, and "7.2" and
    // "7.20" compare unequal.
    for (std::string_view part : {whole, fraction}) {
        for (char c : part) {
            if (!agentIsDigit(c)) fail();
            // Checked: a long text must fail, never wrap into a different amount.
            if (__builtin_mul_overflow(out.value, std::int64_t(10), &out.value) ||
                __builtin_add_overflow(out.value, std::int64_t(c - '0'), &out.value))
                fail();
        }
    }
    out.scale = static_cast<int>(fraction.size());
    return out;
}

std::int64_t PlatformAgentDecimal::cents() const {
    // value x 100 stays below 10^21, so any finer scale leaves no whole hundredth.
    if (scale > 21) return 0;
    // Multiplying before dividing keeps the hundredths: 1.239 is 1239 at scale 3, and 123900 /
    // 1000 gives 123.
    return agentNarrow(agentTimes(value, 100) / agentPowerOfTen(scale));
}

PlatformAgentWithdrawEstimate estimateAgentWithdrawal(std::int64_t amount,
                                                      const PlatformAgentWithdrawRule& rule) {
    const PlatformAgentDecimal rate = PlatformAgentDecimal::parse(rule.cnyPerUsdt);
    // Also keeps zero out of the divisions by the rate below; "0.00" parses without error and is
    // stopped here.
    if (rate.value <= 0) throw FormatException("Invalid exchange rate");
    // The fee text is parsed only for amounts under the threshold; an amount equal to it already
    // pays no fee.
    const std::int64_t fee =
        amount < rule.freeFeeAmount ? PlatformAgentDecimal::parse(rule.feeUsdt).cents() : 0;
    (void)PlatformAgentDecimal::parse(rule.inactiveAddressFeeUsdt);
    // amount / (rv / 10^rs) hundredths, computed as amount x 10^rs / rv to stay exact.
    const AgentWide scaled = agentTimes(amount, agentPowerOfTen(rate.scale));
    PlatformAgentWithdrawEstimate estimate;
    estimate.grossUsdtCents = agentNarrow(scaled / rate.value);
    estimate.feeUsdtCents = fee;
    AgentWide net;
    // The fee is taken off before dividing, at the same scale as the amount. For 10000 cents at
    // "7.20" with a fee of "1.5", scaled is 1000000 and the gross 1388; 1000000 - 150 x 720 leaves
    // 892000, so the net is 1238. A fee that eats the whole amount gives 0, not a negative payout.
    if (__builtin_sub_overflow(scaled, agentTimes(fee, rate.value), &net)) agentDecimalOverflow();
    estimate.netUsdtCents = net > 0 ? agentNarrow(net / rate.value) : 0;
    return estimate;
}

bool isTronAddress(std::string_view text) {
    if (text.size() != 34 || text[0] != 'T') return false;
    // Base58 into 25 big-endian bytes; a number that does not fit is no address.
    std::array<unsigned char, 25> bytes{};
    for (char c : text) {
        const std::size_t digit = kBase58Alphabet.find(c);
        if (digit == std::string_view::npos) return false;
        unsigned carry = static_cast<unsigned>(digit);
        // Multiplies the whole number by 58 and adds the digit, starting at the last byte. The
        // carry passed on never exceeds 57, as (255 x 58 + 57) / 256 is below 58.
        for (std::size_t i = bytes.size(); i-- > 0;) {
            carry += static_cast<unsigned>(bytes[i]) * 58;
            bytes[i] = static_cast<unsigned char>(carry & 0xff);
            carry >>= 8;
        }
        // A carry left after the first byte means the number needs more than 25 bytes.
        if (carry != 0) return false;
    }
    if (bytes[0] != 0x41) return false;
    unsigned char first[EVP_MAX_MD_SIZE];
    unsigned char second[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Only the first 21 bytes are hashed; the last 4 are the checksum being tested. This call sets
    // the length that the second one uses as its input size.
    if (EVP_Digest(bytes.data(), 21, first, &length, EVP_sha256(), nullptr) != 1) return false;
    if (EVP_Digest(first, length, second, &length, EVP_sha256(), nullptr) != 1) return false;
    return std::memcmp(second, bytes.data() + 21, 4) == 0;
}

std::optional<std::int64_t> parseAgentYuan(std::string_view raw) {
    const std::string_view text = trimmedView(raw);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Nine whole digits cap the result at 99999999999 cents, which is why the sums below need no
    // overflow checks. Blank text and ".5" end here too.
    if (whole.empty() || whole.size() > 9 || fraction.size() > 2) return std::nullopt;
    std::int64_t cents = 0;
    for (char c : whole) {
        if (!agentIsDigit(c)) return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    cents *= 100;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        if (!agentIsDigit(fraction[i])) return std::nullopt;
        // The first decimal is worth ten cents and the second one: "12.5" gives 1200 + 50, while
        // "12." skips the loop and stays at 1200.
        cents += (fraction[i] - '0') * (i == 0 ? 10 : 1);
    }
    return cents;
}

bool isAgentSlugWellFormed(std::string_view text) {
    if (text.size() < 3 || text.size() > 20) return false;
    const auto letterOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || agentIsDigit(c); };
    // The ends are tested apart because the loop below lets a hyphen stand anywhere. The length
    // test above guarantees that front and back exist.
    if (!letterOrDigit(text.front()) || !letterOrDigit(text.back())) return false;
    for (char c : text)
        if (!letterOrDigit(c) && c != '-') return false;
    // Longer runs of hyphens contain this pair as well.
    return text.find("--") == std::string_view::npos;
}

} // namespace orbelle
