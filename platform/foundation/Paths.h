#pragma once
// The app's home folders and file helpers. The home root is configurable; the
// test harness points it at a fresh temporary folder per test.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Data.h"

namespace fnd {

namespace paths {
void setHomeRoot(const std::string& root);  // creates the standard folders
std::string home();
std::string documents();     // <home>/Documents
std::string library();       // <home>/Library
std::string caches();        // <home>/Library/Caches
std::string tmp();           // <home>/tmp
std::string join(const std::string& a, const std::string& b);
std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
std::string pathExtension(const std::string& path);
std::string deletingPathExtension(const std::string& path);
}  // namespace paths

namespace files {
bool exists(const std::string& path, bool* isDirectory = nullptr);
bool createDirectory(const std::string& path, bool withIntermediates = true);
bool remove(const std::string& path);  // file or folder tree; true when gone afterwards
std::optional<std::uint64_t> size(const std::string& path);  // a file's size
std::optional<Data> read(const std::string& path);
// Writes atomically (temporary file then rename); `mode` applies to the new file.
bool write(const std::string& path, const Data& data, unsigned mode = 0644);
bool write(const std::string& path, const std::string& text, unsigned mode = 0644);
}  // namespace files

}  // namespace fnd
