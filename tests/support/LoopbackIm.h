#pragma once
// The app's IM client wired to a loopback IM service in the test's own
// process, for screen tests that need conversations, contacts and a signed-in
// user. Users sign in with their user name as password; the client keeps its
// records in the harness's fresh home folder.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Dispatch.h"
#include "im/ImClient.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"

namespace dravo::test {

// A new service with these users, and the shared client talking to it.
inline std::shared_ptr<sandbox::ImLoopbackService> connectLoopbackIm(const std::vector<std::string>& users) {
    auto service = std::make_shared<sandbox::ImLoopbackService>(im::ImAddressing{"org#app", "im.test", "conference.im.test"});
    for (const auto& user : users) service->addUser(user, user);
    im::ImOptions o;
    o.chatDomain = "im.test";
    o.groupDomain = "conference.im.test";
    o.payloadKey = fnd::Data::fromString("test-key-0123456789abcdef-012345");
    o.transport = std::make_shared<sandbox::ImLoopbackTransport>(service);
    im::ImClient::sharedClient().chatManager().setOptions(o);
    return service;
}

// Signs the user in and runs the queues until the answer came; false when refused.
inline bool signInLoopbackIm(const std::string& user) {
    std::optional<im::ImError> error{im::ImError(-1)};
    im::ImClient::sharedClient().chatManager().loginWithUsername(
        user, user, [&](const fnd::Dictionary&, const std::optional<im::ImError>& e) { error = e; });
    fnd::VirtualTime::runUntilIdle();
    return !error.has_value();
}

}  // namespace dravo::test
