#pragma once
// The client's local store in SQLite: conversations and their messages with
// bodies and ext. Every statement binds its values, and is prepared once and
// kept for the store's life. Safe to use from several threads at once (one
// connection, each operation under the store's lock).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "im/ImMessage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace im {

class ImStore {
public:
    // Opens (creating when needed) the store at `path`; null when it cannot.
    static std::shared_ptr<ImStore> open(const std::string& path);
    ~ImStore();
    ImStore(const ImStore&) = delete;
    ImStore& operator=(const ImStore&) = delete;

    const std::string& path() const { return path_; }

    // Whether the store's owner has a message of a conversation on its way: a
    // send not yet ended, or a download still running. Once an owner is set,
    // a row read while nothing of it is on its way reads as what it has
    // become: a send still "delivering" has failed (it can be resent), a
    // download still "downloading" has not happened (it is fetched again).
    // The rows keep what they hold. Asked with the store's lock released; set
    // before the store is shared. Without an owner, rows read as stored.
    using OnItsWay = std::function<bool(const std::string& chatter, const std::string& messageId)>;
    void setOnItsWay(OnItsWay onItsWay) { onItsWay_ = std::move(onItsWay); }

    struct ConversationRow {
        std::string chatter;
        ImConversationType type = ImConversationType::Chat;
        std::optional<fnd::Dictionary> ext;
    };
    bool ensureConversation(const std::string& chatter, ImConversationType type);
    std::vector<ConversationRow> conversations();
    std::optional<ConversationRow> conversation(const std::string& chatter);
    bool setConversationExt(const std::string& chatter, const std::optional<fnd::Dictionary>& ext);
    bool removeConversation(const std::string& chatter, bool deleteMessages);

    // Every write reports its own outcome: false when it, or the commit of
    // held writes it makes first, fails.

    // Files the message under its conversation chatter.
    bool insertMessage(const ImMessage& message);
    // A message is known by its conversation and its id together: an id is
    // unique only within its conversation, and another conversation (a peer's
    // one-to-one chat) may hold the same id. Each operation below changes or
    // reads the conversation's own message only.
    //
    // Writes state, receipts, read flag, timestamp, bodies and ext of the
    // stored message with the message's conversation chatter and id.
    bool updateMessage(const ImMessage& message);
    bool updateExt(const std::string& chatter, const std::string& messageId, const std::optional<fnd::Dictionary>& ext);
    // The state, or the id, of every row that carries the id in the
    // conversation changes in one transaction, or none does.
    bool setDeliveryState(const std::string& chatter, const std::string& messageId, ImDeliveryState state);
    // Marks failed every message still delivering: at a sign-in none is on
    // its way any more (the process that sent it ended). False when the store
    // cannot be written.
    bool failUnfinishedSends();
    bool setReadAcked(const std::string& chatter, const std::string& messageId);
    bool replaceMessageId(const std::string& chatter, const std::string& oldId, const std::string& newId);
    bool hasMessage(const std::string& chatter, const std::string& messageId);
    // The greatest id of the sender's messages made as ImMessage makes ids
    // (hex), as text; empty when there is none.
    std::string lastMessageIdFrom(const std::string& sender);
    // Whether the store holds the message already: in its conversation, with
    // its id, from its sender and, in a group, its member. Each sender picks
    // its ids on its own, so another's message with the same id is another
    // message.
    bool hasCopyOf(const ImMessage& message);

    // Up to `limit` messages of the conversation older than `beforeMs`, oldest first.
    std::vector<std::shared_ptr<ImMessage>> messagesBefore(const std::string& chatter, long long beforeMs, long limit);
    std::shared_ptr<ImMessage> latestMessage(const std::string& chatter);
    std::shared_ptr<ImMessage> messageById(const std::string& chatter, const std::string& messageId);
    long messageCount(const std::string& chatter);

    long unreadCount(const std::string& chatter);
    long totalUnreadCount();
    bool markAllRead(const std::string& chatter);
    bool markRead(const std::string& chatter, const std::string& messageId, bool read = true);

    bool removeMessage(const std::string& chatter, const std::string& messageId);
    bool removeAllMessages(const std::string& chatter);

    // Runs `work` inside one transaction (bulk inserts, a batch of arrivals);
    // false, with everything rolled back, when `work`, any write it makes or
    // the commit fails. Writes held by holdCommit() are committed before it
    // begins. Called from inside another transaction's work, `work` joins that
    // transaction, and its failure fails the whole.
    bool transaction(const std::function<bool()>& work);
    // Runs `work` in a transaction whose commit is held across calls until
    // commitHeld(), opening it when none is held: the writes of a burst commit
    // together. Only the writes `work` makes join it; any other write commits
    // what is held first, as transaction() does, and fails when that commit
    // fails. False when no transaction can be opened, or when `work` or a
    // write it makes fails: then everything held is rolled back, and
    // commitHeld() reports the loss. From inside a transaction's work, `work`
    // joins that transaction instead.
    bool holdCommit(const std::function<bool()>& work);
    // Commits the writes held since holdCommit() (true when none are held);
    // false, with them rolled back, when the commit fails, or when held writes
    // were lost since the last commitHeld() (another write's commit of them
    // failed, or a holdCommit() failed).
    bool commitHeld();

    class Stmt;

private:
    struct Kept {
        sqlite3_stmt* statement;
        bool busy;
    };

    ImStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    bool migrate();
    bool exec(const char* sql);
    void rollback();  // of the open transaction, if any
    // Runs `work` as part of the open transaction; false when it fails or a
    // write in it does. Under lock_.
    bool runInside(const std::function<bool()>& work);
    // What every write (Stmt::run) outside a transaction's work does first:
    // commits what is held, so that the write never rides on a commit it is
    // not told of. False, the loss noted for the holder, when that commit
    // fails. Under lock_.
    bool commitHeldFirst();
    std::vector<long long> rowsWithId(const std::string& chatter, const std::string& messageId);  // under lock_
    // A row as read, settled against what the owner has on its way. Not under lock_.
    std::shared_ptr<ImMessage> settled(std::shared_ptr<ImMessage> message) const;

    sqlite3* db_;
    std::string path_;
    OnItsWay onItsWay_;
    std::recursive_mutex lock_;
    bool held_ = false;         // under lock_: holdCommit()'s transaction is open
    bool heldLost_ = false;     // under lock_: held writes were rolled back since the last commitHeld()
    int depth_ = 0;             // under lock_: how deep inside a transaction's work the store is
    bool writeFailed_ = false;  // under lock_: a write failed inside the open transaction's work
    // Prepared statements by their text, used under lock_ only.
    std::map<std::string, Kept, std::less<>> statements_;
};

}  // namespace im
