#include "foundation/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "foundation/Log.h"

namespace fs = std::filesystem;

namespace fnd {

namespace {
std::mutex rootLock;
std::string& rootStorage() {
    static std::string root;
    return root;
}

std::string defaultRoot() {
    if (const char* env = std::getenv("DRAVO_HOME"); env && *env) return env;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.dravo";
    return "/tmp/dravo-home";
}
}  // namespace

namespace paths {

void setHomeRoot(const std::string& root) {
    {
        std::lock_guard<std::mutex> lock(rootLock);
        rootStorage() = root;
    }
    for (const auto& dir : {documents(), library(), caches(), tmp(), join(library(), "Preferences")}) {
        files::createDirectory(dir, true);
    }
}

std::string home() {
    std::string root;
    {
        std::lock_guard<std::mutex> lock(rootLock);
        root = rootStorage();
    }
    if (root.empty()) {
        setHomeRoot(defaultRoot());
        std::lock_guard<std::mutex> lock(rootLock);
        root = rootStorage();
    }
    return root;
}

std::string documents() { return join(home(), "Documents"); }
std::string library() { return join(home(), "Library"); }
std::string caches() { return join(library(), "Caches"); }
std::string tmp() { return join(home(), "tmp"); }

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    if (aSlash && bSlash) return a + b.substr(1);
    if (aSlash || bSlash) return a + b;
    return a + "/" + b;
}

std::string lastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos || p == "/") return p;
    return p.substr(slash + 1);
}

std::string deletingLastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string pathExtension(const std::string& path) {
    std::string last = lastPathComponent(path);
    auto dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::string ext = pathExtension(p);
    if (ext.empty()) return p;
    return p.substr(0, p.size() - ext.size() - 1);
}

}  // namespace paths

namespace files {

bool exists(const std::string& path, bool* isDirectory) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    bool found = !ec && fs::exists(st);
    if (isDirectory) *isDirectory = found && fs::is_directory(st);
    return found;
}

bool createDirectory(const std::string& path, bool withIntermediates) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    if (withIntermediates) {
        fs::create_directories(path, ec);
    } else {
        fs::create_directory(path, ec);
    }
    return !ec && fs::is_directory(path, ec);
}

bool remove(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !fs::exists(fs::symlink_status(path, ec));
}

std::optional<std::uint64_t> size(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(n);
}

std::optional<Data> read(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return Data(std::move(bytes));
}

bool write(const std::string& path, const Data& data, unsigned mode) {
    // A temporary file beside the target, renamed over it, so a reader never sees
    // half a file and a crash leaves the old content.
    static std::mt19937_64 rng{std::random_device{}()};
    static std::mutex rngLock;
    std::string tmpPath;
    {
        std::lock_guard<std::mutex> lock(rngLock);
        tmpPath = path + ".tmp" + std::to_string(rng() % 1000000000ULL);
    }
    std::string dir = paths::deletingLastPathComponent(path);
    if (!dir.empty()) createDirectory(dir, true);
    // Created with its final mode, so a secret is never readable by others, not
    // even for a moment; fchmod then overrides the umask.
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        log("files: cannot write " + path);
        return false;
    }
    ::fchmod(fd, mode);
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(tmpPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(tmpPath.c_str());
        log("files: cannot write " + path);
    }
    return ok;
}

bool write(const std::string& path, const std::string& text, unsigned mode) {
    return write(path, Data::fromString(text), mode);
}

}  // namespace files

}  // namespace fnd
