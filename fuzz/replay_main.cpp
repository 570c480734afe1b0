// Replays a corpus without libFuzzer: `fuzz_replay <target> <file or folder>...`. Every file named,
// and every file under every folder named, goes once through the target. A crash or sanitizer
// report fails the run like any test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct FuzzTarget {
    const char* name;
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
    int (*initialize)(int* argc, char*** argv); // null where the target has none
};

} // namespace

#include ORBELLE_FUZZ_TABLE

#ifdef ORBELLE_LSAN_SUPPRESSIONS
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ORBELLE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

namespace {

int replayFile(const FuzzTarget& target, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A copy of exactly the input's size, so reading past its end is caught as libFuzzer would.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    target.testOneInput(exact.data(), exact.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const FuzzTarget* target = nullptr;
    for (const auto& candidate : kFuzzTargets)
        if (argc > 1 && std::strcmp(candidate.name, argv[1]) == 0) target = &candidate;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...; targets:", argv[0]);
        for (const auto& candidate : kFuzzTargets)
            std::fprintf(stderr, " %s", candidate.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The target sees the arguments a program of its own would: the program and the inputs.
    for (int i = 1; i + 1 < argc; ++i)
        argv[i] = argv[i + 1];
    argv[--argc] = nullptr;
    if (target->initialize) target->initialize(&argc, &argv);
    int failures = 0;
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        if (std::filesystem::is_directory(root)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                failures += replayFile(*target, file);
                ++replayed;
            }
        } else {
            failures += replayFile(*target, root);
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return failures == 0 && replayed > 0 ? 0 : 1;
}
