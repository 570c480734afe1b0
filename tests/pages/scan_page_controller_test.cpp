// The scan page's behaviour with a fake camera and a fake clock.
#include "app/pages/scan_page_controller.h"
#include "app/services/picker.h"
#include "tests/pages/fake_qr_scanner.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// The two codes differ in qr_id, so a test can tell which of them was taken.
constexpr const char* kScanValid = R"({"version":1,"qr_id":"q1","scan_secret":"s1"})";
constexpr const char* kScanValid2 = R"({"version":1,"qr_id":"q2","scan_secret":"s2"})";

// Joins a controller to a fake camera and to hooks that record what it asks of the route. The
// hooks capture this, so a fixture has to stay where it was built and must not be copied or moved.
struct ScanFixture {
    explicit ScanFixture(bool hold = false) {
        auto fake = std::make_unique<test::FakeQrScanner>();
        // The controller takes over the scanner, so this plain pointer is kept for the tests. It
        // is good for as long as the controller holds the scanner.
        scanner = fake.get();
        // Set before the controller exists, so that even its first start is held until
        // finishStart.
        scanner->holdStart = hold;
        controller = std::make_unique<ScanPageController>(
            std::move(fake), ScanPageController::Hooks{
                                 .routeSettled = [this] { return settled; },
                                 .isTopmost = [this] { return !popped; },
                                 .pop =
                                     [this](std::optional<PlatformQrPayload> result) {
                                         ++pops;
                                         popped = true;
                                         this->result = std::move(result);
                                     },
                                 .openSystemSettings = [this] { ++settingsOpened; },
                             });
    }
    ~ScanFixture() {
        // Lets a start that is still held come to its end, and runs the events that follow from
        // it, while the controller is still there to receive them.
        scanner->finishStart();
        QCoreApplication::processEvents();
    }
    void settle() {
        // The flag comes first because the controller asks for it through the routeSettled hook.
        // The other way round it could still read false and not start the camera.
        settled = true;
        controller->didSettleRoute();
        QCoreApplication::processEvents();
    }

    test::FakeClock clock;
    test::FakeQrScanner* scanner = nullptr;
    std::unique_ptr<ScanPageController> controller;
    bool settled = false;
    bool popped = false;
    int pops = 0;
    int settingsOpened = 0;
    std::optional<PlatformQrPayload> result;
};

TEST(ScanPageControllerTest, StartsOnlyOnceTheRouteHasSettled) {
    ScanFixture f;
    // The route has not settled yet, so this start returns without touching the camera.
    test::runTask(f.controller->start());
    EXPECT_EQ(f.scanner->starts, 0);
    f.settle();
    EXPECT_EQ(f.scanner->starts, 1);
    EXPECT_TRUE(f.scanner->state().running);
    EXPECT_TRUE(f.controller->effectRunning());
    test::runTask(f.controller->start()); // already running
    EXPECT_EQ(f.scanner->starts, 1);
}

TEST(ScanPageControllerTest, ClosingWhileStartingWaitsThenPausesThenPopsWithoutResult) {
    ScanFixture f(/*hold=*/true);
    f.settle();
    ASSERT_TRUE(f.scanner->held);
    // leave cannot finish while the start is held, so it is set going here and not waited for.
    // Running it to its end at this point would block the test.
    auto leaving = test::start(f.controller->leave());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.pops, 0);
    EXPECT_EQ(f.scanner->events, (std::vector<std::string>{"start"}));
    f.scanner->finishStart();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.scanner->events, (std::vector<std::string>{"start", "started", "pause"}));
    EXPECT_EQ(f.pops, 1);
    // The page closed without a code, so pop was called with an empty result.
    EXPECT_FALSE(f.result);
    EXPECT_TRUE(f.controller->keepPreview());
}

TEST(ScanPageControllerTest, BackBeforeTheStartAndAfterLeavingBegan) {
    ScanFixture f;
    // No start yet: the pop is answered at once, and the camera is only paused.
    EXPECT_TRUE(test::runTask(f.controller->handlePop()));
    EXPECT_TRUE(f.controller->leaving());
    EXPECT_EQ(f.scanner->events, (std::vector<std::string>{"pause"}));
    // Leaving is set once: a second back, a start or a detection does nothing.
    EXPECT_FALSE(test::runTask(f.controller->handlePop()));
    f.settle();
    f.scanner->detect({kScanValid});
    QCoreApplication::processEvents();
    // Even the settled route does not start the camera once leaving has begun. pops stays 0
    // because handlePop answers the navigator's own pop and does not call the hook.
    EXPECT_EQ(f.scanner->starts, 0);
    EXPECT_EQ(f.pops, 0);
}

TEST(ScanPageControllerTest, TwoValidCodesLeaveOnceWithTheFirst) {
    ScanFixture f;
    f.settle();
    // The entry without text is passed over and the valid one after it is taken. The second
    // detection comes when leaving has already begun and changes nothing.
    f.scanner->detect({std::nullopt, kScanValid});
    f.scanner->detect({kScanValid2});
    QCoreApplication::processEvents();
    EXPECT_EQ(f.pops, 1);
    ASSERT_TRUE(f.result);
    EXPECT_EQ(f.result->qrId, "q1");
}

TEST(ScanPageControllerTest, AnInvalidCodeShowsTheHintForTwoSecondsFromTheLastDetection) {
    ScanFixture f;
    f.settle();
    int changes = 0;
    QObject::connect(f.controller.get(), &ScanPageController::invalidHintChanged, [&] { ++changes; });
    f.scanner->detect({"not a sign-in code"});
    EXPECT_TRUE(f.controller->invalidHint());
    f.clock.advance(std::chrono::milliseconds(1500));
    f.scanner->detect({std::nullopt}); // a code without text counts as invalid too
    // The second detection restarts the two seconds. This is 3499 ms after the first detection,
    // whose own time ended at 2000 ms, but 1999 ms after the last.
    f.clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(f.controller->invalidHint());
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(f.controller->invalidHint());
    EXPECT_EQ(changes, 2); // on, then off once
    f.scanner->detect({}); // no codes: ignored
    EXPECT_FALSE(f.controller->invalidHint());
    EXPECT_EQ(f.pops, 0);
}

TEST(ScanPageControllerTest, RefusedCameraRetriesOnlyAfterSettings) {
    ScanFixture f;
    f.scanner->failWith = QrScannerError{QrScannerErrorCode::permissionDenied, "refused"};
    f.settle();
    ASSERT_TRUE(f.scanner->state().error);
    EXPECT_EQ(f.scanner->starts, 1);
    // Back to the application without Settings: no retry.
    f.controller->applicationStateChanged(Qt::ApplicationInactive);
    // Being refused is an answer from the user, so a plain return to the application does not ask
    // again.
    f.controller->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.scanner->starts, 1);
    // Settings, then back: one retry; another return without Settings does not retry again.
    f.controller->openAppSettings();
    EXPECT_EQ(f.settingsOpened, 1);
    // The next start is allowed to succeed, as if the user had granted the camera in the settings.
    f.scanner->failWith.reset();
    f.controller->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.scanner->starts, 2);
    EXPECT_TRUE(f.scanner->state().running);
    // The return has used up the mark left by openAppSettings, which is what limits a visit to one
    // retry.
    EXPECT_FALSE(f.controller->openedSettings());
}

TEST(ScanPageControllerTest, InactiveStopsAndActiveRestartsTheCamera) {
    ScanFixture f;
    f.settle();
    f.controller->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(f.scanner->state().running);
    EXPECT_FALSE(f.controller->effectRunning());
    f.controller->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.scanner->starts, 2);
    EXPECT_TRUE(f.controller->effectRunning());
    // The camera keeps running. Reduced motion stops the effect alone.
    f.controller->setReduceMotion(true);
    EXPECT_FALSE(f.controller->effectRunning());
}

// Replaces the process-wide image picker for one scope and puts the former one back, so other
// tests do not meet it. An empty path stands for a pick the user cancelled.
struct ScanPickerOverride {
    explicit ScanPickerOverride(std::optional<QString> path) : saved(Picker::pickImage) {
        // The coroutine reads path from the closure stored in Picker::pickImage, so the closure
        // must stay in place until the task is done.
        Picker::pickImage = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
    }
    ~ScanPickerOverride() { Picker::pickImage = saved; }
    Picker::PickImage saved;
};

TEST(ScanPageControllerTest, APictureWithoutACodeShowsTheHintAndRestartsTheCamera) {
    test::TempDir dir;
    const QString path = dir.qpath() + "/blank.png";
    QImage blank(120, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(path));
    ScanFixture f;
    f.settle();
    f.controller->applicationStateChanged(Qt::ApplicationInactive); // the picker takes the focus
    ScanPickerOverride picker(path);
    test::runTask(f.controller->pickFromAlbum());
    EXPECT_TRUE(f.controller->invalidHint());
    EXPECT_FALSE(f.controller->picking());
    // One start when the route settled and one after the pick. No return to the active state is
    // sent, so the end of the pick itself brings the camera back.
    EXPECT_EQ(f.scanner->starts, 2);
    EXPECT_EQ(f.pops, 0);
}

TEST(ScanPageControllerTest, ACancelledPickRestartsTheCamera) {
    ScanFixture f;
    f.settle();
    f.controller->applicationStateChanged(Qt::ApplicationInactive);
    ScanPickerOverride picker(std::nullopt);
    test::runTask(f.controller->pickFromAlbum());
    // Cancelling is no failed read, so the hint stays off, unlike for a picture without a code.
    EXPECT_FALSE(f.controller->invalidHint());
    EXPECT_EQ(f.scanner->starts, 2);
}

} // namespace
} // namespace orbelle
