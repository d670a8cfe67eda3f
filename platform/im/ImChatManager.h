#pragma once
// The chat side of the IM client: the session with the service, sending and
// receiving messages, conversations in the local store, chatrooms, groups,
// contacts and push options. Public operations may be called from any thread;
// the session's own work (timers, transport events) runs on the main queue,
// and every delegate callback and completion is delivered on the main queue.
// One class, one file per part: ImChatManager.cpp holds what the parts share,
// ImChatManagerSession, -Sending, -Receiving, -Attachments and -Groups.cpp the
// parts themselves.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Timer.h"
#include "foundation/Value.h"
#include "im/ImChatDelegate.h"
#include "im/ImCodec.h"
#include "im/ImConversation.h"
#include "im/ImError.h"
#include "im/ImOptions.h"
#include "im/ImRecords.h"
#include "im/ImTransport.h"

namespace im {

class ImStore;

// The service's own maintenance actions, consumed by the library.
bool isMaintenanceCommand(const std::string& action);

class ImChatManager : public ImTransportListener, public std::enable_shared_from_this<ImChatManager> {
public:
    ImChatManager();
    ~ImChatManager() override;

    void setOptions(ImOptions options);
    ImOptions options() const;
    void setAppKey(std::string appKey);
    std::string appKey() const;

    // ---- delegates
    // Callbacks go to `queue`, or to the main queue when none is given. The
    // delegate is held weakly.
    void addDelegate(const std::weak_ptr<ImChatDelegate>& delegate, fnd::Queue* queue = nullptr);
    void removeDelegate(const ImChatDelegate* delegate);

    // ---- session
    using LoginCompletion = std::function<void(const fnd::Dictionary& info, const std::optional<ImError>&)>;
    void loginWithUsername(const std::string& username, const std::string& password, LoginCompletion completion);
    bool isLoggedIn() const;
    bool isConnected() const;
    // {"username": the signed-in user name}, also while the session is down
    // after a failed sign-in (isLoggedIn() is false; the user's store stays
    // open where it can be opened); empty when nobody is signed in.
    fnd::Dictionary loginInfo() const;
    void logoffWithUnbindDeviceToken(bool unbind, LoginCompletion completion);
    bool isAutoLoginEnabled() const;
    void setIsAutoLoginEnabled(bool enabled);
    // Told the user and the session token of each sign-in that was issued one
    // (automatic ones too), on the main queue before the caller's completion: a front of the
    // service that keeps no token registry with its XMPP server (a sandbox's
    // file store) learns so which bearers to accept. The token is a secret:
    // never log or show it.
    using SignInObserver = std::function<void(const std::string& user, const std::string& token)>;
    void setSignInObserver(SignInObserver observer);
    // Starts the automatic sign-in when it is switched on and a session is kept.
    void startAutoLoginIfEnabled();
    std::optional<ImError> importDataToNewDatabase();
    bool loadDataFromDatabase();
    // How many loads found the local store open, for diagnostics.
    int databaseLoadCount() const;
    void setIsAutoFetchBuddyList(bool on);
    bool isAutoFetchBuddyList() const;
    void bindDeviceToken(const fnd::Data& token);

    // ---- conversations
    std::shared_ptr<ImConversation> conversationForChatter(const std::string& chatter, ImConversationType type);
    std::vector<std::shared_ptr<ImConversation>> conversations();
    bool removeConversationByChatter(const std::string& chatter, bool deleteMessages, bool append = true);
    // Stores a message in its conversation (creating it when missing).
    bool insertMessage(const std::shared_ptr<ImMessage>& message, bool append = true);
    bool updateMessageExtToDB(const ImMessage& message);
    long totalUnreadMessagesCount();
    static ImConversationType conversationTypeFromMessageType(ImMessageType type);
    // The folder that holds the local stores of an app key's users.
    static std::string storeFolder(const std::string& appKey);

    // ---- sending
    // Starts sending and returns the message at once; the result comes through
    // didSendMessage (or didReceiveMessageId when the server refuses it).
    std::shared_ptr<ImMessage> sendMessage(const std::shared_ptr<ImMessage>& message,
                                           std::weak_ptr<ImProgressDelegate> progress = {});
    std::shared_ptr<ImMessage> resendMessage(const std::shared_ptr<ImMessage>& message,
                                             std::weak_ptr<ImProgressDelegate> progress = {});
    // Tells the sender of a received one-to-one message that the user read it.
    void sendReadAckForMessage(const std::shared_ptr<ImMessage>& message);

    // ---- attachments
    using FetchCompletion = std::function<void(const std::shared_ptr<ImMessage>&, const std::optional<ImError>&)>;
    void fetchMessage(const std::shared_ptr<ImMessage>& message, std::weak_ptr<ImProgressDelegate> progress = {},
                      FetchCompletion completion = {}, fnd::Queue* queue = nullptr);
    void fetchMessageThumbnail(const std::shared_ptr<ImMessage>& message,
                               std::weak_ptr<ImProgressDelegate> progress = {}, FetchCompletion completion = {},
                               fnd::Queue* queue = nullptr);
    // True for a URL in the file store's own attachment folder
    // (<base>/<org>/<app>/chatfiles/<file>): the only place an attachment is
    // fetched from without the user asking, and the only one sent the user's
    // token and the file's secret. A peer's message can name any other URL.
    bool isFileStoreAttachment(const std::string& url) const;

    // ---- chatrooms, groups, contacts
    void joinChatroom(const std::string& chatroomId,
                      std::function<void(const ImChatroom&, const std::optional<ImError>&)> completion);
    void leaveChatroom(const std::string& chatroomId,
                       std::function<void(const ImChatroom&, const std::optional<ImError>&)> completion);
    void fetchMyGroupsList(std::function<void(const std::vector<ImGroup>&, const std::optional<ImError>&)> completion = {});
    std::vector<ImGroup> groupList() const;
    void fetchBuddyList(std::function<void(const std::vector<ImBuddy>&, const std::optional<ImError>&)> completion);
    std::vector<ImBuddy> buddyList() const;
    std::vector<std::string> blockedList() const;

    // ---- push
    ImPushOptions pushNotificationOptions() const;
    void updatePushOptions(const ImPushOptions& options,
                           std::function<void(const std::optional<ImError>&)> completion = {});
    std::vector<std::string> ignoredGroupIds() const;
    void ignoreGroupPushNotification(const std::string& groupId, bool ignore);

    // For the records: the delegates are told the unread counts changed.
    void notifyUnreadCountChanged();

    // ---- transport events (main queue)
    // A stanza arriving alone is a batch of one.
    void transportDidReceiveStanza(const ImStanza& stanza) override;
    // What arrived together is stored in one transaction; what it reports
    // (confirmations, received messages, receipts to the sender) goes out once
    // that is committed, so that nothing reported is lost to a crash. Should
    // the commit fail, nothing of the batch is acknowledged, reported or
    // changed here: the session keeps it and stores it again, before the next
    // batch and every kArrivalsRetryWait seconds, until it commits; a log-off
    // drops it, and the service, never told it arrived, offers it again.
    void transportDidReceiveStanzas(const std::vector<ImStanza>& stanzas) override;
    void transportStreamDidChange(bool up) override;
    void transportOccupantDidChange(const ImChatroom& room, const std::string& username, bool joined) override;
    void transportKickedFromChatroom(const ImChatroom& room, long long reason) override;
    void transportDidLeaveGroup(const ImGroup& group, long long reason) override;
    void transportMessageFailed(const std::string& messageId, const ImError& error) override;
    void transportSignedInElsewhere() override;
    void transportRemovedFromServer() override;

    // Seconds the client waits for the server's confirmation, and for a connection.
    static constexpr double kConfirmationWait = 120;
    static constexpr double kConnectionWait = 60;
    // Seconds between attempts to store arrivals the store refused.
    static constexpr double kArrivalsRetryWait = 5;

private:
    enum class Session { LoggedOut, Connecting, Connected };
    struct Delegate {
        std::weak_ptr<ImChatDelegate> delegate;
        const ImChatDelegate* key;
        fnd::Queue* queue;
    };
    struct Pending {
        std::shared_ptr<ImMessage> message;
        std::weak_ptr<ImProgressDelegate> progress;
        std::optional<ImStanza> stanza;
        std::string xml;  // the stanza written out, as its size was checked
        int attempts = 0;
        std::shared_ptr<fnd::Timer> timer;
        bool waitingForConnection = false;
        bool uploaded = false;  // a file went up since the message was filed
    };
    // A batch of arrivals being worked out, before its commit: what it has
    // seen so far (its own copies, its arrival times, the sends it ends) on
    // top of what was here when it began. Nothing here changes until the
    // store holds the batch.
    struct Arrivals {
        std::deque<std::string> recentIds;
        long long lastRawTimestamp = -1;
        long long timestampSpread = 0;
        std::set<std::string> endedSends;
    };
    // Raises the batch depth while a batch is worked out and stored: what it
    // reports, acknowledges or changes here meanwhile waits in afterCommit_,
    // to be run once the commit holds (takeEffects) or dropped with the scope.
    class BatchScope;

    // ---- the parts' shared ground (ImChatManager.cpp)
    void notify(std::function<void(ImChatDelegate&)> call);
    void onMain(std::function<void()> task);
    // The transport while a session is signed in; otherwise nothing, and
    // `signedOut` runs on the main queue to answer the caller.
    std::shared_ptr<ImTransport> signedInTransport(std::function<void()> signedOut);
    ImCodec::ReadContext readContext() const;
    ImAddressing addressing() const;
    // ---- session (ImChatManagerSession.cpp)
    std::string storePath(const std::string& user) const;
    std::string autoLoginPath() const;
    void signIn(const ImCredentials& credentials, bool automatic, LoginCompletion completion);
    void didSignIn(const std::string& user, const std::optional<std::string>& token);
    // The user's store, opened for this session: its rows are read against
    // what this manager has on its way. Null when it cannot be opened.
    std::shared_ptr<ImStore> openStore(const std::string& user);
    // Whether a send of this message has not ended, or a download of its
    // attachment is running.
    bool isOnItsWay(const std::string& chatter, const std::string& messageId) const;

    // ---- sending (ImChatManagerSending.cpp)
    // Stores a message being sent in its conversation (when the store is
    // open); false when the store cannot take it.
    bool file(const ImMessage& message);
    // Files the messages still waiting for the session (the store opened
    // late); those the store cannot take fail.
    void fileAllPending();
    // Commits the messages filed since the last commit; should that fail, they
    // are not stored and fail instead of going out.
    void commitFiled();
    void startSend(const std::string& id);
    void uploadNext(const std::string& id);
    void deliver(const std::string& id);
    void transmit(const std::string& id);
    void sendOrHold(const ImStanza& stanza, const std::string& messageId);
    // Writes a stanza on the stream: a message being sent goes as the text
    // its size was checked in; anything else (a receipt, an acknowledgement)
    // is written out here.
    void sendNow(const ImStanza& stanza, const std::string& messageId);
    void flushHeld();
    void armConfirmationTimer(const std::string& id);
    void confirmationTimedOut(const std::string& id);
    void connectionWaitEnded(const std::string& id);
    std::shared_ptr<ImMessage> takePending(const std::string& id);
    // Ends a send: its state (and the server's id, when it gave one) in the
    // store, then endSend.
    void finishSend(const std::string& id, const std::optional<ImError>& error, bool refused);
    // The store's part of a send's end; false when the store cannot take it.
    bool storeSendEnd(const std::string& id, ImDeliveryState state, const std::string& mid = {});
    // Ends a send's wait once the store holds its end: the message takes its
    // state and the server's id, the transport lets it go, the delegates hear.
    void endSend(const std::string& id, const std::optional<ImError>& error, bool refused, const std::string& mid = {});
    void failAllPending(const ImError& error);

    // ---- receiving (ImChatManagerReceiving.cpp)
    // Works a batch out and stores it in one transaction; once that holds,
    // acknowledges, reports and updates what is here. False, with nothing
    // done, when the commit fails.
    bool receiveBatch(const std::vector<ImStanza>& stanzas);
    // A batch the store refused stays with the session, unacknowledged, and
    // is stored again before the next batch and on a timer until it commits.
    void keepRefusedArrivals(const std::vector<ImStanza>& stanzas);
    void retryRefusedArrivals();
    void receiveStanza(const ImStanza& stanza, Arrivals& arrivals);
    // Runs `effect` once the batch being stored is committed.
    void afterCommit(std::function<void()> effect);
    // A send the batch ends: its end is stored with the batch, and the wait
    // ends once that is committed.
    void endSendWithBatch(Arrivals& arrivals, const std::string& id, const std::optional<ImError>& error,
                          bool refused, const std::string& mid = {});
    void handleConfirmation(Arrivals& arrivals, const std::string& id, const std::string& mid);
    // The addressee's own word that it holds a message (its receipt, its
    // delivery acknowledgement) delivers it, with or without the service's
    // confirmation: a server without the service's modules never sends one.
    void handleAddresseeReceipt(Arrivals& arrivals, const std::string& id, const std::string& from);
    void handleErrorAnswer(Arrivals& arrivals, const ImStanza& stanza, bool fromService);
    void handleIncoming(Arrivals& arrivals, const ImStanza& stanza, bool fromService);
    void flushOffline();
    static long long arrivalTimestamp(Arrivals& arrivals, long long raw);
    // ---- attachments (ImChatManagerAttachments.cpp)
    void autoDownload(const std::shared_ptr<ImMessage>& message);
    void fetch(const std::shared_ptr<ImMessage>& message, bool thumbnail, std::weak_ptr<ImProgressDelegate> progress,
               FetchCompletion completion, fnd::Queue* queue, bool automatic = false);
    // Removes what downloads left unfinished in the attachment folder: those
    // of a process that ended, or of a manager that is gone.
    static void removeUnfinishedDownloads();

    mutable std::recursive_mutex m_;
    ImOptions options_;
    std::string appKey_;
    std::vector<Delegate> delegates_;

    Session session_ = Session::LoggedOut;
    std::string username_;
    // The session's token once signed in: empty when the server issues none,
    // nothing while not signed in.
    std::optional<std::string> token_;
    std::shared_ptr<ImStore> store_;
    bool autoLogin_ = false;
    bool autoFetchBuddies_ = false;
    int databaseLoads_ = 0;
    unsigned long long sessionGeneration_ = 0;
    std::optional<fnd::Data> deviceToken_;
    SignInObserver signInObserver_;

    // While a batch of stanzas is being stored: what it does once committed, in order.
    int batchDepth_ = 0;
    std::vector<std::function<void()>> afterCommit_;
    // Arrivals the store refused, oldest first, and the session they came in.
    std::vector<ImStanza> refusedArrivals_;
    unsigned long long refusedArrivalsSession_ = 0;
    std::shared_ptr<fnd::Timer> arrivalsRetryTimer_;

    // Messages filed in the store's held transaction, not yet committed.
    std::vector<std::string> filed_;
    std::map<std::string, Pending> pending_;
    std::deque<std::pair<std::string, ImStanza>> held_;

    std::deque<std::string> recentIds_;
    long long lastRawTimestamp_ = -1;
    long long timestampSpread_ = 0;
    std::vector<std::shared_ptr<ImMessage>> offline_;
    std::vector<std::shared_ptr<ImMessage>> offlineCmd_;
    bool offlineFlushScheduled_ = false;

    // The attachment downloads running, by conversation and message id.
    std::multiset<std::pair<std::string, std::string>> downloads_;

    std::vector<ImGroup> groups_;
    std::set<std::string> leftGroups_;
    std::set<std::string> joinedRooms_;
    std::set<std::string> leavingRooms_;
    std::vector<ImBuddy> buddies_;
    std::vector<std::string> blocked_;
    ImPushOptions pushOptions_;
    std::vector<std::string> ignoredGroupIds_;
};

}  // namespace im
