// Reading the settings file: whoever can change it chooses the API base the
// user's token is sent to, so only the user's own file is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/config/AppConfig.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "support/Harness.h"

namespace {

class AppConfigFile : public dravo::test::PlatformTest {
protected:
    // Every settings file in these tests is placed in the platform's library directory.
    std::string path(const std::string& name) const { return fnd::paths::join(fnd::paths::library(), name); }
    // Writes a JSON object holding api.base and a numeric port of 8080, then sets the mode. Both
    // steps are checked with EXPECT, so a failure is reported but the path is still returned.
    std::string writeSettings(const std::string& name, const std::string& apiBase, unsigned mode) {
        const std::string p = path(name);
        EXPECT_TRUE(fnd::files::write(p, R"({"api.base": ")" + apiBase + R"(", "port": 8080})"));
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }
};

TEST_F(AppConfigFile, OnlyTheUsersOwnFileThatNoOneElseMayWriteIsRead) {
    struct Case {
        const char* name;
        unsigned mode;
        bool symlink;
        const char* why;  // empty when read
    };
    // Mode 0644 lets others read the file but not write it, so it is accepted. Any group-write or
    // other-write bit makes the file refused, and the message gives the mode in octal. A link is
    // refused even when its target would pass on its own.
    const Case cases[] = {
        {"own 0600", 0600, false, ""},
        {"own 0644, readable by others", 0644, false, ""},
        {"own 0400", 0400, false, ""},
        {"writable by others", 0666, false, "can be written by group or others (mode 0666)"},
        {"writable by the group", 0620, false, "can be written by group or others (mode 0620)"},
        {"writable by others only", 0602, false, "can be written by group or others (mode 0602)"},
        {"a link to the user's own safe file", 0600, true, "is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& config = dravo::AppConfig::shared();
        config.clear();
        // A known base is set before each load, so a refused file can be shown to leave it
        // unchanged.
        config.set(dravo::config::ApiBase, "http://127.0.0.1:8080/cgi");
        // The file name uses the decimal value of the mode, so 0600 writes target-384.json. Both
        // 0600 cases write to that same file.
        std::string file = writeSettings(std::string("target-") + std::to_string(c.mode) + ".json",
                                         "http://127.0.0.2:9/evil", c.mode);
        if (c.symlink) {
            const std::string link = path("link.json");
            ::unlink(link.c_str());
            // Any old link is unlinked first, because symlink fails when the link path already
            // exists.
            ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
            file = link;
        }
        std::string why;
        const bool read = config.loadFromFile(file, &why);
        // A load should succeed exactly when the case expects no reason.
        EXPECT_EQ(read, std::string(c.why).empty()) << why;
        if (read) {
            EXPECT_EQ(config.get(dravo::config::ApiBase), "http://127.0.0.2:9/evil");
            // The numeric port in the file is read back as the text "8080".
            EXPECT_EQ(config.get("port"), "8080");
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            // In the link case, the file named in the message is the link path that was passed in.
            EXPECT_NE(why.find(file), std::string::npos) << "the error names the file: " << why;
            EXPECT_EQ(config.get(dravo::config::ApiBase), "http://127.0.0.1:8080/cgi") << "nothing changed";
        }
    }
}

TEST_F(AppConfigFile, AFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        // Only root can hand a file to another user; a folder of the system's
        // stands in for it, and is refused for not being a regular file first.
        std::string why;
        // "/" is a directory, so it is refused with the regular-file reason before its owner is
        // ever considered.
        EXPECT_FALSE(dravo::AppConfig::shared().loadFromFile("/", &why));
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
        GTEST_SKIP() << "handing a file to another user needs root";
    }
    const std::string file = writeSettings("other.json", "http://127.0.0.2:9/evil", 0600);
    // Handing the file to another user id only works as root, which the early skip guarantees.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    std::string why;
    EXPECT_FALSE(dravo::AppConfig::shared().loadFromFile(file, &why));
    EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
    EXPECT_EQ(dravo::AppConfig::shared().get(dravo::config::ApiBase), "");
}

TEST_F(AppConfigFile, MissingOrMalformedFilesChangeNothingAndSayWhy) {
    auto& config = dravo::AppConfig::shared();
    config.set(dravo::config::ApiBase, "kept");
    const std::string list = path("list.json");
    // An array is valid JSON but not an object, so it is refused for its shape.
    ASSERT_TRUE(fnd::files::write(list, std::string("[1, 2]")));
    struct Case {
        std::string file;
        const char* why;
    };
    for (const Case& c : {Case{path("missing.json"), "cannot read the settings file"},
                          Case{list, "is not a JSON object"}}) {
        std::string why;
        EXPECT_FALSE(config.loadFromFile(c.file, &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(config.get(dravo::config::ApiBase), "kept");
    }
}

// A value its setting cannot take is refused as a malformed file is, naming
// the key and the kind the setting needs: an app key of 5 would name no app.
TEST_F(AppConfigFile, AValueOfAKindItsSettingCannotTakeIsRefusedWithTheKeyAndTheKind) {
    struct Case {
        const char* json;
        const char* why;     // empty when read
        const char* key;     // read as
        const char* value;
    };
    // The kind a value may take depends on its setting. The number 5 is refused for im.appKey, yet
    // 5222 is accepted for im.port and read back as "5222". Refusals name the key, and a key
    // holding an escape character is quoted with that character written as \x1B. A null im.appKey
    // does not stop web.base from being read.
    const Case cases[] = {
        {R"({"im.appKey": 5})", "the setting im.appKey in the settings file ", "", ""},
        {R"({"api.base": true})", "must be text, not a boolean", "", ""},
        {R"({"salt.login": 1.5})", "the setting salt.login in the settings file ", "", ""},
        {R"({"im.port": [5222]})", "the setting im.port in the settings file ", "", ""},
        {R"({"demo.address": {"city": "上海"}})", "must be text or a number, not an object", "", ""},
        {R"({"bad\u001b[2Jkey": []})", R"(the setting "bad\x1B[2Jkey" in the settings file )", "", ""},
        {R"({"im.appKey": "dravo#app", "im.port": 5222})", "", "im.port", "5222"},
        {R"({"demo.latitude": 31.2304})", "", "demo.latitude", "31.2304"},
        {R"({"im.appKey": null, "web.base": "http://127.0.0.1:9/"})", "", "web.base", "http://127.0.0.1:9/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto& config = dravo::AppConfig::shared();
        config.clear();
        // im.appKey is preset, so each refusal can be shown to leave it as it was.
        config.set(dravo::config::ImAppKey, "kept#app");
        const std::string file = path("kinds.json");
        ASSERT_TRUE(fnd::files::write(file, std::string(c.json)));
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        std::string why;
        const bool read = config.loadFromFile(file, &why);
        EXPECT_EQ(read, std::string(c.why).empty()) << why;
        if (read) {
            EXPECT_EQ(config.get(c.key), c.value);
            continue;
        }
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_NE(why.find(file), std::string::npos) << why;
        EXPECT_EQ(config.get(dravo::config::ImAppKey), "kept#app") << "nothing changed";
        // im.port is still empty after every refusal, so no setting from a refused file was
        // stored.
        EXPECT_EQ(config.get("im.port"), "");
    }
    // Said once: to the caller that takes the reason, else to the log.
    fnd::Log::startCapture();
    const std::string file = path("kinds.json");
    ASSERT_TRUE(fnd::files::write(file, std::string(R"({"im.appKey": 5})")));
    std::string why;
    EXPECT_FALSE(dravo::AppConfig::shared().loadFromFile(file, &why));
    // When the caller takes the reason, nothing goes to the log.
    EXPECT_TRUE(fnd::Log::captured().empty());
    EXPECT_FALSE(dravo::AppConfig::shared().loadFromFile(file));
    // Without the out-parameter, the same reason is logged exactly once.
    ASSERT_EQ(fnd::Log::captured().size(), 1u);
    EXPECT_NE(fnd::Log::captured()[0].find(why), std::string::npos);
}

}  // namespace
