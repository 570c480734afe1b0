// Encoding long texts as QR codes: 2,000 bytes at level M (level H holds at most 1,273, so a
// 2,000-byte text at H returns at once with no code), and the largest level-H text.
#include "app/common/qr_matrix.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void encodeText(benchmark::State& state, std::size_t bytes, bool high) {
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i)
        text += static_cast<char>('!' + (i * 7) % 90);
    for (auto _ : state) {
        auto matrix = orbelle::QrMatrix::encode(text, high);
        benchmark::DoNotOptimize(matrix);
    }
}

BENCHMARK_CAPTURE(encodeText, bytes2000_levelM, 2000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeText, bytes2000_levelH_too_long, 2000, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(encodeText, bytes1273_levelH, 1273, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
