/*
 * Converts between DateTime values, epoch counts and text. parseIso8601 walks the text with a
 * single index, collecting Fields, and turns them into epoch seconds by plain arithmetic when an
 * offset was given or through mktime when not. Parsed text and epoch counts both end in
 * clampedDateTime, which guards the range. The two formatters split a time into seconds rounded
 * down and a non-negative remainder, so that times before 1970 also get a valid fraction.
 */
#include "app/common/date_time.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace orbelle {
namespace {

// The defaults make a date without a time mean midnight.
struct Fields {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    long long micros = 0;
};

// Counts years from March, so that a leap day falls at the end of its year. For 2024-01-31, y
// becomes 2023, era 5, yoe 23, doy 336 and doe 8736, giving 730485 + 8736 - 719468 = 19753 days
// since 1970-01-01.
long long daysFromCivil(int y, unsigned m, unsigned d) {
    // Howard Hinnant's days_from_civil: no time-zone database needed for UTC.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down; yoe then
    // stays within 0 to 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<long long>(era) * 146097 + static_cast<long long>(doe) - 719468;
}

// Reads exactly count digits. The index advances only on success, while out may hold a partial
// number after a failure.
bool readDigits(std::string_view s, std::size_t& i, int count, int& out) {
    if (i + count > s.size()) return false;
    out = 0;
    for (int k = 0; k < count; ++k) {
        char c = s[i + k];
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        out = out * 10 + (c - '0');
    }
    i += count;
    return true;
}

// The representable span in whole seconds, one second inside either end so that adding the
// sub-second part cannot step outside it.
constexpr long long kMaxDateSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(DateTime::duration::max()).count() - 1;
constexpr long long kMinDateSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(DateTime::duration::min()).count() + 1;

// The limits are compared in whole seconds, before the conversion to the clock's finer unit could
// overflow. The year 9999 therefore yields the latest representable time.
DateTime clampedDateTime(long long secs, long long micros) {
    if (secs >= kMaxDateSeconds) return DateTime{DateTime::duration::max()};
    if (secs <= kMinDateSeconds) return DateTime{DateTime::duration::min()};
    return DateTime{std::chrono::duration_cast<DateTime::duration>(std::chrono::seconds{secs} +
                                                                   std::chrono::microseconds{micros})};
}

} // namespace

DateTime fromEpochSeconds(long long s) {
    return clampedDateTime(s, 0);
}

DateTime fromEpochMilliseconds(long long ms) {
    // Quotient and remainder share the sign of ms: -1500 becomes -1 s and -500000 us, which still
    // add up to -1.5 s.
    return clampedDateTime(ms / 1000, (ms % 1000) * 1000);
}

std::string toIso8601(DateTime t) {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
    // Rounds down for negative times: -1 us gives secs -1 and frac 999999, printed as
    // 23:59:59.999999 on the last day of 1969.
    long long secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
    long long frac = us - secs * 1000000;
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[128];
    // Six digits are written only when three would lose something.
    if (frac % 1000 == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac / 1000);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    return buf;
}

std::optional<DateTime> parseIso8601(std::string_view s) {
    Fields f;
    std::size_t i = 0;
    bool negativeYear = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negativeYear = s[i] == '-';
        ++i;
    }
    if (!readDigits(s, i, 4, f.year)) return std::nullopt;
    if (negativeYear) f.year = -f.year;
    if (i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
    if (!readDigits(s, i, 2, f.month) || i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
    if (!readDigits(s, i, 2, f.day)) return std::nullopt;
    bool hasOffset = false;
    long long offsetSeconds = 0;
    if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) {
        ++i;
        if (!readDigits(s, i, 2, f.hour)) return std::nullopt;
        if (i < s.size() && s[i] == ':') ++i;
        if (!readDigits(s, i, 2, f.minute)) return std::nullopt;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!readDigits(s, i, 2, f.second)) return std::nullopt;
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                ++i;
                // The weight of the first fraction digit in microseconds: ".25" adds 200000 and
                // 50000. After six digits it reaches 0, and further digits are consumed but
                // ignored.
                long long scale = 100000;
                std::size_t start = i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
                    if (scale > 0) f.micros += (s[i] - '0') * scale;
                    scale /= 10;
                    ++i;
                }
                // A separator must be followed by at least one digit.
                if (i == start) return std::nullopt;
            }
        }
        if (i < s.size()) {
            if (s[i] == 'Z' || s[i] == 'z') {
                hasOffset = true;
                ++i;
            } else if (s[i] == '+' || s[i] == '-') {
                int sign = s[i] == '-' ? -1 : 1;
                ++i;
                int oh = 0, om = 0;
                if (!readDigits(s, i, 2, oh)) return std::nullopt;
                if (i < s.size() && s[i] == ':') ++i;
                // The minutes may be missing, so "+05" is accepted as well as "+0530" and
                // "+05:30".
                if (i < s.size() && !readDigits(s, i, 2, om)) return std::nullopt;
                hasOffset = true;
                offsetSeconds = sign * (oh * 3600LL + om * 60LL);
            }
        }
    }
    // Trailing text of any kind makes the whole input invalid.
    if (i != s.size()) return std::nullopt;
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
        f.second > 59)
        return std::nullopt;
    long long secs;
    if (hasOffset) {
        // The offset is subtracted to reach UTC: 12:00+05:30 has an offset of 19800 seconds and
        // becomes 06:30.
        secs = daysFromCivil(f.year, f.month, f.day) * 86400LL + f.hour * 3600LL + f.minute * 60LL +
               f.second - offsetSeconds;
    } else {
        std::tm tm{};
        tm.tm_year = f.year - 1900;
        tm.tm_mon = f.month - 1;
        tm.tm_mday = f.day;
        tm.tm_hour = f.hour;
        tm.tm_min = f.minute;
        tm.tm_sec = f.second;
        // A negative value lets mktime work out whether daylight saving time applies on that local
        // date.
        tm.tm_isdst = -1;
        secs = static_cast<long long>(std::mktime(&tm));
    }
    return clampedDateTime(secs, f.micros);
}

std::string toDisplayText(DateTime t) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Rounded down as in toIso8601, so the milliseconds printed below are always 0 to 999.
    long long secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[96]; // room for any int field, so the formatter never truncates
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms - secs * 1000);
    return buf;
}

} // namespace orbelle
