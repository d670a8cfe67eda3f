/*
 * Implements the loopback transport: each client call is queued onto a later turn of the main
 * queue through later() and then forwarded to the shared service, and each event from the service
 * is queued the same way and handed to the listener. `up_` gates both directions: sends are
 * refused while it is down, and arriving stanzas are dropped. A successful sign-in records
 * `resume_` (user, token, answering), which streamEnded() uses to sign in again after
 * kReconnectDelay. signOut and logOff clear `resume_`, so no resume follows them.
 */
#include "sandbox/im/ImLoopbackTransport.h"

#include "foundation/Dispatch.h"
#include "sandbox/im/ImLoopbackService.h"

namespace sandbox {

ImLoopbackTransport::ImLoopbackTransport(std::shared_ptr<ImLoopbackService> service, std::string resource)
    : service_(std::move(service)), resource_(std::move(resource)) {}

void ImLoopbackTransport::later(std::function<void(ImLoopbackTransport&)> task) {
    // The transport is held weakly, so a task queued for a transport destroyed before its turn is
    // skipped rather than keeping it alive.
    fnd::dispatch::mainQueue().async([weak = weak_from_this(), task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

void ImLoopbackTransport::signIn(const im::ImCredentials& credentials, SignInCompletion completion) {
    // Cleared before the new attempt, so a failed sign-in cannot leave an earlier session's token
    // for streamEnded() to resume.
    resume_ = {};
    later([credentials, completion](ImLoopbackTransport& self) {
        // The completion holds the transport only weakly, so the completion passed to the service
        // does not keep it alive.
        auto weak = self.weak_from_this();
        self.service_->signIn(self.shared_from_this(), credentials,
                              [weak, user = credentials.username, answers = credentials.answersStoredMessages,
                               completion](std::optional<std::string> token, std::optional<im::ImError> error) {
                                  // The session it resumes by itself answers as this one does.
                                  if (auto t = weak.lock(); t && token) t->resume_ = {user, {}, *token, answers};
                                  // `resume_` is set only when a token came back; on an error the
                                  // caller's completion still runs.
                                  if (completion) completion(std::move(token), std::move(error));
                              });
    });
}

void ImLoopbackTransport::signOut() {
    // Cleared first, so sends queued earlier skip the service on their turn, because that turn
    // checks `up_` again.
    up_ = false;
    resume_ = {};
    service_->signOut(this);
}

void ImLoopbackTransport::logOff() {
    up_ = false;
    resume_ = {};
    service_->logOff(this);
}

void ImLoopbackTransport::streamEnded() {
    setStream(false);
    fnd::dispatch::mainQueue().after(kReconnectDelay, [weak = weak_from_this()] {
        auto self = weak.lock();
        // Signed out meanwhile, or back already: nothing to resume.
        if (!self || self->up_ || self->resume_.token.empty()) return;
        // No completion is passed, so the outcome of a resumed sign-in reaches no caller and
        // `resume_` keeps the token it already held.
        self->service_->signIn(self, self->resume_, nullptr);
    });
}

bool ImLoopbackTransport::send(const im::ImStanza& stanza) { return sendSerialized(stanza, stanza.toXML()); }

bool ImLoopbackTransport::sendSerialized(const im::ImStanza&, std::string xml) {
    // A down stream refuses at once; the check inside the task catches a stream that went down
    // before the queued turn ran.
    if (!up_) return false;
    later([xml = std::move(xml)](ImLoopbackTransport& self) {
        if (self.up_) self.service_->receive(&self, xml);
    });
    return true;
}

void ImLoopbackTransport::joinChatroom(const std::string& id,
                                       std::function<void(im::ImChatroom, std::optional<im::ImError>)> done) {
    later([id, done](ImLoopbackTransport& self) {
        // Starts with only the id; the service fills in the room for the callback.
        im::ImChatroom room{id, {}};
        auto error = self.service_->joinChatroom(&self, id, room);
        if (done) done(room, error);
    });
}

void ImLoopbackTransport::leaveChatroom(const std::string& id, Done done) {
    later([id, done](ImLoopbackTransport& self) {
        auto error = self.service_->leaveChatroom(&self, id);
        if (done) done(error);
    });
}

void ImLoopbackTransport::fetchGroups(std::function<void(std::vector<im::ImGroup>, std::optional<im::ImError>)> done) {
    later([done](ImLoopbackTransport& self) {
        if (done) done(self.service_->groupsOf(&self), std::nullopt);
    });
}

void ImLoopbackTransport::fetchBuddies(std::function<void(std::vector<im::ImBuddy>, std::optional<im::ImError>)> done) {
    later([done](ImLoopbackTransport& self) {
        if (!done) return;
        // The injected error is read on the turn the fetch runs, not when it was requested.
        if (const auto& error = self.service_->buddyFetchError()) done({}, *error);
        else done(self.service_->buddiesOf(&self), std::nullopt);
    });
}

void ImLoopbackTransport::fetchBlockedList(
    std::function<void(std::vector<std::string>, std::optional<im::ImError>)> done) {
    later([done](ImLoopbackTransport& self) {
        if (done) done(self.service_->blockedOf(&self), std::nullopt);
    });
}

void ImLoopbackTransport::updatePushOptions(const im::ImPushOptions& options,
                                            const std::vector<std::string>& ignoredGroupIds, Done done) {
    later([options, ignoredGroupIds, done](ImLoopbackTransport& self) {
        self.service_->setPushOptions(&self, options, ignoredGroupIds);
        if (done) done(std::nullopt);
    });
}

void ImLoopbackTransport::bindDeviceToken(const fnd::Data& token, Done done) {
    later([token, done](ImLoopbackTransport& self) {
        self.service_->setDeviceToken(&self, token.toString());
        if (done) done(std::nullopt);
    });
}

void ImLoopbackTransport::unbindDeviceToken(Done done) {
    // Unlike bindDeviceToken, the unbinding is applied immediately and only the callback waits for
    // a later turn.
    service_->setDeviceToken(this, std::nullopt);
    later([done](ImLoopbackTransport&) {
        if (done) done(std::nullopt);
    });
}

void ImLoopbackTransport::deliverXML(const std::string& xml) {
    later([xml](ImLoopbackTransport& self) {
        if (!self.up_) return;
        auto stanza = im::ImStanza::parse(xml);
        // Text that does not parse as a stanza is dropped without telling the listener.
        if (!stanza) return;
        if (auto l = self.listener()) l->transportDidReceiveStanza(*stanza);
    });
}

void ImLoopbackTransport::setStream(bool up) {
    // Set synchronously, so isStreamUp() and send() see the new state at once while the listener
    // hears of it on a later turn.
    up_ = up;
    later([up](ImLoopbackTransport& self) {
        if (auto l = self.listener()) l->transportStreamDidChange(up);
    });
}

void ImLoopbackTransport::occupantChanged(const im::ImChatroom& room, const std::string& username, bool joined) {
    later([room, username, joined](ImLoopbackTransport& self) {
        if (auto l = self.listener()) l->transportOccupantDidChange(room, username, joined);
    });
}

void ImLoopbackTransport::kicked(const im::ImChatroom& room, long long reason) {
    later([room, reason](ImLoopbackTransport& self) {
        if (auto l = self.listener()) l->transportKickedFromChatroom(room, reason);
    });
}

void ImLoopbackTransport::leftGroup(const im::ImGroup& group, long long reason) {
    later([group, reason](ImLoopbackTransport& self) {
        if (auto l = self.listener()) l->transportDidLeaveGroup(group, reason);
    });
}

void ImLoopbackTransport::signedInElsewhere() {
    // The stream goes down but `resume_` is kept, and no reconnect is scheduled here; only
    // streamEnded() schedules one.
    up_ = false;
    later([](ImLoopbackTransport& self) {
        if (auto l = self.listener()) l->transportSignedInElsewhere();
    });
}

void ImLoopbackTransport::removedFromServer() {
    up_ = false;
    later([](ImLoopbackTransport& self) {
        if (auto l = self.listener()) l->transportRemovedFromServer();
    });
}

}  // namespace sandbox
