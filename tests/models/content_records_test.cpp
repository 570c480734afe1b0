/*
 * Checks the records for rule providers, icon sets, hot keys, DAV settings and scripts, first as
 * plain values and JSON, then as files on disk. The file tests run coroutines to their end with
 * waitTask and look at the result below a test home directory, with a fake clock supplying the
 * expected update time. The password tests depend on the mask in force: a value can be read back
 * only under the mask it was written with. Malformed input is expected to give either a specific
 * exception or a defined fallback, depending on the field.
 */
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/models/content_records.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_home.h"

#include <sys/stat.h>
#include <utime.h>

#include "tests/support/json_literal.h"
#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::J;

TEST(ClashProviderRecord, CacheFileAndDefinition) {
    ClashProvider p{7,           "ads", "https://u", RuleProviderBehavior::domain, RuleProviderFormat::yaml,
                    std::nullopt};
    EXPECT_EQ(p.fileName(), toMd5("7@https://u"));
    ClashProvider other = p;
    other.id = 8;
    EXPECT_NE(other.fileName(), p.fileName());
    EXPECT_EQ(p.updatingKey(), "rule_provider_7");
    EXPECT_TRUE(p.isRemote());

    // A yaml provider with domain behavior counts as compiled, so its definition names the mrs
    // format and not its own yaml. The classical one below keeps its text format.
    EXPECT_TRUE(p.isCompiled());
    EXPECT_EQ(p.definition("/c/x.mrs"),
              J(R"({"type": "file", "path": "/c/x.mrs", "behavior": "domain", "format": "mrs"})"));
    ClashProvider classical{1, "c", "", RuleProviderBehavior::classical, RuleProviderFormat::text, 3};
    EXPECT_FALSE(classical.isCompiled());
    EXPECT_FALSE(classical.isRemote());
    EXPECT_EQ(classical.definition("p")["format"], "text");
    // A source that is already mrs needs no compiling, so isCompiled is false although the
    // definition still says mrs.
    ClashProvider mrs{1, "m", "u", RuleProviderBehavior::ipcidr, RuleProviderFormat::mrs, std::nullopt};
    EXPECT_FALSE(mrs.isCompiled());
    EXPECT_EQ(mrs.definition("p")["format"], "mrs");
}

TEST(IconSetDocument, KeepsDistinctWebIcons) {
    // Nine entries go in and three come out. Dropped are the local path, the ftp address, the
    // address without a host, the second use of the same URL, the numeric URL and the bare string.
    // The scheme is matched without regard to case, and the URL is kept as it was written.
    auto parsed = parseIconSet(R"({"name": "  Flags ", "icons": [
        {"url": "/local/a.png", "name": "local"},
        {"url": "ftp://h/a.png"},
        {"url": "https:///a.png"},
        {"url": "HTTPS://h.example/x/a.png/", "name": "  "},
        {"url": "HTTPS://h.example/x/a.png/", "name": "dup"},
        {"url": 5}, "text",
        {"url": "http://h.example", "name": 3},
        {"url": "https://h.example/b.svg", "name": " B "}]})");
    EXPECT_EQ(parsed.name, "Flags");
    // A blank name is replaced by the last path segment, a.png, even with a slash after it. An
    // address without a path leaves the name empty, and the numeric name 3 is treated as missing,
    // not as an error.
    EXPECT_EQ(parsed.icons, (std::vector<IconSetIcon>{{"a.png", "HTTPS://h.example/x/a.png/"},
                                                      {"", "http://h.example"},
                                                      {"B", "https://h.example/b.svg"}}));
    EXPECT_EQ(parseIconSet(R"({"icons": [{"url": "https://h/i"}]})").name, "");
    // Names from outside lose their control bytes, whether given or taken from the address.
    const auto control = parseIconSet(
        R"({"name": "\u001b[31mRed\u0000", "icons": [{"url": "https://h/%0Ax%1B.png"}, {"url": "https://h/b", "name": "b\u007f\n"}]})");
    // Only the escape and NUL bytes go; the printable remainder of the sequence, [31m, stays in
    // the name.
    EXPECT_EQ(control.name, "[31mRed");
    // The segment %0Ax%1B.png is percent-decoded before control bytes are removed, which leaves
    // x.png. The URL itself keeps its escapes.
    EXPECT_EQ(control.icons,
              (std::vector<IconSetIcon>{{"x.png", "https://h/%0Ax%1B.png"}, {"b", "https://h/b"}}));

    IconSet set{1, "s", "u", parsed.icons, std::nullopt, std::nullopt};
    // The cover is the URL of the first icon, or an empty string when the set has none.
    EXPECT_EQ(set.cover(), "HTTPS://h.example/x/a.png/");
    EXPECT_EQ(IconSet{}.cover(), "");
    EXPECT_EQ(set.updatingKey(), "icon_set_1");
}

TEST(IconSetDocument, FormatErrors) {
    // Gives the text of the FormatException, or "no error" if parsing succeeds. Another exception
    // type is not caught here and fails the test.
    auto message = [](const char* text) {
        try {
            parseIconSet(text);
        } catch (const FormatException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(R"([{"url": "https://h/a"}])"), "Not an icon set");
    EXPECT_EQ(message(R"({"icons": {}})"), "Not an icon set");
    // Entries that are all unusable give the same error as an empty list, because the check
    // applies to what is left after filtering.
    EXPECT_EQ(message(R"({"icons": [{"url": "ftp://h/a"}, {"name": "x"}]})"), "An icon set without icons");
    EXPECT_EQ(message(R"({"icons": []})"), "An icon set without icons");
    EXPECT_NE(message("not json"), "no error");
    // A number too large for its type, and a document nested past the bound, are malformed too.
    EXPECT_NE(message(R"({"icons": [{"url": "https://h/a", "size": 1e400}]})"), "no error");
    EXPECT_NE(message(("{\"icons\": " + std::string(600, '[') + std::string(600, ']') + "}").c_str()),
              "no error");
}

TEST(HotKeyActionRecord, ReadsWireNamesStrictly) {
    // The key 65.0 is accepted as 65, and the repeated control modifier is kept once.
    auto hk = fromJson<HotKeyAction>(
        J(R"({"action": "proxy", "key": 65.0, "modifiers": ["control", "shift", "control"]})"));
    EXPECT_EQ(hk.action, HotAction::proxy);
    EXPECT_EQ(hk.key, 65);
    EXPECT_EQ(hk.modifiers.values(),
              (std::vector<KeyboardModifier>{KeyboardModifier::control, KeyboardModifier::shift}));
    EXPECT_EQ(toJson(hk), J(R"({"action": "proxy", "key": 65, "modifiers": ["control", "shift"]})"));

    auto bare = fromJson<HotKeyAction>(J(R"({"action": "exit"})"));
    EXPECT_TRUE(bare.modifiers.empty());
    EXPECT_EQ(bare.key, std::nullopt);
    // Absent optional parts are written out, as null for the key and an empty list for the
    // modifiers.
    EXPECT_EQ(toJson(bare), J(R"({"action": "exit", "key": null, "modifiers": []})"));

    // Each message is only a fragment that has to occur somewhere in the error text, so the
    // wording around it may change. A missing action lists the supported values just as an unknown
    // one does.
    struct Case {
        const char* json;
        const char* message;
    } rejected[] = {
        {R"({"key": 1})", "supported values: start, view, mode"},
        {R"({"action": "fly"})", "\"fly\" is not one of the supported values: start, view"},
        {R"({"action": "view", "modifiers": ["hyper"]})", "supported values: alt, capsLock, control"},
        {R"({"action": "view", "modifiers": "control"})", "List"},
    };
    for (const auto& c : rejected) {
        try {
            fromJson<HotKeyAction>(J(c.json));
            // Reached only when the decode did not throw; without it a wrongly accepted document
            // would pass unnoticed.
            ADD_FAILURE() << c.json;
        } catch (const JsonReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

class DavPasswordTest : public ::testing::Test {};

TEST_F(DavPasswordTest, StoredScrambledAndReadBack) {
    DAVProps dav{"https://dav", "me", "pässwörd ✓", "backup.zip"};
    // The same record is encoded twice because each encoding uses a new salt: the two stored texts
    // must differ, yet both must read back to the same password.
    Json first = toJson(dav);
    Json second = toJson(dav);
    const std::string stored = first["password"];
    EXPECT_TRUE(stored.starts_with("v1.")) << stored;
    EXPECT_EQ(stored.find("pässwörd"), std::string::npos);
    // Position 3 skips "v1.", and 25 covers the salt plus the dot after it. Sixteen bytes fill six
    // base64 groups of four characters, so the dot sits at 3 + 24 = 27.
    EXPECT_EQ(stored.substr(3, 25).size(), 25u);
    EXPECT_EQ(stored[3 + 24], '.'); // a 16-byte salt is always 24 characters
    EXPECT_NE(first["password"], second["password"]);
    EXPECT_EQ(fromJson<DAVProps>(first), dav);
    EXPECT_EQ(fromJson<DAVProps>(second), dav);
    // The text form shows *** in place of the password, so printing a record does not reveal it.
    EXPECT_EQ(toString(dav), "DAVProps(uri: https://dav, user: me, password: ***, fileName: backup.zip)");

    // Another installation's mask does not open it.
    ServiceScope other({davPasswordMaskService.overrideWithValue(
        DavPasswordMask{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})});
    EXPECT_NE(fromJson<DAVProps>(first).password, dav.password);
    // The other mask is still in force until the end of the test, so writing and reading agree
    // again.
    Json mine = toJson(dav);
    EXPECT_EQ(fromJson<DAVProps>(mine).password, dav.password);
}

TEST_F(DavPasswordTest, ReadingRules) {
    auto read = [](const char* json) { return fromJson<DAVProps>(J(json)); };
    // The password and the file name may be missing; the uri and the user may not, as the last two
    // checks show.
    auto noPassword = read(R"({"uri": "u", "user": "me"})");
    EXPECT_EQ(noPassword.password, "");
    EXPECT_EQ(noPassword.fileName, "backup.zip");
    EXPECT_EQ(toJson(noPassword)["password"], "");
    // Text without the v1 form is taken as the password itself. A dot alone does not make it
    // scrambled, and neither does another version prefix such as v2.
    EXPECT_EQ(read(R"({"uri": "u", "user": "me", "password": "plain"})").password, "plain");
    EXPECT_EQ(read(R"({"uri": "u", "user": "me", "password": "a.b"})").password, "a.b");
    EXPECT_EQ(read(R"({"uri": "u", "user": "me", "password": "v2.AAAAAAAAAAAAAAAAAAAAAA==.AA=="})").password,
              "v2.AAAAAAAAAAAAAAAAAAAAAA==.AA==");
    // A 15-byte salt and broken base64 both give an empty password, never a rejected record.
    EXPECT_EQ(read(R"({"uri": "u", "user": "me", "password": "v1.AAAAAAAAAAAAAAAAAAAA.AA=="})").password, "");
    EXPECT_EQ(read(R"({"uri": "u", "user": "me", "password": "v1.AAAAAAAAAAAAAAAAAAAAAA==.!!"})").password,
              "");
    EXPECT_THROW(read(R"({"user": "me"})"), JsonReadError);
    EXPECT_THROW(read(R"({"uri": "u"})"), JsonReadError);
}

TEST_F(DavPasswordTest, InvalidUtf8AfterUnscramblingGivesEmpty) {
    // Build a v1 value whose clear bytes are 0xFF under the current mask.
    const auto mask = davPasswordMask();
    QByteArray salt(16, '\0');
    // XORing with mask[0] in advance makes unscrambling yield the byte 0xFF, which cannot occur in
    // UTF-8.
    QByteArray data(1, static_cast<char>(0xFF ^ mask[0]));
    std::string stored = "v1." + salt.toBase64(QByteArray::Base64UrlEncoding).toStdString() + "." +
                         data.toBase64(QByteArray::Base64UrlEncoding).toStdString();
    EXPECT_EQ(detail::unscrambleDavPassword(stored), "");
    // The same construction with the letter A is readable, which shows that the empty result above
    // comes from the invalid UTF-8 and not from a badly formed value.
    data[0] = static_cast<char>('A' ^ mask[0]);
    stored = "v1." + salt.toBase64(QByteArray::Base64UrlEncoding).toStdString() + "." +
             data.toBase64(QByteArray::Base64UrlEncoding).toStdString();
    EXPECT_EQ(detail::unscrambleDavPassword(stored), "A");
}

// ---- files ----------------------------------------------------------------------------------------

namespace fs = std::filesystem;

// GoogleTest creates a new fixture object for each test, so the tests share neither home nor
// clock. The home is constructed first and destroyed last.
struct ContentFilesTest : ::testing::Test {
    test::TestHome home;
    test::FakeClock clock;
};

TEST_F(ContentFilesTest, ProviderFilesLieInTheRuleCache) {
    ClashProvider compiled{
        7, "ads", "https://u", RuleProviderBehavior::domain, RuleProviderFormat::yaml, std::nullopt};
    const fs::path source = home.home() / "providers" / "rules" / compiled.fileName();
    EXPECT_EQ(test::waitTask(compiled.path()), source.string());
    // The core reads the compiled copy, which lies next to the source with .mrs appended. A
    // provider that needs no compiling hands the core the source file itself.
    EXPECT_EQ(test::waitTask(compiled.corePath()), source.string() + ".mrs");
    ClashProvider plain = compiled;
    plain.behavior = RuleProviderBehavior::classical;
    EXPECT_EQ(test::waitTask(plain.corePath()), test::waitTask(plain.path()));

    // A file that does not exist yet gives no info; it is not an error.
    EXPECT_EQ(test::waitTask(compiled.fileInfo()), std::nullopt);
    test::writeFile(source, "12345");
    auto info = test::waitTask(compiled.fileInfo());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 5);
    EXPECT_TRUE(info->lastModified);
    // A file system that keeps no time reports the epoch: the size stays, the time goes.
    utimbuf epoch{0, 0};
    ASSERT_EQ(::utime(source.c_str(), &epoch), 0);
    EXPECT_EQ(test::waitTask(compiled.fileInfo()), (FileInfo{5, std::nullopt}));
}

TEST_F(ContentFilesTest, ScriptSaveAndUpdate) {
    Script script{41, "rewrite", fromEpochSeconds(1), std::nullopt, std::nullopt};
    EXPECT_EQ(script.updatingKey(), "script_41");
    const fs::path file = home.home() / "scripts" / "41.js";
    // The scripts directory must be missing at this point, since the test relies on save creating
    // it.
    ASSERT_FALSE(fs::exists(file.parent_path()));
    Script saved = test::waitTask(script.save("function main(c) { return c; }"));
    EXPECT_EQ(test::readFile(file), "function main(c) { return c; }");
    // The returned record carries the time of the save, taken from the fake clock, in place of the
    // earlier epoch second 1.
    EXPECT_EQ(saved.lastUpdateTime, clock.now());
    EXPECT_EQ(saved.label, "rewrite");

    int downloads = 0;
    // The coroutine reaches the counter through the lambda object, not through its own frame, so
    // download has to outlive each task started from it. The URL is taken by value and so lives in
    // the frame.
    TextDownload download = [&downloads](std::string url) -> QCoro::Task<std::optional<std::string>> {
        ++downloads;
        if (url == "https://empty") co_return std::nullopt;
        co_return "// from " + url;
    };
    // Without a URL, update throws before it calls the download function, which the count of 0
    // confirms.
    EXPECT_THROW(test::waitTask(script.update(download)), std::logic_error);
    EXPECT_EQ(downloads, 0);
    script.url = "https://s/x.js";
    test::waitTask(script.update(download));
    EXPECT_EQ(test::readFile(file), "// from https://s/x.js");
    // A download that yields nothing still overwrites the file: the earlier content is gone and an
    // empty script is left.
    script.url = "https://empty";
    test::waitTask(script.update(download));
    EXPECT_EQ(test::readFile(file), "");
    EXPECT_EQ(toJson(saved)["lastUpdateTime"], toIso8601(clock.now()));
}

} // namespace
} // namespace orbelle
