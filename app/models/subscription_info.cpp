/*
 * Turns three loosely formatted parts of a server response into usable values: traffic figures, a
 * file name and a possibly compressed body. The entry points share no state and need no order.
 * Figures are split on semicolons, read by parseFigure and looked up by lower-cased key; names go
 * through headerParameters, which honours quotes, and the extended form through percentDecode.
 * Unreadable input is skipped or handed back as it came, while a body that unpacks past the limit
 * throws.
 */
#include "app/models/subscription_info.h"

#include "app/common/errors.h"
#include "app/common/string_utils.h"

#include <QUtf8StringView>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <vector>

namespace orbelle {

namespace {

// Changes only A to Z, whatever the locale, so the bytes of a UTF-8 character pass through
// unaltered.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Tries an exact integer first, then a decimal: "42" takes the first way, "1.9" gives 1 and "1e3"
// gives 1000. The whole text must be used up, so "12 MB" gives none.
std::optional<std::int64_t> parseFigure(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    // from_chars takes a leading minus but not a plus, so the plus is stepped over.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // An integer too large for 64 bits fails here as well and ends up clamped by the decimal
    // route.
    if (ec == std::errc() && ptr == end) return value;
    // Not an integer: a decimal number, truncated towards zero when finite.
    if (text.find_first_of("xXpP") != std::string::npos) return std::nullopt; // no hexadecimal forms
    char* stop = nullptr;
    const double d = std::strtod(text.c_str(), &stop);
    if (stop != text.c_str() + text.size() || !std::isfinite(d)) return std::nullopt;
    const double t = std::trunc(d);
    // The constant is 2 to the 63rd, one above the largest int64. Casting a double that large is
    // undefined, so both ends are clamped before the cast.
    if (t >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

} // namespace

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<std::string>& header) {
    SubscriptionInfo info;
    if (!header) return info;
    std::map<std::string, std::int64_t> values;
    std::size_t start = 0;
    const std::string& text = *header;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        const auto eq = part.find('=');
        if (eq == std::string::npos) continue;
        auto value = parseFigure(trim(part.substr(eq + 1)));
        // Skipping before the assignment keeps an earlier good value: "total=5; total=x" gives 5.
        if (!value) continue;
        values[lowerAscii(trim(part.substr(0, eq)))] = *value;
    }
    auto get = [&](const char* key) {
        auto it = values.find(key);
        return it == values.end() ? std::int64_t{0} : it->second;
    };
    info.upload = get("upload");
    info.download = get("download");
    info.total = get("total");
    info.expire = get("expire");
    return info;
}

// ---- content-disposition ------------------------------------------------------------------------

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The parameters of a header value "type; a=b; c=\"d\"", names lower-cased.
std::vector<std::pair<std::string, std::string>> headerParameters(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = text.find(';');
    // On each pass i stands on the semicolon before a parameter, so the branches below must stop
    // at the next one or at the end of the text.
    while (i != std::string_view::npos && i < text.size()) {
        ++i; // past ';'
        while (i < text.size() && isBlank(text[i]))
            ++i;
        std::size_t nameStart = i;
        while (i < text.size() && text[i] != '=' && text[i] != ';')
            ++i;
        std::string name = lowerAscii(trim(text.substr(nameStart, i - nameStart)));
        std::string value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && isBlank(text[i]))
                ++i;
            if (i < text.size() && text[i] == '"') {
                ++i;
                // Within quotes a semicolon belongs to the value, and a backslash makes the next
                // character literal, even a quote.
                while (i < text.size() && text[i] != '"') {
                    if (text[i] == '\\' && i + 1 < text.size()) ++i;
                    value += text[i++];
                }
                if (i < text.size()) ++i; // closing quote
                while (i < text.size() && text[i] != ';')
                    ++i;
            } else {
                std::size_t valueStart = i;
                while (i < text.size() && text[i] != ';')
                    ++i;
                value = trim(text.substr(valueStart, i - valueStart));
            }
        }
        if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
        if (i >= text.size()) break;
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strict: a stray "%" or bytes that are not UTF-8 give none.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow: "%4" is refused because 0 + 2 reaches its size of 2, while "%41"
        // becomes 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]);
        int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Checked on the whole result, since one character may be spread over several escapes, as in
    // "%C3%A9".
    if (!QUtf8StringView(out.data(), static_cast<qsizetype>(out.size())).isValidUtf8()) return std::nullopt;
    return out;
}

} // namespace

// The name becomes a profile's label, shown and written to files: control bytes (below 0x20, and
// DEL) from the server are dropped (withoutControlBytes).
std::optional<std::string> getFileNameForDisposition(const std::optional<std::string>& header) {
    if (!header) return std::nullopt;
    const auto params = headerParameters(*header);
    // The first match wins among duplicates. The pointer leads into params and is valid only while
    // that lives.
    auto find = [&](const char* name) -> const std::string* {
        for (const auto& [k, v] : params)
            if (k == name) return &v;
        return nullptr;
    };
    // A missing marker, a bad escape or a name left empty by the filter falls through to the plain
    // parameter.
    if (const std::string* extended = find("filename*")) {
        auto marker = extended->find("''");
        if (marker != std::string::npos)
            if (auto decoded = percentDecode(std::string_view(*extended).substr(marker + 2)))
                if (std::string name = withoutControlBytes(*decoded); !name.empty()) return name;
    }
    if (const std::string* plain = find("filename")) return withoutControlBytes(*plain);
    return std::nullopt;
}

// ---- unlabelled compression ---------------------------------------------------------------------

QByteArray decompressUnlabeled(const QByteArray& bytes) {
    if (bytes.size() < 2) return bytes;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    int windowBits;
    // Adding 16 makes zlib expect a gzip wrapper; plain 15 expects its own. The second test reads
    // both header bytes as one number: 78 9C is 30876, or 31 * 996, and passes.
    if (b0 == 0x1F && b1 == 0x8B)
        windowBits = 15 + 16;
    else if (b0 == 0x78 && (0x7800 + b1) % 31 == 0)
        windowBits = 15;
    else
        return bytes;

    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) throw std::bad_alloc();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    QByteArray out;
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        // Kept apart from the break below, or lack of memory would pass for a malformed body and
        // return the packed bytes.
        if (rc == Z_MEM_ERROR) {
            inflateEnd(&stream);
            throw std::bad_alloc();
        }
        if (rc != Z_OK && rc != Z_STREAM_END) break; // malformed or truncated
        const auto produced = static_cast<qsizetype>(sizeof buffer - stream.avail_out);
        // Appending grows the array only by what is asked for: reserve geometrically instead.
        if (out.capacity() < out.size() + produced)
            out.reserve(std::max(2 * out.capacity(), out.size() + produced));
        out.append(buffer, produced);
        // Tested after each block, so the array exceeds the bound by at most one 64 KiB buffer; a
        // body of exactly the bound is accepted.
        if (out.size() > kMaxUnpackedBody) {
            inflateEnd(&stream);
            throw MessageException("The downloaded profile is larger than " +
                                   std::to_string(kMaxUnpackedBody / (1024 * 1024)) + " MB once unpacked");
        }
        // A full buffer may mean that more output is pending inside zlib, so the loop then goes
        // round again even with the input used up.
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break; // truncated input
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : bytes;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(SubscriptionInfo)
} // namespace orbelle
