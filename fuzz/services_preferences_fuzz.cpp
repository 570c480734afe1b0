// The preferences store file and the records kept in it (the settings and core configuration
// texts, the counters, the system DNS and system proxy records). No reader throws on any file; a
// store that opens keeps every value through a rewrite, and the records it gives read back from
// their own JSON unchanged.
#include "app/common/preferences.h"
#include "app/services/system_dns.h"
#include "app/services/system_proxy_queue.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/task_loop.h"

namespace {

using namespace orbelle;

std::string storePath() {
    return (fuzz::scratchDirectory() / "shared_preferences.json").string();
}

Preferences::PathResolver resolver() {
    return []() -> QCoro::Task<std::string> { co_return storePath(); };
}

std::string shown(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareTaskRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeWhole(storePath(), fuzz::textOf(data, size));
    Preferences prefs(resolver());
    const auto store = fuzz::runToEnd(prefs.store());
    (void)fuzz::runToEnd(prefs.getConfigMap());
    (void)fuzz::runToEnd(prefs.getClashConfigMap());
    (void)fuzz::runToEnd(prefs.getVersion());
    (void)fuzz::runToEnd(prefs.getUpgradeVersion());
    (void)fuzz::runToEnd(prefs.getAppliedConfigMd5());
    if (const auto dns = fuzz::runToEnd(PreferencesSystemDnsStore(&prefs).read())) {
        fuzz::expect(!dns->service.empty(), "a DNS record names its service", dns->service);
        fuzz::expect(SystemDnsRecord::fromJson(dns->toJson()) == dns, "a DNS record reads back unchanged",
                     toString(*dns));
    }
    if (const auto port = fuzz::runToEnd(PreferencesSystemProxyStore(&prefs).read()))
        fuzz::expect(*port >= 1 && *port <= 65535, "a proxy record's port is a port", std::to_string(*port));
    if (!store) return 0;

    // A change rewrites the file; a new start reads every other value back as it was.
    fuzz::runToEnd(store->setInt("fuzz.rewritten", 1));
    Preferences again(resolver());
    const auto reopened = fuzz::runToEnd(again.store());
    fuzz::expect(reopened != nullptr, "a store this program wrote opens again");
    fuzz::expect(reopened->keys() == store->keys(), "a rewritten store keeps its keys");
    for (const std::string& key : store->keys())
        fuzz::expect(reopened->get(key) == store->get(key), "a rewritten store keeps its values",
                     key + " = " + shown(*store->get(key)));
    return 0;
}
