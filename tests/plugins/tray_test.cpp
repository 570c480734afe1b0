/*
 * Exercises the tray plugin from both ends of its channel: the encoder that turns a spec into
 * numbered JSON items plus a signature, and the object that sends them and routes platform events
 * back. The fixture puts a recording platform on the same messenger as the tray, so a test awaits
 * a call and then inspects which methods were sent. What is sent depends on earlier calls: the
 * last signature, the remembered title and whether a tray is shown decide between a message and
 * silence, so the order of calls within a test matters.
 */
#include "app/plugins/tray/tray.h"

#include "app/common/app_asset.h"
#include "tests/support/channel_recorder.h"
#include "tests/support/json_literal.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::J;

// Builds the same content on each call, so two specs differ only in their callbacks. The tag is
// prefixed to what a callback logs, which shows whose callback ran. The callbacks keep the raw log
// pointer, so the log must outlive any selection delivered to the tray; with null they do nothing.
TraySpec trayTestSpec(std::vector<std::string>* log = nullptr, const std::string& tag = "") {
    TraySpec spec;
    spec.icon = TrayIcon{"assets/images/tray/unix/icon.png", true, 18, TrayIconPosition::leading};
    spec.toolTip = "Orbelle VPN";
    spec.menu = {
        TrayMenuSeparator{},
        TrayMenuAction{"Show", std::string(),
                       [log, tag] {
                           if (log) log->push_back(tag + "show");
                       }},
        TrayMenuCheckbox{"TUN", true, std::string("Ctrl+T"),
                         [log, tag] {
                             if (log) log->push_back(tag + "tun");
                         }},
    };
    return spec;
}

TEST(TrayCodec, NumbersTheItemsFrom1024AndSignsTheWholeTray) {
    const EncodedTray encoded = TrayCodec::encode(trayTestSpec());
    EXPECT_EQ(encoded.toolTip, "Orbelle VPN");
    EXPECT_EQ(encoded.items.dump(), R"([{"id":1024,"type":"separator"},)"
                                    R"({"id":1025,"type":"action","label":"Show","enabled":true},)"
                                    R"({"id":1026,"type":"checkbox","label":"TUN","detail":"Ctrl+T",)"
                                    R"("enabled":true,"checked":true}])");
    // The separator takes an id and an entry in the actions map too, so an id is the item's
    // position plus 1024: the checkbox at index 2 is 1026.
    std::vector<std::int64_t> ids;
    for (const auto& [id, item] : encoded.actions)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1024, 1025, 1026}));
    EXPECT_TRUE(std::holds_alternative<TrayMenuCheckbox>(encoded.actions.at(1026)));
    // The signature embeds the dumped items, so it changes with any encoded field but not with
    // callbacks, which are never encoded. It names the icon by asset path and does not contain the
    // image bytes.
    EXPECT_EQ(encoded.signature, R"({"icon":{"asset":"assets/images/tray/unix/icon.png","isTemplate":true,)"
                                 R"("size":18,"position":"leading"},"toolTip":"Orbelle VPN","menu":)" +
                                     encoded.items.dump() + "}");
    // The same content signs the same; a changed check mark does not.
    EXPECT_EQ(TrayCodec::encode(trayTestSpec()).signature, encoded.signature);
    TraySpec changed = trayTestSpec();
    std::get<TrayMenuCheckbox>(changed.menu[2]).checked = false;
    EXPECT_NE(TrayCodec::encode(changed).signature, encoded.signature);
}

TEST(TrayCodec, ScaleVariantsLiveInAFolderBesideTheIcon) {
    EXPECT_EQ(Tray::variantAsset("assets/images/tray/macos/icon.png", 1.0),
              "assets/images/tray/macos/icon.png");
    EXPECT_EQ(Tray::variantAsset("assets/images/tray/macos/icon.png", 2.0),
              "assets/images/tray/macos/2.0x/icon.png");
    // Without a folder in the path the scale folder comes first, and a leading "./" is dropped
    // instead of being kept in front of it.
    EXPECT_EQ(Tray::variantAsset("icon.png", 3.0), "3.0x/icon.png");
    EXPECT_EQ(Tray::variantAsset("./icon.png", 4.0), "4.0x/icon.png");
}

class TrayTest : public ::testing::Test {
protected:
    TrayTest() {
        // The answer reads showAnswer when a call arrives, so a test can change the outcome
        // between two shows without replacing the handler.
        platform.answer = [this](const MethodCall& call) -> Json {
            if (call.method == "show") return showAnswer;
            return true;
        };
    }

    // The bytes of the 1x and 2x icons exist; other scales do not.
    static QCoro::Task<QByteArray> loadTrayAsset(std::string key) {
        // The key is taken by value because a coroutine may resume after the caller's string is
        // gone. A throw in here surfaces where the task is awaited.
        if (key == "assets/images/tray/unix/icon.png") co_return QByteArray("one");
        if (key == "assets/images/tray/unix/2.0x/icon.png") co_return QByteArray("two");
        // This is deliberately a different exception type from the missing-asset one below: the
        // tray skips a scale only for AssetNotFoundException and lets other errors through.
        if (key.find("broken") != std::string::npos) throw std::runtime_error("disk error");
        throw AssetNotFoundException("Unable to read asset " + key);
    }

    std::vector<std::string> sentMethods() const {
        std::vector<std::string> out;
        for (const auto& c : platform.calls)
            out.push_back(c.method);
        return out;
    }

    // Plays the platform's side by invoking a method towards the app and waiting until it has been
    // handled, so the effects can be checked on the next line.
    Json fromPlatform(const std::string& method, Json arguments = nullptr) {
        return test::waitTask(platform.channel.invokeMethod(method, std::move(arguments)));
    }

    // The messenger has to be declared first: the recorder and the tray are built on it, and
    // members are destroyed in reverse order, so it also outlives them.
    ChannelMessenger messenger;
    test::ChannelRecorder platform{"tray", messenger};
    Tray tray{messenger, loadTrayAsset};
    Json showAnswer = true;
};

TEST_F(TrayTest, ShowSendsTheIconTheTitleAndTheMenu) {
    test::waitTask(tray.setTitle("1 KB/s")); // before the first show: carried by it
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_TRUE(test::waitTask(tray.show(trayTestSpec())));
    ASSERT_EQ(platform.calls.size(), 1u);
    const Json& args = platform.calls[0].arguments;
    EXPECT_EQ(platform.calls[0].method, "show");
    EXPECT_EQ(args["id"], "tests_plugins");
    // Only the two scales the loader knows become reps. The scales it reports as missing are left
    // out without failing the show.
    EXPECT_EQ(args["icon"].dump(), R"({"isTemplate":true,"size":18,"position":"leading","reps":[)"
                                   R"({"scale":1.0,"bytes":"b25l"},{"scale":2.0,"bytes":"dHdv"}]})");
    EXPECT_EQ(args["toolTip"], "Orbelle VPN");
    EXPECT_EQ(args["title"], "1 KB/s");
    EXPECT_EQ(args["menu"], TrayCodec::encode(trayTestSpec()).items);
    // The exact count rules out extra arguments beside the five checked above.
    EXPECT_EQ(args.size(), 5u);

    // An asset error other than a missing scale reaches the caller, and the next show still runs.
    TraySpec broken = trayTestSpec();
    broken.icon.asset = "assets/broken/icon.png";
    EXPECT_THROW(test::waitTask(tray.show(broken)), std::runtime_error);
    EXPECT_TRUE(test::waitTask(tray.show(trayTestSpec())));
    // Three shows followed the title but only two were sent, because the broken one failed while
    // loading its icon. The last show repeats the first one's content and is still sent, so the
    // failure also dropped the remembered signature.
    EXPECT_EQ(sentMethods(), (std::vector<std::string>{"show", "show"}));
}

TEST_F(TrayTest, AnUnchangedTrayIsNotSentAgainButTakesTheNewCallbacks) {
    std::vector<std::string> log;
    EXPECT_TRUE(test::waitTask(tray.show(trayTestSpec(&log, "first-"))));
    EXPECT_TRUE(test::waitTask(tray.show(trayTestSpec(&log, "second-"))));
    EXPECT_EQ(sentMethods(), std::vector<std::string>{"show"});

    // Events are recorded as variant indexes: 2 for a selected item, 1 for a menu request and 0
    // for an activated icon.
    std::vector<int> events;
    auto subscription =
        tray.events().listen([&events](const TrayEvent& e) { events.push_back(int(e.index())); });
    fromPlatform("onMenuItemSelected", J(R"({"id": 1025})"));
    fromPlatform("onMenuItemSelected", J(R"({"id": 1026})"));
    fromPlatform("onMenuItemSelected", J(R"({"id": 1024})")); // the separator does nothing
    EXPECT_EQ(log, (std::vector<std::string>{"second-show", "second-tun"}));
    EXPECT_EQ(events, (std::vector<int>{2, 2}));

    // Unknown ids and malformed arguments are ignored; so are unknown methods.
    for (const char* args : {R"({"id": 99})", R"({"id": "1025"})", R"({"id": 1025.5})", R"({})", R"([1025])"})
        fromPlatform("onMenuItemSelected", J(args));
    fromPlatform("onSomethingElse");
    EXPECT_EQ(log.size(), 2u);
    fromPlatform("onMenuRequested");
    fromPlatform("onIconActivated");
    EXPECT_EQ(events, (std::vector<int>{2, 2, 1, 0}));
}

TEST_F(TrayTest, ARefusedShowIsSentAgainNextTime) {
    showAnswer = false;
    EXPECT_FALSE(test::waitTask(tray.show(trayTestSpec())));
    test::waitTask(tray.openMenu()); // not shown: nothing
    test::waitTask(tray.setTitle("up"));
    showAnswer = true;
    EXPECT_TRUE(test::waitTask(tray.show(trayTestSpec())));
    EXPECT_EQ(sentMethods(), (std::vector<std::string>{"show", "show"}));
    EXPECT_EQ(platform.calls[1].arguments["title"], "up");

    // A failing show also forgets the tray, and the queue goes on after it.
    TraySpec other = trayTestSpec();
    other.toolTip = "changed";
    platform.answer = [](const MethodCall&) -> Json { throw PlatformException("gone"); };
    EXPECT_THROW(test::waitTask(tray.show(other)), PlatformException);
    platform.answer = [](const MethodCall&) { return Json(true); };
    // The menu request goes out although the last show threw, unlike after the refused first show:
    // the tray accepted before the failure still counts as shown.
    test::waitTask(tray.openMenu());
    EXPECT_TRUE(test::waitTask(tray.show(other)));
    EXPECT_EQ(sentMethods(), (std::vector<std::string>{"show", "show", "show", "openMenu", "show"}));
}

TEST_F(TrayTest, QuickTitlesSendOnlyTheLatestOnce) {
    EXPECT_TRUE(test::waitTask(tray.show(trayTestSpec())));
    platform.calls.clear();
    // Both titles are set before either task is awaited, so the second replaces the first before
    // anything is sent. Awaiting the first at once would send "1 KB/s" as well.
    QCoro::Task<void> first = tray.setTitle("1 KB/s");
    QCoro::Task<void> second = tray.setTitle("2 KB/s");
    test::waitTask(std::move(first));
    test::waitTask(std::move(second));
    test::waitTask(tray.setTitle("2 KB/s")); // unchanged: nothing
    EXPECT_EQ(platform.texts(), std::vector<std::string>{R"(setTitle {"title":"2 KB/s"})"});

    test::waitTask(tray.openMenu());
    EXPECT_EQ(platform.texts().back(), "openMenu null");
}

} // namespace
} // namespace orbelle
