/*
 * Tests the loopback file store's download path. The fixture builds one store on kBase and accepts
 * one bearer token. Each test keeps some bytes and builds a request with download(), which carries
 * that token, the kept file's secret and a saveTo path. It then performs the request and drains
 * the run loop before reading what the completion stored in an Outcome.
 */
#include "sandbox/im/ImLoopbackFileStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/Paths.h"
#include "im/support/ImTestSupport.h"
#include "support/Harness.h"

namespace dravo::test {
namespace {

using im::ImHttpRequest;
using im::ImHttpResponse;

class ImLoopbackFileStoreTest : public PlatformTest {
protected:
    static constexpr const char* kBase = "http://files.im.test";

    ImLoopbackFileStoreTest() : store(std::make_shared<sandbox::ImLoopbackFileStore>(nullptr, kBase, "parle#client")) {
        // Registers the token that download() sends in its Authorization header, so every request
        // built by the helper carries an accepted token.
        store->acceptToken("xmpp-token", "alice");
    }

    // A download of a kept file to `saveTo`, as the chat manager asks for one.
    ImHttpRequest download(const sandbox::ImLoopbackFileStore::Kept& kept, const std::string& saveTo) {
        ImHttpRequest r;
        r.url = kept.url;
        // Both headers are needed: the bearer token accepted in the constructor and the per-file
        // secret that keep() returned for this file.
        r.headers = {{"Authorization", "Bearer xmpp-token"}, {"share-secret", kept.secret}};
        r.maxBodyBytes = im::kMaxAttachmentBytes;
        r.saveTo = saveTo;
        return r;
    }

    // Holds what the completion received; calls counts invocations so a test can require exactly
    // one.
    struct Outcome {
        int calls = 0;
        std::optional<ImHttpResponse> response;
        std::optional<fnd::Error> error;
    };
    sandbox::ImLoopbackFileStore::Completion recordInto(Outcome& o) {
        // The lambda captures o by reference, so the Outcome must outlive the store's call to the
        // completion; each test keeps it on the stack past runUntilIdle.
        return [&o](std::optional<ImHttpResponse> r, std::optional<fnd::Error> e) {
            ++o.calls;
            o.response = std::move(r);
            o.error = std::move(e);
        };
    }

    std::shared_ptr<sandbox::ImLoopbackFileStore> store;
};

TEST_F(ImLoopbackFileStoreTest, ADownloadToAFileIsWrittenThereAndNotHandedBack) {
    const auto kept = store->keep(fnd::Data::fromString("PICTURE BYTES"), "a.jpg");
    const std::string path = fnd::paths::join(fnd::paths::caches(), "a.jpg");
    Outcome o;
    store->perform(download(kept, path), {}, recordInto(o));
    runUntilIdle();
    ASSERT_EQ(o.calls, 1);
    EXPECT_FALSE(o.error);
    ASSERT_TRUE(o.response);
    EXPECT_EQ(o.response->status, 200);
    EXPECT_TRUE(o.response->body.empty()) << "the body went to the file";
    const auto written = fnd::files::read(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->toString(), "PICTURE BYTES");
}

TEST_F(ImLoopbackFileStoreTest, ADownloadWhoseFileCannotBeWrittenFailsAndLeavesNoFile) {
    const auto kept = store->keep(fnd::Data::fromString("PICTURE BYTES"), "a.jpg");
    const std::string path = fnd::paths::join(fnd::paths::caches(), "a.jpg");
    Outcome o;
    // active is read inside the block and checked after it, so the test stops instead of passing
    // vacuously when the disk cannot be made to fail; perform is issued while the FailingDisk is
    // in scope.
    bool active;
    {
        imtest::FailingDisk disk;
        active = disk.active();
        store->perform(download(kept, path), {}, recordInto(o));
    }
    ASSERT_TRUE(active);
    runUntilIdle();
    ASSERT_EQ(o.calls, 1);
    ASSERT_TRUE(o.error) << "a download not written is not reported done";
    // A failed write must leave nothing at the target path, not even a partial file.
    EXPECT_FALSE(fnd::files::exists(path));
}

}  // namespace
}  // namespace dravo::test
