// The platform trust loader's own files: the signature beside a platform.json, the accepted copy
// of an earlier start, and the anti-rollback record in the secure store. The first byte chooses
// which one the rest of the input is (or a signed platform.json or accepted copy of that text, so
// the fuzzer reaches past the signature). Loading ends with a configuration or the loader's own
// FormatException, and a second start on what the first one left chooses the same configuration.
#include "app/common/errors.h"
#include "app/platform/platform_config_loader.h"
#include "app/platform/platform_crypto.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/task_loop.h"

#include <openssl/evp.h>

#include <map>
#include <memory>

namespace {

using namespace orbelle;
namespace fs = std::filesystem;

// A fixed seed, so every run signs alike; the key belongs to no deployment.
constexpr unsigned char kSeed[32] = {0x4f, 0x72, 0x62, 0x65, 0x6c, 0x6c, 0x65, 0x20, 0x66, 0x75, 0x7a,
                                     0x7a, 0x20, 0x74, 0x72, 0x75, 0x73, 0x74, 0x20, 0x6b, 0x65, 0x79,
                                     0x20, 0x6f, 0x6e, 0x6c, 0x79, 0x2e, 0x2e, 0x2e, 0x2e, 0x21};
constexpr const char* kKeyId = "fuzz-configuration";

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

EVP_PKEY* signingKey() {
    static const std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kSeed, sizeof kSeed));
    if (!key) std::abort();
    return key.get();
}

std::string publicKey() {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(signingKey(), raw, &length) != 1) std::abort();
    return std::string(reinterpret_cast<const char*>(raw), length);
}

Json signatureOf(std::string_view text) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, signingKey()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size()) != 1)
        std::abort();
    return {{"key_id", kKeyId},
            {"signature",
             encodePlatformBase64(std::string_view(reinterpret_cast<const char*>(signature), length))}};
}

std::string configText(int version) {
    return Json{{"schema_version", 1},
                {"platform_id", "orbelle-fuzz"},
                {"config_version", version},
                {"api", {{"origins", {"https://api1.orbelle.test"}}}},
                {"configuration_verification_keys",
                 {{{"id", kKeyId},
                   {"algorithm", "Ed25519"},
                   {"public_key_base64", encodePlatformBase64(publicKey())}}}}}
        .dump();
}

struct Store {
    std::map<std::string, std::string> values;
    std::optional<std::string> everyRecord; // what a key never written reads as
};

PlatformConfigLoader loaderFor(const fs::path& dir, Store& store) {
    return PlatformConfigLoader(
        dir, []() -> QCoro::Task<std::string> { co_return configText(5); }, [](const std::string&) {},
        [&store](std::string key) -> QCoro::Task<std::optional<std::string>> {
            const auto it = store.values.find(key);
            co_return it != store.values.end() ? std::optional(it->second) : store.everyRecord;
        },
        [&store](std::string key, std::string value) -> QCoro::Task<void> {
            store.values[key] = std::move(value);
            co_return;
        });
}

std::optional<PlatformConfig> load(const fs::path& dir, Store& store) {
    try {
        return fuzz::runToEnd(loaderFor(dir, store).load());
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareTaskRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const int mode = in.byte() % 5;
    const std::string rest = in.rest();
    const fs::path dir = fuzz::scratchDirectory() / "data";
    fs::remove_all(dir);
    fs::create_directories(dir);
    Store store;
    switch (mode) {
    case 0: // a signature file beside a newer configuration
        fuzz::writeWhole(dir / "platform.json", configText(6));
        fuzz::writeWhole(dir / "platform.json.sig", rest);
        break;
    case 1: // an accepted copy as found
        fuzz::writeWhole(dir / "platform.accepted.json", rest);
        break;
    case 2: // an accepted copy whose source is signed
        fuzz::writeWhole(dir / "platform.accepted.json",
                         Json{{"source", rest}, {"signature", signatureOf(rest)}}.dump(
                             -1, ' ', false, Json::error_handler_t::replace));
        break;
    case 3: // a signed platform.json
        fuzz::writeWhole(dir / "platform.json", rest);
        fuzz::writeWhole(dir / "platform.json.sig", signatureOf(rest).dump());
        break;
    default: // the anti-rollback record of every platform id
        store.everyRecord = rest;
        break;
    }
    const auto first = load(dir, store);
    const auto second = load(dir, store);
    fuzz::expect(first.has_value() == second.has_value(), "a second start loads as the first did");
    if (first)
        fuzz::expect(first->platformId == second->platformId &&
                         first->configVersion == second->configVersion && first->raw == second->raw,
                     "a second start chooses the same configuration", first->raw.dump());
    return 0;
}
