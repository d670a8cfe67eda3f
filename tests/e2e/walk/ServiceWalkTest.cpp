// The demo walk's service page: the banners of the room's service, and the
// first service's page from the sandbox's web base.
#include <gtest/gtest.h>

#include "WalkTestSupport.h"

namespace {

using walktest::linesInOrder;
using walktest::runDravo;

class ServiceWalk : public dravo::test::PlatformTest {};

TEST_F(ServiceWalk, TheDemoWalkOpensTheFirstServicesPageComesBackAndLeaves) {
    const auto run = runDravo({});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 服务",
                                      "  (picture) plug101.png",
                                      "> row 1",
                                      "  服务详情",
                                      "(HUD) 加载中...",
                                      "  (page) 合同审核",
                                      "> back",
                                      "== 聊天室 ==",
                                      "  (picture) plug101.png",
                                      "> back",
                                      "== 首页 ==",
                                  }));
    EXPECT_EQ(walktest::countLine(run, "  (page) 合同审核"), 1u) << run.out;
}

}  // namespace
