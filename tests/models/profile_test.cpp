#include "app/common/errors.h"
#include "app/models/profile.h"
#include "app/models/subscription_info.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include "tests/support/json_literal.h"
#include <sys/stat.h>
#include <zlib.h>

namespace orbelle {
namespace {

namespace fs = std::filesystem;

using test::J;

// Blocks until the coroutine finishes and hands back its result, or rethrows its exception, so the
// plain test bodies can use EXPECT_EQ and EXPECT_THROW on it.
template <class T> T run(QCoro::Task<T> task) {
    return test::waitTask(std::move(task));
}

// ---- subscription headers -------------------------------------------------------------------------

TEST(SubscriptionHeaders, UserInfo) {
    // Keys are trimmed and matched without regard to case, unknown keys are skipped, and the last
    // of two equal keys wins. Values are decimal numbers cut to their integer part, so 2.9e3 gives
    // 2900 and -3.9 gives -3. Text that is no finite decimal number, such as NaN or 0x10, leaves
    // 0, and a figure too large for 64 bits is capped at the maximum.
    struct Case {
        std::optional<std::string> header;
        SubscriptionInfo expected;
    } cases[] = {
        {" Upload=10; download = 2.9e3 ;TOTAL=100; expire=; foo=1", {10, 2900, 100, 0}},
        {std::nullopt, {}},
        {"upload 10; download", {}},
        {"upload=abc; download=5", {0, 5, 0, 0}},
        {"upload=1; upload=7", {7, 0, 0, 0}},
        {"total=-3.9; expire=1700000000", {0, 0, -3, 1700000000}},
        {"upload=NaN; download=Infinity; total=0x10", {}},
        {"total=99999999999999999999", {0, 0, std::numeric_limits<std::int64_t>::max(), 0}},
        {"download==5", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.expected) << c.header.value_or("<none>");
    // The JSON form follows the same idea: a fraction is cut, and a null or missing figure becomes
    // 0.
    EXPECT_EQ(fromJson<SubscriptionInfo>(J(R"({"upload": 1.9, "total": null})")),
              (SubscriptionInfo{1, 0, 0, 0}));
}

TEST(SubscriptionHeaders, DispositionFileName) {
    // A usable `filename*` wins over `filename` wherever it stands in the header. It is given up
    // when the '' marker is missing, a percent escape is malformed, the bytes are not valid UTF-8,
    // or nothing is left once control bytes are dropped; then the plain name serves. Just the
    // first '' after the charset is a separator, so a''b keeps its own quotes.
    struct Case {
        std::optional<std::string> header;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"attachment", std::nullopt},
        {"attachment; filename=plain.yaml", "plain.yaml"},
        {R"(attachment; filename="my sub.yaml")", "my sub.yaml"},
        {R"(attachment; filename="a\"b.yaml"; size=3)", "a\"b.yaml"},
        {"attachment; FileName=upper.yaml", "upper.yaml"},
        {"attachment; filename*=UTF-8''%E4%B8%AD%E6%96%87.yaml", "\u4E2D\u6587.yaml"},
        {R"(attachment; filename="fallback.yaml"; filename*=UTF-8''%F0%9F%9A%80)", "\U0001F680"},
        {R"(attachment; filename*=no-marker.yaml; filename="fallback.yaml")", "fallback.yaml"},
        {R"(attachment; filename*=UTF-8''bad%ZZ; filename="fallback.yaml")", "fallback.yaml"},
        {R"(attachment; filename*=UTF-8''%FF%FE; filename="fallback.yaml")", "fallback.yaml"},
        {"attachment; filename*=UTF-8''a''b", "a''b"},
        // Control bytes from the server never reach the name.
        {"attachment; filename*=UTF-8''a%00b%0A%1Bc%7F.yaml", "abc.yaml"},
        {std::string("attachment; filename=\"t\tab\x7F\x01.yaml\""), "tab.yaml"},
        {R"(attachment; filename="fallback.yaml"; filename*=UTF-8''%0D%0A)", "fallback.yaml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getFileNameForDisposition(c.header), c.expected) << c.header.value_or("<none>");
}

// Compresses in a single call. `windowBits` chooses the wrapper: 15 gives a zlib stream, and
// adding 16 gives gzip.
QByteArray deflated(const QByteArray& plain, int windowBits) {
    // The zeroed struct matters: with null allocator fields zlib falls back to its own memory
    // functions.
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings made by `deflateInit2`, so it can be asked for just after
    // that call. With a buffer of at least this size, one `deflate` with Z_FINISH completes the
    // stream without a loop.
    QByteArray out(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(plain.size()))) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    // The buffer was sized for the worst case; `total_out` is the number of bytes really written,
    // and the rest would be trailing zeros after the stream.
    out.resize(static_cast<qsizetype>(s.total_out));
    deflateEnd(&s);
    return out;
}

TEST(SubscriptionHeaders, UnlabelledCompression) {
    const QByteArray plain = QByteArray("proxies: []\n").repeated(5000);
    const QByteArray gzip = deflated(plain, 15 + 16);
    const QByteArray zlib = deflated(plain, 15);
    EXPECT_EQ(decompressUnlabeled(gzip), plain);
    EXPECT_EQ(decompressUnlabeled(zlib), plain);
    EXPECT_EQ(decompressUnlabeled(plain), plain);
    // A body that merely resembles compressed data comes back unchanged. The samples include a
    // lone first gzip byte, a gzip signature with text behind it, a stream cut in half, and a
    // valid zlib header (0x789c is a multiple of 31) followed by garbage.
    for (const QByteArray& untouched :
         {QByteArray("\x1f"), QByteArray("\x1f\x8bnot gzip at all"), gzip.left(gzip.size() / 2),
          QByteArray("x\x9c garbage"), QByteArray("xy")})
        EXPECT_EQ(decompressUnlabeled(untouched), untouched);
}

// A few megabytes of gzip may unpack to gigabytes: the update fails with a clear message instead.
TEST(SubscriptionHeaders, UnpackedBodyIsBounded) {
    // One byte above the limit, all zeros, shrinks to under a megabyte, so a check on the
    // downloaded size alone would let it through.
    const QByteArray bomb = deflated(QByteArray(kMaxUnpackedBody + 1, '\0'), 15 + 16);
    ASSERT_LT(bomb.size(), 1024 * 1024);
    EXPECT_THROW(
        {
            try {
                decompressUnlabeled(bomb);
            } catch (const MessageException& e) {
                EXPECT_STREQ(e.what(), "The downloaded profile is larger than 64 MB once unpacked");
                // Rethrown so that EXPECT_THROW still sees the exception after its text has been
                // compared.
                throw;
            }
        },
        MessageException);
    // The limit is inclusive: a body of exactly `kMaxUnpackedBody` bytes unpacks in full. This one
    // uses the zlib wrapper, the one above gzip.
    const QByteArray justFits = deflated(QByteArray(kMaxUnpackedBody, 'a'), 15);
    EXPECT_EQ(decompressUnlabeled(justFits).size(), kMaxUnpackedBody);
}

// ---- the record ---------------------------------------------------------------------------------

TEST(ProfileRecord, JsonFormAndDefaults) {
    // The interval is stored in microseconds, so 3600000000 is one hour. These two keys are enough
    // for a record; the others fall back to their defaults.
    auto p = fromJson<Profile>(J(R"({"id": 12.7, "autoUpdateDuration": 3600000000})"));
    EXPECT_EQ(p.id, 12);
    EXPECT_EQ(p.type, ProfileType::file);
    EXPECT_EQ(p.autoUpdateDuration, std::chrono::hours{1});
    EXPECT_TRUE(p.autoUpdate);
    EXPECT_EQ(p.extendType, ExtendType::standard);
    EXPECT_EQ(p.overrides, ProfileOverrides{});
    // The first two rows each lack one of the required keys. The others have both and fail on an
    // unknown enum name or a number where text belongs.
    for (const char* bad : {R"({"autoUpdateDuration": 1})", R"({"id": 1})",
                            R"({"id": 1, "autoUpdateDuration": 1, "type": "ftp"})",
                            R"({"id": 1, "autoUpdateDuration": 1, "extendType": "lua"})",
                            R"({"id": 1, "autoUpdateDuration": 1, "label": 3})"})
        EXPECT_THROW(fromJson<Profile>(J(bad)), JsonReadError) << bad;

    Profile full = Profile::normal("Work", "https://sub.example/x?token=1");
    full.currentGroupName = "Proxy";
    full.ageSecretKey = "AGE-SECRET-KEY-1XYZ";
    full.lastUpdateDate = fromEpochMilliseconds(1704067200123);
    full.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    full.selectedMap = {{"Proxy", "HK 01"}};
    full.unfoldSet = {"b", "a"};
    full.extendType = ExtendType::script;
    full.scriptId = 9;
    full.matchTarget = "DIRECT";
    full.order = 2;
    full.overrides.dns.enable = true;
    Json written = toJson(full);
    std::vector<std::string> keys;
    for (const auto& [k, v] : written.items())
        keys.push_back(k);
    // The list pins names and order of the written keys, so renaming or moving a field in the
    // record shows up here.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "type", "label", "currentGroupName", "url", "ageSecretKey", "lastUpdateDate",
                        "autoUpdateDuration", "subscriptionInfo", "autoUpdate", "selectedMap", "unfoldSet",
                        "extendType", "scriptId", "matchTarget", "order", "overrides"}));
    EXPECT_EQ(written["autoUpdateDuration"], 86400000000LL);
    EXPECT_EQ(written["type"], "url");
    // The trip goes through text rather than the `Json` object, so the values must also survive
    // being printed and parsed.
    EXPECT_EQ(fromJson<Profile>(Json::parse(written.dump())), full);
    EXPECT_EQ(
        fromJson<Profile>(J(R"({"id": 1, "autoUpdateDuration": 1, "unfoldSet": ["a", "a", "b"]})")).unfoldSet,
        (std::set<std::string>{"a", "b"}));

    const std::string text = toString(full);
    EXPECT_EQ(text.find("AGE-SECRET-KEY"), std::string::npos);
    EXPECT_NE(text.find("ageSecretKey: ***"), std::string::npos);
    EXPECT_NE(text.find("autoUpdateDuration: 24:00:00.000000"), std::string::npos);
}

TEST(ProfileRecord, DamagedOverridesAreSalvaged) {
    // Inside `overrides` a value of the wrong type costs just that value: "x" for `enable` is
    // dropped while the valid `ipv6` beside it is kept. At the top level such a mistake refuses
    // the whole profile.
    auto p = fromJson<Profile>(
        J(R"({"id": 1, "autoUpdateDuration": 1, "overrides": {"dns": {"enable": "x", "ipv6": true}}})"));
    EXPECT_TRUE(p.overrides.dns.ipv6);
    EXPECT_FALSE(p.overrides.dns.enable);
}

TEST(ProfileRecord, NewProfilesAndLabels) {
    Profile file = Profile::normal();
    EXPECT_EQ(file.type, ProfileType::file);
    EXPECT_EQ(file.label, "");
    EXPECT_TRUE(file.autoUpdate);
    EXPECT_EQ(file.autoUpdateDuration.count(), 86400000000LL);
    EXPECT_EQ(file.subscriptionInfo, std::nullopt);
    EXPECT_NE(Profile::normal().id, file.id);
    EXPECT_EQ(file.defaultLabel(), std::to_string(file.id));
    EXPECT_EQ(file.updatingKey(), "profile_" + std::to_string(file.id));

    // Without a label the host of the address is shown, leaving out port, path and query. A label
    // of spaces counts as none, and `realLabel` trims the others.
    Profile sub = Profile::normal(std::nullopt, "https://sub.example.com:8443/path/x?token=abc");
    EXPECT_EQ(sub.type, ProfileType::url);
    EXPECT_EQ(sub.defaultLabel(), "sub.example.com");
    sub.label = "   ";
    EXPECT_EQ(sub.realLabel(), "sub.example.com");
    sub.label = " Mine ";
    EXPECT_EQ(sub.realLabel(), "Mine");
    EXPECT_EQ(Profile::normal(std::nullopt, "file:///etc/x").type, ProfileType::url);
}

TEST(ProfileRecord, ListOperations) {
    Profile a = Profile::normal("Home"), b = Profile::normal("Work"), c = Profile::normal("Home");
    std::vector<Profile> list{a, b};
    EXPECT_EQ(getProfile(list, b.id), b);
    EXPECT_EQ(getProfile(list, std::nullopt), std::nullopt);
    EXPECT_EQ(getProfile(list, 5), std::nullopt);
    EXPECT_EQ(optimizeLabel(list, a).label, "Home"); // only the profile itself has it
    // `c` is not in the list, and its label belongs to a profile with another id, so it gets a
    // changed label that still begins with "Home". The id has to stay the same, since it also
    // names the stored file.
    Profile renamed = optimizeLabel(list, c);
    EXPECT_NE(renamed.label, "Home");
    EXPECT_TRUE(renamed.label.starts_with("Home")) << renamed.label;
    EXPECT_EQ(renamed.id, c.id);
}

// ---- download -> validate -> store ------------------------------------------------------------

struct ProfileFlowTest : ::testing::Test {
    // Neither object is passed to the profile code, which picks up the home directory and the time
    // on its own, so both have to live as long as the test does.
    test::TestHome home;
    test::FakeClock clock;
    int downloads = 0;
    // One entry per validator call, in the form content|key, taken before the file is rewritten.
    std::vector<std::string> validated;

    fs::path profileFile(const Profile& p) {
        return home.home() / "profiles" / (std::to_string(p.id) + ".yaml");
    }
    fs::path staging() { return home.home() / "tmp"; }
    // The directory may not have been created yet. That counts as empty and has to be tested
    // first, since `fs::is_empty` throws on a missing path.
    bool stagingEmpty() { return !fs::exists(staging()) || fs::is_empty(staging()); }

    // The captures of a coroutine lambda live in the closure, not in the coroutine frame, so the
    // closure must outlive the task. The tests meet this by waiting for the task in the same
    // statement that receives the closure.
    FileDownload serving(QByteArray body, std::vector<std::pair<std::string, std::string>> headers) {
        return [this, body, headers](std::string) -> QCoro::Task<FileResponse> {
            ++downloads;
            co_return FileResponse{body, headers};
        };
    }
    // Accepts and rewrites the file as a core would after decrypting it, checking how it was created.
    ProfileValidator rewriting(std::string replacement, std::optional<std::string> refusal = std::nullopt) {
        return [this, replacement, refusal](std::string path,
                                            std::string key) -> QCoro::Task<std::optional<std::string>> {
            // The path must name a file with mode 0600 directly inside the staging directory,
            // which itself has mode 0700, so other users cannot read the content while it waits.
            // The mask 0777 removes the file type bits before comparing.
            struct stat st {};
            EXPECT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(fs::path(path).parent_path(), staging());
            EXPECT_EQ(::stat(staging().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            validated.push_back(test::readFile(path) + "|" + key);
            // The rewrite happens before any refusal is returned, so a refused update leaves
            // changed content in staging that must still be cleaned up.
            test::writeFile(path, replacement);
            co_return refusal;
        };
    }
};

TEST_F(ProfileFlowTest, UpdateStoresTheValidatedFile) {
    Profile p = Profile::normal(std::nullopt, "https://sub.example/t");
    p.ageSecretKey = "KEY";
    // The body is gzip (31 is 15 + 16) and no header says so. The validator must nevertheless see
    // the plain word "encrypted".
    auto download =
        serving(deflated("encrypted", 31), {{"Content-Disposition", "attachment; filename=\"Sub A\""},
                                            {"Subscription-Userinfo", "upload=1; download=2; total=30"}});
    Profile updated = run(p.update(download, rewriting("decrypted: true")));
    EXPECT_EQ(validated, std::vector<std::string>{"encrypted|KEY"});
    // What ends up in the profile directory is the validator's output, not the downloaded bytes.
    EXPECT_EQ(test::readFile(profileFile(p)), "decrypted: true");
    EXPECT_EQ(updated.label, "Sub A");
    EXPECT_EQ(updated.subscriptionInfo, (SubscriptionInfo{1, 2, 30, 0}));
    EXPECT_EQ(updated.lastUpdateDate, clock.now());
    EXPECT_TRUE(stagingEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(profileFile(p).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A named profile keeps its name; no header gives all-zero figures and the host stays a fallback.
    p.label = "Mine";
    updated = run(p.update(serving("v2", {}), rewriting("v2")));
    EXPECT_EQ(updated.label, "Mine");
    EXPECT_EQ(updated.subscriptionInfo, SubscriptionInfo{});
    p.label = "";
    EXPECT_EQ(run(p.update(serving("v3", {}), rewriting("v3"))).label, "sub.example");
}

TEST_F(ProfileFlowTest, RefusalAndFailuresKeepTheOldFileAndLeaveNoTemporaryFile) {
    Profile p = Profile::normal("Mine", "https://sub.example/t");
    test::writeFile(profileFile(p), "old: true");

    try {
        // The staged copy already holds "decrypted secret" when the refusal arrives. The old file
        // must be untouched, and the refusal text becomes the message of the exception.
        run(p.update(serving("secret plain text", {}), rewriting("decrypted secret", "profile is invalid")));
        ADD_FAILURE() << "no refusal";
    } catch (const MessageException& e) {
        EXPECT_EQ(e.message(), "profile is invalid");
    }
    EXPECT_EQ(test::readFile(profileFile(p)), "old: true");
    EXPECT_TRUE(stagingEmpty());

    // The unreachable `co_return` is what makes this lambda a coroutine. The exception is then
    // kept in the task and surfaces when it is awaited, not at the call. `failing` below works the
    // same way.
    ProfileValidator throwing = [](std::string, std::string) -> QCoro::Task<std::optional<std::string>> {
        throw std::runtime_error("core gone");
        co_return std::nullopt;
    };
    EXPECT_THROW(run(p.saveFile("new", throwing)), std::runtime_error);
    EXPECT_EQ(test::readFile(profileFile(p)), "old: true");
    EXPECT_TRUE(stagingEmpty());

    FileDownload failing = [](std::string) -> QCoro::Task<FileResponse> {
        throw RequestException(RequestFailureKind::connectionError);
        co_return FileResponse{};
    };
    EXPECT_THROW(run(p.update(failing, rewriting("x"))), RequestException);
    EXPECT_EQ(test::readFile(profileFile(p)), "old: true");
    EXPECT_TRUE(stagingEmpty());
}

TEST_F(ProfileFlowTest, CheckAndUpdateOnlyFetchesMissingSubscriptions) {
    // A profile of type file has nowhere to download from, so the result is empty and no file
    // appears, even though none exists yet.
    Profile file = Profile::normal("Local");
    EXPECT_EQ(run(file.checkAndUpdateAndCopy(serving("x", {}), rewriting("x"))), std::nullopt);
    EXPECT_FALSE(fs::exists(profileFile(file)));

    Profile sub = Profile::normal("Sub", "https://sub.example/t");
    // An existing file is enough to skip the download, whatever its content. The count of 0 below
    // covers this call and the one before it.
    test::writeFile(profileFile(sub), "kept");
    EXPECT_EQ(run(sub.checkAndUpdateAndCopy(serving("x", {}), rewriting("x"))), std::nullopt);
    EXPECT_EQ(downloads, 0);

    fs::remove(profileFile(sub));
    auto updated = run(sub.checkAndUpdateAndCopy(serving("fresh", {}), rewriting("fresh")));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->lastUpdateDate, clock.now());
    EXPECT_EQ(test::readFile(profileFile(sub)), "fresh");
    EXPECT_EQ(downloads, 1);

    // The file getter creates an empty file when there is none.
    EXPECT_EQ(run(file.file()), profileFile(file));
    EXPECT_EQ(test::readFile(profileFile(file)), "");
}

} // namespace
} // namespace orbelle
