// The dialer-loop check of a large custom profile: 5,000 custom proxies in 50 groups plus 5
// include-all groups, dialer chains of ten proxies, some chains closed into loops through their
// group and some proxies dialing through an include-all group. Reports the time per payload.
#include "app/common/print.h"
#include "app/providers/state/custom_profile_state.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace orbelle;

struct CustomBenchInput {
    std::vector<CustomProxy> proxies;
    std::map<std::int64_t, std::string> dialers;
    std::vector<ProxyGroup> groups;
};

CustomBenchInput customBenchInput(int count) {
    CustomBenchInput in;
    auto name = [](int i) { return "Proxy " + std::to_string(i); };
    for (int i = 0; i < count; ++i) {
        CustomProxy p;
        p.id = i + 1;
        p.definition = {
            {"name", name(i)}, {"type", "socks5"}, {"server", "198.51.100.7"}, {"port", 1080 + i % 100}};
        in.proxies.push_back(p);
        if (i % 10 != 0) in.dialers[p.id] = name(i - 1); // chains of ten
    }
    const int groups = 50;
    for (int g = 0; g < groups; ++g) {
        ProxyGroup group;
        group.profileId = 1;
        group.id = 100000 + g;
        group.name = "Group " + std::to_string(g);
        std::vector<std::string> members;
        for (int i = g; i < count; i += groups)
            members.push_back(name(i));
        group.proxies = members;
        in.groups.push_back(group);
    }
    for (int g = 0; g < 5; ++g) {
        ProxyGroup all;
        all.profileId = 1;
        all.id = 200000 + g;
        all.name = "All " + std::to_string(g);
        all.includeAllProxies = true;
        in.groups.push_back(all);
    }
    // Every 100th chain head dials its own group (a loop), every 250th through an include-all group.
    for (int i = 0; i < count; i += 100)
        in.dialers[i + 1] = "Group " + std::to_string(i % groups);
    for (int i = 50; i < count; i += 250)
        in.dialers[i + 1] = "All 0";
    return in;
}

void BM_AppProxiesPayload(benchmark::State& state) {
    commonPrint().setStdoutEnabled(false); // the dropped-dialer warnings
    const CustomBenchInput in = customBenchInput(static_cast<int>(state.range(0)));
    std::size_t written = 0;
    for (auto _ : state) {
        auto out = appProxiesPayload(in.proxies, in.dialers, in.groups);
        written = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["proxies"] = static_cast<double>(written);
}
BENCHMARK(BM_AppProxiesPayload)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
