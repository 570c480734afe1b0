#include "app/core/core_controller.h"

#include "app/common/app_asset.h"
#include "app/common/app_path.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/common/yaml.h"
#include "app/core/core_service.h"
#include "app/models/group_building.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orbelle {
namespace {

// Failures that are faults of the program rather than of the file or the core.
bool isProgramError(const std::exception& error) {
    return dynamic_cast<const std::logic_error*>(&error) || dynamic_cast<const JsonReadError*>(&error);
}

} // namespace

QCoro::Task<QByteArray> CoreController::loadBundledAsset(std::string key) {
    co_return co_await loadAppAsset(std::move(key));
}

CoreController::CoreController(CoreHandlerInterface& handler, AssetLoader loadAsset)
    : handler_(handler), loadAsset_(std::move(loadAsset)) {}

QCoro::Task<void> CoreController::init(std::int64_t version) {
    co_await ensureHomeDir();
    co_await initGeo();
    const std::string home = co_await appPath().homeDirPath();
    // Aggregates are built outside co_await expressions: GCC 12 destroys such temporaries twice.
    InitParams params{home, version};
    co_await handler_.init(std::move(params));
}

QCoro::Task<void> CoreController::ensureHomeDir() {
    // Created private to the user (0700), so the core, running as the same user, needs no extra
    // access entry on this platform.
    const std::string home = co_await appPath().homeDirPath();
    if (!fs::exists(home)) createPrivateDirectories(home);
    // The core's spilled answers (connections, proxies) are private as everything in the home is,
    // also when the core or an earlier version made the folder readable.
    const fs::path responses = fs::path(home) / "responses";
    createPrivateDirectories(responses);
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(responses, ignored)))
        fs::permissions(responses, fs::perms::owner_all, fs::perm_options::replace, ignored);
}

QCoro::Task<void> CoreController::initGeo() {
    auto copyAssets = [this]() -> QCoro::Task<void> {
        const fs::path home = co_await appPath().homeDirPath();
        for (const char* name : kGeoFileNames) {
            const fs::path target = home / name;
            if (fs::exists(target)) continue;
            std::string asset = std::string("assets/data/") + name;
            QByteArray bytes = co_await loadAsset_(std::move(asset));
            co_await safeWriteAsBytes(target, std::move(bytes));
        }
    };
    Settled<void> copied = co_await settled(copyAssets());
    if (copied.error)
        commonPrint().log("Failed to initialize geo data: " + compactError(copied.error), LogLevel::error);
    copied.take();
}

QCoro::Task<void> CoreController::setupConfig(SetupParams params,
                                              std::function<QCoro::Task<void>()> sideTask) {
    if (!sideTask) {
        co_await handler_.setupConfig(std::move(params));
        co_return;
    }
    // Both start before either is awaited; neither is cancelled when the other fails.
    QCoro::Task<void> setup = handler_.setupConfig(std::move(params));
    // A side task that fails before it returns a task still lets the setup finish.
    QCoro::Task<Settled<void>> side = settle<void>(std::move(sideTask));
    const Settled<void> setupOutcome = co_await settled(std::move(setup));
    const Settled<void> sideOutcome = co_await std::move(side);
    if (setupOutcome.error) std::rethrow_exception(setupOutcome.error);
    if (sideOutcome.error) std::rethrow_exception(sideOutcome.error);
}

QCoro::Task<std::string> CoreController::profilePath(std::int64_t profileId) {
    co_return co_await appPath().getProfilePath(std::to_string(profileId));
}

QCoro::Task<Json> CoreController::readConfig(std::int64_t profileId) {
    const std::string path = co_await profilePath(profileId);
    Json config = co_await handler_.readConfig(path);
    Json rules = config.contains("rule") ? config["rule"] : Json();
    config.erase("rule");
    config["rules"] = std::move(rules);
    co_return config;
}

QCoro::Task<std::pair<ProfileBase, std::string>> CoreController::getProfileBase(std::int64_t profileId) {
    std::string path = co_await profilePath(profileId);
    ProfileBase base = co_await handler_.getProfileBase(path);
    base.config.erase("rule");
    co_return std::make_pair(std::move(base), std::move(path));
}

QCoro::Task<std::optional<std::string>> CoreController::validateProfile(std::string path,
                                                                        std::string ageSecretKey) {
    if (co_await isAgeEncrypted(path)) {
        if (ageSecretKey.empty()) throw AgeSecretKeyRequiredException();
        std::string plain = co_await handler_.decryptConfig(path, ageSecretKey);
        co_await safeWriteAsString(path, std::move(plain));
    }
    std::optional<std::string> complaint = co_await handler_.validateConfig(path);
    if (!complaint) co_return std::nullopt;

    // Perhaps the file is only a list of proxies (or share links) the core can read: make it a
    // configuration that holds just that list.
    try {
        std::vector<Json> proxies = co_await handler_.convertProxies(path);
        if (proxies.empty()) co_return complaint;
        Json document = Json::object();
        document["proxies"] = Json(std::move(proxies));
        std::string yaml = co_await encodeYamlTask(std::move(document));
        co_await safeWriteAsString(path, std::move(yaml));
    } catch (const std::exception& e) {
        if (isProgramError(e)) throw;
        co_return complaint;
    }
    co_return co_await handler_.validateConfig(path);
}

ProfileValidator CoreController::profileValidator() {
    return [this](std::string path, std::string ageSecretKey) {
        return validateProfile(std::move(path), std::move(ageSecretKey));
    };
}

QCoro::Task<GroupList> CoreController::getProxiesGroups(ProxiesSortType sortType, DelayMap delayMap,
                                                        SelectedMap selectedMap, std::string defaultTestUrl) {
    ProxiesData proxies = co_await handler_.getProxies();
    ComputeGroupsState state{std::move(proxies), sortType, std::move(delayMap), std::move(selectedMap),
                             std::move(defaultTestUrl)};
    co_return co_await toGroupsTask(std::move(state));
}

const Service<CoreController> coreControllerService{
    "coreController", [] { return std::make_shared<CoreController>(coreService()); }};

CoreController& coreController() {
    return coreControllerService.get();
}

} // namespace orbelle
