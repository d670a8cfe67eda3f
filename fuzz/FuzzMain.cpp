// The libFuzzer entry of one target; DRAVO_FUZZ_ENTRY names its function.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzTarget.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"

namespace {
std::string home;
void removeHome() {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A home folder of its own, an empty main bundle, and no log lines on the terminal.
    std::string pattern = (std::filesystem::temp_directory_path() / "dravo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    home = pattern;
    std::atexit(removeHome);
    fnd::paths::setHomeRoot(home);
    fnd::files::createDirectory(fnd::paths::join(home, "bundle"));
    fnd::Bundle::setMainBundlePath(fnd::paths::join(home, "bundle"));
    fnd::Log::setSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        return DRAVO_FUZZ_ENTRY(data, size);
    } catch (const dravo::fuzz::Failure& broken) {
        std::fprintf(stderr, "broken promise: %s\n", broken.what());
        std::abort();
    }
}
