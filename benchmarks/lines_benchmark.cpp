// One build of the Locations list for 2,000 lines (filter, count, order and chunk), and one search
// keystroke (the same build with a query).
#include "app/pages/simple_lines_model.h"
#include "testing/lines_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using namespace orbelle;

// The result keeps a pointer to catalog, so the caller's catalog has to outlive it. The groups
// must contain kLinesGroup, because the lookup is dereferenced unchecked.
SimpleLinesInputs benchLinesInputs(const GroupList& groups, const PlatformLineCatalog& catalog) {
    SimpleLinesInputs in;
    in.groups = groups;
    in.group = *groups.find(lines_fixture::kLinesGroup);
    in.catalog = &catalog;
    in.status = SimpleAccountStatus::paid;
    in.columns = 2;
    for (int i = 0; i < 2000; i += 3)
        in.delays[lines_fixture::lineName(i)] = 40 + i % 500;
    return in;
}

void BM_LinesBuild(benchmark::State& state) {
    const GroupList groups = lines_fixture::linesGroups(2000);
    const PlatformLineCatalog catalog = lines_fixture::linesCatalog();
    const SimpleLinesInputs in = benchLinesInputs(groups, catalog);
    // The inputs are made once outside the loop, so only the build is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(buildSimpleLines(in).rows.size());
}
BENCHMARK(BM_LinesBuild)->Unit(benchmark::kMillisecond);

void BM_LinesSearchKeystroke(benchmark::State& state) {
    const GroupList groups = lines_fixture::linesGroups(2000);
    const PlatformLineCatalog catalog = lines_fixture::linesCatalog();
    SimpleLinesInputs in = benchLinesInputs(groups, catalog);
    // The only difference from BM_LinesBuild, so the gap between the two results is the effect of
    // the query.
    in.query = "tok";
    for (auto _ : state)
        benchmark::DoNotOptimize(buildSimpleLines(in).rows.size());
}
BENCHMARK(BM_LinesSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
