/*
 * Reads typed values out of one JSON object, failing or falling back by the rule of the reader
 * called. Lookups go through at(), which makes a missing member and a JSON null look alike; the
 * optional readers test for that first and hand a present value to their strict counterpart. The
 * object is held by reference, so it must outlive the reader and whatever pointer or reference it
 * gives out. The free functions at the end serve record readers with a format error, the current
 * time and a web address check.
 */
#include "app/models/platform_fields.h"

#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/number_text.h"

#include <QString>
#include <QUrl>

namespace orbelle {

PlatformFields::PlatformFields(const Json& object) : object_(object) {
    if (!object.is_object()) rec::typeError({}, object, "Map<String, dynamic>");
}

// A fraction is cut, so 3.9 reads as 3 and -3.9 as -3. A number for which the truncation gives no
// result fails too, with "int" as the expected type.
std::int64_t PlatformFields::integer(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_number()) rec::typeError(key, v, "num");
    auto whole = jsonTruncatedInt(v);
    if (!whole) rec::typeError(key, v, "int");
    return *whole;
}

std::optional<std::int64_t> PlatformFields::integerOrNone(std::string_view key) const {
    if (at(key).is_null()) return std::nullopt;
    return integer(key);
}

std::int64_t PlatformFields::integerOr(std::string_view key, std::int64_t fallback) const {
    return integerOrNone(key).value_or(fallback);
}

// No conversion is tried, so a number too large for integer() still passes here.
void PlatformFields::requireNumber(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_null() && !v.is_number()) rec::typeError(key, v, "num?");
}

double PlatformFields::number(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_number()) rec::typeError(key, v, "num");
    return v.get<double>();
}

std::optional<double> PlatformFields::numberOrNone(std::string_view key) const {
    if (at(key).is_null()) return std::nullopt;
    return number(key);
}

std::string PlatformFields::text(std::string_view key) const {
    const Json& v = at(key);
    if (v.is_string()) return v.get<std::string>();
    // The unsigned case must come first: is_number_integer() also holds for unsigned values, and
    // 18446744073709551615 read as signed would come out as -1.
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) {
        std::string out;
        appendRecordDouble(out, v.get<double>());
        return out;
    }
    throw FormatException("Expected a string");
}

std::optional<std::string> PlatformFields::textOrNone(std::string_view key) const {
    if (at(key).is_null()) return std::nullopt;
    return text(key);
}

std::optional<std::string> PlatformFields::plainText(std::string_view key) const {
    const Json& v = at(key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) rec::typeError(key, v, "String?");
    return v.get<std::string>();
}

std::string PlatformFields::plainTextOr(std::string_view key, std::string fallback) const {
    auto v = plainText(key);
    return v ? std::move(*v) : std::move(fallback);
}

std::string PlatformFields::requiredText(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_string()) rec::typeError(key, v, "String");
    return v.get<std::string>();
}

const Json* PlatformFields::objectOrNone(std::string_view key) const {
    const Json& v = at(key);
    return v.is_object() ? &v : nullptr;
}

const Json& PlatformFields::object(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_object()) rec::typeError(key, v, "Map<String, dynamic>");
    return v;
}

bool PlatformFields::flag(std::string_view key) const {
    const Json& v = at(key);
    return v.is_boolean() && v.get<bool>();
}

// The shared null is static, so the reference stays valid for a missing key too.
const Json& PlatformFields::at(std::string_view key) const {
    static const Json absent;
    auto it = object_.find(key);
    return it == object_.end() ? absent : *it;
}

void platformFormatError(const char* message) {
    throw FormatException(message);
}

std::int64_t platformNowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count();
}

bool isPlatformWebUrl(std::string_view text, bool fragmentAllowed) {
    // Bytes are taken as unsigned: where char is signed, the bytes of non-ASCII UTF-8 text would
    // be negative and fall under the 0x20 test.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    // QUrl gives the scheme in lower case, so "HTTPS" passes as well.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !url.host().isEmpty() && url.userInfo().isEmpty() && (fragmentAllowed || !url.hasFragment());
}

} // namespace orbelle
