/*
 * Checks the MyMethod shared instance: its caches path, weekday lookup, file and folder sizes,
 * cache deletion with its success hint, bundle version reads and app delegate lookup. The fixture
 * routes every success hint into a vector, so tests can count hints and see which view each was
 * shown on. TearDown removes the handler and unlocks any file a test made immutable with a Linux
 * ioctl, which is how one test forces a deletion to fail.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/util/MyMethod.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "support/Harness.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace dravo {
namespace {

namespace fs = std::filesystem;

// Parent folders are created first, so nested cache paths can be written in one call. A failed
// ASSERT here ends only this helper, not the calling test.
void writeBytes(const std::string& path, std::size_t n) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(fnd::files::write(path, std::string(n, 'x'))) << path;
}

// Sets or clears the immutable flag, which stops even the superuser from
// removing the file. False where the file system does not support it.
bool setImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first, so that only the immutable bit changes and every other
    // flag is written back as it was.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

class MyMethodTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        // The handler captures this, so it is cleared in TearDown before the fixture goes away.
        MyMethod::setSuccessHintHandler([this](const std::string& text, const std::shared_ptr<ui::View>& view) {
            hints.push_back({text, view});
        });
    }
    void TearDown() override {
        MyMethod::setSuccessHintHandler(nullptr);
        // Unlocking lets the locked file be removed again after the test.
        for (const auto& path : locked) setImmutable(path, false);
    }

    struct Hint {
        std::string text;
        std::shared_ptr<ui::View> view;
    };
    std::vector<Hint> hints;
    std::vector<std::string> locked;
    // A reference to the shared instance, taken when the fixture is built.
    MyMethod& method = MyMethod::getShareInsetence();
};

TEST_F(MyMethodTest, TheSharedInstanceIsMadeOnce) {
    EXPECT_EQ(&MyMethod::getShareInsetence(), &method);
    // The caches path is Library/Caches under the test environment's home root.
    EXPECT_EQ(method.getCachesPath(), fnd::paths::join(environment().homeRoot(), "Library/Caches"));
}

TEST_F(MyMethodTest, WeekdayOfADateText) {
    struct Case {
        const char* text;
        const char* weekday;
    };
    const Case cases[] = {
        {"2023-11-12 10:00", "日"}, {"2023-11-13 00:00", "一"}, {"2023-11-14 06:13", "二"},
        {"2023-11-15 23:59", "三"}, {"2024-02-29 12:00", "四"}, {"2023-11-17 08:30", "五"},
        {"2023-11-18 23:59", "六"}, {"2023-11-12", ""},         {"2023/11/12 10:00", ""},
        {"", ""},
    };
    // Only a full "yyyy-MM-dd HH:mm" text yields a weekday, one character per day over seven
    // consecutive days. A date without a time, slashes in place of dashes, or empty text all give
    // an empty string.
    for (const auto& c : cases) EXPECT_EQ(method.calculateWeek(c.text), c.weekday) << c.text;
}

// fileSizeAtPath counts regular file content only. A folder, a symlink (not followed) and a
// missing path each read as 0.
TEST_F(MyMethodTest, SizesCountFileContentOnly) {
    const std::string caches = method.getCachesPath();
    writeBytes(caches + "/images/a.png", 1048576);
    writeBytes(caches + "/images/thumbs/b.png", 524288);
    writeBytes(caches + "/empty.dat", 0);
    fs::create_directories(caches + "/nothing/here");
    fs::create_symlink(caches + "/images/a.png", caches + "/link.png");

    struct Case {
        std::string path;
        long long bytes;
    };
    const Case files[] = {
        {caches + "/images/a.png", 1048576},
        {caches + "/empty.dat", 0},
        {caches + "/images", 0},    // a folder is not content
        {caches + "/link.png", 0},  // a link's target is not followed
        {caches + "/missing", 0},
    };
    for (const auto& c : files) EXPECT_EQ(method.fileSizeAtPath(c.path), c.bytes) << c.path;

    // folderSizeAtPath reports megabytes: 1048576 + 524288 = 1572864 bytes = 1.5. The link to
    // a.png adds nothing. An empty tree, a missing path and a plain file all give 0.
    EXPECT_FLOAT_EQ(method.folderSizeAtPath(caches), 1.5f);
    EXPECT_FLOAT_EQ(method.folderSizeAtPath(caches + "/images/thumbs"), 0.5f);
    EXPECT_FLOAT_EQ(method.folderSizeAtPath(caches + "/nothing"), 0);
    EXPECT_FLOAT_EQ(method.folderSizeAtPath(caches + "/missing"), 0);
    EXPECT_FLOAT_EQ(method.folderSizeAtPath(caches + "/images/a.png"), 0);
}

TEST_F(MyMethodTest, DeleteCacheEmptiesTheCachesFolderAndConfirmsOnTheKeyWindow) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    const std::string caches = method.getCachesPath();
    writeBytes(caches + "/images/thumbs/b.png", 10);
    writeBytes(caches + "/images/a.png", 10);
    writeBytes(caches + "/c.json", 10);
    // What lies outside the caches folder stays.
    writeBytes(fnd::paths::documents() + "/keep.pdf", 10);

    // deleteCache empties the caches folder but keeps the folder itself. It logs every removed
    // path, nested ones included, and shows one hint on the key window.
    EXPECT_TRUE(method.deleteCache());

    EXPECT_TRUE(fs::is_directory(caches));
    EXPECT_TRUE(fs::is_empty(caches));
    EXPECT_TRUE(fs::exists(fnd::paths::documents() + "/keep.pdf"));
    for (const char* sub : {"images", "images/thumbs", "images/thumbs/b.png", "images/a.png", "c.json"})
        EXPECT_TRUE(fnd::Log::capturedContains(sub)) << sub;
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].text, "清理完成!");
    EXPECT_EQ(hints[0].view, window);

    // An empty cache clears again without complaint.
    EXPECT_TRUE(method.deleteCache());
    // A second run on the already-empty folder still succeeds and posts a second hint.
    EXPECT_EQ(hints.size(), 2u);
}

TEST_F(MyMethodTest, DeleteCacheWithoutACachesFolderDoesNothing) {
    fs::remove_all(method.getCachesPath());
    // With no caches folder there is nothing to clear: the call reports success, shows no hint and
    // does not create the folder.
    EXPECT_TRUE(method.deleteCache());
    EXPECT_TRUE(hints.empty());
    EXPECT_FALSE(fs::exists(method.getCachesPath()));
}

TEST_F(MyMethodTest, DeleteCacheReportsAnItemThatStays) {
    const std::string caches = method.getCachesPath();
    writeBytes(caches + "/a.tmp", 10);
    writeBytes(caches + "/locked/stuck.db", 10);
    writeBytes(caches + "/z.tmp", 10);
    // The test is skipped where the flag cannot be set, and the path is recorded for unlocking
    // only once locking worked.
    if (!setImmutable(caches + "/locked/stuck.db", true)) GTEST_SKIP() << "the file system cannot lock a file";
    locked.push_back(caches + "/locked/stuck.db");

    // One item that cannot be removed makes the call return false and suppresses the hint. Items
    // sorting both before and after it (a.tmp, z.tmp) are still removed, so deletion carries on
    // past the failure.
    EXPECT_FALSE(method.deleteCache());

    EXPECT_TRUE(hints.empty());
    EXPECT_TRUE(fs::exists(caches + "/locked/stuck.db"));
    EXPECT_FALSE(fs::exists(caches + "/a.tmp"));
    EXPECT_FALSE(fs::exists(caches + "/z.tmp"));
    EXPECT_TRUE(fnd::Log::capturedContains("Could not remove the cached item locked"));
}

TEST_F(MyMethodTest, VersionsComeFromTheMainBundle) {
    const std::string bundle = environment().homeRoot() + "/App.app";
    fs::create_directories(bundle);
    // The short version and build number are read from these two keys of Info.json in the main
    // bundle folder.
    ASSERT_TRUE(fnd::files::write(bundle + "/Info.json",
                                  std::string(R"({"CFBundleShortVersionString": "2.1.0", "CFBundleVersion": "210"})")));
    fnd::Bundle::setMainBundlePath(bundle);
    EXPECT_EQ(method.getAppVersion(), "2.1.0");
    EXPECT_EQ(method.getAppBuildVersion(), "210");

    fnd::Bundle::setMainBundlePath(environment().homeRoot() + "/Missing.app");
    // A bundle path with no folder yields empty strings rather than failing.
    EXPECT_EQ(method.getAppVersion(), "");
    EXPECT_EQ(method.getAppBuildVersion(), "");
}

TEST_F(MyMethodTest, AppDelegateIsTheApplications) {
    // The delegate reads as null until the application has one, then as the very same object.
    EXPECT_EQ(method.getAppDelegate(), nullptr);
    auto delegate = std::make_shared<ui::ApplicationDelegate>();
    ui::Application::sharedApplication().setDelegate(delegate);
    EXPECT_EQ(method.getAppDelegate(), delegate);
}

}  // namespace
}  // namespace dravo
