/*
 * Checks the rules for a platform configuration document without files or signatures: parsing and
 * field validation, the command line argument that names a file, the digest, and the built-in
 * document. Most validation tests start from one valid document, change a single thing and compare
 * the exact message of the FormatException, so rewording a message breaks them. Limits are tested
 * in pairs, the last accepted value and the first refused one. The digest tests matter to the
 * loader, which compares digests to tell a reformatted document from a changed one.
 */
#include "app/common/errors.h"
#include "app/platform/builtin_platform_config.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_config_loader.h"
#include "app/platform/platform_crypto.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orbelle {
namespace {

const std::string kConfigTestKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="; // 32 bytes

// Builds either kind of key entry. A verification key names its algorithm and has
// public_key_base64; a decryption key has key_base64 and no algorithm, because that one stands
// beside the key list in the decryption object.
Json configTestKey(const std::string& id, bool ed25519 = true, const std::string& key = kConfigTestKey) {
    Json entry = {{"id", id}};
    if (ed25519) entry["algorithm"] = "Ed25519";
    entry[ed25519 ? "public_key_base64" : "key_base64"] = key;
    return entry;
}

// The ids differ (k0, k1 and so on), so a list of nine is refused for its length and not for a
// repeated id.
Json configTestKeyList(int count) {
    Json keys = Json::array();
    for (int i = 0; i < count; ++i)
        keys.push_back(configTestKey("k" + std::to_string(i)));
    return keys;
}

// Every host is different, which keeps the removal of duplicates from influencing the test of the
// list limit.
Json configTestOriginList(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back("https://a" + std::to_string(i) + ".example");
    return list;
}

// The valid starting point: it has every required section as well as discovery sources with their
// keys. It must stay acceptable, since a second fault in it could hide the message a case is
// waiting for. Each call returns a new document that the caller may change freely.
Json configTestDocument() {
    return {
        {"schema_version", 1},
        {"platform_id", "orbelle-test"},
        {"config_version", 3},
        {"api", {{"origins", {"https://api1.orbelle.example", "https://api2.orbelle.example"}}}},
        {"discovery",
         {{"sources", {"https://boot.orbelle.example/bootstrap.json"}},
          {"verification_keys", {configTestKey("disc-1")}},
          {"decryption", {{"algorithm", "AES-256-GCM"}, {"keys", {configTestKey("aes-1", false)}}}}}},
        {"configuration_verification_keys", {configTestKey("conf-1")}},
    };
}

// Returns an empty text for an accepted document, which is what an empty error in ConfigCase
// stands for. Only FormatException is turned into text; another type, such as one from the JSON
// library, escapes and fails the test.
std::string configTestError(const Json& document) {
    try {
        PlatformConfig::fromJson(document);
    } catch (const FormatException& e) {
        return e.what();
    }
    return "";
}

// One change to the valid document and the message it must lead to. The edit works in place and
// may also remove fields.
struct ConfigCase {
    const char* name;
    std::function<void(Json&)> edit;
    std::string error; // empty: accepted
};

TEST(PlatformConfigRecord, ChecksEveryRuleWithItsMessage) {
    // One message covers schema, id and version alike, so only the case name shown by the trace
    // tells which of the three went wrong.
    const std::string identity = "Invalid platform configuration identity";
    const std::string https = "Invalid platform HTTPS URL";
    const std::string priv = "Private platform destinations are forbidden";
    const std::vector<ConfigCase> cases = {
        {"valid", [](Json&) {}, ""},
        {"schema 2", [](Json& d) { d["schema_version"] = 2; }, identity},
        {"schema missing", [](Json& d) { d.erase("schema_version"); }, identity},
        {"id starting with a dot", [](Json& d) { d["platform_id"] = ".orbelle"; }, identity},
        {"id starting with a dash", [](Json& d) { d["platform_id"] = "-orbelle"; }, identity},
        {"id of 80", [](Json& d) { d["platform_id"] = std::string(80, 'a'); }, ""},
        {"id of 81", [](Json& d) { d["platform_id"] = std::string(81, 'a'); }, identity},
        {"id with a slash", [](Json& d) { d["platform_id"] = "a/b"; }, identity},
        {"id not text", [](Json& d) { d["platform_id"] = 5; }, identity},
        {"version 0", [](Json& d) { d["config_version"] = 0; }, identity},
        {"version negative", [](Json& d) { d["config_version"] = -4; }, identity},
        {"version a fraction", [](Json& d) { d["config_version"] = 2.5; }, identity},
        {"version 1.0", [](Json& d) { d["config_version"] = 1.0; }, identity},
        {"version past 64 bits", [](Json& d) { d["config_version"] = 18446744073709551615ull; }, identity},
        {"version as text", [](Json& d) { d["config_version"] = "3"; }, identity},
        {"api not an object", [](Json& d) { d["api"] = Json::array(); }, "Expected a platform JSON object"},
        {"api missing", [](Json& d) { d.erase("api"); }, "Expected a platform JSON object"},
        {"discovery not an object", [](Json& d) { d["discovery"] = 1; }, "Expected a platform JSON object"},
        {"decryption not an object", [](Json& d) { d["discovery"]["decryption"] = "x"; },
         "Expected a platform JSON object"},
        {"prefix given", [](Json& d) { d["api"]["path_prefix"] = "/api/v1/"; }, ""},
        {"prefix of another version", [](Json& d) { d["api"]["path_prefix"] = "/api/v2/"; },
         "Unsupported platform API path prefix"},
        {"prefix without slash", [](Json& d) { d["api"]["path_prefix"] = "/api/v1"; },
         "Unsupported platform API path prefix"},
        {"no origins", [](Json& d) { d["api"]["origins"] = Json::array(); },
         "No platform API origins configured"},
        {"origins missing", [](Json& d) { d["api"].erase("origins"); }, "Invalid platform URL list"},
        {"origins not a list", [](Json& d) { d["api"]["origins"] = "https://a.example"; },
         "Invalid platform URL list"},
        {"origin not text", [](Json& d) { d["api"]["origins"] = {7}; }, "Invalid platform URL"},
        {"plain http", [](Json& d) { d["api"]["origins"] = {"http://a.example"}; }, https},
        {"user info", [](Json& d) { d["api"]["origins"] = {"https://u:p@a.example"}; }, https},
        {"query", [](Json& d) { d["api"]["origins"] = {"https://a.example/?x=1"}; }, https},
        {"fragment", [](Json& d) { d["api"]["origins"] = {"https://a.example/#f"}; }, https},
        {"origin with a path", [](Json& d) { d["api"]["origins"] = {"https://a.example/api"}; }, https},
        {"no host", [](Json& d) { d["api"]["origins"] = {"https:///x"}; }, https},
        {"no authority", [](Json& d) { d["api"]["origins"] = {"https:a.example"}; }, https},
        {"a blank", [](Json& d) { d["api"]["origins"] = {"https://a.example /"}; }, https},
        {"source with a path",
         [](Json& d) { d["discovery"]["sources"] = {"https://a.example/x/bootstrap.json"}; }, ""},
        {"source over http", [](Json& d) { d["discovery"]["sources"] = {"http://a.example/b.json"}; }, https},
        {"sources without verification keys", [](Json& d) { d["discovery"].erase("verification_keys"); },
         "Discovery sources require verification keys"},
        {"verification keys without sources", [](Json& d) { d["discovery"].erase("sources"); }, ""},
        {"decryption keys without algorithm",
         [](Json& d) { d["discovery"]["decryption"].erase("algorithm"); },
         "Unsupported discovery encryption"},
        {"decryption with another algorithm",
         [](Json& d) { d["discovery"]["decryption"]["algorithm"] = "AES-128-GCM"; },
         "Unsupported discovery encryption"},
        {"decryption absent", [](Json& d) { d["discovery"].erase("decryption"); }, ""},
        {"key list not a list", [](Json& d) { d["configuration_verification_keys"] = Json::object(); },
         "Invalid platform key list"},
        {"nine keys", [](Json& d) { d["configuration_verification_keys"] = configTestKeyList(9); },
         "Invalid platform key list"},
        {"eight keys", [](Json& d) { d["configuration_verification_keys"] = configTestKeyList(8); }, ""},
        {"key entry not an object", [](Json& d) { d["configuration_verification_keys"] = {"x"}; },
         "Expected a platform JSON object"},
        {"repeated key id",
         [](Json& d) {
             // Both entries are valid taken alone; only the repeated id makes the list invalid.
             d["configuration_verification_keys"] = {configTestKey("a"), configTestKey("a")};
         },
         "Invalid platform key"},
        {"key id with a blank",
         [](Json& d) { d["configuration_verification_keys"] = Json::array({configTestKey("a b")}); },
         "Invalid platform key"},
        {"wrong algorithm", [](Json& d) { d["configuration_verification_keys"][0]["algorithm"] = "ed25519"; },
         "Invalid platform key"},
        {"key field not text",
         [](Json& d) { d["configuration_verification_keys"][0]["public_key_base64"] = 1; },
         "Invalid platform key"},
        {"31-byte key",
         [](Json& d) {
             // Json::array makes the single entry a list for certain. A lone Json value in plain
             // braces may be taken as a copy of that value instead, and the case would then fail
             // for not being a list.
             d["configuration_verification_keys"] =
                 Json::array({configTestKey("a", true, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==")});
         },
         "Platform keys must contain 32 bytes"},
        {"key not base64",
         [](Json& d) {
             // Text that is not base64 gets the decoder's message, unlike the 31-byte key, which
             // decodes well and fails the length check afterwards.
             d["configuration_verification_keys"] = Json::array({configTestKey("a", true, "$$$$")});
         },
         "Invalid base64 data"},
        {"64 URLs", [](Json& d) { d["api"]["origins"] = configTestOriginList(64); }, ""},
        {"65 URLs", [](Json& d) { d["api"]["origins"] = configTestOriginList(65); },
         "Invalid platform URL list"},
        {"URL of 2,048",
         [](Json& d) { d["discovery"]["sources"] = {"https://a.example/" + std::string(2048 - 18, 'p')}; },
         ""},
        {"URL of 2,049",
         [](Json& d) { d["discovery"]["sources"] = {"https://a.example/" + std::string(2049 - 18, 'p')}; },
         "Invalid platform URL"},
        {"legacy origin invalid", [](Json& d) { d["legacy_origins"] = {"https://a.example/path"}; }, https},
        {"website null", [](Json& d) { d["website_origin"] = nullptr; }, ""},
        {"website not text", [](Json& d) { d["website_origin"] = 3; }, "Invalid platform URL"},
        {"website private", [](Json& d) { d["website_origin"] = "https://10.1.2.3"; }, priv},
        {"console origin with a query", [](Json& d) { d["console_origins"] = {"https://c.example?x"}; },
         https},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so that one edit cannot affect the next.
        Json document = configTestDocument();
        c.edit(document);
        EXPECT_EQ(configTestError(document), c.error);
    }
}

TEST(PlatformConfigRecord, KeepsOriginsOriginOnlyAndDropsDuplicates) {
    Json document = configTestDocument();
    // Four entries become three. The first loses its capitals and its trailing slash, the second
    // its port 443, which is the default for https, and the third then equals the first and is
    // dropped. Port 8443 is not the default and stays. The order of first appearance is kept.
    document["api"]["origins"] = {"https://API1.orbelle.example/", "https://api2.orbelle.example:443",
                                  "https://api1.orbelle.example", "https://api3.orbelle.example:8443/"};
    // A null prefix is treated like a missing one and gives the default "/api/v1/".
    document["api"]["path_prefix"] = nullptr;
    document["legacy_origins"] = {"https://Old.orbelle.example/"};
    document["website_origin"] = "https://www.orbelle.example/";
    const PlatformConfig config = PlatformConfig::fromJson(document);
    EXPECT_EQ(config.apiOrigins,
              (std::vector<std::string>{"https://api1.orbelle.example", "https://api2.orbelle.example",
                                        "https://api3.orbelle.example:8443"}));
    EXPECT_EQ(config.apiPathPrefix, "/api/v1/");
    EXPECT_EQ(config.discoverySources,
              (std::vector<std::string>{"https://boot.orbelle.example/bootstrap.json"}));
    // Legacy origins are validated but kept as written, with capital and slash, in contrast to the
    // API origins and the website. Code that compares them with normalized origins has to allow
    // for that.
    EXPECT_EQ(config.legacyOrigins, (std::vector<std::string>{"https://Old.orbelle.example/"}));
    EXPECT_EQ(config.websiteOrigin, "https://www.orbelle.example");
    EXPECT_FALSE(config.supportOrigin);
    ASSERT_EQ(config.discoveryDecryptionKeys.size(), 1u);
    EXPECT_EQ(config.discoveryDecryptionKeys[0].id, "aes-1");
    EXPECT_EQ(config.discoveryDecryptionKeys[0].bytes.size(), 32u);
    // raw keeps the document as it was given, null prefix and duplicates included. The loader's
    // digest is taken from raw, so normalizing it would change the recorded digests.
    EXPECT_EQ(config.raw, document);
}

// An IPv4 address can be written in many ways that resolvers accept, so the test for private hosts
// has to work on the resulting number and not on the text.
TEST(PlatformConfigRecord, SeesPrivateHostsInEverySpelling) {
    const std::vector<std::pair<std::string, bool>> hosts = {
        {"10.0.0.1", true},       {"127.0.0.1", true},      {"169.254.3.4", true},
        {"172.16.0.1", true},     {"172.31.255.255", true}, {"172.32.0.1", false},
        {"192.168.1.1", true},    {"100.64.0.1", true},     {"100.127.255.1", true},
        {"100.128.0.1", false},   {"224.0.0.1", true},      {"255.255.255.255", true},
        {"0.0.0.0", true},        {"8.8.8.8", false},       {"256.1.1.1", true},
        {"[::1]", true},          {"[2001:db8::1]", true},  {"localhost", true},
        {"LOCALHOST", true},      {"a.localhost", true},    {"printer.local", true},
        {"127.1", true},          {"2130706433", true},     {"0x7f.0.0.1", true},
        {"0177.0.0.1", true},     {"0x7f000001", true},     {"localhost.", true},
        {"10.0.0.1.", true},      {"printer.local.", true}, {"10.1", true},
        {"3232235777", true},     {"134744072", false},     {"0x08.0x08.0x08.0x08", false},
        {"99999999999", true},    {"api.example", false},   {"1.2.3.4.5", false},
        {"local.example", false},
    };
    for (const auto& [host, isPrivate] : hosts) {
        SCOPED_TRACE(host);
        Json document = configTestDocument();
        // The host goes through the whole document check, which shows that the URL parser hands
        // over these spellings in a form the host test still recognizes.
        document["api"]["origins"] = {"https://" + host};
        const std::string error = configTestError(document);
        if (isPrivate)
            EXPECT_EQ(error, "Private platform destinations are forbidden");
        else
            EXPECT_EQ(error, "");
    }
    // The URL parser refuses this one first; the host test alone still calls it out of range.
    EXPECT_TRUE(isPrivatePlatformHost("1.2.3.-1"));
}

TEST(PlatformConfigRecord, DecodeLimitsTheTextAndWantsAnObject) {
    const std::string valid = configTestDocument().dump();
    EXPECT_NO_THROW(PlatformConfig::decode(valid));
    std::string padded = valid;
    // Blanks after the opening brace bring the text to exactly 65,536 bytes without changing its
    // meaning, so the limit applies to the raw text, white space included.
    padded.insert(1, std::string(65536 - valid.size(), ' '));
    EXPECT_NO_THROW(PlatformConfig::decode(padded));
    // One more blank makes 65,537 bytes, the first refused size.
    padded.insert(1, " ");
    // The inner handler checks the message and throws again, so that EXPECT_THROW still sees the
    // exception; without the rethrow a correct refusal would count as a failure.
    EXPECT_THROW(
        {
            try {
                PlatformConfig::decode(padded);
            } catch (const FormatException& e) {
                EXPECT_STREQ(e.what(), "Platform configuration exceeds size limit");
                throw;
            }
        },
        FormatException);
    // Each text is valid JSON, but its top level is not an object.
    for (const char* text : {"[1]", "\"x\"", "null"}) {
        try {
            PlatformConfig::decode(text);
            ADD_FAILURE() << text;
        } catch (const FormatException& e) {
            EXPECT_STREQ(e.what(), "Expected a platform JSON object");
        }
    }
    // Broken JSON is reported as FormatException too, so callers need not catch the JSON library's
    // own exception type.
    EXPECT_THROW(PlatformConfig::decode("{\"a\":"), FormatException);

    // 64 levels of nesting are read; one more is refused before parsing. Brackets inside texts
    // do not count.
    Json nested = configTestDocument();
    // These 100 brackets sit inside a string and are part of both texts below. Counting them would
    // already push the first one over the limit.
    nested["extra"] = std::string(100, '[');
    const std::string text = nested.dump();
    // Cuts off the closing brace, appends a member and closes the object again. The document
    // itself is level 1, so 63 brackets reach level 64, and the 64 of the next text reach level
    // 65.
    const std::string at64 =
        text.substr(0, text.size() - 1) + ",\"deep\":" + std::string(63, '[') + std::string(63, ']') + "}";
    EXPECT_NO_THROW(PlatformConfig::decode(at64));
    const std::string at65 =
        text.substr(0, text.size() - 1) + ",\"deep\":" + std::string(64, '[') + std::string(64, ']') + "}";
    try {
        PlatformConfig::decode(at65);
        ADD_FAILURE() << "65 levels decoded";
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "Platform JSON is nested too deeply");
    }
}

TEST(PlatformConfigArgument, ReadsBothFormsAndRefusesMisuse) {
    using Args = std::vector<std::string>;
    // Each row holds the arguments, the value expected and the message expected. As a separate
    // argument, "-p" is a path but "--other" is taken for the next option, so the value is
    // missing; after "=" a leading dash is no problem. Blanks around a path are kept, while a
    // value of blanks alone is refused. In the last row the second use is both repeated and
    // without a value, and the repetition is what gets reported.
    const std::vector<std::tuple<Args, std::optional<std::string>, std::string>> cases = {
        {{}, std::nullopt, ""},
        {{"--verbose", "x"}, std::nullopt, ""},
        {{"--platform-config", "/tmp/p.json"}, "/tmp/p.json", ""},
        {{"--platform-config=/tmp/p.json"}, "/tmp/p.json", ""},
        {{"--platform-config", " p.json "}, " p.json ", ""},
        {{"--platform-config=-x"}, "-x", ""},
        {{"a", "--platform-config", "-p"}, "-p", ""},
        {{"--platform-config"}, std::nullopt, "--platform-config requires a file path"},
        {{"--platform-config", "--other"}, std::nullopt, "--platform-config requires a file path"},
        {{"--platform-config="}, std::nullopt, "--platform-config requires a file path"},
        {{"--platform-config", "  "}, std::nullopt, "--platform-config requires a file path"},
        {{"--platform-config=\t"}, std::nullopt, "--platform-config requires a file path"},
        {{"--platform-config", "a", "--platform-config=b"},
         std::nullopt,
         "Duplicate --platform-config argument"},
        {{"--platform-config=a", "--platform-config", "b"},
         std::nullopt,
         "Duplicate --platform-config argument"},
        {{"--platform-config=a", "--platform-config"}, std::nullopt, "Duplicate --platform-config argument"},
    };
    for (const auto& [args, value, error] : cases) {
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args.front());
        // A row that expects an error but returns normally fails at the second check in this
        // block, since its error is not empty.
        try {
            EXPECT_EQ(platformConfigArgument(args), value);
            EXPECT_EQ(error, "");
        } catch (const FormatException& e) {
            EXPECT_EQ(e.what(), error);
        }
    }
}

TEST(PlatformConfigDigest, IsCanonicalAcrossFormattingAndKeyOrder) {
    // The two texts differ in white space, in key order at both object levels, and in writing the
    // accented letter once as an escape and once directly. Their parsed values are equal, so their
    // digests must be too.
    const Json a = Json::parse(R"({"b":1,"a":{"y":[3,{"q":"\u00e9","p":null}],"x":true},"c":"t\"\\\n"})");
    const Json b = Json::parse(
        "{ \"c\" : \"t\\\"\\\\\\n\",\n \"a\": {\"x\": true, \"y\": [3, {\"p\": null, \"q\": \"é\"}]},"
        " \"b\": 1 }");
    EXPECT_EQ(platformConfigDigest(a), platformConfigDigest(b));
    // Guards against a digest that ignores its input, which would satisfy the equality above.
    EXPECT_NE(platformConfigDigest(a), platformConfigDigest(Json::parse(R"({"b":2})")));
    // UTF-16 order: U+1F600 (a surrogate pair from 0xD83D) sorts before U+FF21, unlike in UTF-8.
    EXPECT_EQ(canonicalPlatformJson(Json::parse("{\"\uff21\":1,\"\U0001f600\":[2,{\"b\":0,\"a\":1}]}")),
              "{\"\U0001f600\":[2,{\"a\":1,\"b\":0}],\"\uff21\":1}");
    EXPECT_EQ(platformConfigDigest(Json::parse(R"({"a":[]})")).size(), 64u);
}

TEST(BuiltInPlatformConfig, DecodesAsAConfigurationOfReservedHosts) {
    // Decoding has to succeed for whichever configuration is built in, because the loader falls
    // back to it.
    const std::string text = test::runTask(builtInPlatformConfigText());
    const PlatformConfig config = PlatformConfig::decode(text);
    // Signed files are verified with the keys of the built-in configuration; with an empty list no
    // signed file could be accepted.
    EXPECT_FALSE(config.configurationVerificationKeys.empty());
    // GTEST_SKIP leaves the test here, so the checks above hold for every deployment and those
    // below only for the repository's default document. Changing that document means changing
    // these numbers as well, the version among them.
    if (!builtInPlatformConfigIsRepositoryDefault()) GTEST_SKIP() << "a deployment's own configuration";
    EXPECT_EQ(config.configVersion, 11);
    EXPECT_EQ(config.apiOrigins.size(), 4u);
    EXPECT_EQ(config.discoverySources.size(), 3u);
    // The .example domain is reserved and belongs to nobody, so the default document cannot point
    // at a real server.
    for (const auto& origin : config.apiOrigins)
        EXPECT_TRUE(origin.ends_with(".example")) << origin;
}

} // namespace
} // namespace orbelle
