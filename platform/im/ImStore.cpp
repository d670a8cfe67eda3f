#include "im/ImStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "im/ImCodec.h"

namespace im {

namespace {

// Statement texts, made once: each is the key of its kept statement.
const std::string kColumns =
    "msg_id, chatter, sender, receiver, msg_type, timestamp, state, read_acked, is_read, group_sender, encrypted, "
    "bodies, ext";
const std::string kInsertMessage = "INSERT INTO messages(" + kColumns + ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)";
const std::string kMessagesBefore =
    "SELECT " + kColumns + " FROM messages WHERE chatter = ? AND timestamp < ? ORDER BY timestamp DESC, seq DESC LIMIT ?";
const std::string kLatestMessage =
    "SELECT " + kColumns + " FROM messages WHERE chatter = ? ORDER BY timestamp DESC, seq DESC LIMIT 1";
const std::string kMessageById = "SELECT " + kColumns + " FROM messages WHERE msg_id = ? AND chatter = ? LIMIT 1";

}  // namespace

// A statement borrowed from the store's kept ones for one call, under the
// store's lock: reset and cleared when the call ends, so it holds no read
// open and no value of this call reaches the next. Should the same text be
// in use already further up the stack, the call gets one of its own.
class ImStore::Stmt {
public:
    Stmt(ImStore& store, std::string_view sql) : store_(store), db_(store.db_) {
        auto it = store.statements_.find(sql);
        if (it == store.statements_.end()) {
            sqlite3_stmt* made = prepare(sql);
            if (!made) return;
            it = store.statements_.emplace(std::string(sql), Kept{made, false}).first;
        }
        if (it->second.busy) {
            s_ = prepare(sql);
            return;
        }
        kept_ = &it->second;
        kept_->busy = true;
        s_ = kept_->statement;
    }
    ~Stmt() {
        if (!kept_) {
            sqlite3_finalize(s_);
            return;
        }
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        kept_->busy = false;
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(const std::string& v) {
        if (s_) sqlite3_bind_text(s_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(long long v) {
        if (s_) sqlite3_bind_int64(s_, ++n_, v);
        return *this;
    }
    Stmt& bindNull() {
        if (s_) sqlite3_bind_null(s_, ++n_);
        return *this;
    }
    Stmt& bindExt(const std::optional<fnd::Dictionary>& ext) {
        if (ext) return bind(ImCodec::valueToJSON(fnd::Value(*ext)));
        return bindNull();
    }
    // Runs a statement that returns no rows: a write. Outside a transaction's
    // work it commits what is held first, and fails when that commit fails;
    // one that fails inside a transaction's work fails the transaction.
    bool run() {
        if (!store_.commitHeldFirst()) return false;
        bool ok = s_ && sqlite3_step(s_) == SQLITE_DONE;
        if (!ok && store_.depth_ > 0) store_.writeFailed_ = true;
        return ok;
    }
    bool step() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
    long long integer(int col) { return sqlite3_column_int64(s_, col); }
    std::string text(int col) {
        auto p = sqlite3_column_text(s_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s_, col)))
                 : std::string();
    }
    bool isNull(int col) { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

private:
    sqlite3_stmt* prepare(std::string_view sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
            SQLITE_OK) {
            fnd::log(std::string("ImStore: cannot prepare statement: ") + sqlite3_errmsg(db_));
            sqlite3_finalize(s);
            return nullptr;
        }
        return s;
    }

    ImStore& store_;
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
    Kept* kept_ = nullptr;
    int n_ = 0;
};

namespace {

using Stmt = ImStore::Stmt;

std::optional<fnd::Dictionary> extFrom(Stmt& s, int col) {
    if (s.isNull(col)) return std::nullopt;
    auto v = ImCodec::valueFromJSON(s.text(col));
    if (auto d = v.asDictionary()) return *d;
    return std::nullopt;
}

std::shared_ptr<ImMessage> messageFrom(Stmt& s) {
    ImMessage::Record r;
    r.messageId = s.text(0);
    r.conversationChatter = s.text(1);
    r.from = s.text(2);
    r.to = s.text(3);
    long type = static_cast<long>(s.integer(4));
    r.messageType = type >= 0 && type <= 2 ? static_cast<ImMessageType>(type) : ImMessageType::Chat;
    r.timestamp = s.integer(5);
    long state = static_cast<long>(s.integer(6));
    r.deliveryState = state >= 0 && state <= 3 ? static_cast<ImDeliveryState>(state) : ImDeliveryState::Failed;
    r.isReadAcked = s.integer(7) != 0;
    r.isRead = s.integer(8) != 0;
    r.groupSenderName = s.text(9);
    r.isEncrypted = s.integer(10) != 0;
    auto bodies = ImCodec::bodiesFromStorage(s.text(11));
    if (s.isNull(12)) return std::make_shared<ImMessage>(std::move(r), std::move(bodies));
    return std::make_shared<ImMessage>(std::move(r), std::move(bodies), ImMessage::StoredExt{s.text(12)});
}

}  // namespace

std::shared_ptr<ImStore> ImStore::open(const std::string& path) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // Messages and the attachments' share secrets: the user's alone. SQLite
    // gives its journals the database's mode.
    if (!fnd::files::preparePrivateFile(path)) fnd::log("ImStore: cannot make the store the user's alone");
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        fnd::log("ImStore: cannot open the store");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    std::shared_ptr<ImStore> store(new ImStore(db, path));
    if (!store->migrate()) return nullptr;
    return store;
}

ImStore::~ImStore() {
    // Closing would roll held writes back.
    commitHeld();
    // A connection with statements left open does not close.
    for (auto& [sql, kept] : statements_) sqlite3_finalize(kept.statement);
    sqlite3_close(db_);
}

bool ImStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        fnd::log(std::string("ImStore: ") + (err ? err : "error"));
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool ImStore::migrate() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    exec("PRAGMA journal_mode=WAL");
    return exec("PRAGMA synchronous=NORMAL") &&
           exec("CREATE TABLE IF NOT EXISTS conversations("
                " chatter TEXT PRIMARY KEY, type INTEGER NOT NULL, ext TEXT)") &&
           exec("CREATE TABLE IF NOT EXISTS messages("
                " seq INTEGER PRIMARY KEY AUTOINCREMENT, msg_id TEXT NOT NULL, chatter TEXT NOT NULL,"
                " sender TEXT, receiver TEXT, msg_type INTEGER NOT NULL DEFAULT 0, timestamp INTEGER NOT NULL,"
                " state INTEGER NOT NULL DEFAULT 0, read_acked INTEGER NOT NULL DEFAULT 0,"
                " is_read INTEGER NOT NULL DEFAULT 0, group_sender TEXT, encrypted INTEGER NOT NULL DEFAULT 0,"
                " bodies TEXT, ext TEXT)") &&
           // History pages walk this index backwards from a time, so a page costs
           // the same however many messages the conversation holds.
           exec("CREATE INDEX IF NOT EXISTS messages_by_time ON messages(chatter, timestamp, seq)") &&
           exec("CREATE INDEX IF NOT EXISTS messages_unread ON messages(chatter, is_read)") &&
           // "Is this id in this conversation" is asked on every send and every
           // arrival: answered from one index entry, however long the
           // conversation. It also serves the lookups by id alone, so a store
           // made before it drops the id-only index it replaces.
           exec("CREATE INDEX IF NOT EXISTS messages_by_id_chatter ON messages(msg_id, chatter)") &&
           exec("DROP INDEX IF EXISTS messages_by_id");
}

void ImStore::rollback() {
    // A commit that fails on the disk has rolled back already.
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
}

bool ImStore::runInside(const std::function<bool()>& work) {
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } inside(depth_);
    return work() && !writeFailed_;
}

bool ImStore::commitHeldFirst() {
    if (!held_ || depth_ > 0) return true;
    held_ = false;
    if (exec("COMMIT")) return true;
    rollback();
    heldLost_ = true;  // told to whoever holds them at their own commit
    return false;
}

bool ImStore::transaction(const std::function<bool()>& work) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (depth_ > 0) {
        if (runInside(work)) return true;
        writeFailed_ = true;
        return false;
    }
    if (!commitHeldFirst() || !exec("BEGIN IMMEDIATE")) return false;
    writeFailed_ = false;
    // A commit that fails is rolled back: left open, the transaction would
    // swallow every later write without ever committing it.
    if (runInside(work) && exec("COMMIT")) return true;
    rollback();
    return false;
}

bool ImStore::holdCommit(const std::function<bool()>& work) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (depth_ > 0) return transaction(work);
    const bool heldBefore = held_;
    if (!held_) {
        if (!exec("BEGIN IMMEDIATE")) return false;
        held_ = true;
        writeFailed_ = false;
    }
    if (runInside(work)) return true;
    // What the failed work wrote cannot be told apart from what the others
    // did: none of it is kept, and the holder hears so at its commit.
    held_ = false;
    rollback();
    heldLost_ = heldLost_ || heldBefore;
    return false;
}

bool ImStore::commitHeld() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // A loss is reported even when other writes have been held since: the
    // holder cannot tell which of its writes went.
    const bool lost = std::exchange(heldLost_, false);
    if (held_) {
        held_ = false;
        if (!exec("COMMIT")) {
            rollback();
            return false;
        }
    }
    return !lost;
}

bool ImStore::ensureConversation(const std::string& chatter, ImConversationType type) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "INSERT OR IGNORE INTO conversations(chatter, type) VALUES(?, ?)");
    return s.bind(chatter).bind(static_cast<long long>(type)).run();
}

std::vector<ImStore::ConversationRow> ImStore::conversations() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<ConversationRow> out;
    Stmt s(*this, "SELECT chatter, type, ext FROM conversations ORDER BY rowid");
    while (s.step()) {
        long t = static_cast<long>(s.integer(1));
        out.push_back({s.text(0), t >= 0 && t <= 2 ? static_cast<ImConversationType>(t) : ImConversationType::Chat,
                       extFrom(s, 2)});
    }
    return out;
}

std::optional<ImStore::ConversationRow> ImStore::conversation(const std::string& chatter) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "SELECT chatter, type, ext FROM conversations WHERE chatter = ?");
    s.bind(chatter);
    if (!s.step()) return std::nullopt;
    long t = static_cast<long>(s.integer(1));
    return ConversationRow{s.text(0), t >= 0 && t <= 2 ? static_cast<ImConversationType>(t) : ImConversationType::Chat,
                           extFrom(s, 2)};
}

bool ImStore::setConversationExt(const std::string& chatter, const std::optional<fnd::Dictionary>& ext) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "UPDATE conversations SET ext = ? WHERE chatter = ?");
    return s.bindExt(ext).bind(chatter).run() && sqlite3_changes(db_) > 0;
}

bool ImStore::removeConversation(const std::string& chatter, bool deleteMessages) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return transaction([&] {
        if (deleteMessages && !removeAllMessages(chatter)) return false;
        Stmt s(*this, "DELETE FROM conversations WHERE chatter = ?");
        return s.bind(chatter).run();
    });
}

bool ImStore::insertMessage(const ImMessage& m) {
    auto r = m.record();
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, kInsertMessage);
    s.bind(r.messageId)
        .bind(r.conversationChatter)
        .bind(r.from)
        .bind(r.to)
        .bind(static_cast<long long>(r.messageType))
        .bind(r.timestamp)
        .bind(static_cast<long long>(r.deliveryState))
        .bind(r.isReadAcked ? 1LL : 0LL)
        .bind(r.isRead ? 1LL : 0LL)
        .bind(r.groupSenderName)
        .bind(r.isEncrypted ? 1LL : 0LL)
        .bind(ImCodec::bodiesToStorage(m.bodies()))
        .bindExt(r.ext);
    return s.run();
}

bool ImStore::updateMessage(const ImMessage& m) {
    auto r = m.record();
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this,
           "UPDATE messages SET state = ?, read_acked = ?, is_read = ?, timestamp = ?, bodies = ?, ext = ? "
           "WHERE msg_id = ? AND chatter = ?");
    s.bind(static_cast<long long>(r.deliveryState))
        .bind(r.isReadAcked ? 1LL : 0LL)
        .bind(r.isRead ? 1LL : 0LL)
        .bind(r.timestamp)
        .bind(ImCodec::bodiesToStorage(m.bodies()))
        .bindExt(r.ext)
        .bind(r.messageId)
        .bind(r.conversationChatter);
    return s.run() && sqlite3_changes(db_) > 0;
}

bool ImStore::updateExt(const std::string& chatter, const std::string& messageId,
                        const std::optional<fnd::Dictionary>& ext) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "UPDATE messages SET ext = ? WHERE msg_id = ? AND chatter = ?");
    return s.bindExt(ext).bind(messageId).bind(chatter).run() && sqlite3_changes(db_) > 0;
}

// The rows that carry an id in a conversation. The confirmations of a burst
// are written by row: an UPDATE that may touch several rows (a conversation
// may hold a received id twice) opens a statement journal inside a
// transaction, and one that also moves the rows within the index it searches
// (a new id) builds a temporary table first; each of them allocates and frees
// far more than the one row it changes. The rows of one id change in one
// transaction, so that no crash leaves one of them changed and another not.
std::vector<long long> ImStore::rowsWithId(const std::string& chatter, const std::string& messageId) {
    std::vector<long long> rows;
    Stmt s(*this, "SELECT seq FROM messages WHERE msg_id = ? AND chatter = ?");
    s.bind(messageId).bind(chatter);
    while (s.step()) rows.push_back(s.integer(0));
    return rows;
}

bool ImStore::setDeliveryState(const std::string& chatter, const std::string& messageId, ImDeliveryState state) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    bool found = false;
    bool written = transaction([&] {
        auto rows = rowsWithId(chatter, messageId);
        found = !rows.empty();
        for (long long row : rows) {
            Stmt s(*this, "UPDATE messages SET state = ? WHERE seq = ?");
            if (!s.bind(static_cast<long long>(state)).bind(row).run()) return false;
        }
        return true;
    });
    return written && found;
}

bool ImStore::failUnfinishedSends() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "UPDATE messages SET state = ? WHERE state = ?");
    return s.bind(static_cast<long long>(ImDeliveryState::Failed))
        .bind(static_cast<long long>(ImDeliveryState::Delivering))
        .run();
}

bool ImStore::setReadAcked(const std::string& chatter, const std::string& messageId) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "UPDATE messages SET read_acked = 1 WHERE msg_id = ? AND chatter = ?");
    return s.bind(messageId).bind(chatter).run() && sqlite3_changes(db_) > 0;
}

bool ImStore::replaceMessageId(const std::string& chatter, const std::string& oldId, const std::string& newId) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return transaction([&] {
        for (long long row : rowsWithId(chatter, oldId)) {
            Stmt s(*this, "UPDATE messages SET msg_id = ? WHERE seq = ?");
            if (!s.bind(newId).bind(row).run()) return false;
        }
        return true;
    });
}

bool ImStore::hasMessage(const std::string& chatter, const std::string& messageId) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "SELECT 1 FROM messages WHERE msg_id = ? AND chatter = ? LIMIT 1");
    return s.bind(messageId).bind(chatter).step();
}

std::string ImStore::lastMessageIdFrom(const std::string& sender) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Lower-case hex without leading zeros: the longer is the greater, then
    // the later in text order.
    Stmt s(*this,
           "SELECT msg_id FROM messages WHERE sender = ? AND msg_id <> '' AND msg_id NOT GLOB '*[^0-9a-f]*'"
           " ORDER BY length(msg_id) DESC, msg_id DESC LIMIT 1");
    return s.bind(sender).step() ? s.text(0) : std::string();
}

bool ImStore::hasCopyOf(const ImMessage& message) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this,
           "SELECT 1 FROM messages WHERE msg_id = ? AND chatter = ? AND sender IS ? AND group_sender IS ? LIMIT 1");
    return s.bind(message.messageId())
        .bind(message.conversationChatter())
        .bind(message.from())
        .bind(message.groupSenderName())
        .step();
}

std::vector<std::shared_ptr<ImMessage>> ImStore::messagesBefore(const std::string& chatter, long long beforeMs,
                                                               long limit) {
    std::vector<std::shared_ptr<ImMessage>> out;
    if (limit <= 0) return out;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        Stmt s(*this, kMessagesBefore);
        s.bind(chatter).bind(beforeMs).bind(static_cast<long long>(limit));
        while (s.step()) out.push_back(messageFrom(s));
    }
    std::reverse(out.begin(), out.end());
    for (auto& m : out) m = settled(std::move(m));
    return out;
}

std::shared_ptr<ImMessage> ImStore::latestMessage(const std::string& chatter) {
    std::shared_ptr<ImMessage> found;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        Stmt s(*this, kLatestMessage);
        s.bind(chatter);
        if (s.step()) found = messageFrom(s);
    }
    return settled(std::move(found));
}

std::shared_ptr<ImMessage> ImStore::messageById(const std::string& chatter, const std::string& messageId) {
    std::shared_ptr<ImMessage> found;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        Stmt s(*this, kMessageById);
        s.bind(messageId).bind(chatter);
        if (s.step()) found = messageFrom(s);
    }
    return settled(std::move(found));
}

std::shared_ptr<ImMessage> ImStore::settled(std::shared_ptr<ImMessage> message) const {
    if (!message || !onItsWay_) return message;
    auto downloading = [](const ImMessageBody::Fields& f) {
        return f.attachmentState == ImAttachmentState::Downloading || f.thumbnailState == ImAttachmentState::Downloading;
    };
    const bool delivering = message->deliveryState() == ImDeliveryState::Delivering;
    bool fetching = false;
    for (const auto& b : message->bodies()) fetching = fetching || (b && downloading(b->fields()));
    // Only a row that claims work in progress asks the owner, so a page of
    // settled history costs no more than before.
    if ((!delivering && !fetching) || onItsWay_(message->conversationChatter(), message->messageId())) return message;
    if (delivering) message->setDeliveryState(ImDeliveryState::Failed);
    for (const auto& b : message->bodies()) {
        if (!b) continue;
        b->update([](ImMessageBody::Fields& f) {
            if (f.attachmentState == ImAttachmentState::Downloading) f.attachmentState = ImAttachmentState::NotStarted;
            if (f.thumbnailState == ImAttachmentState::Downloading) f.thumbnailState = ImAttachmentState::NotStarted;
        });
    }
    return message;
}

long ImStore::messageCount(const std::string& chatter) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "SELECT COUNT(*) FROM messages WHERE chatter = ?");
    s.bind(chatter);
    return s.step() ? static_cast<long>(s.integer(0)) : 0;
}

long ImStore::unreadCount(const std::string& chatter) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "SELECT COUNT(*) FROM messages WHERE chatter = ? AND is_read = 0");
    s.bind(chatter);
    return s.step() ? static_cast<long>(s.integer(0)) : 0;
}

long ImStore::totalUnreadCount() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "SELECT COUNT(*) FROM messages m JOIN conversations c ON c.chatter = m.chatter WHERE m.is_read = 0");
    return s.step() ? static_cast<long>(s.integer(0)) : 0;
}

bool ImStore::markAllRead(const std::string& chatter) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "UPDATE messages SET is_read = 1 WHERE chatter = ? AND is_read = 0");
    return s.bind(chatter).run();
}

bool ImStore::markRead(const std::string& chatter, const std::string& messageId, bool read) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "UPDATE messages SET is_read = ? WHERE chatter = ? AND msg_id = ?");
    return s.bind(read ? 1LL : 0LL).bind(chatter).bind(messageId).run() && sqlite3_changes(db_) > 0;
}

bool ImStore::removeMessage(const std::string& chatter, const std::string& messageId) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "DELETE FROM messages WHERE chatter = ? AND msg_id = ?");
    return s.bind(chatter).bind(messageId).run() && sqlite3_changes(db_) > 0;
}

bool ImStore::removeAllMessages(const std::string& chatter) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Stmt s(*this, "DELETE FROM messages WHERE chatter = ?");
    return s.bind(chatter).run();
}

}  // namespace im
