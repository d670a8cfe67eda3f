// The HTTP attachment transport's download to a file, on a disk that takes no
// more: the download fails and leaves no file behind, so that the session
// never takes an empty or cut-off file for the attachment.
#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <string>

#include "foundation/Paths.h"
#include "im/ImHttpAttachmentTransport.h"
#include "im/support/ImTestSupport.h"
#include "net/HttpClient.h"
#include "support/Harness.h"
#include "support/LoopbackHttpServer.h"

namespace {

TEST(ImHttpAttachmentDownloads, FailOnAFullDiskAndLeaveNoFile) {
    dravo::test::PlatformEnvironment env;
    dravo::test::LoopbackHttpServer host;
    host.server.Get("/f", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(256 * 1024, 'x'), "application/octet-stream");
    });
    ASSERT_TRUE(host.start());
    auto transport = im::makeHttpAttachmentTransport();
    ASSERT_TRUE(transport);

    fnd::files::createDirectory(fnd::paths::tmp());
    im::ImHttpRequest request;
    request.url = host.origin() + "/f";
    request.maxBodyBytes = im::kMaxAttachmentBytes;
    request.saveTo = fnd::paths::join(fnd::paths::tmp(), "download");
    bool done = false;
    std::optional<im::ImHttpResponse> response;
    std::optional<fnd::Error> error;
    {
        imtest::FailingDisk disk;
        ASSERT_TRUE(disk.active());
        transport->perform(request, {}, [&](std::optional<im::ImHttpResponse> r, std::optional<fnd::Error> e) {
            response = std::move(r);
            error = std::move(e);
            done = true;
        });
        net::HttpClient::runUntil([&] { return done; }, 10.0);
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(error) << "a download that could not be written was reported done";
    EXPECT_FALSE(fnd::files::exists(request.saveTo));

    host.stop();
    EXPECT_TRUE(net::HttpClient::waitForIdle());
}

}  // namespace
