// The core controller: the home directory and geo databases before core.init, profile files read by
// id, profile validation with its decrypt and proxy-list fallbacks (wired into the profile store
// flow), setups with a side task and the shown groups.
#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/core/core_controller.h"
#include "app/models/profile.h"
#include "tests/core/scripted_handler.h"
#include "tests/core/stand_in_session.h"
#include "tests/support/capture_log.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <map>

namespace orbelle {
namespace {

namespace fs = std::filesystem;
using test::Json;
using test::waitTask;

// A bare list, without the mapping a configuration needs, so validation has to convert it first.
const char* kProxyList =
    R"(- {name: A, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: "x"}
- {name: B, type: socks5, server: 127.0.0.1, port: 1080}
)";

// A complete configuration with one proxy. The group's first member, A, is what a later test
// expects to be selected.
const char* kControllerProfile = R"(proxies:
  - {name: A, type: socks5, server: 127.0.0.1, port: 1080}
proxy-groups:
  - {name: Proxy, type: select, proxies: [A, DIRECT]}
rules:
  - MATCH,Proxy
)";

// Assets served from memory; a missing one fails like an unreadable file.
struct Assets {
    std::map<std::string, QByteArray> files;
    std::vector<std::string> asked;
    // The returned loader keeps a pointer to this object, which therefore must outlive the
    // controller using it. Each key is noted before the lookup, so `asked` also lists assets that
    // turn out to be missing.
    CoreController::AssetLoader loader() {
        return [this](std::string key) -> QCoro::Task<QByteArray> {
            asked.push_back(key);
            auto it = files.find(key);
            if (it == files.end()) throw std::runtime_error("no asset " + key);
            co_return it->second;
        };
    }
};

// Runs the controller against the session's handler. `assets` is declared before `controller`,
// because the controller is built with a loader that points into it and must be destroyed first.
struct CoreControllerTest : test::StandInSession {
    Assets assets;
    CoreController controller{handler, assets.loader()};

    std::string file(const std::string& name, const std::string& content) {
        const auto path = home.root() / name;
        test::writeFile(path, content);
        return path.string();
    }
    // No value means the profile was accepted; a string is the complaint to show.
    std::optional<std::string> validate(const std::string& path, const std::string& key = {}) {
        return waitTask(controller.validateProfile(path, key));
    }
};

// Takes validation through its outcomes with real files. A refused file is offered for conversion;
// if that gives proxies, the file is rewritten and validated again. The complaint returned depends
// on how far this got: the first one when nothing could be converted, the second one when the
// converted file is refused too.
TEST_F(CoreControllerTest, ValidateProfileAcceptsRejectsAndRewritesBareProxyLists) {
    waitTask(handler.init(InitParams{home.home().string(), 1}));
    EXPECT_EQ(validate(file("valid.yaml", kControllerProfile)), std::nullopt);

    // A list of proxies becomes a configuration holding just that list.
    const std::string list = file("list.yaml", kProxyList);
    EXPECT_EQ(validate(list), std::nullopt);
    // Reading the file back through the core shows that the conversion was saved, not just
    // accepted in memory.
    const Json rewritten = waitTask(handler.readConfig(list));
    ASSERT_EQ(rewritten.size(), 1u);
    ASSERT_EQ(rewritten["proxies"].size(), 2u);
    EXPECT_EQ(rewritten["proxies"][0]["name"], "A");
    EXPECT_EQ(rewritten["proxies"][1]["port"], 1080);

    // Unreadable for the core and not convertible: the core's first complaint.
    const auto broken = validate(file("broken.yaml", "proxies: [unclosed\n"));
    ASSERT_TRUE(broken.has_value());
    EXPECT_NE(broken->find("yaml-cpp"), std::string::npos) << *broken;
    // Convertible to nothing: the first complaint too, and the file is left alone.
    const std::string texts = file("texts.yaml", "- just\n- words\n");
    EXPECT_EQ(validate(texts), "the configuration is not a mapping");
    EXPECT_EQ(test::readFile(texts), "- just\n- words\n");
    // Converted, but the result is still refused: the second answer counts.
    const std::string duplicates = file("dup.yaml", "- {name: A, type: socks5}\n- {name: A, type: http}\n");
    // Both entries convert, so the list gets past the mapping check and fails on content. The
    // index counts from 0, so proxies[1] is the second entry.
    EXPECT_EQ(validate(duplicates), "proxies[1]: duplicate name A");
}

// The controller's validator is handed to the profile's own save. The stored file must be the
// converted one, and a refused save must throw the complaint as a message and leave the earlier
// file as it was.
TEST_F(CoreControllerTest, IsTheValidatorOfTheProfileStoreFlow) {
    waitTask(handler.init(InitParams{home.home().string(), 1}));
    const Profile profile = Profile::normal("Work");
    const Profile stored = waitTask(profile.saveFile(QByteArray(kProxyList), controller.profileValidator()));
    EXPECT_TRUE(stored.lastUpdateDate.has_value());
    const std::string path = waitTask(appPath().getProfilePath(std::to_string(profile.id)));
    EXPECT_EQ(waitTask(handler.readConfig(path))["proxies"].size(), 2u);

    try {
        waitTask(profile.saveFile(QByteArray("proxies: [unclosed\n"), controller.profileValidator()));
        FAIL();
    } catch (const MessageException& e) {
        EXPECT_NE(e.message().find("yaml-cpp"), std::string::npos) << e.message();
    }
    EXPECT_EQ(waitTask(handler.readConfig(path))["proxies"].size(), 2u); // the stored file is untouched
}

// One database is already in place and three are missing. The existing one must neither be
// overwritten nor have its asset loaded, which `asked` shows by listing just the other three. The
// core's init comes after the copying, since it is given the home directory that holds these
// files.
TEST_F(CoreControllerTest, InitCopiesOnlyMissingGeoDatabasesThenInitialisesTheCore) {
    for (const char* name : CoreController::kGeoFileNames)
        assets.files[std::string("assets/data/") + name] = QByteArray("bundled ") + name;
    fs::create_directories(home.responses());
    fs::permissions(home.responses(), fs::perms(0755)); // as an earlier version left it
    test::writeFile(home.home() / "GEOIP.dat", "updated by the core");

    waitTask(controller.init(42));
    // Init narrows an existing directory from 0755 to access for the owner alone, so creating it
    // only when missing would not be enough.
    EXPECT_EQ(fs::status(home.responses()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(test::readFile(home.home() / "GEOIP.dat"), "updated by the core");
    EXPECT_EQ(test::readFile(home.home() / "GEOIP.metadb"), "bundled GEOIP.metadb");
    EXPECT_EQ(test::readFile(home.home() / "GEOSITE.dat"), "bundled GEOSITE.dat");
    EXPECT_EQ(test::readFile(home.home() / "ASN.mmdb"), "bundled ASN.mmdb");
    EXPECT_EQ(assets.asked, (std::vector<std::string>{"assets/data/GEOIP.metadb", "assets/data/GEOSITE.dat",
                                                      "assets/data/ASN.mmdb"}));
    EXPECT_EQ(handler.calls.back().arguments, (Json{{"home-dir", home.home().string()}, {"version", 42}}));
    EXPECT_TRUE(waitTask(handler.isInit()));
}

// No assets are registered, so the first database asked for fails. The error is logged and passed
// on unchanged, and the empty call list shows that the core was not started without its data.
TEST_F(CoreControllerTest, AMissingGeoAssetFailsInitBeforeTheCoreIsAsked) {
    test::CaptureLog log;
    try {
        waitTask(controller.init(1));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no asset assets/data/GEOIP.metadb");
    }
    EXPECT_TRUE(log.contains("[APP] Failed to initialize geo data: no asset assets/data/GEOIP.metadb"));
    EXPECT_TRUE(handler.calls.empty());
}

// Follows a profile from its id to its file and on to the groups shown. The rules must arrive
// under "rules" and not under "rule", both in the configuration and in the profile base.
TEST_F(CoreControllerTest, ReadsProfilesByIdAndBuildsTheShownGroups) {
    waitTask(handler.init(InitParams{home.home().string(), 1}));
    const std::string path = waitTask(appPath().getProfilePath("77"));
    test::writeFile(path, kControllerProfile);

    const Json config = waitTask(controller.readConfig(77));
    EXPECT_FALSE(config.contains("rule"));
    EXPECT_EQ(config["rules"], Json::array({"MATCH,Proxy"}));
    const auto [base, basePath] = waitTask(controller.getProfileBase(77));
    EXPECT_EQ(basePath, path);
    EXPECT_FALSE(base.config.contains("rule"));
    EXPECT_TRUE(base.config.contains("proxy-groups"));
    EXPECT_EQ(base.proxies, 1);

    test::writeFile(path, "proxies: []\n");
    // A profile without rules is still readable: its "rules" come back as null.
    EXPECT_TRUE(waitTask(controller.readConfig(77))["rules"].is_null());

    // The setup is given no profile here; it works from the config.yaml in the home directory,
    // which therefore has to be written first.
    test::writeFile(home.home() / "config.yaml", kControllerProfile);
    waitTask(controller.setupConfig(SetupParams{}));
    const GroupList groups =
        waitTask(controller.getProxiesGroups(ProxiesSortType::none, {}, {}, "http://t/204"));
    ASSERT_NE(groups.find("Proxy"), nullptr);
    EXPECT_EQ(groups.find("Proxy")->now, "A");
}

// ---- with a scripted core ----

const std::string kAgeHeader = "-----BEGIN AGE ENCRYPTED FILE-----\nYWdlLWVuY3J5cHRpb24=\n";

// Here the core's replies are queued in advance and used up in call order, so each test must queue
// exactly the replies its calls will take. `encrypted` is built from `home`, so `home` has to be
// declared before it.
struct ScriptedControllerTest : ::testing::Test {
    test::TestHome home;
    test::ScriptedHandler core;
    CoreController controller{core};
    std::string encrypted = (home.root() / "sub.yaml").string();
    void SetUp() override { test::writeFile(encrypted, kAgeHeader + "-----END AGE ENCRYPTED FILE-----\n"); }
};

// Without a key the call throws before it reaches the core. With one, the decrypted text replaces
// the file's content before validation, so it stays there even when the profile is then refused.
TEST_F(ScriptedControllerTest, AnEncryptedProfileNeedsItsKeyAndIsDecryptedInPlace) {
    EXPECT_THROW(test::runTask(controller.validateProfile(encrypted, "")), AgeSecretKeyRequiredException);
    EXPECT_TRUE(core.methods.empty());

    core.answer("proxies: [broken\n");   // config.decrypt
    core.answer("yaml-cpp: end of map"); // config.validate
    // An empty conversion result means there is nothing to rewrite, so the complaint from
    // validation stands.
    core.answer(Json::array());          // proxy.convert
    EXPECT_EQ(test::runTask(controller.validateProfile(encrypted, "AGE-SECRET-KEY-1K")),
              "yaml-cpp: end of map");
    EXPECT_EQ(core.methods,
              (std::vector{CoreMethod::configDecrypt, CoreMethod::configValidate, CoreMethod::proxyConvert}));
    EXPECT_EQ(core.arguments[0], (Json{{"path", encrypted}, {"age-secret-key", "AGE-SECRET-KEY-1K"}}));
    EXPECT_EQ(test::readFile(encrypted), "proxies: [broken\n");
}

// A complaint is an answer about the profile, while an exception means that the core could not do
// its work. Failures of decryption and of the second validation must therefore reach the caller. A
// rejected conversion is different: the file just wasn't a proxy list, and the first complaint
// describes it better.
TEST_F(ScriptedControllerTest, FailuresOfTheCoreAreNotMistakenForComplaints) {
    core.fail(CoreMethodException("decrypt_failed", "wrong key"));
    EXPECT_THROW(test::runTask(controller.validateProfile(encrypted, "k")), CoreMethodException);

    const std::string plain = (home.root() / "plain.yaml").string();
    test::writeFile(plain, "- a\n");
    core.answer("the configuration is not a mapping");
    core.answer(Json::array({Json{{"name", "A"}, {"type", "socks5"}}}));
    core.fail(CoreMethodException("core_unavailable", "gone")); // the second validation
    EXPECT_THROW(waitTask(controller.validateProfile(plain, "")), CoreMethodException); // encodes on a worker

    // An ordinary failure while converting gives the first complaint back.
    core.answer("the configuration is not a mapping");
    core.fail(CoreMethodException("config_rejected", "no proxies found"));
    EXPECT_EQ(test::runTask(controller.validateProfile(plain, "")), "the configuration is not a mapping");
}

// Goes through the four combinations of success and failure. The side task must run in each of
// them, even when the setup fails; if both fail, the caller gets the setup's "config_rejected" and
// not "side".
TEST_F(ScriptedControllerTest, ASetupWithASideTaskEndsWithTheSetupsFailureFirst) {
    struct Case {
        bool setupFails;
        bool sideFails;
        std::string expected;
    };
    for (const Case& each : std::vector<Case>{{false, false, "none"},
                                              {true, false, "config_rejected"},
                                              {false, true, "side"},
                                              {true, true, "config_rejected"}}) {
        if (each.setupFails)
            core.fail(CoreMethodException("config_rejected", "bad"));
        else
            core.answer(nullptr);
        bool sideRan = false;
        // The coroutine reads its captures through the closure, so `side` is a named local that
        // lives longer than the task; a temporary could be gone while the task still ran.
        auto side = [&sideRan, fails = each.sideFails]() -> QCoro::Task<void> {
            sideRan = true;
            if (fails) throw std::runtime_error("side");
            co_return;
        };
        auto outcome = test::start(controller.setupConfig(SetupParams{}, side));
        ASSERT_TRUE(outcome->done());
        EXPECT_TRUE(sideRan);
        std::string got = "none";
        try {
            outcome->get();
        } catch (const CoreMethodException& e) {
            got = e.code();
        } catch (const std::runtime_error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, each.expected) << each.setupFails << each.sideFails;
    }
}

// The core answers the setup only when the test says so.
class HeldSetupHandler final : public CoreHandlerInterface {
public:
    Completer<Json> answer;
    // Ignores the method, arguments and time limit: each call waits for the same `answer`, so a
    // test can hold the core's reply back as long as it needs.
    QCoro::Task<Json> invokeMethod(CoreMethod, Json, std::optional<std::chrono::milliseconds>) override {
        co_return co_await answer.future();
    }
};

// Shows that the two run side by side. The side task has started while the core has yet to answer,
// which calling them one after the other, setup first, would not allow. The core's answer alone
// must not end the call; it ends when the side task is done too.
TEST(CoreControllerSetup, TheSideTaskRunsWhileTheSetupWaitsAndTheCallEndsAfterBoth) {
    HeldSetupHandler core;
    CoreController controller{core};
    // Used by reference in the side task and declared before `outcome`, so it still exists when
    // the task is destroyed.
    Completer<void> sideDone;
    bool sideStarted = false;
    auto side = [&]() -> QCoro::Task<void> {
        sideStarted = true;
        co_await sideDone.future();
    };
    auto outcome = test::start(controller.setupConfig(SetupParams{}, side));
    EXPECT_TRUE(sideStarted);
    core.answer.complete(Json());
    EXPECT_FALSE(outcome->done()); // the side task still runs
    sideDone.complete();
    ASSERT_TRUE(outcome->done());
    EXPECT_NO_THROW(outcome->get());
}

} // namespace
} // namespace orbelle
