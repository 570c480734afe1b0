/*
 * Works out which address blocks remain when one list of CIDR entries is taken from another. Text
 * is parsed into inclusive numeric ranges, grouped by address width, merged, subtracted, and then
 * cut back into aligned blocks and formatted. Both families use the same 128-bit arithmetic, with
 * the width passed alongside. The steps depend on their order: the subtraction needs the sorted,
 * disjoint lists that merging produces. The task variant moves its arguments to a worker and runs
 * the same synchronous function there.
 */
#include "app/common/cidr.h"

#include "app/common/async_utils.h"
#include "app/common/print.h"
#include "app/common/utf8.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

namespace orbelle {
namespace {

using U128 = unsigned __int128;

// Both ends are included, so the range reaching the last IPv6 address can be held: an exclusive
// end would need 2^128, which U128 cannot store.
struct Range {
    U128 start;
    U128 end; // inclusive
};

struct Parsed {
    int bits;
    Range range;
};

// The full width is a case of its own because shifting a 128-bit value by 128 is undefined. With 0
// bits the result is 0, the host mask of a single address.
U128 maxValue(int bits) {
    return bits == 128 ? ~U128{0} : (U128{1} << bits) - 1;
}

// Gives nullopt for anything that is not an address, a slash and a prefix within the family's
// width. Blanks around either part are dropped.
std::optional<Parsed> parse(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string address = trim(text.substr(0, slash), WhiteSpace::ascii);
    std::string_view prefixText = trimmedView(text.substr(slash + 1), WhiteSpace::ascii);
    // One leading plus is tolerated, so "+24" reads as 24; a second one fails the digit check
    // below.
    if (!prefixText.empty() && prefixText.front() == '+') prefixText.remove_prefix(1);
    // Digits only: from_chars would take "-0" as 0 and widen the entry to the whole family.
    if (prefixText.empty() || prefixText.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int prefix = 0;
    auto [end, ec] = std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
    // Catches a number too large for int, which passes the digit check but makes from_chars report
    // an error.
    if (ec != std::errc() || end != prefixText.data() + prefixText.size()) return std::nullopt;
    // inet_pton stops at a NUL: the whole text must be the address.
    if (address.find('\0') != std::string::npos) return std::nullopt;

    unsigned char bytes[16];
    int bits;
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1)
        bits = 32;
    else if (inet_pton(AF_INET6, address.c_str(), bytes) == 1)
        bits = 128;
    else
        return std::nullopt;
    if (prefix < 0 || prefix > bits) return std::nullopt;

    // inet_pton writes the bytes in network order, so shifting them in from the first gives a
    // number that sorts like the address.
    U128 value = 0;
    for (int i = 0; i < bits / 8; ++i)
        value = (value << 8) | bytes[i];
    const U128 hostMask = maxValue(bits - prefix); // size - 1; prefix 0 covers the whole family
    const U128 start = value & ~hostMask;
    return Parsed{bits, {start, start + hostMask}};
}

// Shows at most the first 64 bytes, with control characters replaced so that a line break in an
// entry cannot split the log line.
void logSkippedCidr(std::string_view text) {
    std::string shown;
    for (char c : text.substr(0, 64))
        shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    commonPrint().log("Skipping malformed CIDR entry \"" + shown + "\"", LogLevel::warning);
}

// Keyed by address width, 32 or 128. A family with no valid entry gets no key at all, which
// subtractCidrs relies on to tell "none given" apart.
std::map<int, std::vector<Range>> parseAll(const std::vector<std::string>& texts) {
    std::map<int, std::vector<Range>> out;
    for (const auto& t : texts)
        if (auto p = parse(t))
            out[p->bits].push_back(p->range);
        else
            logSkippedCidr(t);
    return out;
}

// Joins overlapping and directly adjacent ranges; the result is sorted.
std::vector<Range> merge(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> out;
    for (const auto& r : ranges) {
        // The subtraction is evaluated only when r.start is above the last end, so it cannot wrap;
        // testing end + 1 instead would overflow at the top of IPv6.
        if (!out.empty() && (r.start <= out.back().end || r.start - out.back().end == 1)) {
            // The maximum matters when r lies wholly inside the previous range, which must not
            // shrink.
            out.back().end = std::max(out.back().end, r.end);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

// Both lists must be sorted and disjoint. k only moves forward, past excludes that end before the
// current range and so before later ones too; j scans from there without moving k, because one
// exclude may reach into several ranges.
std::vector<Range> subtract(const std::vector<Range>& ranges, const std::vector<Range>& excludes) {
    std::vector<Range> out;
    std::size_t k = 0;
    for (const auto& r : ranges) {
        while (k < excludes.size() && excludes[k].end < r.start)
            ++k;
        U128 cur = r.start;
        bool covered = false; // cur ran past r.end (also when that would overflow)
        for (std::size_t j = k; j < excludes.size(); ++j) {
            const auto& e = excludes[j];
            if (e.start > r.end) break;
            // The part before the exclude survives. Here e.start is above cur, so it is at least 1
            // and the decrement cannot wrap.
            if (e.start > cur) out.push_back({cur, e.start - 1});
            // Must come before the step to e.end + 1, which would wrap to 0 for an exclude ending
            // at the last IPv6 address.
            if (e.end >= r.end) {
                covered = true;
                break;
            }
            cur = std::max(cur, e.end + 1);
        }
        if (!covered) out.push_back({cur, r.end});
    }
    return out;
}

std::string format(int bits, U128 value) {
    char buf[INET6_ADDRSTRLEN];
    if (bits == 32) {
        const auto v = static_cast<std::uint32_t>(value);
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return buf;
    }
    // Lower-case hexadecimal groups with the longest run (two or more) of zero groups compressed.
    unsigned groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = static_cast<unsigned>((value >> (112 - 16 * i)) & 0xFFFF);
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        // The strict comparison keeps the first of equally long runs: 2001:db8:0:0:1:0:0:1 becomes
        // 2001:db8::1:0:0:1.
        if (j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    if (bestLen < 2) bestStart = -1;
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out += "::";
            i += bestLen - 1;
            continue;
        }
        // No separator is added right after "::", which already ends in a colon.
        if (!out.empty() && out.back() != ':') out += ':';
        std::snprintf(buf, sizeof buf, "%x", groups[i]);
        out += buf;
    }
    return out;
}

// The alignment of v, as the exponent of the largest block that may start there. Zero is aligned
// to the whole family, hence bits.
int trailingZeros(U128 v, int bits) {
    if (v == 0) return bits;
    const auto low = static_cast<std::uint64_t>(v);
    return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(v >> 64));
}

int floorLog2(U128 v) { // v > 0
    const auto high = static_cast<std::uint64_t>(v >> 64);
    return high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// Greedy from the low end: each block is as large as both the alignment and the remaining length allow.
void toCidrs(int bits, Range r, std::vector<std::string>& out) {
    U128 start = r.start;
    while (true) {
        const U128 lengthMinusOne = r.end - start;
        // The whole IPv6 space is recognised first, since its length of 2^128 would overflow to 0
        // and break floorLog2's precondition.
        const int fit = lengthMinusOne == ~U128{0} ? 128 : floorLog2(lengthMinusOne + 1);
        const int k = std::min(trailingZeros(start, bits), fit);
        out.push_back(format(bits, start) + "/" + std::to_string(bits - k));
        const U128 blockEnd = start + maxValue(k);
        // Returning before the increment keeps start from wrapping when the range ends at the
        // highest address.
        if (blockEnd >= r.end) return;
        start = blockEnd + 1;
    }
}

// Keeps the worker's lambda out of a coroutine body (GCC 12 mishandles captures there).
QFuture<std::vector<std::string>> runSubtract(std::vector<std::string> routes,
                                              std::vector<std::string> excluded) {
    return runOnWorker<std::vector<std::string>>(
        [routes = std::move(routes), excluded = std::move(excluded)] {
            return subtractCidrs(routes, excluded);
        });
}

} // namespace

std::vector<std::string> subtractCidrs(const std::vector<std::string>& routes,
                                       const std::vector<std::string>& excluded) {
    auto routeRanges = parseAll(routes);
    auto excludedRanges = parseAll(excluded);
    std::vector<std::string> out;
    for (int bits : {32, 128}) {
        auto it = routeRanges.find(bits);
        auto family =
            it != routeRanges.end() ? std::move(it->second) : std::vector<Range>{{0, maxValue(bits)}};
        auto ex = excludedRanges.find(bits);
        const auto excludes =
            merge(ex != excludedRanges.end() ? std::move(ex->second) : std::vector<Range>{});
        for (const auto& r : subtract(merge(std::move(family)), excludes))
            toCidrs(bits, r, out);
    }
    return out;
}

// The lists are taken by value so that the coroutine owns them, whatever happens to the caller's
// copies. An exception from the worker is rethrown at the await.
QCoro::Task<std::vector<std::string>> subtractCidrsTask(std::vector<std::string> routes,
                                                        std::vector<std::string> excluded) {
    co_return co_await runSubtract(std::move(routes), std::move(excluded));
}

} // namespace orbelle
