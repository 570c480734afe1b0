/*
 * Checks starting at login through a desktop entry, and picking a QR image or a place to save a
 * file. Exec quoting is tested alone first, in both directions, because the autostart tests build
 * on it. The autostart fixture points the service at a temporary config directory, so its answers
 * can be compared with a real file on disk. The picker fixture replaces Picker's shared pick
 * functions with coroutines that answer without a user, feeds them generated images, and puts the
 * saved functions back after each test.
 */
#ifndef ZX_USE_UTF8
// Has to come before the includes, since a macro that ZXing's headers look at has no effect once
// they are parsed.
#define ZX_USE_UTF8 1
#endif
#include "app/services/auto_launch.h"
#include "app/services/picker.h"

#include "app/common/app_path.h"
#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_task.h"

#include <QImage>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace orbelle {
namespace {

namespace fs = std::filesystem;

// Two layers of escaping meet here. Inside the quotes, a quote, backtick, dollar or backslash
// takes a backslash, and the desktop file's own string escaping doubles that backslash, so one
// backslash in a path ends up as four. A percent sign is doubled because a single one starts a
// field code such as %u.
TEST(DesktopExecQuoting, EveryPathStaysOneArgumentAndReadsBack) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/Orbelle VPN/orbelle", R"("/opt/Orbelle VPN/orbelle")"},
        {"/opt/100%/a\"b", R"("/opt/100%%/a\\"b")"},
        {"/o/$HOME/`x`", R"("/o/\\$HOME/\\`x\\`")"},
        {"/o/back\\slash", R"("/o/back\\\\slash")"},
    };
    for (const auto& [path, exec] : cases) {
        EXPECT_EQ(quoteDesktopExecArgument(path), exec) << path;
        EXPECT_EQ(firstDesktopExecArgument(exec), path) << exec;
    }
    // An unquoted command ends at its first space, so the flag and the field code are dropped.
    EXPECT_EQ(firstDesktopExecArgument("/usr/bin/orbelle --hidden %u"), "/usr/bin/orbelle");
    // A quote that is never closed gives no path at all, not the text after it; a blank command
    // does the same.
    EXPECT_EQ(firstDesktopExecArgument("\"/unterminated"), std::nullopt);
    EXPECT_EQ(firstDesktopExecArgument("   "), std::nullopt);
}

class AutoLaunchTest : public ::testing::Test {
protected:
    // The lambdas hold the fixture itself and read its members when called, so an AutoLaunch built
    // from this must not outlive the fixture.
    AutoLaunch::Environment environment() {
        AutoLaunch::Environment e;
        e.executablePath = [this] { return executable_; };
        e.configHome = [this] { return (dir_.path() / "config").string(); };
        return e;
    }
    fs::path entry() const { return dir_.path() / "config" / "autostart" / "orbelle.desktop"; }

    test::TempDir dir_;
    // Initialised from dir_, which therefore has to be declared first. The space in the directory
    // name makes an entry without quotes fail the test.
    std::string executable_ = (dir_.path() / "Orbelle VPN" / "orbelle").string();
};

TEST_F(AutoLaunchTest, EnableWritesTheQuotedEntryOnceAndDisableRemovesIt) {
    AutoLaunch launch(environment());
    EXPECT_FALSE(test::runTask(launch.isEnable()));
    test::runTask(launch.updateStatus(true));
    const std::string text = test::readFile(entry());
    EXPECT_NE(text.find("Exec=\"" + executable_ + "\"\n"), std::string::npos) << text;
    EXPECT_TRUE(test::runTask(launch.isEnable()));

    // Moves the file's time back an hour, so that a rewrite would show even where the file system
    // keeps coarse times.
    fs::last_write_time(entry(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Read back instead of computed, as the file system may round the time it was given.
    const auto stamp = fs::last_write_time(entry());
    test::runTask(launch.updateStatus(true)); // already on: nothing written
    EXPECT_EQ(fs::last_write_time(entry()), stamp);

    test::runTask(launch.updateStatus(false));
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(test::runTask(launch.isEnable()));
    EXPECT_TRUE(test::runTask(launch.disable())); // nothing to remove is no failure
}

TEST_F(AutoLaunchTest, AnEntryThatIsHiddenDisabledOrForAnotherProgramIsNotOn) {
    AutoLaunch launch(environment());
    const std::string exec = "Exec=" + quoteDesktopExecArgument(executable_) + "\n";
    // Only the first text counts as on. The middle ones carry the right command but are switched
    // off by a key, and the last has the right command under a group that is not the desktop
    // entry's.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[Desktop Entry]\nType=Application\n" + exec, true},
        {"[Desktop Entry]\n" + exec + "Hidden=true\n", false},
        {"[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=/usr/bin/other\n", false},
        {"[Other Group]\n" + exec, false},
    };
    // One service object answers for every text, so it has to read the file anew: an answer
    // remembered from the first case would be wrong in the second.
    for (const auto& [text, on] : cases) {
        test::writeFile(entry(), text);
        EXPECT_EQ(test::runTask(launch.isEnable()), on) << text;
    }
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLocalizations::load("en");
        // The pick functions are static and shared by the whole process, so a replacement left
        // behind would reach later tests.
        savedPickImage_ = Picker::pickImage;
        savedPickSave_ = Picker::pickSaveLocation;
    }
    void TearDown() override {
        Picker::pickImage = savedPickImage_;
        Picker::pickSaveLocation = savedPickSave_;
    }
    // A PNG of a QR code holding `text`, drawn with ZXing's writer; plain white without text.
    QString image(const std::string& text) {
        QImage picture(240, 240, QImage::Format_Grayscale8);
        // A new QImage holds undefined pixels; 255 makes each one white, which also gives the
        // picture without a code.
        picture.fill(255);
        if (!text.empty()) {
            const auto matrix =
                ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text, 240, 240);
            for (int y = 0; y < matrix.height(); ++y)
                for (int x = 0; x < matrix.width(); ++x)
                    if (matrix.get(x, y)) picture.setPixel(x, y, qRgb(0, 0, 0));
        }
        // The counter is raised first, giving code1.png, code2.png and so on, so a later picture
        // does not overwrite an earlier one.
        const QString path = dir_.qpath() + "/code" + QString::number(++images_) + ".png";
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    void pick(std::optional<QString> path) {
        // The coroutine reads the path from the closure and not from its own frame, so the
        // function must stay in place while its task runs.
        Picker::pickImage = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
    }

    test::TempDir dir_;
    test::TestHome home_;
    int images_ = 0;
    Picker::PickImage savedPickImage_;
    Picker::PickSaveLocation savedPickSave_;
};

TEST_F(PickerTest, AQrImageGivesItsLinkAndAnImageWithoutOneFails) {
    Picker picker;
    pick(image("https://sub.example/link?token=1"));
    EXPECT_EQ(test::runTask(picker.pickerConfigQRCode()), "https://sub.example/link?token=1");

    pick(image(""));
    const auto outcome = test::start(picker.pickerConfigQRCode());
    // Stops the test here if the task is still pending, since there would be no error to read
    // below.
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(test::errorOfType(*outcome, MessageException("")).message(), "Please upload a valid QR code");

    // This code can be read, but its text is no link, and that fails like a missing code.
    pick(image("just words"));
    EXPECT_THROW(test::runTask(picker.pickerConfigQRCode()), MessageException);

    // Cancelling is an empty result, not an error.
    pick(std::nullopt);
    EXPECT_EQ(test::runTask(picker.pickerConfigQRCode()), std::nullopt);
}

TEST_F(PickerTest, SaveWritesWhereTheUserChoseAndACancelWritesNothing) {
    Picker picker;
    QString suggested;
    const fs::path target = dir_.path() / "chosen" / "profile.yaml";
    // Refers to locals of this test, so it may be called only while the test body runs.
    Picker::pickSaveLocation = [&](QString suggestion) -> QCoro::Task<std::optional<QUrl>> {
        suggested = suggestion;
        co_return QUrl::fromLocalFile(QString::fromStdString(target.string()));
    };
    // The test never creates the chosen directory, so saving has to make it before it writes.
    const auto saved = test::waitTask(picker.saveFile("../profile.yaml", QByteArray("proxies: []\n")));
    EXPECT_EQ(saved, QUrl::fromLocalFile(QString::fromStdString(target.string())));
    EXPECT_EQ(test::readFile(target), "proxies: []\n");
    // The downloads directory (here the data directory, as the platform has none) and only the name.
    EXPECT_EQ(suggested.toStdString(), (home_.home() / "profile.yaml").string());

    Picker::pickSaveLocation = [&](QString) -> QCoro::Task<std::optional<QUrl>> { co_return std::nullopt; };
    const fs::path before = dir_.path() / "chosen";
    // Counts the directory's entries, as a default-constructed iterator marks the end. The file
    // saved above is among them, so the same number afterwards means that the cancelled save added
    // none here.
    const auto entries = std::distance(fs::directory_iterator(before), fs::directory_iterator());
    EXPECT_EQ(test::waitTask(picker.saveFile("other.yaml", QByteArray("x"))), std::nullopt);
    EXPECT_EQ(std::distance(fs::directory_iterator(before), fs::directory_iterator()), entries);
}

} // namespace
} // namespace orbelle
