// The room the demo walk opens: the demo lawyer's newest page with its time
// rows, and nothing kept from an earlier run in the same home folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WalkTestSupport.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "im/ImChatManager.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "im/ImStore.h"
#include "main/Sandbox.h"

#include <algorithm>

namespace {

using walktest::Run;
using walktest::runDravo;

// The lines of the first printed room, up to the next step, without its header.
std::vector<std::string> firstRoom(const Run& run) {
    const std::vector<std::string> header = {"  <合同>", "  <咨询>", "  <服务>", "  (picture) backarrow",
                                             "  (picture) phone"};
    std::vector<std::string> room;
    bool in = false;
    for (const auto& line : run.lines()) {
        if (in && (line.rfind("> ", 0) == 0 || line.rfind("== ", 0) == 0)) break;
        if (in && std::find(header.begin(), header.end(), line) == header.end()) room.push_back(line);
        if (line == "== 聊天室 ==") in = true;
    }
    return room;
}

class RoomHistoryWalk : public dravo::test::PlatformTest {};

TEST_F(RoomHistoryWalk, ShowsTheNewestMessagesWithTheirTimeRowsAndKeepsWhatAnEarlierRunStored) {
    // Now is 06:13:20; the messages were written 600 s to 3 days before. The
    // chat shows its end: the top row's sender name lies above the chat's
    // frame, cut away, its text below it in view.
    const std::vector<std::string> expected = {
        "  如有疑问可以直接电话联系我。",
        "  昨天 04:23", "  张律师", "  对方已经同意修改第五条。",
        "  05:13", "  张律师", "  今天下午我会把最终稿发给您。", "  张律师", "  签署前请再核对一下双方的信息。",
        "  05:43", "  张律师", "  最终稿已上传。",
        "  06:03", "  张律师", "  还有其他问题吗？",
        "  [输入框] ",  // the input bar under the chat
    };
    // A store kept from an earlier run, whose service numbered its messages
    // from 1 and whose state is gone: the new service's ids cannot meet that
    // one, so the store is kept and its message stays beside the new history,
    // older than all of it.
    const std::string folder = im::ImChatManager::storeFolder("dravo#sandbox1");
    fnd::files::createDirectory(folder);
    {
        auto store = im::ImStore::open(fnd::paths::join(folder, std::string(dravo::console::kDemoUser) + ".sqlite"));
        ASSERT_TRUE(store);
        im::ImMessage::Record r;
        r.messageId = "srv000013";
        r.conversationChatter = dravo::console::kDemoGroup;
        r.from = dravo::console::kDemoLawyer;
        r.to = dravo::console::kDemoGroup;
        r.messageType = im::ImMessageType::GroupChat;
        r.groupSenderName = dravo::console::kDemoLawyer;
        r.timestamp = static_cast<long long>(fnd::Clock::now() * 1000) - 4 * 86'400'000LL;
        ASSERT_TRUE(store->ensureConversation(r.conversationChatter, im::ImConversationType::GroupChat));
        ASSERT_TRUE(store->insertMessage(im::ImMessage(r, {im::ImMessageBody::text("上次的消息")})));
    }

    const auto run = runDravo({});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(firstRoom(run), expected) << run.out;
    auto store = im::ImStore::open(fnd::paths::join(folder, std::string(dravo::console::kDemoUser) + ".sqlite"));
    ASSERT_TRUE(store);
    const auto kept = store->messageById(dravo::console::kDemoGroup, "srv000013");
    ASSERT_TRUE(kept) << "the earlier run's message is kept";
    ASSERT_FALSE(kept->bodies().empty());
    EXPECT_EQ(kept->bodies().front()->text(), "上次的消息");
}

}  // namespace
