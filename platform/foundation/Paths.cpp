#include "foundation/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string_view>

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
    // Standard folders left 0755 by an earlier version let every local user
    // read the chat store and the downloads inside them. The root may be a
    // folder the user chose (DRAVO_HOME): it is only made 0700 when created.
    files::createDirectory(root, true);
    for (const auto& dir : {documents(), library(), caches(), tmp(), join(library(), "Preferences")}) {
        files::createDirectory(dir, true);
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
            ::chmod(dir.c_str(), st.st_mode & 07700);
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
        const std::string parent = paths::deletingLastPathComponent(path);
        if (!parent.empty() && parent != path && !createDirectory(parent, true)) return false;
    }
    // mkdir's mode is masked by the umask, which can only narrow it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(path, ec);
}

namespace {
int openFlags(std::string_view mode) {
    const bool plus = mode.find('+') != std::string_view::npos;
    int flags = O_CLOEXEC | (plus ? O_RDWR : O_WRONLY);
    switch (mode.empty() ? '\0' : mode.front()) {
        case 'w': flags |= O_CREAT | O_TRUNC; break;
        case 'a': flags |= O_CREAT | O_APPEND; break;
        case 'r': if (plus) break; [[fallthrough]];
        default: return -1;
    }
    if (mode.find('x') != std::string_view::npos) flags |= O_EXCL;
    return flags;
}
}  // namespace

std::FILE* openForWriting(const std::string& path, const char* mode) {
    const std::string_view m = mode ? mode : "";
    const int flags = openFlags(m);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return nullptr;
    // An existing file keeps its mode on open; the app's files are its user's alone.
    ::fchmod(fd, 0600);
    std::string fdMode;
    for (char c : m)
        if (c != 'x') fdMode += c;
    std::FILE* f = ::fdopen(fd, fdMode.c_str());
    if (!f) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

bool preparePrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    return ::close(fd) == 0 && ok;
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

namespace {

// A temporary file beside the target, renamed over it, so a reader never sees
// half a file and a crash leaves the old content. `durable`: the new content
// and the rename are on the disk before it returns true, so that what the
// caller tells others after it survives a power cut.
bool replaceFile(const std::string& path, const Data& data, unsigned mode, bool durable) {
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
    if (ok && durable) ok = ::fsync(fd) == 0;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(tmpPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(tmpPath.c_str());
        log("files: cannot write " + path);
        return false;
    }
    if (durable) {
        // The rename lives in the folder: it is kept once the folder is.
        const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dirFd >= 0 && ::fsync(dirFd) == 0;
        if (dirFd >= 0) ::close(dirFd);
        if (!ok) log("files: cannot make the new " + path + " durable");
    }
    return ok;
}

}  // namespace

bool write(const std::string& path, const Data& data, unsigned mode) { return replaceFile(path, data, mode, false); }

bool writeDurably(const std::string& path, const Data& data, unsigned mode) {
    return replaceFile(path, data, mode, true);
}

bool writeDurably(const std::string& path, const std::string& text, unsigned mode) {
    return writeDurably(path, Data::fromString(text), mode);
}

bool write(const std::string& path, const std::string& text, unsigned mode) {
    return write(path, Data::fromString(text), mode);
}

}  // namespace files

}  // namespace fnd
