// Runs a fuzz target's entry point over files and directories of inputs without libFuzzer, so the
// regression corpus replays in every build, whatever the compiler.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace fs = std::filesystem;

static bool replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();  // a target may count what the process holds open
    // An empty input still gets a valid pointer, as libFuzzer gives it.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv) {
    // A target may change directory as it starts, so the inputs are found first.
    std::vector<fs::path> args;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        fs::path a = fs::absolute(argv[i], ec);
        args.push_back(ec ? fs::path(argv[i]) : a);
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    bool ok = true;
    for (const fs::path& arg : args) {
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (const auto& e : fs::recursive_directory_iterator(arg, ec))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                std::fprintf(stderr, "replaying %s\n", f.c_str());
                ok = replay(f) && ok;
                ++count;
            }
        } else if (fs::exists(arg, ec)) {
            std::fprintf(stderr, "replaying %s\n", arg.c_str());
            ok = replay(arg) && ok;
            ++count;
        }
        // A directory that does not exist yet is an empty corpus: a target that never failed.
    }
    std::fprintf(stderr, "replayed %zu inputs\n", count);
    if (count == 0) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    return ok ? 0 : 1;
}
