#pragma once
// The connection to the hosted IM service, as the client needs it: sign-in,
// a stream of stanzas both ways, and the service's requests and events. The
// loopback transport (sandbox) and the XMPP transport implement it. Every
// completion and every listener call comes on the main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "im/ImError.h"
#include "im/ImRecords.h"
#include "im/ImStanza.h"

namespace im {

class ImTransportListener {
public:
    virtual ~ImTransportListener() = default;
    virtual void transportDidReceiveStanza(const ImStanza& stanza) = 0;
    // Stanzas that arrived together, in their order: a listener that stores
    // what they carry may take them in one go.
    virtual void transportDidReceiveStanzas(const std::vector<ImStanza>& stanzas) {
        for (const auto& s : stanzas) transportDidReceiveStanza(s);
    }
    // The stream went down (the transport tries to restore it) or came back.
    virtual void transportStreamDidChange(bool up) = 0;
    virtual void transportOccupantDidChange(const ImChatroom& room, const std::string& username, bool joined) = 0;
    virtual void transportKickedFromChatroom(const ImChatroom& room, long long reason) = 0;
    virtual void transportDidLeaveGroup(const ImGroup& group, long long reason) = 0;
    // A message the transport will write no more and whose send has ended
    // unconfirmed: the server ended the stream over it, or it was written as
    // often as a message is.
    virtual void transportMessageFailed(const std::string& messageId, const ImError& error) {
        (void)messageId;
        (void)error;
    }
    virtual void transportSignedInElsewhere() = 0;
    virtual void transportRemovedFromServer() = 0;
};

struct ImCredentials {
    std::string username;
    std::string password;  // for a sign-in with the password
    std::string token;     // for an automatic sign-in with the session token
    // The session answers every message it is handed once it stored it (with
    // a receipt) or chose not to (with a release to the service alone), so
    // the service may keep each until then and hand it over again. A client
    // that does not say so gets what XMPP promises: written once.
    bool answersStoredMessages = false;
};

class ImTransport {
public:
    virtual ~ImTransport() = default;

    void setListener(std::weak_ptr<ImTransportListener> l) { listener_ = std::move(l); }

    // Signs in and opens the stream; the completion gets the session token,
    // or none when the server issues no tokens.
    using SignInCompletion = std::function<void(std::optional<std::string> token, std::optional<ImError>)>;
    virtual void signIn(const ImCredentials& credentials, SignInCompletion completion) = 0;
    virtual void signOut() = 0;
    // Signs out for good (the user logged off): the session token this sign-in
    // was given is ended too, so that it can no longer sign anyone in.
    virtual void logOff() { signOut(); }
    virtual bool isStreamUp() const = 0;
    // Sends one stanza on the stream; false when the stream is down.
    virtual bool send(const ImStanza& stanza) = 0;
    // The same for a stanza the caller already wrote out as `xml` (its
    // toXML()): a transport that writes text takes it as it is.
    virtual bool sendSerialized(const ImStanza& stanza, std::string xml) {
        (void)xml;
        return send(stanza);
    }
    // The session ended a message's send unconfirmed (it reported it failed):
    // the transport writes it no more, neither held for the next stream nor
    // written again after a reconnect. A resend hands it over anew.
    virtual void forgetMessage(const std::string& messageId) { (void)messageId; }

    using Done = std::function<void(std::optional<ImError>)>;
    virtual void joinChatroom(const std::string& id, std::function<void(ImChatroom, std::optional<ImError>)> done) = 0;
    virtual void leaveChatroom(const std::string& id, Done done) = 0;
    virtual void fetchGroups(std::function<void(std::vector<ImGroup>, std::optional<ImError>)> done) = 0;
    virtual void fetchBuddies(std::function<void(std::vector<ImBuddy>, std::optional<ImError>)> done) = 0;
    virtual void fetchBlockedList(std::function<void(std::vector<std::string>, std::optional<ImError>)> done) = 0;
    virtual void updatePushOptions(const ImPushOptions& options, const std::vector<std::string>& ignoredGroupIds,
                                   Done done) = 0;
    virtual void bindDeviceToken(const fnd::Data& token, Done done) = 0;
    virtual void unbindDeviceToken(Done done) = 0;

    // ---- answers in flight
    // A transport that talks to its server from a thread of its own knows what
    // it still awaits: a sign-in, answers to its requests, the server's
    // confirmation of a sent message, work it handed the main queue that has
    // not run yet. Someone who drives the main queue by hand (a console that
    // plays a user's steps on a virtual clock) asks it before the next step.
    // A transport that answers at once awaits nothing.
    virtual bool awaitsAnswers() const { return false; }
    // The confirmations of messages handed over so far are no longer awaited
    // (they still count when they come): whoever waits next, such as the
    // console's next step, waits for what is sent from then on, not for a
    // server that never confirms.
    virtual void stopAwaitingConfirmations() {}
    // Pumps the main queue (without moving a virtual clock) until the
    // transport awaits nothing, at most `timeoutSeconds` of real time; false
    // when it still awaits something then. Call it on the main thread.
    bool waitForAnswers(double timeoutSeconds);
    // Pumps the main queue the same way until `done` holds (also for what a
    // peer sends, which the transport does not await); false when it still
    // does not after `timeoutSeconds` of real time. `done` is checked after
    // each task of the main queue and each change of what the transport
    // awaits (a transport whose awaitsAnswers() changes on another thread
    // wakes the main run loop then); between them the calling thread sleeps.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Grows each time the transport has handed the main queue work (once the
    // work is queued, so whoever read the count before finds it by pumping) or
    // its awaited work changes: waitForAnswers sleeps on it between pumps, and
    // so may whoever waits for something a peer sends.
    virtual unsigned long long answerEvents() const { return 0; }
    // Sleeps until answerEvents() is no longer `seen` or `seconds` passed;
    // false when the time ran out (at once for a transport without a thread).
    virtual bool waitForAnswerEvent(unsigned long long seen, double seconds);

protected:
    std::shared_ptr<ImTransportListener> listener() const { return listener_.lock(); }

private:
    std::weak_ptr<ImTransportListener> listener_;
};

}  // namespace im
