#pragma once
// Runs the dravo program as its main() does, on the harness's virtual clock
// and fresh home folder, and keeps what it printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/config/AppConfig.h"
#include "foundation/Value.h"
#include "im/ImChatDelegate.h"
#include "im/ImClient.h"
#include "im/ImCodec.h"
#include "im/ImConversation.h"
#include "im/ImMessage.h"
#include "im/ImMessageBody.h"
#include "im/ImStanza.h"
#include "main/DravoMain.h"
#include "main/Sandbox.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/ApiServer.h"
#include "support/Harness.h"

namespace walktest {

struct Run {
    int code = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
};

// dravo's entry with hooks into the run (the sandbox and the step player, once they exist).
inline Run runDravo(std::vector<std::string> args, const dravo::console::RunHooks& hooks) {
    args.insert(args.begin(), "dravo");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    Run run;
    run.code = dravo::console::runDravo(static_cast<int>(args.size()), argv.data(), out, err, hooks);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline Run runDravo(std::vector<std::string> args) { return runDravo(std::move(args), {}); }

inline std::string fixture(const std::string& name) {
    return (std::filesystem::path(dravo::test::PlatformEnvironment::resourcesDir()) / ".." / ".." / "tests" /
            "fixtures" / "e2e" / name)
        .lexically_normal()
        .string();
}

// Fresh sandbox settings whose API server is `api`, the test's own (so that
// its request log outlives the run), written to `path`.
inline fnd::Dictionary writeSettingsWithApi(const sandbox::ApiServer& api, const std::string& path) {
    fnd::Dictionary settings = dravo::console::generateSandboxSettings();
    settings[dravo::config::ApiBase] = api.apiBase();
    settings[dravo::config::WebBase] = api.webBase();
    std::ofstream(path) << fnd::Value(settings).toJSON();
    return settings;
}

// Each expected line appears as a whole line, after the one before it.
inline ::testing::AssertionResult linesInOrder(const Run& run, const std::vector<std::string>& expected) {
    const auto lines = run.lines();
    std::size_t at = 0;
    for (const auto& want : expected) {
        while (at < lines.size() && lines[at] != want) ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << want << "\"\nprinted:\n" << run.out;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline std::size_t countLine(const Run& run, const std::string& line) {
    std::size_t n = 0;
    for (const auto& l : run.lines()) n += l == line;
    return n;
}


// The screen as printed last before the `occurrence`-th (from 1) line `step`:
// its "== title ==" line and the lines under it; empty when there is none.
inline std::vector<std::string> screenBefore(const Run& run, const std::string& step, std::size_t occurrence = 1) {
    const auto lines = run.lines();
    std::size_t at = 0, seen = 0;
    for (; at < lines.size(); ++at)
        if (lines[at] == step && ++seen == occurrence) break;
    if (at == lines.size()) return {};
    std::size_t start = at;
    while (start > 0 && !lines[start - 1].starts_with("== ")) --start;
    if (start == 0) return {};
    std::vector<std::string> screen;
    for (std::size_t i = start - 1; i < at && !lines[i].starts_with("> ") && !lines[i].starts_with("("); ++i)
        screen.push_back(lines[i]);
    return screen;
}

// The demo room's messages as the user's store holds them.
inline std::vector<im::ImMessagePtr> storedRoomMessages() {
    auto room = im::ImClient::sharedClient().chatManager().conversationForChatter(dravo::console::kDemoGroup,
                                                                                  im::ImConversationType::GroupChat);
    return room ? room->loadNumbersOfMessages(1000, LLONG_MAX) : std::vector<im::ImMessagePtr>{};
}

// Those of them whose first body is this text.
inline std::vector<im::ImMessagePtr> storedRoomTexts(const std::string& text) {
    std::vector<im::ImMessagePtr> found;
    for (const auto& m : storedRoomMessages())
        if (!m->bodies().empty() && m->bodies()[0]->text() == text) found.push_back(m);
    return found;
}

// The first body of each message the user's client sent into the group, as the lawyer's client reads it.
inline std::vector<fnd::Value> bodiesSentBy(const sandbox::ImLoopbackService& service, const std::string& user,
                                     const fnd::Data& key) {
    std::vector<fnd::Value> bodies;
    for (const auto& xml : service.receivedFrom(user)) {
        auto stanza = im::ImStanza::parse(xml);
        if (!stanza || stanza->localName() != "message" || !stanza->child("body")) continue;
        std::string payload = stanza->child("body")->text();
        if (stanza->child("encrypt")) payload = im::ImCodec::decrypt(payload, key).value_or("");
        const fnd::Value message = fnd::Value::fromJSON(payload);
        if (const auto* list = message["bodies"].asArray(); list && !list->empty())
            bodies.push_back(message["bodies"][0]);
    }
    return bodies;
}

// A location body as the lawyer's client reads it: the sandbox's demo position and its address.
inline void expectTheDemoPlace(const fnd::Value& body) {
    EXPECT_EQ(body["type"].stringValue(), "loc");
    EXPECT_EQ(body["addr"].stringValue(), dravo::console::kDemoAddress);
    EXPECT_DOUBLE_EQ(body["lat"].doubleValue(), dravo::console::kDemoLatitude);
    EXPECT_DOUBLE_EQ(body["lng"].doubleValue(), dravo::console::kDemoLongitude);
}

// What the demo walk's user writes to the lawyer, and how it travels: the
// emoji as its bracket code, which every other client of the service reads.
inline const std::string kRoadWritten = "您好，请帮我看看这份租房合同😃";
inline const std::string kRoadWrittenOnTheWire = "您好，请帮我看看这份租房合同[:D]";
// The service side's contract notice and the lawyer's answer in the demo walk.
inline const std::string kRoadNotice = "您的合同审查申请已受理，律师将在两个工作日内给出意见。";
inline const std::string kRoadAnswer = "收到，合同、照片和语音我都看过了，押金条款没有问题。";
// Where the lawyer says he is, after the user sent where she is.
inline const std::string kRoadLawyersPlace = "上海市浦东新区陆家嘴环路1000号";

// The client's main road as the demo walk plays it, whatever IM service
// carries it: each step's outcome as the user sees it on the printed screens.
inline void expectTheMainRoadAsPrinted(const Run& run) {
    const std::string& written = kRoadWritten;
    const std::string& notice = kRoadNotice;
    const std::string& answer = kRoadAnswer;
    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 咨询律师",
                                      "== 聊天室 ==",
                                      "> tap 合同",
                                      "> tap 我要审合同",
                                      "> tap 提交",
                                      "(alert) | 合同审查申请成功 <我知道了>",
                                      "> answer 我知道了",
                                      "> tap 咨询",
                                      "> notice " + notice,
                                      "  法律服务平台",
                                      "  " + notice,
                                      "(alert) | 您有新的合同是否查看 <查看> <取消>",
                                      "> answer 查看",
                                      "> tap 咨询",
                                      "> tap chatBar_face",
                                      "> tap 😃",
                                      "  [输入框] " + written,
                                      "> tap 发送",
                                      "  li",
                                      "  " + written,
                                      "  [输入框] ",
                                      "> tap chatBar_colorMore_photo",
                                      "== UIImagePickerController ==",
                                      "> pick null_contract.png",
                                      "== 聊天室 ==",
                                      "> hold \"按住 说话\" 2",
                                      "(alert) “Dravo”想访问您的麦克风 <不允许> <好>",
                                      "> answer 好",
                                      "> hold \"按住 说话\" 3",
                                      "  li",
                                      "  3''",
                                      "> lawyer " + answer,
                                      "  张律师",
                                      "  " + answer,
                                      "> lawyer-voice 4",
                                      "  张律师",
                                      "  4'' (unplayed)",
                                      "> tap 4''",
                                      "> tap *.jpg",
                                      "== PhotoBrowser ==",
                                      "  <完成>",
                                      "> tap 完成",
                                      "== 聊天室 ==",
                                      "> press " + answer + " 1",
                                      "(menu) <复制> <删除> <转发>",
                                      "> tap 复制",
                                      "(pasteboard) " + answer,
                                      "> tap chatBar_colorMore_location",
                                      "== 位置 ==",
                                      "  <发送>",
                                      "> tap 发送",
                                      "== 聊天室 ==",
                                      "  li",
                                      "  " + std::string(dravo::console::kDemoAddress),
                                      "> lawyer-location 31.2397 121.4998 " + kRoadLawyersPlace,
                                      "  张律师",
                                      "  " + kRoadLawyersPlace,
                                      "> tap " + kRoadLawyersPlace,
                                      "== 位置 ==",
                                      "  (pin) 31.2397, 121.4998 " + kRoadLawyersPlace,
                                      "> back",
                                      "== 聊天室 ==",
                                      "> tap 取消审核",
                                      "(alert) | 取消成功 <我知道了>",
                                      "> tap 邮件转发",
                                      "(alert) | 邮件发送成功 <我知道了>",
                                      "> tap 查看",
                                      "== contract-1004.docx ==",
                                      "> tap 服务",
                                      "> row 1",
                                      "  (page) 合同审核",
                                      "> back",
                                      "> back",
                                      "== 首页 ==",
                                  }));

    // The new review heads the list the room shows once the request went through.
    const auto afterReview = screenBefore(run, "> tap 咨询");
    const auto phone = std::find(afterReview.begin(), afterReview.end(), "  (picture) phone");
    ASSERT_TRUE(phone != afterReview.end() && afterReview.end() - phone > 2) << run.out;
    EXPECT_EQ(phone[1], "  审核中") << run.out;
    EXPECT_EQ(phone[2], "  租房合同") << run.out;
    // The notice's alert, answered, shows the contract page: the list, not the chat.
    const auto opened = screenBefore(run, "> tap 咨询", 2);
    EXPECT_NE(std::find(opened.begin(), opened.end(), "  租房合同"), opened.end()) << run.out;
    EXPECT_EQ(std::find(opened.begin(), opened.end(), "  [输入框] "), opened.end()) << run.out;
    // The photo's row: the sender, then the picture, before the voice message is recorded.
    const auto photo = screenBefore(run, "> tap chatBar_record");
    const auto picture = std::find_if(photo.begin(), photo.end(), [](const std::string& l) {
        return l.starts_with("  (picture) ") && l.ends_with(".jpg");
    });
    ASSERT_NE(picture, photo.end()) << run.out;
    EXPECT_EQ(picture[-1], "  li");
    // Every message went out: no row carries the mark of one the service did not take.
    EXPECT_EQ(countLine(run, "  (picture) messageSendFail"), 0u) << run.out;
    // The first press only brought the prompt up: no recording, no hint that it was too short.
    EXPECT_EQ(countLine(run, "(HUD) 录音时间太短"), 0u) << run.out;
    EXPECT_EQ(countLine(run, "  2''"), 0u) << "the interrupted press sent nothing\n" << run.out;
}

// The API server's side of the main road: the review requested, a review
// cancelled, a contract mailed, one sent back for changes.
inline void expectTheMainRoadsRequests(const sandbox::ApiServer& api) {
    const auto manage = api.requestsTo("/cgi/service/contractmanage.aspx");
    std::vector<std::string> kinds;
    for (const auto& request : manage) kinds.push_back(request.param("type").value_or(""));
    EXPECT_EQ(kinds, (std::vector<std::string>{"create", "cancel", "send", "edit"}));
    ASSERT_EQ(manage.size(), 4u);
    EXPECT_EQ(manage[0].param("cname"), "租房合同");
    EXPECT_EQ(manage[1].param("cid"), "1002");
    EXPECT_EQ(manage[2].param("email"), "li@example.com");
}

}  // namespace walktest
