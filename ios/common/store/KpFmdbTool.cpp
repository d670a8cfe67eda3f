/*
 * Keeps the chat-user rows in one SQLite file behind a single shared Database, whose mutex
 * serialises every call. exec runs statements that return no rows, with the text values bound in
 * order, and query maps the columns named eid, nick and headurl into KpModal records. A caller's
 * own statement must pass an authorizer that denies everything except reading, a read-only test,
 * and a check that nothing but blanks follows it.
 */
#include "common/store/KpFmdbTool.h"

#include <sqlite3.h>

#include <mutex>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"

namespace dravo {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS PL_modals(id INTEGER PRIMARY KEY, eid TEXT NOT NULL, nick TEXT NOT NULL, headurl TEXT "
    "NOT NULL);";
constexpr const char* kInsert = "INSERT INTO PL_modals(eid, nick, headurl) VALUES (?, ?, ?);";
constexpr const char* kSelectAll = "SELECT * FROM PL_modals;";
constexpr const char* kDeleteAll = "DELETE FROM PL_modals";
constexpr const char* kModify = "update PL_modals set name = ? where name = ?";

// A caller's query may read tables and call functions, nothing else: no writes,
// no ATTACH (which could create files), no PRAGMA, no transactions.
int readOnlyAuthorizer(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

// Owns one prepared statement and finalizes it on every return path; finalizing a null statement
// does nothing, so a failed prepare needs no extra care.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    sqlite3_stmt** out() { return &stmt_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string columnText(sqlite3_stmt* stmt, int column) {
    // A column of -1 means the result has no column of that name; that case and SQL NULL both read
    // as the empty string.
    if (column < 0) return {};
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

class Database {
public:
    Database() {
        std::string path = KpFmdbTool::databasePath();
        fnd::log("存储的数据库路径为====" + path);
        // The user's alone; SQLite gives its journals the database's mode.
        if (!fnd::files::preparePrivateFile(path)) fnd::log("KpFmdbTool: cannot make the database the user's alone");
        int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            fnd::log("KpFmdbTool: cannot open the database: " + std::string(sqlite3_errstr(rc)));
            // SQLite may return a handle even when opening fails, so it is closed; with db_ null,
            // every later call answers false or empty.
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        sqlite3_extended_result_codes(db_, 1);
        // Runs before any other call can take the mutex, so the table exists from the first insert
        // or query.
        exec(kCreateTable, {});
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a statement that returns no rows, with its values bound in order.
    bool exec(const char* sql, const std::vector<std::string>& values) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!db_) return false;
        Statement stmt;
        // SQL that holds only blanks prepares to a null statement, which counts as a failure here.
        if (sqlite3_prepare_v2(db_, sql, -1, stmt.out(), nullptr) != SQLITE_OK || !stmt.get()) return fail();
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Placeholders count from 1, so values[0] fills the first ?; SQLITE_TRANSIENT makes
            // SQLite copy the text.
            if (sqlite3_bind_text(stmt.get(), static_cast<int>(i + 1), values[i].data(),
                                  static_cast<int>(values[i].size()), SQLITE_TRANSIENT) != SQLITE_OK)
                return fail();
        }
        int rc;
        // Rows are stepped past unread; only SQLITE_DONE counts as success.
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        return rc == SQLITE_DONE ? true : fail();
    }

    std::vector<std::shared_ptr<KpModal>> query(const std::string& sql, bool callersStatement) {
        std::vector<std::shared_ptr<KpModal>> rows;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!db_) return rows;
        // Must be installed before prepare, when SQLite checks actions; AuthorizerOff removes it
        // on every return so that later internal statements are not denied.
        if (callersStatement) sqlite3_set_authorizer(db_, readOnlyAuthorizer, nullptr);
        struct AuthorizerOff {
            sqlite3* db;
            bool on;
            ~AuthorizerOff() {
                if (on) sqlite3_set_authorizer(db, nullptr, nullptr);
            }
        } authorizerOff{db_, callersStatement};

        Statement stmt;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt.out(), &tail) != SQLITE_OK) {
            fail();
            return rows;
        }
        if (!stmt.get()) return rows;  // only blanks or comments
        if (callersStatement) {
            if (!sqlite3_stmt_readonly(stmt.get())) {
                fnd::log("KpFmdbTool: refused a query that writes");
                return rows;
            }
            // Whatever follows the first statement must be blanks or comments.
            Statement next;
            const char* rest = tail;
            // tail points just past the first statement. If the rest fails to prepare or yields a
            // statement, as in "SELECT 1; SELECT 2", the whole text is refused.
            if (rest && *rest &&
                (sqlite3_prepare_v2(db_, rest, -1, next.out(), nullptr) != SQLITE_OK || next.get())) {
                fnd::log("KpFmdbTool: refused a query of more than one statement");
                return rows;
            }
        }

        int eid = -1, nick = -1, headurl = -1;
        for (int c = 0, n = sqlite3_column_count(stmt.get()); c < n; ++c) {
            const char* name = sqlite3_column_name(stmt.get(), c);
            if (!name) continue;
            std::string column = name;
            // The first column of each name wins; with SELECT * the table gives id 0, eid 1, nick
            // 2, headurl 3.
            if (column == "eid" && eid < 0) eid = c;
            else if (column == "nick" && nick < 0) nick = c;
            else if (column == "headurl" && headurl < 0) headurl = c;
        }
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            rows.push_back(KpModal::modalWith(columnText(stmt.get(), eid), columnText(stmt.get(), nick),
                                              columnText(stmt.get(), headurl)));
        }
        // An error part way through drops the rows read so far, so a partial result never comes
        // back.
        if (rc != SQLITE_DONE) {
            fail();
            rows.clear();
        }
        return rows;
    }

private:
    bool fail() {
        fnd::log("KpFmdbTool: " + std::string(sqlite3_errmsg(db_)));
        return false;
    }

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

fnd::Shared<Database>& database() {
    // The one holder for the process; the header says it opens on first get() and closes when the
    // shared instances are reset.
    static fnd::Shared<Database> instance;
    return instance;
}

}  // namespace

// Worked out anew on each call, so it follows the Documents folder current at that moment.
std::string KpFmdbTool::databasePath() { return fnd::paths::join(fnd::paths::documents(), kDatabaseFileName); }

bool KpFmdbTool::insertModal(const std::shared_ptr<KpModal>& modal) {
    if (!modal) return false;
    return database().get().exec(kInsert, {modal->eid(), modal->nick(), modal->headurl()});
}

std::vector<std::shared_ptr<KpModal>> KpFmdbTool::queryData(const std::optional<std::string>& statement) {
    // With no statement, the fixed SELECT * runs without the authorizer or the caller checks.
    if (!statement) return database().get().query(kSelectAll, false);
    return database().get().query(*statement, true);
}

bool KpFmdbTool::deleteData() { return database().get().exec(kDeleteAll, {}); }

bool KpFmdbTool::modifyData(const std::string& newValue, const std::string& oldValue) {
    return database().get().exec(kModify, {newValue, oldValue});
}

}  // namespace dravo
