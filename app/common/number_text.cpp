#include "app/common/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orbelle {

namespace {

// NaN and the infinities in a format's own words; false for a finite value.
bool appendNonFinite(std::string& out, double v, const char* nan, const char* inf, const char* negativeInf) {
    if (std::isnan(v))
        out += nan;
    else if (std::isinf(v))
        out += v > 0 ? inf : negativeInf;
    else
        return false;
    return true;
}

} // namespace

// Text form of a double as the records print it: shortest round-trip digits, always with a
// decimal point or exponent ("1.0", "0.5", "1e-7").
void appendRecordDouble(std::string& out, double v) {
    if (appendNonFinite(out, v, "NaN", "Infinity", "-Infinity")) return;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    out += s;
    if (s.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

// Shortest round-trip digits laid out as fixed notation between 1e-6 and 1e21, exponent form
// ("1e-7", "1.5e+21") outside; integral values keep ".0".
void appendYamlDouble(std::string& out, double v) {
    if (appendNonFinite(out, v, ".nan", ".inf", "-.inf")) return;
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const auto ePos = sci.find('e');
    char digits[24];
    int k = 0;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits[k++] = c;
    int exp = 0;
    auto expText = sci.substr(ePos + 1);
    if (expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exp);
    const int n = exp + 1; // value = 0.d1..dk x 10^n
    if (k <= n && n <= 21) {
        out.append(digits, static_cast<std::size_t>(k));
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out.append(digits, static_cast<std::size_t>(n));
        out += '.';
        out.append(digits + n, static_cast<std::size_t>(k - n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(digits, static_cast<std::size_t>(k));
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(k - 1));
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
}

// Rounds the exact decimal expansion of |value| at `decimals` places, half away from zero.
std::string roundHalfAway(double value, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.60f", std::fabs(value)); // glibc prints the exact binary value
    std::string s(buf);
    auto dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    std::string kept = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
    bool roundUp = frac[static_cast<std::size_t>(decimals)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[static_cast<std::size_t>(i)] == '9') {
                kept[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++kept[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) kept.insert(kept.begin(), '1');
    }
    std::string out = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) out += "." + kept.substr(kept.size() - static_cast<std::size_t>(decimals));
    bool isZero = out.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !isZero) out.insert(out.begin(), '-');
    return out;
}

std::string fixedText(double value) {
    std::string s = roundHalfAway(value, 1);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

} // namespace orbelle
