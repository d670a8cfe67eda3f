#pragma once
// A client's transport to the loopback IM service. Like a network connection,
// everything it hands over in either direction arrives on a later turn of the
// main queue; and like a network client, when the service ends its stream it
// signs in again by itself, a moment later, with the session's token.
#include <memory>
#include <string>

#include "im/ImTransport.h"

namespace sandbox {

class ImLoopbackService;

class ImLoopbackTransport : public im::ImTransport, public std::enable_shared_from_this<ImLoopbackTransport> {
public:
    explicit ImLoopbackTransport(std::shared_ptr<ImLoopbackService> service, std::string resource = "phone");

    const std::string& resource() const { return resource_; }

    void signIn(const im::ImCredentials& credentials, SignInCompletion completion) override;
    void signOut() override;
    void logOff() override;
    bool isStreamUp() const override { return up_; }
    bool send(const im::ImStanza& stanza) override;
    // The text goes to the service as it is, as it would on a network stream.
    bool sendSerialized(const im::ImStanza& stanza, std::string xml) override;
    void joinChatroom(const std::string& id, std::function<void(im::ImChatroom, std::optional<im::ImError>)> done) override;
    void leaveChatroom(const std::string& id, Done done) override;
    void fetchGroups(std::function<void(std::vector<im::ImGroup>, std::optional<im::ImError>)> done) override;
    void fetchBuddies(std::function<void(std::vector<im::ImBuddy>, std::optional<im::ImError>)> done) override;
    void fetchBlockedList(std::function<void(std::vector<std::string>, std::optional<im::ImError>)> done) override;
    void updatePushOptions(const im::ImPushOptions& options, const std::vector<std::string>& ignoredGroupIds,
                           Done done) override;
    void bindDeviceToken(const fnd::Data& token, Done done) override;
    void unbindDeviceToken(Done done) override;

    // ---- from the service
    void deliverXML(const std::string& xml);
    void setStream(bool up);
    // The service closed the stream (a stanza over its size limit): the
    // transport signs in again after kReconnectDelay seconds.
    void streamEnded();
    static constexpr double kReconnectDelay = 0.2;
    void occupantChanged(const im::ImChatroom& room, const std::string& username, bool joined);
    void kicked(const im::ImChatroom& room, long long reason);
    void leftGroup(const im::ImGroup& group, long long reason);
    void signedInElsewhere();
    void removedFromServer();

private:
    void later(std::function<void(ImLoopbackTransport&)> task);
    std::shared_ptr<ImLoopbackService> service_;
    std::string resource_;
    bool up_ = false;
    im::ImCredentials resume_;  // the user, token and answering of the session, once signed in
};

}  // namespace sandbox
