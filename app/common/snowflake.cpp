/*
 * Generates two unrelated kinds of values. Ids come from a mutex-guarded pair of last timestamp
 * and sequence, which together make each id larger than the one before, even if the clock stalls
 * or steps back. Order keys need no state: a key is an integer part, whose first letter tells its
 * length, plus an optional fraction, and the next key is computed from the previous one alone. The
 * successor normally raises the integer part and turns to the fraction only when that part is at
 * its largest.
 */
#include "app/common/snowflake.h"

#include "app/common/clock.h"

#include <chrono>
#include <random>
#include <stdexcept>

namespace orbelle {
namespace {

std::int64_t nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(appClock().now().time_since_epoch()).count();
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 / 1000 gives -1 here,
// not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// In ascending ASCII order, so comparing keys as plain strings also compares their digits.
constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string kSmallestInteger = "A" + std::string(26, '0');

// The length includes the head: 'a' gives 2 and 'z' 27, while upper case runs the other way, 'Z'
// giving 2 and 'A' 27.
int integerLength(char head) {
    if (head >= 'a' && head <= 'z') return head - 'a' + 2;
    if (head >= 'A' && head <= 'Z') return 'Z' - head + 2;
    throw std::invalid_argument("Invalid order key head: " + std::string(1, head));
}

std::string integerPart(std::string_view key) {
    if (key.empty()) throw std::invalid_argument("Invalid order key: ");
    int len = integerLength(key[0]);
    if (len > static_cast<int>(key.size()))
        throw std::invalid_argument("Invalid order key: " + std::string(key));
    return std::string(key.substr(0, static_cast<std::size_t>(len)));
}

void validateOrderKey(std::string_view key) {
    if (key == kSmallestInteger) throw std::invalid_argument("Invalid order key: " + std::string(key));
    std::string i = integerPart(key);
    std::string_view f = key.substr(i.size());
    if (!f.empty() && f.back() == '0') throw std::invalid_argument("Invalid order key: " + std::string(key));
}

void validateInteger(const std::string& i) {
    if (static_cast<int>(i.size()) != integerLength(i[0]))
        throw std::invalid_argument("Invalid integer part of order key: " + i);
}

// Adds one with carry: "a0" gives "a1", "az" overflows to "b00", and "Zz" crosses over to "a0".
// The largest integer has no successor and gives nullopt.
std::optional<std::string> incrementInteger(const std::string& x) {
    validateInteger(x);
    char head = x[0];
    std::string digits = x.substr(1);
    bool carry = true;
    for (int i = static_cast<int>(digits.size()) - 1; carry && i >= 0; --i) {
        auto d = kDigits.find(digits[static_cast<std::size_t>(i)]) + 1;
        if (d == kDigits.size()) {
            digits[static_cast<std::size_t>(i)] = '0';
        } else {
            digits[static_cast<std::size_t>(i)] = kDigits[d];
            carry = false;
        }
    }
    if (!carry) return std::string(1, head) + digits;
    if (head == 'Z') return std::string("a0");
    if (head == 'z') return std::nullopt;
    char h = static_cast<char>(head + 1);
    // The digit count must fit the new head: lower-case heads grow by a digit, upper-case ones
    // shrink, as when "Yzz" becomes "Z0".
    if (h > 'a')
        digits.push_back('0');
    else
        digits.pop_back();
    return std::string(1, h) + digits;
}

// Gives a fraction greater than `a`: an empty one yields "V" (digit 31), "V" yields "l" (digit
// 47), and "z" has no room above it, so it is kept and extended to "zV".
std::string midpointNoUpper(std::string_view a) {
    if (!a.empty() && a.back() == '0')
        throw std::invalid_argument("Trailing zeros are not allowed: " + std::string(a) + ", null");
    int digitA = a.empty() ? 0 : static_cast<int>(kDigits.find(a[0]));
    int digitB = static_cast<int>(kDigits.size());
    if (digitB - digitA > 1)
        return std::string(1, kDigits[static_cast<std::size_t>((digitA + digitB + 1) / 2)]);
    return std::string(1, a[0]) + midpointNoUpper(a.substr(1));
}

} // namespace

Snowflake& Snowflake::instance() {
    static Snowflake generator;
    return generator;
}

std::int64_t Snowflake::id() {
    std::lock_guard lock(mutex_);
    std::int64_t now = floorDiv(nowMicros(), 1000);
    if (now < lastTimestamp_) now = lastTimestamp_; // clock set back: carry on from where we were
    if (now == lastTimestamp_) {
        // Wraps to 0 after 4096 ids in one millisecond.
        sequence_ = (sequence_ + 1) & 4095;
        if (sequence_ == 0) {
            // Sequence exhausted: spin to the next millisecond, or borrow it when the clock lags behind.
            std::int64_t next = floorDiv(nowMicros(), 1000);
            for (int spins = 0; next <= lastTimestamp_ && spins < 1000000; ++spins)
                next = floorDiv(nowMicros(), 1000);
            // A borrowed millisecond lies ahead of the clock; later calls stay on it until the
            // clock catches up.
            now = next > lastTimestamp_ ? next : lastTimestamp_ + 1;
        }
    } else {
        sequence_ = 0;
    }
    lastTimestamp_ = now;
    // The sequence fills the low 12 bits and the node starts above it, so one millisecond after
    // the epoch the first id is 4194304 + 4096 + 0 = 4198400.
    return ((now - kEpochMs) << 22) | (kNode << 12) | sequence_;
}

void Snowflake::resetForTesting() {
    std::lock_guard lock(mutex_);
    lastTimestamp_ = -1;
    sequence_ = 0;
}

std::int64_t Snowflake::buildId(std::optional<std::int64_t> id) {
    return id ? *id : snowflake().id();
}

std::string uniqueId() {
    std::random_device seed;
    std::mt19937 rng(seed());
    std::uniform_int_distribution<int> letter(0, 25);
    std::string out = std::to_string(nowMicros());
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>('a' + letter(rng)));
    return out;
}

Indexing& Indexing::instance() {
    static Indexing generator;
    return generator;
}

// The fraction is dropped when the integer can grow: "a5V" gives "a6".
std::string Indexing::keyAfter(std::string_view key) const {
    validateOrderKey(key);
    std::string i = integerPart(key);
    std::string_view f = key.substr(i.size());
    if (auto next = incrementInteger(i)) return *next;
    return i + midpointNoUpper(f);
}

std::vector<std::string> Indexing::generateNKeysBetween(const std::optional<std::string>& lower,
                                                        const std::optional<std::string>& upper,
                                                        int n) const {
    if (upper) throw std::invalid_argument("Only keys after the last key are supported");
    std::vector<std::string> keys;
    if (n <= 0) return keys;
    keys.reserve(static_cast<std::size_t>(n));
    std::string current = lower ? keyAfter(*lower) : std::string("a0");
    keys.push_back(current);
    // Each key is the input of the next, so a lower bound of "a5V" with n = 3 gives "a6", "a7",
    // "a8".
    for (int k = 1; k < n; ++k) {
        current = keyAfter(current);
        keys.push_back(current);
    }
    return keys;
}

} // namespace orbelle
