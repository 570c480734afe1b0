// Global hot keys: the X11 grabs behind them (with a recording stand-in for the server, then a
// private Xvfb with keys typed through XTest when both are installed), the key code mapping, and
// the backend the native engine picks for the session.
#include "app/plugins/kelp_api/hot_keys.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "tests/support/core_test_support.h"
#include "tests/support/wait_task.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#if ORBELLE_HAVE_XCB && ORBELLE_TEST_XTEST
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#endif

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace orbelle {
namespace {

using Grab = std::pair<std::uint8_t, std::uint16_t>; // key code, modifier mask

// The server's grab table; a refused combination answers with its error text.
struct FakeServer {
    std::set<Grab> active;
    // Looked up by the exact pair, so one lock variant of a combination can be refused while its
    // other variants succeed.
    std::map<Grab, std::string> refused;
};

// Shares the server table with the test, which can therefore still inspect it after the X11HotKeys
// that owns this object is gone.
class FakeGrabs final : public X11KeyGrabs {
public:
    explicit FakeGrabs(std::shared_ptr<FakeServer> server) : server_(std::move(server)) {}
    // An empty result means the grab was granted. A refused combination returns its text and
    // leaves the active set untouched.
    std::optional<std::string> grab(std::uint8_t keycode, std::uint16_t modifiers) override {
        if (auto it = server_->refused.find({keycode, modifiers}); it != server_->refused.end())
            return it->second;
        server_->active.insert({keycode, modifiers});
        return std::nullopt;
    }
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers) override {
        server_->active.erase({keycode, modifiers});
    }

private:
    std::shared_ptr<FakeServer> server_;
};

// Hot keys are requested by usage, while grabs and presses carry X11 key codes. The mapping test
// below ties the two together: 0x70004 gives 38, the value of kKeyA.
constexpr std::uint32_t kA = 0x70004, kS = 0x70016;
constexpr std::uint8_t kKeyA = 38, kKeyS = 39;
// Each modifier is a single bit, so masks combine with |: Control and Alt give 12, and Num Lock on
// top gives 28.
constexpr std::uint16_t kShift = 1, kLock = 2, kControl = 4, kAlt = 8, kNumLock = 16, kSuper = 64;

// Member order matters. The server must exist before the grabs that share it, and presses comes
// last so that its subscription ends before the pressed vector it writes to is destroyed.
struct X11HotKeysTest : ::testing::Test {
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<X11HotKeys> hotKeys = std::make_unique<X11HotKeys>(std::make_unique<FakeGrabs>(server));
    std::vector<std::uint32_t> pressed;
    Subscription presses =
        hotKeys->presses().listen([this](const std::uint32_t& id) { pressed.push_back(id); });
};

TEST_F(X11HotKeysTest, GrabsEachKeyWithAndWithoutTheLockModifiersAndReportsItsPresses) {
    const auto failures = hotKeys->setHotKeys({{3, kA, {HotKeyModifier::control, HotKeyModifier::alt}},
                                               {5, kS, {HotKeyModifier::meta, HotKeyModifier::capsLock}}});
    EXPECT_TRUE(failures.empty());
    // Key 3 names no lock modifier, so it needs four grabs, with masks 12, 14, 28 and 30. Key 5
    // asks for Caps Lock itself, so only Num Lock varies and two grabs remain, 66 and 82.
    const std::uint16_t ca = kControl | kAlt;
    const std::uint16_t sl = kSuper | kLock;
    EXPECT_EQ(server->active, (std::set<Grab>{{kKeyA, ca},
                                              {kKeyA, ca | kLock},
                                              {kKeyA, ca | kNumLock},
                                              {kKeyA, ca | kLock | kNumLock},
                                              {kKeyS, sl},
                                              {kKeyS, sl | kNumLock}}));

    // Mask 28 is 12 plus Num Lock, which is ignored, so this reports id 3.
    hotKeys->onKeyPress(kKeyA, ca | kNumLock);
    hotKeys->onKeyPress(kKeyA, ca | kShift); // another combination
    hotKeys->onKeyPress(kKeyS, kSuper);      // Caps Lock is part of this one
    // Mask 0x142 carries a bit beyond the modifiers. It has to be dropped before the comparison,
    // leaving 66 and so id 5.
    hotKeys->onKeyPress(kKeyS, sl | 0x100);  // a held mouse button is no modifier
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{3, 5}));
}

TEST_F(X11HotKeysTest, KeysThatCannotBeGrabbedFailOneByOne) {
    // Only the Num Lock variant of Ctrl+S, mask 20, is refused, not the plain mask 4. The whole
    // hot key must still fail, and variants granted before the refusal must be given back.
    server->refused[{kKeyS, kControl | kNumLock}] = "The key combination is taken by another application";
    const auto failures = hotKeys->setHotKeys({
        {1, kA, {HotKeyModifier::fn, HotKeyModifier::shift}},
        {2, 0xC00E2, {HotKeyModifier::control}},
        {3, kS, {HotKeyModifier::control}},
        {4, kA, {HotKeyModifier::shift}},
        {5, kA, {HotKeyModifier::shift}},
        {6, kA, {HotKeyModifier::shift, HotKeyModifier::capsLock}},
    });
    // Failures follow the order of the request. Key 4 is missing because it was first to ask for
    // Shift+A. Key 5 repeats it exactly, and key 6 has mask 3, which is already one of the lock
    // variants grabbed for key 4.
    EXPECT_EQ(failures, (std::vector<HotKeyFailure>{
                            {1, "The fn modifier cannot be used for global hot keys on X11"},
                            {2, "Key 0xc00e2 has no X11 key code"},
                            {3, "The key combination is taken by another application"},
                            {5, "The key combination is already used by another hot key"},
                            {6, "The key combination is already used by another hot key"},
                        }));
    // Nothing of the refused key stays grabbed; the one that worked is fully grabbed.
    for (const auto& [keycode, mask] : server->active)
        EXPECT_EQ(keycode, kKeyA) << int(mask);
    // The four grabs are the variants of key 4: masks 1, 3, 17 and 19.
    EXPECT_EQ(server->active.size(), 4u);
}

TEST_F(X11HotKeysTest, ANewSetReplacesTheOldOneAndTheEndReleasesEverything) {
    hotKeys->setHotKeys({{1, kA, {HotKeyModifier::control}}});
    hotKeys->setHotKeys({{2, kS, {HotKeyModifier::alt}}});
    for (const auto& [keycode, mask] : server->active)
        EXPECT_EQ(keycode, kKeyS) << int(mask);
    // The first set's combination must stay silent now, so the list below holds only id 2.
    hotKeys->onKeyPress(kKeyA, kControl);
    hotKeys->onKeyPress(kKeyS, kAlt);
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{2});

    hotKeys->setHotKeys({});
    EXPECT_TRUE(server->active.empty());
    hotKeys->setHotKeys({{1, kA, {HotKeyModifier::control}}});
    // Destroying the object has to release its grabs without an explicit empty set first.
    hotKeys.reset();
    EXPECT_TRUE(server->active.empty());
}

TEST(HotKeyCodes, UsagesMapToTheX11KeyCodesOfTheirKeys) {
    const std::vector<std::pair<std::uint32_t, int>> cases = {
        {0x70004, 38}, {0x7001D, 52},  {0x7001E, 10},  {0x70027, 19},  {0x70028, 36},
        {0x7002C, 65}, {0x7003A, 67},  {0x70045, 96},  {0x70052, 111}, {0x70073, 202},
        {0x70062, 90}, {0x7007F, 121}, {0xC00CD, 172}, {0x700E3, 133},
    };
    for (const auto& [usage, keycode] : cases) {
        // ASSERT leaves the test here, before the next line would dereference an empty optional.
        ASSERT_TRUE(x11KeycodeForUsage(usage).has_value()) << std::hex << usage;
        EXPECT_EQ(*x11KeycodeForUsage(usage), keycode) << std::hex << usage;
    }
    // 0x80004 shares its low 16 bits with 0x70004, so a lookup that ignored the upper half would
    // accept it by mistake.
    for (std::uint32_t usage : {0x70000u, 0x70003u, 0x700E8u, 0x80004u})
        EXPECT_FALSE(x11KeycodeForUsage(usage).has_value()) << std::hex << usage;
}

// Sets (or, with null, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the variable changes, because the text getenv points to
        // may not survive setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was unset before is removed again, not left as an empty string. Nested
    // scopes unwind in reverse order, so each one restores what it found.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive this object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Shuts the library down first so that the run starts afresh under the environment the caller has
// set, and again afterwards so that the next case inherits nothing. The failures are collected
// before that second shutdown.
std::vector<HotKeyFailure> registerInSession(std::vector<HotKeySpec> specs) {
    kelpLib().shutdown();
    test::waitTask(kelpLib().init());
    auto failures = test::waitTask(kelpLib().setHotKeys(std::move(specs)));
    kelpLib().shutdown();
    return failures;
}

TEST(KelpLibHotKeys, HandingTheBackendBackRestoresTheSessionsOwn) {
    // With all three variables removed, the result does not depend on the desktop the test runs
    // on.
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv session("XDG_SESSION_TYPE", nullptr);
    kelpLib().shutdown();
    test::waitTask(kelpLib().init());
    kelpLib().setHotKeyBackend(nullptr); // what a test's teardown does after its fake
    kelpLib().hotKeyEvents();            // was a null backend
    // This text can only come from a real backend chosen for the session, so it shows that the
    // null one was replaced.
    EXPECT_EQ(test::waitTask(kelpLib().setHotKeys({{1, kA, {HotKeyModifier::control}}})),
              (std::vector<HotKeyFailure>{{1, "Global hot keys need an X display"}}));
    kelpLib().shutdown();
}

TEST(KelpLibHotKeys, NeedInitAndFailEveryKeyWithoutAnX11Display) {
    kelpLib().shutdown();
    // Before init even an empty set is refused with an exception, in contrast to the per-key
    // failure list returned after it.
    EXPECT_THROW(test::waitTask(kelpLib().setHotKeys({})), std::logic_error);
    EXPECT_THROW(kelpLib().hotKeyEvents(), std::logic_error);

    const std::vector<HotKeySpec> specs = {{1, kA, {HotKeyModifier::control}},
                                           {4, kS, {HotKeyModifier::alt}}};
    {
        // Both variables are set here, so the expected text also shows that Wayland wins over a
        // usable DISPLAY.
        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        ScopedEnv display("DISPLAY", ":0"); // XWayland's display grabs nothing global
        EXPECT_EQ(registerInSession(specs),
                  (std::vector<HotKeyFailure>{{1, "Global hot keys are not available on Wayland"},
                                              {4, "Global hot keys are not available on Wayland"}}));
    }
    // These two last until the end of the test, while DISPLAY changes from case to case within its
    // own scopes.
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv session("XDG_SESSION_TYPE", nullptr);
    {
        ScopedEnv display("DISPLAY", nullptr);
        EXPECT_EQ(registerInSession(specs),
                  (std::vector<HotKeyFailure>{{1, "Global hot keys need an X display"},
                                              {4, "Global hot keys need an X display"}}));
    }
#if ORBELLE_HAVE_XCB
    // A display is named but cannot be reached. The connection error comes back as the failure of
    // the requested key, not as an exception from init.
    ScopedEnv display("DISPLAY", ":4097"); // no server there
    EXPECT_EQ(registerInSession({specs[0]}),
              (std::vector<HotKeyFailure>{{1, "Cannot connect to the X display :4097"}}));
#endif
}

#if ORBELLE_HAVE_XCB && ORBELLE_TEST_XTEST
using test::waitUntil;

constexpr std::uint8_t kControlL = 37, kAltL = 64, kShiftL = 50, kKeyB = 56;

// A second client of the same server: types keys and holds grabs of its own.
class OtherClient {
public:
    // Grabs and typed keys both refer to the root window of the display's first screen, so it is
    // looked up once here.
    explicit OtherClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c_); }
    // Keys go down in the given order and come up in reverse, so modifiers listed first are held
    // while the last key is pressed: 37, 64, 38 down, then 38, 64, 37 up. The flush is needed
    // because xcb buffers requests.
    void type(std::initializer_list<std::uint8_t> chord) {
        for (std::uint8_t key : chord)
            fake(XCB_KEY_PRESS, key);
        for (auto it = std::rbegin(chord); it != std::rend(chord); ++it)
            fake(XCB_KEY_RELEASE, *it);
        xcb_flush(c_);
    }
    // The checked request makes xcb_request_check wait for the server's answer, so the outcome of
    // the grab is settled before this returns.
    bool grab(std::uint8_t keycode, std::uint16_t modifiers) {
        auto cookie =
            xcb_grab_key_checked(c_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(c_, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    // XTest reads the time argument as a delay; XCB_CURRENT_TIME is 0, so the event happens at
    // once.
    void fake(std::uint8_t type, std::uint8_t key) {
        xcb_test_fake_input(c_, type, key, XCB_CURRENT_TIME, root_, 0, 0, 0);
    }
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

TEST(X11HotKeysOnAServer, GrabsKeysReportsPressesAndFailsKeysOthersHold) {
    if (!test::XvfbServer::available()) GTEST_SKIP() << "no Xvfb";
    test::XvfbServer server;
    const std::string name = server.start(QStringLiteral("320x240x24")).toStdString();
    ASSERT_FALSE(name.empty());
    // Must be set before the backend is created, so that it connects to the private server and not
    // to the user's display.
    ScopedEnv display("DISPLAY", name.c_str());
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv session("XDG_SESSION_TYPE", nullptr);
    OtherClient other(name);
    // This grab has to come first: X refuses a key combination that another client already holds,
    // and that refusal is what hot key 9 runs into.
    ASSERT_TRUE(other.grab(kKeyB, 4 | 1)); // Ctrl+Shift+B belongs to someone else

    std::unique_ptr<HotKeyBackend> hotKeys = createHotKeyBackend();
    // The cast proves that the session's choice fell on the X11 backend.
    ASSERT_NE(dynamic_cast<X11HotKeys*>(hotKeys.get()), nullptr);
    std::vector<std::uint32_t> pressed;
    Subscription s = hotKeys->presses().listen([&](const std::uint32_t& id) { pressed.push_back(id); });

    const auto failures =
        hotKeys->setHotKeys({{7, 0x70004, {HotKeyModifier::control, HotKeyModifier::alt}},
                             {9, 0x70005, {HotKeyModifier::control, HotKeyModifier::shift}}});
    EXPECT_EQ(failures,
              (std::vector<HotKeyFailure>{{9, "The key combination is taken by another application"}}));

    other.type({kKeyA});                   // no hot key
    other.type({kControlL, kAltL, kKeyA}); // the hot key
    other.type({kShiftL, kKeyA});          // another combination
    // Waits for the first press, then spins a little longer so that an unwanted report from the
    // other chords would also have time to arrive.
    ASSERT_TRUE(waitUntil([&] { return !pressed.empty(); }));
    test::spinEvents(20);
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{7});

    hotKeys->setHotKeys({}); // released: the chord reaches nobody now
    // The same chord as before; the list must still hold only the one earlier press.
    other.type({kControlL, kAltL, kKeyA});
    test::spinEvents(20);
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{7});
}

#endif

} // namespace
} // namespace orbelle
