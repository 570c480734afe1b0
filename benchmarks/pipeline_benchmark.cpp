// The whole core configuration pipeline on the large generated profile, with the settings a busy
// user has: overrides in every section, added rules, hosts, providers to confine and to inject.
#include "app/common/json.h"
#include "app/pipeline/make_real_profile.h"
#include "benchmarks/generated_profile.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using orbelle::Json;
using namespace orbelle;

// The path is only stored here, so the caller must keep the directory in place while the state is
// in use.
MakeRealProfileState busyState(const std::string& profilesPath) {
    MakeRealProfileState state;
    state.profilesPath = profilesPath;
    state.profileId = 42;
    state.rawConfig = bench::generatedProfile();
    Json providers = Json::object();
    for (int i = 0; i < 50; ++i)
        providers["set " + std::to_string(i)] = {
            {"type", "http"},
            {"behavior", "domain"},
            {"url", "https://rules.example/" + std::to_string(i) + ".yaml"},
            {"path", "./rules/" + std::to_string(i) + ".yaml"}};
    // Assigning through the key replaces any providers the generated profile already had, leaving
    // exactly the fifty from "set 0" to "set 49".
    state.rawConfig["rule-providers"] = std::move(providers);

    PatchClashConfig& patch = state.realPatchConfig;
    patch.secret = "benchmark-secret";
    patch.externalController = ExternalControllerStatus::open;
    for (int i = 0; i < 20; ++i)
        patch.hosts.emplace_back("host" + std::to_string(i) + ".lan", "10.0.0.1, 10.0.0.2");
    state.overrides.dns.enhancedMode = DnsMode::fakeIp;
    // A key may be listed without its value being set here: nameserver, for instance, goes in with
    // whatever the record holds by default.
    state.overrides.dnsOverrideKeys = {DnsOverrideKey::enable, DnsOverrideKey::enhancedMode,
                                       DnsOverrideKey::fakeIpFilter, DnsOverrideKey::nameserver};
    state.overrides.ntp.enable = true;
    state.overrides.ntpOverrideKeys = {NtpOverrideKey::enable, NtpOverrideKey::server};
    state.overrides.sniffer.enable = true;
    state.overrides.snifferOverrideKeys = {SnifferOverrideKey::enable};
    state.overrides.tunOverrideKeys = {TunOverrideKey::mtu, TunOverrideKey::strictRoute};
    // The second argument numbers the rules from 1, so added0.example gets 1 and added99.example
    // gets 100.
    for (int i = 0; i < 100; ++i)
        state.addedRules.push_back(
            Rule::parse("DOMAIN-SUFFIX,added" + std::to_string(i) + ".example,MATCH", i + 1));
    state.injectedRuleProviders = {
        {"shared", {{"type", "http"}, {"url", "https://app.example/shared.yaml"}}}};
    state.bypassPrivateRoute = true;
    state.keepEmptyDnsOverrides = true;
    state.appendSystemDns = true;
    state.authentication = {"user:pass"};
    state.defaultUA = "orbelle/bench";
    state.hasProfileGroups = true;
    return state;
}

// The directory and the state are built once, outside the loop, so generating the profile is not
// timed. The directory is declared first and is removed when the function returns, after the last
// call.
void BM_MakeRealProfile(benchmark::State& bm) {
    QTemporaryDir dir(QDir::tempPath() + "/orbelle-bench-XXXXXX");
    const MakeRealProfileState state = busyState(dir.path().toStdString());
    std::size_t bytes = 0;
    for (auto _ : bm) {
        bm.PauseTiming();
        // makeRealProfile is given its input by move, so each iteration needs its own copy; the
        // pause keeps the cost of that copy out of the result.
        MakeRealProfileState input = state; // the caller hands over a fresh record every time
        bm.ResumeTiming();
        MakeRealProfileResult result = makeRealProfile(std::move(input));
        bytes = result.yaml.size();
        benchmark::DoNotOptimize(result.md5.data());
    }
    // A plain counter, not a rate: it shows the size of the last YAML text, which helps to tell a
    // slower pipeline from a larger output.
    bm.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MakeRealProfile)->Unit(benchmark::kMillisecond);

} // namespace
