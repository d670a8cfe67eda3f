/*
 * Replays the inputs saved for each fuzz target and holds the UTF-8 check the targets share.
 * replaySaved lists a target's folder through savedInputs, reads each file whole and runs it
 * through brokenPromise, which turns a Failure thrown by a target's check into the promise's text.
 * The folders sit under DRAVO_FUZZ_DIR, a relative "fuzz" unless the build sets it, so they are
 * found from the working directory.
 */
#include "FuzzTarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef DRAVO_FUZZ_DIR
#define DRAVO_FUZZ_DIR "fuzz"
#endif

namespace dravo::fuzz {

// Walks one code point at a time: the lead byte gives the length n and its payload bits, and each
// following byte must be 10xxxxxx and adds six bits.
bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n;
        char32_t cp;
        if (b < 0x80) n = 1, cp = b;
        else if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F;
        else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F;
        else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07;
        else return false;
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0, below
        // least[2] of 0x80, and ED A0 80 decodes to 0xD800.
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

std::string regressionFolder(const std::string& target) {
    return (std::filesystem::path(DRAVO_FUZZ_DIR) / "regressions" / target).string();
}

std::vector<std::string> savedInputs(const std::string& target) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code form turns a missing folder into an empty list instead of an exception; names
    // starting with a dot are skipped, and the sort fixes the replay order.
    for (const auto& entry : std::filesystem::directory_iterator(regressionFolder(target), ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') out.push_back(entry.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> brokenPromise(Entry entry, const std::string& bytes) {
    try {
        entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        return std::nullopt;
    } catch (const Failure& broken) {
        return std::string(broken.what());
    }
}

std::vector<std::string> replaySaved(const Target& target) {
    std::vector<std::string> broken;
    const auto inputs = savedInputs(target.name);
    if (inputs.empty()) broken.push_back("nothing saved in " + regressionFolder(target.name));
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(file), {});
        if (auto promise = brokenPromise(target.entry, bytes)) broken.push_back(path + ": " + *promise);
    }
    return broken;
}

}  // namespace dravo::fuzz
