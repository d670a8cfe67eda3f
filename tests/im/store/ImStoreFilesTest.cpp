// The store's files hold every message and the attachments' share secrets:
// the database and the journals SQLite makes beside it are the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "foundation/Paths.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "im/ImStore.h"
#include "support/Harness.h"

namespace {

unsigned storeFileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 01000;
}

class ImStoreFiles : public dravo::test::PlatformTest {};

TEST_F(ImStoreFiles, TheDatabaseAndItsJournalsAreTheUsersAlone) {
    struct Case {
        const char* name;
        bool leftByAnEarlierVersion;  // a store file made 0644 before
    };
    for (const Case& c : {Case{"new.sqlite", false}, Case{"old.sqlite", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = fnd::paths::join(fnd::paths::library(), c.name);
        if (c.leftByAnEarlierVersion) {
            auto made = im::ImStore::open(path);
            ASSERT_TRUE(made);
            made.reset();
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        }
        auto store = im::ImStore::open(path);
        ASSERT_TRUE(store);
        im::ImMessage::Record r;
        r.messageId = "m1";
        r.from = "bob";
        r.to = "me";
        r.conversationChatter = "bob";
        r.timestamp = 1;
        store->ensureConversation("bob", im::ImConversationType::Chat);
        ASSERT_TRUE(store->insertMessage(im::ImMessage(r, im::ImMessage::Bodies{im::ImMessageBody::text("秘密")})));
        EXPECT_EQ(storeFileMode(path), 0600u);
        // The write-ahead log and its index exist while the store is open.
        for (const char* journal : {"-wal", "-shm"}) {
            ASSERT_TRUE(fnd::files::exists(path + journal)) << journal;
            EXPECT_EQ(storeFileMode(path + journal), 0600u) << journal;
        }
    }
}

}  // namespace
