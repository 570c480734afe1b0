#include "app/common/secure_store.h"
#include "app/common/string_utils.h"
#include "app/platform/platform_installation.h"

#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace orbelle {
namespace {

const std::string kInstallationIdKey(PlatformInstallationStore::kIdKey);
const std::string kInstallationKeyKey(PlatformInstallationStore::kKeyKey);

// Records the order of writes; can refuse them.
class InstallationRecordingStore final : public MemorySecureStore {
public:
    std::vector<std::string> writes;
    bool refuseWrites = false;
    QCoro::Task<void> write(std::string key, std::string value) override {
        if (refuseWrites) throw SecureStoreUnavailable("no secret service");
        writes.push_back(key);
        co_await MemorySecureStore::write(std::move(key), std::move(value));
    }
};

class PlatformInstallationTest : public ::testing::Test {
protected:
    PlatformInstallationTest() {
        sources.machineId = dir.file("machine-id").string();
        sources.fallbackMachineId = dir.file("dbus-machine-id").string();
        sources.machineInfo = dir.file("machine-info").string();
        sources.productName = dir.file("product_name").string();
        sources.hostName = "build-host";
        sources.systemVersion = "Debian GNU/Linux 12 (bookworm)";
        test::writeFile(sources.machineId, "0123456789ABCDEF0123456789abcdef\n");
    }

    PlatformInstallation load() { return test::runTask(PlatformInstallationStore(store, sources).load()); }

    test::TempDir dir;
    PlatformDeviceSources sources;
    InstallationRecordingStore store;
};

TEST_F(PlatformInstallationTest, CreatesAVersionFourIdAndKeyOnceAndWritesTheIdFirst) {
    const PlatformInstallation first = load();
    EXPECT_TRUE(std::regex_match(
        first.id, std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")))
        << first.id;
    EXPECT_TRUE(std::regex_match(first.key, std::regex("^[0-9a-f]{64}$"))) << first.key;
    EXPECT_EQ(store.writes, (std::vector<std::string>{kInstallationIdKey, kInstallationKeyKey}));
    EXPECT_EQ(store.peek(kInstallationIdKey), first.id);

    const PlatformInstallation second = load();
    EXPECT_EQ(second, first);
    EXPECT_EQ(store.writes.size(), 2u);
    EXPECT_EQ(toString(first).find(first.key), std::string::npos);
}

TEST_F(PlatformInstallationTest, AnInvalidStoredValueReplacesIdAndKeyTogether) {
    const std::string validId = "6f1c2b9e-3d4a-4b5c-8d6e-7f8091a2b3c4";
    const std::string validKey(64, 'a');
    struct Case {
        const char* name;
        std::string id;
        std::string key;
    };
    const Case cases[] = {
        {"upper-case id", "6F1C2B9E-3D4A-4B5C-8D6E-7F8091A2B3C4", validKey},
        {"version 1 id", "6f1c2b9e-3d4a-1b5c-8d6e-7f8091a2b3c4", validKey},
        {"upper-case key", validId, std::string(64, 'A')},
        {"short key", validId, std::string(63, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::runTask(store.write(kInstallationIdKey, c.id));
        test::runTask(store.write(kInstallationKeyKey, c.key));
        const PlatformInstallation replaced = load();
        EXPECT_NE(replaced.id, c.id);
        EXPECT_NE(replaced.key, c.key);
        EXPECT_EQ(store.peek(kInstallationIdKey), replaced.id);
        EXPECT_EQ(store.peek(kInstallationKeyKey), replaced.key);
    }
    test::runTask(store.write(kInstallationIdKey, validId));
    test::runTask(store.write(kInstallationKeyKey, validKey));
    EXPECT_EQ(load().id, validId);
}

TEST_F(PlatformInstallationTest, SecureStoreErrorsReachTheCaller) {
    store.refuseWrites = true;
    auto outcome = test::start(PlatformInstallationStore(store, sources).load());
    test::errorOfType<SecureStoreUnavailable>(*outcome, SecureStoreUnavailable(""));
}

TEST_F(PlatformInstallationTest, TheFingerprintHashesTheMachineIdWrittenAsAGuid) {
    const std::string expected = toSha256("orbelle:linux-device:v1:01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(readPlatformDeviceFingerprint(sources), expected);
    EXPECT_EQ(load().fingerprint, expected);
    EXPECT_EQ(load().fingerprint, expected);

    // Without /etc/machine-id the D-Bus copy is read.
    std::filesystem::remove(sources.machineId);
    test::writeFile(sources.fallbackMachineId, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(readPlatformDeviceFingerprint(sources), expected);

    std::filesystem::remove(sources.fallbackMachineId);
    EXPECT_EQ(readPlatformDeviceFingerprint(sources), std::nullopt);
}

TEST_F(PlatformInstallationTest, PlaceholderIdentitiesGiveNoFingerprintAndNoField) {
    for (const char* id : {"00000000000000000000000000000000", "ffffffffffffffffffffffffffffffff", "  \n",
                           "03000200040005000006000700080009"}) {
        SCOPED_TRACE(id);
        test::writeFile(sources.machineId, id);
        EXPECT_EQ(readPlatformDeviceFingerprint(sources), std::nullopt);
    }
    test::writeFile(sources.machineId, "00000000000000000000000000000000\n");
    const Json fields = platformInstallationFields(load(), readPlatformDeviceProfile("1.2.3", sources));
    EXPECT_FALSE(fields.contains("device_fingerprint"));
    EXPECT_EQ(desktopFingerprintOf(" FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF "), std::nullopt);
}

TEST_F(PlatformInstallationTest, TheFieldsComeInOrder) {
    const PlatformInstallation installation = load();
    const Json fields = platformInstallationFields(installation, readPlatformDeviceProfile("1.2.3", sources));
    std::vector<std::string> names;
    for (const auto& [name, value] : fields.items())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"installation_id", "installation_key", "device_fingerprint",
                                               "platform", "model", "os_version", "app_version"}));
    EXPECT_EQ(fields["installation_key"], installation.key);
    EXPECT_EQ(fields["platform"], "linux");
    EXPECT_EQ(fields["os_version"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(fields["app_version"], "1.2.3");
}

TEST_F(PlatformInstallationTest, TheModelIsThePrettyNameElseTheHostNameElseTheProduct) {
    struct Case {
        const char* name;
        std::optional<std::string> machineInfo;
        std::string hostName;
        std::string expected;
    };
    const std::string longName(200, 'n');
    const Case cases[] = {
        {"quoted pretty name", "CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ada's \\\"Laptop\\\"\"\n", "ada-laptop",
         "Ada's \"Laptop\""},
        {"cut to 120", "PRETTY_HOSTNAME=" + longName + "\n", "ada-laptop", std::string(120, 'n')},
        {"no pretty name", "CHASSIS=laptop\n", " ada-laptop ", "ada-laptop"},
        {"no file, no host name", std::nullopt, "", "ThinkPad X1 Carbon"},
    };
    test::writeFile(sources.productName, "ThinkPad X1 Carbon\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(sources.machineInfo);
        if (c.machineInfo) test::writeFile(sources.machineInfo, *c.machineInfo);
        sources.hostName = c.hostName;
        EXPECT_EQ(readPlatformDeviceProfile("1.2.3", sources).model, c.expected);
    }
    std::filesystem::remove(sources.productName);
    EXPECT_EQ(readPlatformDeviceProfile("1.2.3", sources).model, "linux");
}

TEST_F(PlatformInstallationTest, VersionsAreClippedWithTheirFallbacks) {
    sources.systemVersion = std::string(70, 'v');
    PlatformDeviceProfile profile = readPlatformDeviceProfile(std::string(70, '1'), sources);
    EXPECT_EQ(profile.osVersion, std::string(64, 'v'));
    EXPECT_EQ(profile.appVersion, std::string(64, '1'));
    sources.systemVersion = "  ";
    profile = readPlatformDeviceProfile("", sources);
    EXPECT_EQ(profile.osVersion, "linux");
    EXPECT_EQ(profile.appVersion, "1.0.0");
}

} // namespace
} // namespace orbelle
