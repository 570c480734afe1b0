/*
 * Names and describes provider cache files, parses downloaded icon sets, decodes hot keys and
 * masks the WebDAV password. Icon entries that do not fit are skipped one by one, whereas one
 * unknown name makes a whole hot key throw. The password functions are the field reader and writer
 * of their record: the text is masked on its way into JSON and unmasked on its way back, both
 * times with the mask the service gives at that moment.
 */
#include "app/models/content_records.h"

#include "app/common/errors.h"
#include "app/common/string_utils.h"

#include <QByteArray>
#include <QUrl>
#include <QUtf8StringView>

#include <openssl/rand.h>

#include <mutex>
#include <set>
#include <stdexcept>

namespace orbelle {

// ---- providers ----------------------------------------------------------------------------------

std::string ClashProvider::fileName() const {
    // Id 7 with url "u" hashes "7@u"; the id keeps two providers of the same address in separate
    // files.
    return toMd5(std::to_string(id) + "@" + url);
}

bool ClashProvider::isCompiled() const {
    return format != RuleProviderFormat::mrs && behavior != RuleProviderBehavior::classical;
}

Json ClashProvider::definition(const std::string& path) const {
    Json out = Json::object();
    out["type"] = "file";
    out["path"] = path;
    out["behavior"] = std::string(enumWire(behavior));
    // A compiled provider is announced as mrs whatever its own format, so the path passed in has
    // to be that of the compiled file, as corePath() gives it.
    out["format"] = isCompiled() ? std::string("mrs") : std::string(enumWire(format));
    return out;
}

// ---- icon sets ----------------------------------------------------------------------------------

ParsedIconSet parseIconSet(std::string_view text) {
    Json doc;
    try {
        doc = parseBoundedJson(text);
    } catch (const Json::exception& e) { // a malformed text, a number too large for its type
        // Rethrown as the type of the other rejections below, so a caller can treat them alike.
        throw FormatException(e.what());
    }
    if (!doc.is_object()) throw FormatException("Not an icon set");
    auto icons = doc.find("icons");
    if (icons == doc.end() || !icons->is_array()) throw FormatException("Not an icon set");

    ParsedIconSet out;
    std::set<std::string> taken;
    for (const auto& item : *icons) {
        if (!item.is_object()) continue;
        auto urlIt = item.find("url");
        if (urlIt == item.end() || !urlIt->is_string()) continue;
        const std::string urlText = urlIt->get<std::string>();
        // Strict mode refuses a malformed address, where the default tolerant mode would try to
        // repair it.
        QUrl url(QString::fromStdString(urlText), QUrl::StrictMode);
        if (!url.isValid()) continue;
        const QString scheme = url.scheme().toLower();
        if (scheme != "http" && scheme != "https") continue;
        if (url.host().isEmpty()) continue;
        // Duplicates are judged by the exact address text; the first entry wins and a later one is
        // dropped together with its name.
        if (!taken.insert(urlText).second) continue;

        std::string name;
        auto nameIt = item.find("name");
        if (nameIt != item.end() && nameIt->is_string())
            name = trim(withoutControlBytes(nameIt->get_ref<const std::string&>()));
        if (name.empty()) {
            // Without a usable name the last path segment stands in: the path "/icons/cat.png"
            // gives "cat.png". An address without segments leaves the name empty, and the icon is
            // still kept.
            const QStringList segments = url.path(QUrl::FullyDecoded).split('/', Qt::SkipEmptyParts);
            if (!segments.isEmpty()) name = trim(withoutControlBytes(segments.last().toStdString()));
        }
        out.icons.push_back(IconSetIcon{std::move(name), urlText});
    }
    // Also reached when entries existed but none passed the checks, so a returned set has at least
    // one icon.
    if (out.icons.empty()) throw FormatException("An icon set without icons");
    auto name = doc.find("name");
    if (name != doc.end() && name->is_string())
        out.name = trim(withoutControlBytes(name->get_ref<const std::string&>()));
    return out;
}

// ---- hot keys -----------------------------------------------------------------------------------

namespace {

// Does not return, so the callers can dereference their optional right after the check. The
// message quotes the value as JSON and lists the supported wire names.
template <TabledEnum E> [[noreturn]] void unsupportedName(const char* what, const Json& value) {
    std::string supported;
    for (auto name : enumNames<E>()) {
        if (!supported.empty()) supported += ", ";
        supported += name;
    }
    throw JsonReadError({}, std::string("Invalid argument (") + what + "): " + value.dump() +
                                " is not one of the supported values: " + supported);
}

} // namespace

void readHotAction(const Json& json, HotAction& v) {
    // A value that is no string is handled like an unknown name, so both produce the message with
    // the supported names.
    auto found =
        json.is_string() ? enumFromWire<HotAction>(json.get_ref<const std::string&>()) : std::nullopt;
    if (!found) unsupportedName<HotAction>("action", json);
    v = *found;
}

void readKeyboardModifiers(const Json& json, KeySet<KeyboardModifier>& v) {
    if (!json.is_array()) rec::typeError(json, "List");
    // Cleared first, so modifiers already in v do not mix with those read. If an entry throws, v
    // holds the ones before it.
    v = {};
    for (const auto& item : json) {
        auto found = item.is_string() ? enumFromWire<KeyboardModifier>(item.get_ref<const std::string&>())
                                      : std::nullopt;
        if (!found) unsupportedName<KeyboardModifier>("modifiers", item);
        v.insert(*found);
    }
}

void JsonCodec<HotKeyAction>::read(const Json& in, HotKeyAction& v) {
    if (!in.is_object()) rec::typeError(in, "Map");
    auto action = in.find("action");
    // Checked before the fields are read, because the record has a default action: a binding
    // without one must be rejected and not become a shortcut for start.
    if (action == in.end() || action->is_null()) {
        try {
            // The helper is called for its message alone; the error is caught and thrown again to
            // attach the key "action".
            unsupportedName<HotAction>("action", nullptr);
        } catch (const JsonReadError& e) {
            throw JsonReadError("action", e.what());
        }
    }
    readRecordFields(in, v);
}

// ---- WebDAV password ----------------------------------------------------------------------------

namespace {

// XOR undoes itself, so one call with the same salt and mask scrambles and another restores. Both
// repeat every 16 bytes: the byte at index 17 uses salt[1] and mask[1]. The salt must therefore
// hold at least 16 bytes.
QByteArray xorWith(const QByteArray& data, const QByteArray& salt, const DavPasswordMask& mask) {
    QByteArray out(data.size(), '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        out[i] =
            static_cast<char>(static_cast<std::uint8_t>(data[i]) ^ static_cast<std::uint8_t>(salt[i % 16]) ^
                              mask[static_cast<std::size_t>(i % 16)]);
    return out;
}

// A bad character aborts the decoding and gives none; by default Qt would skip it and return
// altered bytes.
std::optional<QByteArray> fromBase64Url(const std::string& text) {
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::Base64UrlEncoding |
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

} // namespace

// The build's mask (the build setting ORBELLE_DAV_PASSWORD_MASK, 32 hexadecimal digits).
const DavPasswordMask& defaultDavPasswordMask() {
    // Decoded once, on first use. The 32 digits give the 16 bytes copied below, and a setting of
    // another length fails to compile.
    static const DavPasswordMask mask = [] {
        constexpr std::string_view hex = ORBELLE_DAV_PASSWORD_MASK;
        static_assert(hex.size() == 32, "the WebDAV password mask has 16 bytes");
        const QByteArray bytes =
            QByteArray::fromHex(QByteArray(hex.data(), static_cast<qsizetype>(hex.size())));
        DavPasswordMask out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(i)]);
        return out;
    }();
    return mask;
}

const Service<DavPasswordMask> davPasswordMaskService{
    "davPasswordMask", [] { return std::make_shared<DavPasswordMask>(defaultDavPasswordMask()); }};

DavPasswordMask davPasswordMask() {
    return davPasswordMaskService.get();
}

namespace detail {

std::string scrambleDavPassword(const std::string& password) {
    if (password.empty()) return {};
    QByteArray salt(16, '\0');
    // Going on after a failure would leave the salt all zero, and equal passwords would then give
    // equal text, so it throws instead.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), 16) != 1)
        throw std::runtime_error("no secure random source for the WebDAV password");
    const QByteArray data = xorWith(QByteArray::fromStdString(password), salt, davPasswordMask());
    const auto options = QByteArray::Base64UrlEncoding;
    // A password of 3 bytes becomes "v1.", 24 characters of salt, a dot and 4 characters of data.
    // The base64url alphabet has no dot, so the reader can split on it.
    return "v1." + salt.toBase64(options).toStdString() + "." + data.toBase64(options).toStdString();
}

std::string unscrambleDavPassword(const std::string& stored) {
    if (stored.empty()) return {};
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are kept: "v1.a.b" gives three parts, and "a." gives two, the second empty.
    for (;;) {
        auto dot = stored.find('.', start);
        parts.push_back(stored.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Documents written before scrambling hold the password itself.
    if (parts.size() != 3 || parts[0] != "v1") return stored;
    auto salt = fromBase64Url(parts[1]);
    auto data = fromBase64Url(parts[2]);
    if (!salt || !data) return {};
    // xorWith reads salt indexes 0 to 15, so any other length has to stop here.
    if (salt->size() != 16) return {};
    const QByteArray clear = xorWith(*data, *salt, davPasswordMask());
    // Unmasking with a different mask raises no error of its own; a result that is not UTF-8 text
    // is given as an empty password.
    if (!QUtf8StringView(clear.constData(), clear.size()).isValidUtf8()) return {};
    return clear.toStdString();
}

void readDavPassword(const Json& json, std::string& v) {
    JsonCodec<std::string>::read(json, v);
    v = unscrambleDavPassword(v);
}

void writeDavPassword(Json& out, const std::string& v) {
    // Each call draws a new salt, so an unchanged password gives different JSON every time unless
    // it is empty. Compare the records, not their JSON, to detect a change.
    out = scrambleDavPassword(v);
}

} // namespace detail

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(FileInfo)
ORBELLE_RECORD_CODEC(ClashProvider)
ORBELLE_RECORD_CODEC(Script)
ORBELLE_RECORD_CODEC(IconSetIcon)
ORBELLE_RECORD_CODEC(IconSet)
ORBELLE_RECORD_CODEC(MitmModule)
ORBELLE_RECORD_CODEC(HotKeyAction)
ORBELLE_RECORD_CODEC(DAVProps)
} // namespace orbelle
