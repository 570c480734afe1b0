// The launch view in front of the shell: when it shows, what it says and when it gives way.
#include "tests/pages/home_fixture.h"

#include "app/l10n/enum_labels.h"
#include "app/pages/launch_gate.h"
#include "app/providers/platform_account.h"
#include "app/widgets/asset_image.h"
#include "app/widgets/wrenly_mascot.h"
#include "vessa_ui/text/text.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace orbelle::test {
namespace {

// Tests SimpleLaunchGate alone, without the home page behind it. makeGate() builds the host, the
// container and the gate, whose child is a plain widget that counts how often it is built. Tests
// that want the launch view set isAttaching before calling makeGate(); they then change the step
// or initialisation providers, or advance the fake clock, and look at which side shows. The gate
// is parented to the host's widget, so its pointer must not be used after the host is reset.
class LaunchGateTest : public HomeFixture {
protected:
    void makeGate(vessa::Brightness brightness = vessa::Brightness::light) {
        host = std::make_unique<::test::ScreenHost>(
            ::test::ScreenHostOptions{.brightness = brightness, .size = QSize(390, 780)});
        container = std::make_unique<ProviderContainer>(homeOverrides(&calls, &prefs, &secrets));
        gate = new SimpleLaunchGate(
            *container,
            [this](QWidget* parent) {
                ++childBuilds;
                return new QWidget(parent);
            },
            host->host());
        host->setContent(gate);
        host->show();
    }
    std::optional<QString> shownStep() const {
        // No value means that the shell shows. Comparing it with an expected text then fails
        // cleanly, and no lookup is made in a launch view that is not there.
        if (!gate->showsLaunchView()) return std::nullopt;
        return gate->launchView()->findChild<vessa::Text*>("simple-launch-step")->text();
    }
    SimpleLaunchGate* gate = nullptr;
    int childBuilds = 0;
};

TEST_F(LaunchGateTest, TheChildShowsAtOnceWhenNoLaunchSequenceRuns) {
    makeGate();
    EXPECT_FALSE(gate->showsLaunchView());
    // The child is built once and no timer is left waiting, since there is nothing to time out.
    EXPECT_EQ(childBuilds, 1);
    EXPECT_FALSE(gate->timerPending());
}

TEST_F(LaunchGateTest, EachStepShowsItsLabelAndTheAccountStepShowsTheSyncStep) {
    runState().isAttaching = true;
    makeGate();
    // No step has been set yet, so the general text stands in; the last case below returns to it
    // when the step is cleared.
    EXPECT_EQ(shownStep(), "Loading…");
    EXPECT_EQ(gate->launchView()->objectName(), "simple-launch");
    EXPECT_EQ(childBuilds, 0) << "the shell is built once it shows";
    struct Case {
        std::optional<LaunchStep> step;
        std::optional<PlatformSyncStep> sync;
        std::string expected;
    };
    const Case cases[] = {
        {LaunchStep::core, std::nullopt, label(LaunchStep::core)},
        {LaunchStep::account, std::nullopt, label(LaunchStep::account)},
        {LaunchStep::account, PlatformSyncStep::profile, label(PlatformSyncStep::profile)},
        {LaunchStep::setup, PlatformSyncStep::profile, label(LaunchStep::setup)},
        {LaunchStep::lineTest, std::nullopt, label(LaunchStep::lineTest)},
        {std::nullopt, std::nullopt, "Loading…"},
    };
    // The cases run on one gate, so each one also checks the change from the step before. The sync
    // step counts only during the account step: with setup and profile both set, the setup label
    // shows.
    for (const Case& c : cases) {
        PlatformAccountState account;
        account.step = c.sync;
        container->notifier(platformAccountProvider).setState(account);
        container->notifier(currentLaunchStepProvider).setState(c.step);
        EXPECT_EQ(shownStep(), QString::fromStdString(c.expected));
    }
    // If the two labels were equal, the account case with a sync step could not show which of them
    // was used.
    EXPECT_NE(label(LaunchStep::account), label(PlatformSyncStep::profile));
}

TEST_F(LaunchGateTest, StepsThatTakeThirteenSecondsGiveWayToTheShellAtTwelve) {
    runState().isAttaching = true;
    makeGate();
    container->notifier(currentLaunchStepProvider).setState(LaunchStep::core);
    // The limit is checked on both sides: at 11999 ms the launch view still shows, and one more
    // millisecond, 12000 in all, opens the gate.
    clock.advance(std::chrono::milliseconds(11999));
    EXPECT_TRUE(gate->showsLaunchView());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(gate->showsLaunchView());
    EXPECT_TRUE(gate->timedOut());
    EXPECT_EQ(childBuilds, 1);
    // A later step must not bring the launch view back over a shell that is already in use.
    container->notifier(currentLaunchStepProvider).setState(LaunchStep::setup);
    EXPECT_FALSE(gate->showsLaunchView()) << "a timed-out gate stays open";
}

TEST_F(LaunchGateTest, FinishingInitialisationShowsTheShellAtOnceAndStopsTheTimer) {
    runState().isAttaching = true;
    makeGate();
    ASSERT_TRUE(gate->showsLaunchView());
    container->notifier(initProvider).setState(true);
    EXPECT_FALSE(gate->showsLaunchView());
    EXPECT_FALSE(gate->timerPending());
    // The clock has no timer left at all, so the timeout was cancelled and not merely ignored.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(LaunchGateTest, ThePictureDecodedAheadIsTheOneTheLaunchViewShows) {
    // An image left in the cache from earlier would let the wait below pass without any decoding
    // ahead.
    clearAssetImageCache();
    const QString asset = imageAsset(WrenlyMascotExpression::connecting);
    // The picture is drawn at 0.76 of the mascot's size, so the width is worked out from 0.76 *
    // 132 = 100.32 at a pixel ratio of 1. It has to match the launch view's width, as the cache is
    // asked for asset and width together.
    const int width = assetDecodeWidth(0.76 * 132, 1);
    QObject context;
    precacheLaunchViewPicture(1, &context);
    QElapsedTimer waited;
    waited.start();
    // Decoding finishes while events are processed, so the loop keeps them going. The 5000 ms
    // limit lets a decode that never ends fail the assertion below instead of hanging the test.
    while (!isAssetImageCached(asset, width) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(isAssetImageCached(asset, width));
    // Taken after the picture is ready and before the gate exists, so an unchanged count at the
    // end means that the launch view decoded nothing itself.
    const int decodes = assetImageDecodeCount();
    runState().isAttaching = true;
    makeGate();
    EXPECT_EQ(gate->launchView()->mascot()->picture().width(), width);
    EXPECT_EQ(assetImageDecodeCount(), decodes);
}

TEST_F(LaunchGateTest, TheMascotConnectsAt132InTheSchemesTheme) {
    runState().isAttaching = true;
    for (vessa::Brightness brightness : {vessa::Brightness::light, vessa::Brightness::dark}) {
        makeGate(brightness);
        const WrenlyMascotConfig& config = gate->launchView()->mascot()->config();
        EXPECT_EQ(config.state, WrenlyMascotState::connecting);
        EXPECT_EQ(config.size, 132);
        EXPECT_EQ(config.theme,
                  brightness == vessa::Brightness::dark ? WrenlyMascotTheme::dark : WrenlyMascotTheme::light);
        // The gate was given the container by reference, so its widgets go before the next
        // makeGate() replaces that container. TearDown() keeps the same order.
        host.reset();
    }
}

} // namespace
} // namespace orbelle::test
