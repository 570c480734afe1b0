// One message catalogue per locale, read from the compiled-in JSON ":/l10n/<name>.json" (key ->
// template) the first time it is asked for, then never changed.
#pragma once

#include "app/common/service.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orbelle::l10n {

using MessageArg = std::variant<std::string, std::int64_t, double>;

struct MessageTemplate;

class MessageLookup {
public:
    // Parses every text at once; throws std::invalid_argument naming the key of a broken template.
    MessageLookup(std::string localeName, std::vector<std::pair<std::string, std::string>> entries);
    ~MessageLookup();
    MessageLookup(const MessageLookup&) = delete;
    MessageLookup& operator=(const MessageLookup&) = delete;

    std::string_view localeName() const { return localeName_; }
    const std::vector<std::string>& keys() const { return keys_; } // catalogue order
    bool contains(std::string_view key) const;
    int argumentCount(std::string_view key) const;              // highest pN used; 0 fixed text; -1 missing
    std::vector<int> argumentsUsed(std::string_view key) const; // distinct N of every {pN}, ascending
    bool isPlural(std::string_view key) const;
    const std::string* rawTemplate(std::string_view key) const; // nullptr when missing
    // The key's message applied to args, plural categories by the current locale; nullopt when the
    // key is missing. Throws std::invalid_argument when a plural count is not a number or an
    // argument the message uses is not given.
    std::optional<std::string> format(std::string_view key, std::span<const MessageArg> args = {}) const;
    std::optional<std::string> format(std::string_view key, std::initializer_list<MessageArg> args) const {
        return format(key, std::span<const MessageArg>(args.begin(), args.size()));
    }

private:
    struct Entry;
    const Entry* find(std::string_view key) const;

    std::string localeName_;
    std::vector<std::string> keys_;
    struct Index;
    std::unique_ptr<Index> index_;
};

// "en", "es", "fr", "ja", "ko", "ru", "zh_CN"; nullptr when that catalogue is not compiled in.
const MessageLookup* catalogFor(std::string_view exactLocaleName);
// The seven catalogue names above, in this order, whether compiled in or not.
std::span<const std::string_view> catalogNames();

// The formatter's locale; reading it while unset sets it to "en_US". A test that changes it gives
// its scope a locale of its own (currentLocaleService.overrideWithNew()).
struct CurrentLocale {
    std::optional<std::string> name;
};
extern const Service<CurrentLocale> currentLocaleService;
std::string currentLocale();
void setCurrentLocale(std::string name);
const std::string& currentLocaleRef(); // same as currentLocale(), without the copy
void resetCurrentLocale();             // back to unset (tests)

} // namespace orbelle::l10n
