// The ordinary build's main for a fuzz target: runs the target once over each of its seeds, as
// libFuzzer does when it starts, so that a change that breaks a target (it no longer builds,
// or a seed breaks one of its properties) fails the tests without clang.
//   fuzz_<target> <file or folder>...   a folder stands for its files, in name order
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined by the targets that set up their process first.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

std::vector<std::filesystem::path> seedsOf(int argc, char** argv)
{
    std::vector<std::filesystem::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named(argv[i]);
        std::error_code error;
        if (!std::filesystem::is_directory(named, error)) {
            seeds.push_back(named);
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(named, error)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        seeds.insert(seeds.end(), files.begin(), files.end());
    }
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    // Taken before the target's set-up, which may take its own arguments out of the list.
    const std::vector<std::filesystem::path> seeds = seedsOf(argc, argv);
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds to run\n");
        return 1;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const std::filesystem::path& seed : seeds) {
        std::ifstream file(seed, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", seed.c_str());
            return 1;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::printf("%s\n", seed.filename().c_str());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu seeds run\n", seeds.size());
    return 0;
}
