// The core operations that need more than one call or work on local files around a call: the home
// directory and its geo databases before core.init, profile files read by id, validation of a
// downloaded profile (decrypting it, or wrapping a bare proxy list as a configuration), a setup
// together with a side task, and the groups shown from the proxy list.
//
//   CoreController controller(handler);
//   profile = co_await profile.update(download, controller.profileValidator());
#pragma once

#include "app/common/service.h"
#include "app/core/core_handler.h"
#include "app/models/derived_state.h"
#include "app/models/profile.h"

#include <QByteArray>
#include <QCoroTask>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orbelle {

class CoreController {
public:
    // The geo databases copied from the assets into the home directory when missing, in this order.
    static constexpr std::array<const char*, 4> kGeoFileNames = {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat",
                                                                 "ASN.mmdb"};

    // The bytes of an application asset ("assets/data/GEOIP.dat"); throws when it cannot be read.
    using AssetLoader = std::function<QCoro::Task<QByteArray>(std::string key)>;
    // Reads assets from the folder of the executable (<executable dir>/assets/...).
    static QCoro::Task<QByteArray> loadBundledAsset(std::string key);

    explicit CoreController(CoreHandlerInterface& handler, AssetLoader loadAsset = loadBundledAsset);

    CoreHandlerInterface& handler() const { return handler_; }

    // Home directory, geo databases, then core.init with the home directory and `version`.
    QCoro::Task<void> init(std::int64_t version);
    QCoro::Task<void> ensureHomeDir();
    // Existing files are never replaced: databases the core updated survive restarts.
    QCoro::Task<void> initGeo();

    // With a side task, both run together; the call ends once both have, with the setup's failure
    // first, else the side task's.
    QCoro::Task<void> setupConfig(SetupParams params, std::function<QCoro::Task<void>()> sideTask = {});

    // The profile file's configuration with its "rule" key renamed to "rules".
    QCoro::Task<Json> readConfig(std::int64_t profileId);
    // The core's summary of the profile file (its config without "rule") and the path used.
    QCoro::Task<std::pair<ProfileBase, std::string>> getProfileBase(std::int64_t profileId);

    // None when the file is a valid configuration, otherwise the core's complaint. An age-encrypted
    // file is decrypted in place first (AgeSecretKeyRequiredException without a key); a file the
    // core rejects but can read as proxies is rewritten as {"proxies": [...]} and checked again.
    QCoro::Task<std::optional<std::string>> validateProfile(std::string path, std::string ageSecretKey);
    // validateProfile as the validator of the profile download and store flow; valid while this
    // controller lives.
    ProfileValidator profileValidator();

    QCoro::Task<GroupList> getProxiesGroups(ProxiesSortType sortType, DelayMap delayMap,
                                            SelectedMap selectedMap, std::string defaultTestUrl);

private:
    QCoro::Task<std::string> profilePath(std::int64_t profileId);

    CoreHandlerInterface& handler_;
    AssetLoader loadAsset_;
};

// The controller, made on first use around the core service; a test overrides
// coreControllerService with a controller around its own handler.
extern const Service<CoreController> coreControllerService;
CoreController& coreController();

} // namespace orbelle
