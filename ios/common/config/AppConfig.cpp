/*
 * Loads a JSON settings file into a shared string-keyed map, after checking that the file is a
 * regular file, is not a symbolic link, belongs to the effective user and cannot be written by
 * group or others. Checking is all-or-nothing: one value of the wrong kind rejects the whole file
 * and stores nothing. Accepted values are merged over the current map: strings are kept as they
 * are, other values as their description, and nulls are skipped.
 */
#include "common/config/AppConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/util/InputExcerpt.h"
#include "foundation/Log.h"
#include "foundation/Singletons.h"
#include "foundation/Value.h"

namespace dravo {

namespace {
struct ConfigHolder {
    AppConfig config;
};
}  // namespace

AppConfig& AppConfig::shared() {
    static fnd::Shared<ConfigHolder> instance;
    return instance.get().config;
}

namespace {

// The settings file's text when it is the user's own regular file that only
// they may change; otherwise the reason it is refused.
std::optional<std::string> readOwnSettings(const std::string& path, std::string& why) {
    const std::string file = "the settings file " + inputExcerpt(path);
    // O_NOFOLLOW makes a final symbolic link fail with ELOOP. O_NONBLOCK keeps opening a FIFO from
    // blocking, and the regular-file check below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = errno == ELOOP ? file + " is a symbolic link; it is refused"
                             : "cannot read " + file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The closer shuts the descriptor on every return below, whether or not the file was refused.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = file + " is not a regular file; it is refused";
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        why = file + " belongs to another user; it is refused";
        return std::nullopt;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        // Only the permission bits are printed, in four octal digits: a group-writable file shows
        // as 0664.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = file + " can be written by group or others (mode " + mode +
              "); it is refused: make it the user's alone (chmod go-w)";
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried, not treated as an error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read " + file + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

bool holdsText(std::string_view key) {
    for (const char* name : config::kTextSettings)
        if (key == name) return true;
    return false;
}

// The kind of value the setting needs when `value` is not of it; empty when it is.
std::string kindNeeded(const std::string& key, const fnd::Value& value) {
    // Strings and nulls pass for every key. A text-only key refuses everything else. Any other key
    // also takes numbers.
    if (value.isString() || value.isNil()) return {};
    if (holdsText(key)) return "text";
    return value.isNumber() ? std::string() : "text or a number";
}

const char* kindOf(const fnd::Value& value) {
    if (value.isBool()) return "a boolean";
    if (value.isNumber()) return "a number";
    if (value.isArray()) return "a list";
    return "an object";
}

}  // namespace

bool AppConfig::loadFromFile(const std::string& path, std::string* why) {
    std::string reason;
    const auto text = readOwnSettings(path, reason);
    // An unreadable file gives an empty value, so dict is null and the reason from the read stays
    // in place.
    fnd::Value json = text ? fnd::Value::fromJSON(*text) : fnd::Value();
    const fnd::Dictionary* dict = json.asDictionary();
    // Only a file that was read gets the "not a JSON object" reason, so a read failure's own
    // reason is not overwritten.
    if (text && !dict) reason = "the settings file " + inputExcerpt(path) + " is not a JSON object";
    if (dict) {
        for (const auto& [key, value] : *dict) {
            const std::string needed = kindNeeded(key, value);
            if (needed.empty()) continue;
            reason = "the setting " + inputExcerpt(key) + " in the settings file " + inputExcerpt(path) + " must be " +
                     needed + ", not " + kindOf(value);
            // Clearing dict sends the bad-value case down the failure path, so no key from this
            // file is stored.
            dict = nullptr;
            break;
        }
    }
    if (!dict) {
        // A caller that takes the reason says it itself: said here as well, it would show twice.
        if (why) *why = reason;
        else fnd::log("AppConfig: " + reason);
        return false;
    }
    // Keys missing from the file keep their old values. A null in the file is skipped and does not
    // erase an earlier value.
    for (const auto& [key, value] : *dict) {
        if (value.isNil()) continue;
        values_[key] = value.isString() ? value.stringValue() : value.description();
    }
    return true;
}

std::string AppConfig::get(const std::string& key) const {
    auto it = values_.find(key);
    // A missing key reads as an empty string, the same as a stored empty value; has() tells the
    // two apart.
    return it == values_.end() ? std::string() : it->second;
}

bool AppConfig::has(const std::string& key) const { return values_.count(key) != 0; }

// Overwrites any value, including one loaded from the file.
void AppConfig::set(const std::string& key, std::string value) { values_[key] = std::move(value); }

// Empties the map; a later load starts from nothing.
void AppConfig::clear() { values_.clear(); }

}  // namespace dravo
