// A profile: one proxy configuration source (a subscription, an imported file or a custom profile),
// and the download -> validate -> store flow that refreshes its file.
//
//   Profile p = Profile::normal("Work", "https://sub.example/token");
//   p = co_await p.update(download, validator);   // throws MessageException when refused
#pragma once

#include "app/enum/enum.h"
#include "app/models/profile_overrides.h"
#include "app/models/record.h"
#include "app/models/subscription_info.h"

#include <QByteArray>
#include <qcoro/qcorofwd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbelle {

// Integer microseconds in JSON; "24:00:00.000000" in text forms.
template <> struct JsonCodec<std::chrono::microseconds> {
    static void write(Json& out, std::chrono::microseconds v) { out = v.count(); }
    static void read(const Json& in, std::chrono::microseconds& v) {
        std::int64_t count = 0;
        JsonCodec<std::int64_t>::read(in, count);
        v = std::chrono::microseconds{count};
    }
    static void text(std::string& out, std::chrono::microseconds v);
};

// A rule switched off within one profile.
struct DisabledRule {
    std::int64_t profileId = 0;
    std::int64_t ruleId = 0;
    bool operator==(const DisabledRule&) const = default;
};
ORBELLE_RECORD(DisabledRule, ORBELLE_FIELD(profileId), ORBELLE_FIELD(ruleId))

// A subscription response: the body and the headers, looked up by case-insensitive name.
struct FileResponse {
    std::optional<QByteArray> data;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> header(std::string_view name) const;
};
// Fetches a subscription address as bytes (the application's request client); failures propagate.
using FileDownload = std::function<QCoro::Task<FileResponse>(std::string url)>;
// Checks a freshly written profile file (it may rewrite it in place, e.g. decrypt it); gives the
// refusal message, or none when the file is acceptable.
using ProfileValidator =
    std::function<QCoro::Task<std::optional<std::string>>(std::string path, std::string ageSecretKey)>;

inline constexpr std::chrono::microseconds kDefaultAutoUpdateDuration = std::chrono::hours{24};

void readProfileOverrides(const Json& json, ProfileOverrides& v);

struct Profile {
    std::int64_t id = 0;
    ProfileType type = ProfileType::file;
    std::string label;
    std::optional<std::string> currentGroupName;
    std::string url;
    std::string ageSecretKey; // never logged, never in the text form
    std::optional<DateTime> lastUpdateDate;
    std::chrono::microseconds autoUpdateDuration = kDefaultAutoUpdateDuration;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    std::map<std::string, std::string> selectedMap; // group name -> selected proxy
    std::set<std::string> unfoldSet;
    ExtendType extendType = ExtendType::standard;
    std::optional<std::int64_t> scriptId;
    std::optional<std::string> matchTarget;
    std::optional<std::int64_t> order;
    ProfileOverrides overrides;
    bool operator==(const Profile&) const = default;

    // A fresh id; a url profile when the url is not empty.
    static Profile normal(std::optional<std::string> label = std::nullopt, std::string url = {});

    // The host of a web url, else the id in decimal.
    std::string defaultLabel() const;
    std::string realLabel() const;
    std::string updatingKey() const { return "profile_" + std::to_string(id); }

    // "<id>.yaml" in the profiles folder, created (with its folder) when missing.
    QCoro::Task<std::filesystem::path> file() const;
    // Downloads the subscription and stores it; the label is kept when it is not blank.
    QCoro::Task<Profile> update(FileDownload download, ProfileValidator validator) const;
    // Validates `content` in a private temporary file and stores it as the profile's file. A refusal
    // throws MessageException with the validator's text and leaves the old file as it was. The
    // temporary file is gone on every path.
    QCoro::Task<Profile> saveFile(QByteArray content, ProfileValidator validator) const;
    // Updates a url profile whose file is missing; none when nothing was done.
    QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(FileDownload download,
                                                              ProfileValidator validator) const;
};
ORBELLE_RECORD(Profile, ORBELLE_FIELD(id).required(), ORBELLE_FIELD(type), ORBELLE_FIELD(label),
               ORBELLE_FIELD(currentGroupName), ORBELLE_FIELD(url), ORBELLE_FIELD(ageSecretKey).secret(),
               ORBELLE_FIELD(lastUpdateDate), ORBELLE_FIELD(autoUpdateDuration).required(),
               ORBELLE_FIELD(subscriptionInfo), ORBELLE_FIELD(autoUpdate), ORBELLE_FIELD(selectedMap),
               ORBELLE_FIELD(unfoldSet), ORBELLE_FIELD(extendType), ORBELLE_FIELD(scriptId),
               ORBELLE_FIELD(matchTarget), ORBELLE_FIELD(order),
               ORBELLE_FIELD(overrides).readWith(readProfileOverrides))

// The folder (mode 0700, under the data directory) where downloads wait for validation.
QCoro::Task<std::filesystem::path> profileStagingDirPath();

// The first profile with that id.
std::optional<Profile> getProfile(const std::vector<Profile>& profiles, std::optional<std::int64_t> id);
// The profile with a label no other profile of the list has ("Home" -> "Home(1)").
Profile optimizeLabel(const std::vector<Profile>& profiles, const Profile& profile);

} // namespace orbelle
