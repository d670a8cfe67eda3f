#pragma once
// The app's home folders and file helpers. The home root is configurable; the
// test harness points it at a fresh temporary folder per test.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "foundation/Data.h"

namespace fnd {

namespace paths {
// Creates the home folder and the standard folders (0700), and makes each
// standard folder that is the user's the user's alone.
void setHomeRoot(const std::string& root);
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

// The app's folders and files are its user's alone: a folder it creates is
// 0700, a file 0600 (the chat store, recordings, downloads and settings hold
// messages, share secrets and tokens).
namespace files {
bool exists(const std::string& path, bool* isDirectory = nullptr);
bool createDirectory(const std::string& path, bool withIntermediates = true);  // new folders 0700
// fopen for writing ("w", "a", "w+", "a+", "r+", with "b" and "x" as fopen takes
// them), but a file it creates is 0600 and one it truncates or appends to is
// made 0600. Null, with errno set, when the file cannot be opened.
std::FILE* openForWriting(const std::string& path, const char* mode);
// Creates the file 0600 when missing (for a library that creates files of its
// own, such as SQLite, whose journals take the database's mode) and makes an
// existing one 0600. False when it cannot.
bool preparePrivateFile(const std::string& path);
bool remove(const std::string& path);  // file or folder tree; true when gone afterwards
std::optional<std::uint64_t> size(const std::string& path);  // a file's size
std::optional<Data> read(const std::string& path);
// Writes atomically (temporary file then rename); `mode` applies to the new file.
bool write(const std::string& path, const Data& data, unsigned mode = 0600);
bool write(const std::string& path, const std::string& text, unsigned mode = 0600);
// As write, and the new content is on the disk when it returns true: the
// temporary file is synced before the rename and the folder after it. For
// what the caller confirms to someone once written.
bool writeDurably(const std::string& path, const Data& data, unsigned mode = 0600);
bool writeDurably(const std::string& path, const std::string& text, unsigned mode = 0600);
}  // namespace files

}  // namespace fnd
