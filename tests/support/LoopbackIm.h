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
#include "im/ImChatManager.h"
#include "im/ImClient.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"

namespace dravo::test {

// The test service's options over this transport: the shared client's, or
// those of a second client with a transport of its own.
inline im::ImOptions loopbackImOptions(std::shared_ptr<im::ImTransport> transport) {
    im::ImOptions o;
    o.chatDomain = "im.test";
    o.groupDomain = "conference.im.test";
    o.payloadKey = fnd::Data::fromString("test-key-0123456789abcdef-012345");
    o.transport = std::move(transport);
    return o;
}

// A new service with these users, and the shared client talking to it.
inline std::shared_ptr<sandbox::ImLoopbackService> connectLoopbackIm(const std::vector<std::string>& users,
                                                                      const std::string& appKey = "org#app") {
    auto service = std::make_shared<sandbox::ImLoopbackService>(im::ImAddressing{appKey, "im.test", "conference.im.test"});
    for (const auto& user : users) service->addUser(user, user);
    im::ImClient::sharedClient().chatManager().setOptions(
        loopbackImOptions(std::make_shared<sandbox::ImLoopbackTransport>(service)));
    return service;
}

// Signs the user in (on the shared client unless another is named; with the
// user name as password unless another is given) and runs the queues until
// the answer came; false when refused.
inline bool signInLoopbackIm(const std::string& user,
                             im::ImChatManager& client = im::ImClient::sharedClient().chatManager(),
                             const std::optional<std::string>& password = std::nullopt) {
    std::optional<im::ImError> error{im::ImError(-1)};
    client.loginWithUsername(user, password.value_or(user),
                             [&](const fnd::Dictionary&, const std::optional<im::ImError>& e) { error = e; });
    fnd::VirtualTime::runUntilIdle();
    return !error.has_value();
}

}  // namespace dravo::test
