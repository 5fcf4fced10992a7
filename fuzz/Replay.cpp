// Replays files through a harness's entry point, as the fuzzer would call it:
//
//   fuzz_replay_NAME SEEDS [CRASHES]
//
// SEEDS must hold at least one file; CRASHES may be missing (nothing ever
// crashed the harness). A harness that finds a broken promise aborts, so a
// failing input ends the run with the file's name printed just before.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::filesystem::path> filesIn(const std::filesystem::path &folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

int replay(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    // A copy of exactly the input's size, so that a read past its end is one.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    return LLVMFuzzerTestOneInput(input.data(), input.size());
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEEDS [CRASHES...]\n", argv[0]);
        return 2;
    }
    int total = 0;
    for (int i = 1; i < argc; ++i) {
        const auto files = filesIn(argv[i]);
        if (i == 1 && files.empty()) {
            std::fprintf(stderr, "replay: no seed files in %s\n", argv[1]);
            return 1;
        }
        for (const auto &file : files) {
            replay(file);
            ++total;
        }
    }
    std::printf("replay: %d inputs, none broke the harness\n", total);
    return 0;
}
