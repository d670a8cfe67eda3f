// The demo walk's contract page: a review requested, one cancelled, a
// contract forwarded by e-mail, a document viewed and a contract sent back
// for changes, against the sandbox's API server.
#include <gtest/gtest.h>

#include <algorithm>

#include "WalkTestSupport.h"

namespace {

using walktest::linesInOrder;
using walktest::runDravo;

class ContractWalk : public dravo::test::PlatformTest {};

TEST_F(ContractWalk, TheDemoWalkActsOnTheContractsAndTheListFollows) {
    const auto run = runDravo({});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 合同",
                                      "> tap 我要审合同",
                                      "> tap 提交",
                                      "(HUD) 合同审核中...",
                                      "(alert) | 合同审查申请成功 <我知道了>",
                                      "> answer 我知道了",
                                      "== 聊天室 ==",
                                      "  审核中",
                                      "  租房合同",
                                      "> tap 取消审核",
                                      "(alert) 提示 | 是否确认取消? <取消> <确认>",
                                      "> answer 确认",
                                      "(alert) | 取消成功 <我知道了>",
                                      "> tap 邮件转发",
                                      "(alert) 提示 | 该合同将被发送至以下邮箱地址 <取消> <发送>",
                                      "> answer 发送",
                                      "(alert) | 邮件发送成功 <我知道了>",
                                      "> tap 查看",
                                      "(HUD) 加载中",
                                      "== contract-1004.docx ==",
                                      "> back",
                                      "== 聊天室 ==",
                                      "> tap 我要修改",
                                      "> tap 提交",
                                      "(HUD) 合同修改中...",
                                      "(alert) | 合同修改申请成功 <我知道了>",
                                      "> answer 我知道了",
                                      "> scroll",
                                  }));

    // The cancelled review leaves the list: once the list is loaded again
    // after the cancel, 劳动合同 is gone, and the others stay.
    const auto lines = run.lines();
    const auto cancelled = std::find(lines.begin(), lines.end(), "(alert) | 取消成功 <我知道了>");
    const auto mail = std::find(cancelled, lines.end(), "> tap 邮件转发");
    ASSERT_NE(mail, lines.end());
    auto lastRoom = mail;
    while (lastRoom != cancelled && *lastRoom != "== 聊天室 ==") --lastRoom;
    ASSERT_NE(lastRoom, cancelled) << run.out;
    EXPECT_EQ(std::find(lastRoom, mail, "  劳动合同"), mail) << run.out;
    EXPECT_NE(std::find(lastRoom, mail, "  采购合同"), mail) << run.out;
    EXPECT_NE(std::find(lastRoom, mail, "  租房合同"), mail) << run.out;
}

}  // namespace
