// The user's reusable content beside the profiles (rule providers, scripts, icon sets, MITM modules)
// and the small records of the settings document: a global hot key and the WebDAV backup target.
#pragma once

#include "app/common/service.h"
#include "app/enum/app_enum.h"
#include "app/enum/enum.h"
#include "app/models/key_set.h"
#include "app/models/record.h"

#include <qcoro/qcorofwd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle {

// Facts of a cached file; lastModified is absent when the file system gives no usable time.
struct FileInfo {
    std::int64_t size = 0;
    std::optional<DateTime> lastModified;
    bool operator==(const FileInfo&) const = default;
};
ORBELLE_RECORD(FileInfo, ORBELLE_FIELD(size), ORBELLE_FIELD(lastModified))

// None for a missing file; a modification time in 1970 or earlier is left out.
std::optional<FileInfo> getFileInfoSync(const std::filesystem::path& file);
QCoro::Task<std::optional<FileInfo>> getFileInfo(std::filesystem::path file);

// A rule provider the user added.
struct ClashProvider {
    std::int64_t id = 0;
    std::string label;
    std::string url;
    RuleProviderBehavior behavior = RuleProviderBehavior::classical;
    RuleProviderFormat format = RuleProviderFormat::yaml;
    std::optional<std::int64_t> order;
    bool operator==(const ClashProvider&) const = default;

    // MD5 of "<id>@<url>": a new URL means a new cache file.
    std::string fileName() const;
    // The core compiles domain and ipcidr sets that are not already mrs.
    bool isCompiled() const;
    bool isRemote() const { return !url.empty(); }
    Json definition(const std::string& path) const;
    std::string updatingKey() const { return "rule_provider_" + std::to_string(id); }

    QCoro::Task<std::string> path() const;
    QCoro::Task<std::string> compiledPath() const;
    QCoro::Task<std::string> corePath() const;
    QCoro::Task<std::optional<FileInfo>> fileInfo() const;
};
ORBELLE_RECORD(ClashProvider, ORBELLE_FIELD(id), ORBELLE_FIELD(label), ORBELLE_FIELD(url),
               ORBELLE_FIELD(behavior), ORBELLE_FIELD(format), ORBELLE_FIELD(order))

// Downloads an address as text (the application's HTTP client); none for a response without body.
using TextDownload = std::function<QCoro::Task<std::optional<std::string>>(std::string url)>;

// A user script that rewrites the configuration; its text lives in the script file.
struct Script {
    std::int64_t id = 0;
    std::string label;
    DateTime lastUpdateTime{};
    std::optional<std::string> url;
    std::optional<std::int64_t> order;
    bool operator==(const Script&) const = default;

    std::string updatingKey() const { return "script_" + std::to_string(id); }
    QCoro::Task<std::string> path() const;
    // None when the file does not exist; invalid UTF-8 throws.
    QCoro::Task<std::optional<std::string>> content() const;
    // Writes the text and gives a copy stamped now; storing the copy is the caller's job.
    QCoro::Task<Script> save(std::string text) const;
    // Downloads `url` and saves it; throws std::logic_error without a URL.
    QCoro::Task<Script> update(TextDownload download) const;
};
ORBELLE_RECORD(Script, ORBELLE_FIELD(id), ORBELLE_FIELD(label), ORBELLE_FIELD(lastUpdateTime),
               ORBELLE_FIELD(url), ORBELLE_FIELD(order))

struct IconSetIcon {
    std::string name;
    std::string url;
    bool operator==(const IconSetIcon&) const = default;
};
ORBELLE_RECORD(IconSetIcon, ORBELLE_FIELD(name).required(), ORBELLE_FIELD(url).required())

struct IconSet {
    std::int64_t id = 0;
    std::string name;
    std::string url;
    std::vector<IconSetIcon> icons;
    std::optional<DateTime> lastUpdateTime;
    std::optional<std::int64_t> order;
    bool operator==(const IconSet&) const = default;

    std::string cover() const { return icons.empty() ? std::string{} : icons.front().url; }
    std::string updatingKey() const { return "icon_set_" + std::to_string(id); }
};
ORBELLE_RECORD(IconSet, ORBELLE_FIELD(id), ORBELLE_FIELD(name), ORBELLE_FIELD(url), ORBELLE_FIELD(icons),
               ORBELLE_FIELD(lastUpdateTime), ORBELLE_FIELD(order))

struct ParsedIconSet {
    std::vector<IconSetIcon> icons;
    std::string name;
    bool operator==(const ParsedIconSet&) const = default;
};
// Reads a downloaded icon-set document, keeping only distinct http(s) icons with a host. Throws
// FormatException "Not an icon set" / "An icon set without icons", or the JSON reader's own.
ParsedIconSet parseIconSet(std::string_view text);

struct MitmModule {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::optional<std::string> url;
    bool enabled = false;
    std::optional<std::int64_t> order;
    OrderedMap<std::string> arguments;
    OrderedMap<std::string> resources;
    std::optional<std::string> system;
    std::int64_t scripts = 0;
    DateTime lastUpdateTime{};
    bool operator==(const MitmModule&) const = default;
};
ORBELLE_RECORD(MitmModule, ORBELLE_FIELD(id), ORBELLE_FIELD(name), ORBELLE_FIELD(description),
               ORBELLE_FIELD(url), ORBELLE_FIELD(enabled), ORBELLE_FIELD(order), ORBELLE_FIELD(arguments),
               ORBELLE_FIELD(resources), ORBELLE_FIELD(system), ORBELLE_FIELD(scripts),
               ORBELLE_FIELD(lastUpdateTime))

// One global shortcut. An unknown action or modifier rejects the whole binding.
struct HotKeyAction {
    HotAction action = HotAction::start;
    std::optional<std::int64_t> key; // the key code the hot-key layer registers
    KeySet<KeyboardModifier> modifiers;
    bool operator==(const HotKeyAction&) const = default;
};
void readHotAction(const Json& json, HotAction& v);
void readKeyboardModifiers(const Json& json, KeySet<KeyboardModifier>& v);
ORBELLE_RECORD(HotKeyAction, ORBELLE_FIELD(action).readWith(readHotAction), ORBELLE_FIELD(key),
               ORBELLE_FIELD(modifiers).readWith(readKeyboardModifiers))

template <> struct JsonCodec<HotKeyAction> {
    static void write(Json& out, const HotKeyAction& v) { orbelleRecordWrite(out, v); }
    static void read(const Json& in, HotKeyAction& v);
    static void text(std::string& out, const HotKeyAction& v) { orbelleRecordText(out, v); }
};

// The WebDAV password is kept scrambled in the settings document with one 16-byte mask per
// installation. The mask is a setting: the build supplies it (ORBELLE_DAV_PASSWORD_MASK, with a
// default), and a scope may give another; passwords only unscramble with the mask they were
// written with.
using DavPasswordMask = std::array<std::uint8_t, 16>;
const DavPasswordMask& defaultDavPasswordMask();
extern const Service<DavPasswordMask> davPasswordMaskService;
DavPasswordMask davPasswordMask();

namespace detail {
// "v1.<salt>.<data>" in padded base64url with a fresh salt; "" stays "".
std::string scrambleDavPassword(const std::string& password);
// Clear text of an older document passes through; a damaged "v1" value gives "".
std::string unscrambleDavPassword(const std::string& stored);
void readDavPassword(const Json& json, std::string& v);
void writeDavPassword(Json& out, const std::string& v);
} // namespace detail

struct DAVProps {
    std::string uri;
    std::string user;
    std::string password; // clear text in memory only
    std::string fileName = "backup.zip";
    bool operator==(const DAVProps&) const = default;
};
ORBELLE_RECORD(
    DAVProps, ORBELLE_FIELD(uri).required(), ORBELLE_FIELD(user).required(),
    ORBELLE_FIELD(password).secret().readWith(detail::readDavPassword).writeWith(detail::writeDavPassword),
    ORBELLE_FIELD(fileName))

// An entry of the installed-applications list for access control; always empty on this platform.
struct Package {
    bool operator==(const Package&) const = default;
};

// Keyboard intents of the window: Escape goes back, the close shortcut closes the window.
struct EscapeBackIntent {};
struct CloseWindowIntent {};

} // namespace orbelle
