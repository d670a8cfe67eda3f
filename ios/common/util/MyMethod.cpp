/*
 * A singleton helper that measures and clears the caches folder, turns a date text into a weekday
 * character and reads version strings from the main bundle. folderSizeAtPath and deleteCache both
 * walk the folder through subpaths, which lists relative paths with parents first, and join each
 * path back onto the folder. After a complete clear, the success hint goes through a replaceable
 * handler. The handler lives in a function-local static guarded by its own mutex, is copied out
 * under the lock and is called outside it.
 */
#include "common/util/MyMethod.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/hud/WispboxAdd.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "ui/Window.h"

namespace dravo {

namespace fs = std::filesystem;

namespace {

// Function-local statics are built on first use, so the lock and handler exist whenever any caller
// first reaches them.
std::mutex& hintLock() {
    static std::mutex lock;
    return lock;
}

MyMethod::SuccessHint& hintHandler() {
    static MyMethod::SuccessHint handler;
    return handler;
}

void showSuccessHint(const std::string& text, const std::shared_ptr<ui::View>& view) {
    MyMethod::SuccessHint handler;
    {
        std::lock_guard<std::mutex> guard(hintLock());
        // The handler is copied under the lock and called after it is released, so a handler that
        // calls setSuccessHintHandler does not wait on the same mutex.
        handler = hintHandler();
    }
    // An empty handler (the default, or after nullptr) falls back to the HUD.
    if (handler) handler(text, view);
    else WispboxAdd::showSuccess(text, view);
}

// Every path under the folder, relative to it, parents before their contents
// and without following symbolic links; empty when it cannot be read.
std::vector<std::string> subpaths(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // Unreadable folders are skipped instead of failing the walk, and the error-code form reports
    // failures without throwing.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        // An error while stepping ends the walk and keeps the paths gathered so far.
        if (ec) break;
        // For example, "<folder>/a/b.tmp" becomes "a/b.tmp"; callers join it back onto the folder.
        out.push_back(it->path().lexically_relative(folder).string());
    }
    return out;
}

std::string infoString(const char* key) {
    fnd::Value value = fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key);
    if (value.isNil()) return {};
    // A value that is not a string, such as a number, yields its description.
    if (const std::string* s = value.asString()) return *s;
    return value.description();
}

}  // namespace

MyMethod& MyMethod::getShareInsetence() {
    static fnd::Shared<MyMethod> instance;
    return instance.get();
}

void MyMethod::setSuccessHintHandler(SuccessHint handler) {
    std::lock_guard<std::mutex> guard(hintLock());
    hintHandler() = std::move(handler);
}

std::shared_ptr<ui::ApplicationDelegate> MyMethod::getAppDelegate() const {
    return ui::Application::sharedApplication().delegate();
}

std::string MyMethod::calculateWeek(const std::string& dateTime) const {
    static const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    fnd::DateFormatter formatter("yyyy-MM-dd HH:mm");
    formatter.setLocale("en_US");
    auto date = formatter.dateFromString(dateTime);
    if (!date) return {};
    // Weekday 1 is Sunday at index 0 ("日"); weekday 2 gives index 1, "一".
    int weekday = fnd::Calendar::components(*date).weekday;
    if (weekday < 1 || weekday > 7) return {};
    return kWeekdays[weekday - 1];
}

std::string MyMethod::getCachesPath() const { return fnd::paths::caches(); }

long long MyMethod::fileSizeAtPath(const std::string& path) const {
    std::error_code ec;
    // symlink_status reports a link as a link, so it counts 0 instead of its target's size.
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) return 0;
    // An error here, such as the file vanishing between the two calls, gives 0.
    auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

float MyMethod::folderSizeAtPath(const std::string& path) const {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) return 0;
    long long total = 0;
    for (const auto& sub : subpaths(path)) total += fileSizeAtPath(fnd::paths::join(path, sub));
    // For example, 3145728 bytes give 3.0.
    return static_cast<float>(static_cast<double>(total) / 1048576.0);
}

bool MyMethod::deleteCache() const {
    std::string caches = getCachesPath();
    bool isDirectory = false;
    // A missing caches folder, or one that is not a folder, counts as cleared: true and no hint.
    if (!fnd::files::exists(caches, &isDirectory) || !isDirectory) return true;

    bool allRemoved = true;
    for (const auto& sub : subpaths(caches)) {
        fnd::log(sub);
        std::string full = fnd::paths::join(caches, sub);
        std::error_code ec;
        // Gone already when its folder went before it.
        if (!fs::exists(fs::symlink_status(full, ec))) continue;
        // A failure is logged and the loop goes on, so one stuck item does not stop the rest from
        // being removed.
        if (!fnd::files::remove(full)) {
            fnd::log("Could not remove the cached item " + sub);
            allRemoved = false;
        }
    }
    // The hint appears only when nothing failed, on the current key window.
    if (allRemoved) showSuccessHint("清理完成!", ui::Application::sharedApplication().keyWindow());
    return allRemoved;
}

std::string MyMethod::getAppVersion() const { return infoString("CFBundleShortVersionString"); }

std::string MyMethod::getAppBuildVersion() const { return infoString("CFBundleVersion"); }

}  // namespace dravo
