// Writes one large generated core configuration with our writer and with yaml-cpp's general emitter,
// both from the same tree, and reports throughput as MB (10^6 bytes) of YAML produced per second.
#include "app/common/json.h"
#include "app/common/yaml.h"
#include "benchmarks/generated_profile.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using orbelle::Json;

// The tree is built on the first call and then shared. main calls this for its comparison before
// any benchmark runs, so generation never falls inside a measurement.
const Json& config() {
    static const Json c = orbelle::bench::generatedProfile();
    return c;
}

// The same shapes our writer produces: block collections, strings double-quoted or literal.
void emit(YAML::Emitter& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::object:
        // Block style has no way to write a collection without entries, so an empty one switches
        // to flow style and comes out as {} or, below, [].
        if (v.empty()) {
            out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
            return;
        }
        out << YAML::BeginMap;
        for (auto it = v.begin(); it != v.end(); ++it) {
            out << YAML::Key << it.key() << YAML::Value;
            emit(out, *it);
        }
        out << YAML::EndMap;
        return;
    case Json::value_t::array:
        if (v.empty()) {
            out << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
            return;
        }
        out << YAML::BeginSeq;
        for (const auto& e : v)
            emit(out, e);
        out << YAML::EndSeq;
        return;
    case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        // One newline anywhere selects the literal form: "a\nb" becomes a block, "ab" is quoted.
        // Quoting also keeps a text such as "true" or "12" a string when read back.
        if (s.find('\n') != std::string::npos)
            out << YAML::Literal << s;
        else
            out << YAML::DoubleQuoted << s;
        return;
    }
    case Json::value_t::boolean:
        out << v.get<bool>();
        return;
    case Json::value_t::number_integer:
        out << v.get<std::int64_t>();
        return;
    // Unsigned numbers have their own case because values above the signed 64-bit maximum would
    // not survive the branch above.
    case Json::value_t::number_unsigned:
        out << v.get<std::uint64_t>();
        return;
    case Json::value_t::number_float:
        out << v.get<double>();
        return;
    default:
        out << YAML::Null;
        return;
    }
}

// Takes the size of one iteration's text; the counter flag multiplies by the iteration count and
// divides by the time. With 5,000,000 bytes, 100 iterations and 2 seconds it shows 250 MB per
// second, so callers must not multiply by iterations themselves.
void setThroughput(benchmark::State& state, std::size_t bytes) {
    state.counters["MB"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_OrbelleWriter(benchmark::State& state) {
    const Json& c = config();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = orbelle::writeYaml(c);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    setThroughput(state, bytes);
}
BENCHMARK(BM_OrbelleWriter)->Unit(benchmark::kMillisecond);

void BM_YamlCppEmitter(benchmark::State& state) {
    const Json& c = config();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // An emitter accumulates everything written to it, so each iteration starts a new one.
        YAML::Emitter out;
        emit(out, c);
        bytes = out.size();
        benchmark::DoNotOptimize(out.c_str());
    }
    setThroughput(state, bytes);
}
BENCHMARK(BM_YamlCppEmitter)->Unit(benchmark::kMillisecond);

// Both texts must read back as the same document, or the comparison means nothing.
bool sameDocument(const YAML::Node& a, const YAML::Node& b) {
    if (a.Type() != b.Type()) return false;
    switch (a.Type()) {
    case YAML::NodeType::Scalar:
        // Scalars are compared as text, so both writers must spell a number alike: 1 and 1.0 count
        // as different.
        return a.Scalar() == b.Scalar();
    case YAML::NodeType::Sequence:
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameDocument(a[i], b[i])) return false;
        return true;
    case YAML::NodeType::Map: {
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        // Entries are paired by position, so key order matters too. The size check above keeps the
        // second iterator from running past its end.
        for (; ia != a.end(); ++ia, ++ib)
            if (!sameDocument(ia->first, ib->first) || !sameDocument(ia->second, ib->second)) return false;
        return true;
    }
    // Null nodes carry no content, so equal types are enough.
    default:
        return true;
    }
}

} // namespace

int main(int argc, char** argv) {
    YAML::Emitter reference;
    emit(reference, config());
    // The comparison runs before the benchmark library starts, so a mismatch ends the program
    // without printing any timings.
    if (!sameDocument(YAML::Load(orbelle::writeYaml(config())), YAML::Load(reference.c_str()))) {
        std::fprintf(stderr, "the two writers disagree on the generated document\n");
        return EXIT_FAILURE;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
