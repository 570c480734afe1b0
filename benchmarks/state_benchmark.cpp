// The runtime state's two busiest paths while the proxy runs: log lines appended one core event at
// a time to the 5,000-entry list, and connection counters (`requestTraffic` events) applied to a
// full 2,000-entry connection list. Reports the time per event.
#include "app/providers/app.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace orbelle;

// A connection as the core reports one, with the metadata a browser's connection carries.
TrackerInfo benchConnection(int n) {
    TrackerInfo info;
    info.id = "7c1f6a52-3b0e-4f7a-9d1e-" + std::to_string(100000000000 + n);
    info.metadata.network = "tcp";
    info.metadata.host = "cdn" + std::to_string(n % 97) + ".example-content-delivery.net";
    info.metadata.destinationIP = "203.0.113." + std::to_string(n % 250);
    info.metadata.destinationPort = "443";
    info.metadata.sourceIP = "192.168.1.23";
    info.metadata.sourcePort = std::to_string(40000 + n % 20000);
    info.metadata.process = "firefox";
    info.metadata.processPath = "/usr/lib/firefox/firefox";
    info.chains = {"Proxy A", "Auto"};
    info.rule = "DOMAIN-SUFFIX";
    info.rulePayload = "example-content-delivery.net";
    return info;
}

void BM_LogAppend(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    std::vector<Log> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(Log{LogLevel::info,
                            "[TCP] 192.168.1.23:51234 --> cdn" + std::to_string(i) +
                                ".example-content-delivery.net:443 match DomainSuffix using Proxy A",
                            "2024-01-01 12:00:00"});
    for (auto _ : state) {
        ProviderContainer container;
        Logs& logs = container.notifier(logsProvider);
        for (int i = 0; i < events; ++i)
            logs.add(lines[static_cast<std::size_t>(i % 1000)]);
        benchmark::DoNotOptimize(container.read(logsProvider).size());
    }
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(events) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogAppend)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each event carries the counters of `ids` connections among the newest 500 (the live ones).
void BM_RequestTraffic(benchmark::State& state) {
    const int events = 10000;
    const int ids = static_cast<int>(state.range(0));
    ProviderContainer container;
    Requests& requests = container.notifier(requestsProvider);
    for (int i = 0; i < 2000; ++i)
        requests.addRequest(benchConnection(i));
    std::vector<RequestTraffic> batches(64);
    for (std::size_t b = 0; b < batches.size(); ++b)
        for (int k = 0; k < ids; ++k) {
            const int n = 1999 - static_cast<int>((b * 7 + static_cast<std::size_t>(k) * 13) % 500);
            batches[b][benchConnection(n).id] = {std::int64_t(b) * 1000 + k, std::int64_t(b) * 100 + k};
        }
    for (auto _ : state) {
        for (int e = 0; e < events; ++e)
            requests.updateTraffic(batches[static_cast<std::size_t>(e) % batches.size()]);
        benchmark::DoNotOptimize(container.read(requestsProvider).version());
    }
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(events) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RequestTraffic)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
