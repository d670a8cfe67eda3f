#pragma once
// The shared helper for the settings screen's cache size and clearing, the
// weekday of a date text and the app's version texts.
#include <functional>
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/View.h"

namespace dravo {

class MyMethod : public fnd::Object, public ui::AlertViewDelegate {
public:
    std::string className() const override { return "MyMethod"; }

    static MyMethod& getShareInsetence();

    std::shared_ptr<ui::ApplicationDelegate> getAppDelegate() const;

    // The weekday of a "yyyy-MM-dd HH:mm" text as one character, "日" for
    // Sunday, "一" to "六" for Monday to Saturday; "" for a text in another form.
    std::string calculateWeek(const std::string& dateTime) const;

    // <home>/Library/Caches
    std::string getCachesPath() const;
    // The bytes a regular file holds. What a user counts as cache is its
    // content: a folder counts 0 (its files count on their own), a symbolic
    // link counts 0 (its target is not followed), a missing path counts 0.
    long long fileSizeAtPath(const std::string& path) const;
    // The files under the folder, at any depth, in megabytes (1048576 bytes);
    // 0 for a missing path or one that is not a folder.
    float folderSizeAtPath(const std::string& path) const;
    // Removes everything inside the caches folder, logging each item's path
    // relative to it. When all of it is gone, the success hint "清理完成!" is
    // shown on the key window and the result is true. An item that could not
    // be removed is logged, no hint is shown and the result is false. Without
    // a caches folder nothing happens (true).
    bool deleteCache() const;

    // The main bundle's "CFBundleShortVersionString" / "CFBundleVersion", "" when missing.
    std::string getAppVersion() const;
    std::string getAppBuildVersion() const;

    // Replaces how the success hint is shown (by default the HUD's
    // showSuccess(text, view)); nullptr restores the HUD.
    using SuccessHint = std::function<void(const std::string& text, const std::shared_ptr<ui::View>& view)>;
    static void setSuccessHintHandler(SuccessHint handler);
};

}  // namespace dravo
