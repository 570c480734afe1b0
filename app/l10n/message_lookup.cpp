/*
 * Reads catalogues from JSON resources, parses their texts and answers lookups by key from the
 * result. catalogFor() picks the slot of a name and, on first use, has readCatalog() build the
 * MessageLookup; later calls return the same pointer. format() renders a key's stored template,
 * with plural rules taken from the current locale. That locale is held apart from the catalogues,
 * so changing it loads nothing here.
 */
#include "app/l10n/message_lookup.h"

#include "app/common/json.h"
#include "app/l10n/message_template.h"

#include <QFile>

#include <array>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initCatalogResources() {
    // Registers the compiled-in files; when they come from a static library, the linker could
    // otherwise drop their initializer and the ":/l10n/" paths would not open.
    Q_INIT_RESOURCE(orbelle_catalogs);
}

namespace orbelle::l10n {

struct MessageLookup::Entry {
    std::string raw;
    MessageTemplate tpl;
};

namespace {
// Transparent hash: together with std::equal_to<> it lets find() search by string_view without
// building a std::string.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
} // namespace

struct MessageLookup::Index {
    std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> entries;
};

// One bad text rejects the whole catalogue: the exception leaves the constructor, so no partly
// filled lookup is ever seen.
MessageLookup::MessageLookup(std::string localeName, std::vector<std::pair<std::string, std::string>> entries)
    : localeName_(std::move(localeName)), index_(std::make_unique<Index>()) {
    keys_.reserve(entries.size());
    index_->entries.reserve(entries.size());
    for (auto& [key, text] : entries) {
        Entry entry;
        try {
            entry.tpl = parseMessageTemplate(text);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(localeName_ + " catalogue, key " + key + ": " + e.what());
        }
        entry.raw = std::move(text);
        // The key is copied into the map, not moved, because the error text and keys_ still need
        // it; it can be moved only after this check.
        if (!index_->entries.emplace(key, std::move(entry)).second) {
            throw std::invalid_argument(localeName_ + " catalogue: key " + key + " repeated");
        }
        keys_.push_back(std::move(key));
    }
}

MessageLookup::~MessageLookup() = default;

// The returned pointer stays valid as long as the MessageLookup does, since the entries don't
// change after construction.
const MessageLookup::Entry* MessageLookup::find(std::string_view key) const {
    const auto it = index_->entries.find(key);
    return it == index_->entries.end() ? nullptr : &it->second;
}

bool MessageLookup::contains(std::string_view key) const {
    return find(key) != nullptr;
}

int MessageLookup::argumentCount(std::string_view key) const {
    const Entry* e = find(key);
    return e ? e->tpl.argumentCount : -1;
}

std::vector<int> MessageLookup::argumentsUsed(std::string_view key) const {
    const Entry* e = find(key);
    return e ? e->tpl.argumentsUsed : std::vector<int>{};
}

bool MessageLookup::isPlural(std::string_view key) const {
    const Entry* e = find(key);
    return e && e->tpl.plural;
}

const std::string* MessageLookup::rawTemplate(std::string_view key) const {
    const Entry* e = find(key);
    return e ? &e->raw : nullptr;
}

std::optional<std::string> MessageLookup::format(std::string_view key,
                                                 std::span<const MessageArg> args) const {
    const Entry* e = find(key);
    if (!e) return std::nullopt;
    // Without arguments the template holds only literal text, so the raw text is already the
    // result and args are ignored.
    if (e->tpl.argumentCount == 0) return e->raw;
    std::string out;
    out.reserve(e->raw.size() + 16);
    renderMessageTemplate(e->tpl, args, out);
    return out;
}

namespace {

constexpr std::array<std::string_view, 7> kCatalogNames = {"en", "es", "fr", "ja", "ko", "ru", "zh_CN"};

// Returns nullptr when the resource can't be opened, but throws when it opens and its content is
// malformed.
std::unique_ptr<MessageLookup> readCatalog(std::string_view name) {
    static std::once_flag resources;
    std::call_once(resources, initCatalogResources);
    QFile file(QStringLiteral(":/l10n/") + QString::fromUtf8(name.data(), qsizetype(name.size())) +
               QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = file.readAll();
    // ordered_json keeps the members in file order, which keys() then reports; plain
    // nlohmann::json would sort them.
    const auto doc = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!doc.is_object()) throw std::invalid_argument(std::string(name) + " catalogue is not a JSON object");
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(doc.size());
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) {
            throw std::invalid_argument(std::string(name) + " catalogue, key " + key +
                                        ": text is not a string");
        }
        entries.emplace_back(key, value.get<std::string>());
    }
    return std::make_unique<MessageLookup>(std::string(name), std::move(entries));
}

} // namespace

std::span<const std::string_view> catalogNames() {
    return kCatalogNames;
}

const MessageLookup* catalogFor(std::string_view exactLocaleName) {
    struct Slot {
        std::once_flag once;
        std::unique_ptr<MessageLookup> lookup;
    };
    // A missing catalogue is remembered as nullptr. If readCatalog() throws, call_once leaves the
    // flag unset, so the next call reads again.
    static std::array<Slot, kCatalogNames.size()> slots;
    for (std::size_t i = 0; i < kCatalogNames.size(); ++i) {
        // Names must match exactly: "zh" does not find "zh_CN". Falling back between locale names
        // is left to the message registry.
        if (kCatalogNames[i] != exactLocaleName) continue;
        std::call_once(slots[i].once, [&] { slots[i].lookup = readCatalog(kCatalogNames[i]); });
        return slots[i].lookup.get();
    }
    return nullptr;
}

const Service<CurrentLocale> currentLocaleService{"currentLocale"};

namespace {
std::optional<std::string>& localeSlot() {
    return currentLocaleService.get().name;
}
} // namespace

// The reference is to the stored value itself, so a later setCurrentLocale() shows through it, and
// it must not be kept across resetCurrentLocale().
const std::string& currentLocaleRef() {
    auto& slot = localeSlot();
    if (!slot) slot = "en_US";
    return *slot;
}

std::string currentLocale() {
    return currentLocaleRef();
}

void setCurrentLocale(std::string name) {
    localeSlot() = std::move(name);
}

void resetCurrentLocale() {
    localeSlot().reset();
}

} // namespace orbelle::l10n
