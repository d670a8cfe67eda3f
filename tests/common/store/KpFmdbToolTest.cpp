/*
 * Tests KpFmdbTool, the static store that keeps KpModal records (eid, nick, headurl) in a
 * PL_modals table of a SQLite file under the documents folder. Each test drives the store through
 * its own calls and checks the results two ways. rowsOf turns returned modals into comparable
 * triples. rawRows reopens the file read-only with plain sqlite3 calls, to see the ids and stored
 * values that the store's API does not return. Later tests reset singletons or move the home
 * folder, to show that the connection opens on first use, follows the current home, and that rows
 * outlive a reconnect.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "common/store/KpFmdbTool.h"
#include "common/store/KpModal.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "support/Harness.h"

namespace dravo {
namespace {

// Plain triple with a defaulted equality, so a whole result list can be compared in order with one
// EXPECT_EQ.
struct Row {
    std::string eid, nick, headurl;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rowsOf(const std::vector<std::shared_ptr<KpModal>>& modals) {
    std::vector<Row> rows;
    for (const auto& m : modals) rows.push_back({m->eid(), m->nick(), m->headurl()});
    return rows;
}

// Reads the file behind the store's back, to see what was really stored.
struct RawRow {
    long long id;
    std::string eid, nick, headurl;
};
// Rows come back in id order, which here is insertion order, so tests can read raw[0] and raw[1]
// as the first and second inserts.
std::vector<RawRow> rawRows() {
    std::vector<RawRow> rows;
    sqlite3* db = nullptr;
    // The file is opened read-only so the check cannot alter the store. sqlite3_close still runs
    // on a failed open, because SQLite may return a connection handle that has to be released even
    // then.
    if (sqlite3_open_v2(KpFmdbTool::databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << KpFmdbTool::databasePath();
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, eid, nick, headurl FROM PL_modals ORDER BY id", -1, &stmt, nullptr);
    // If the prepare fails, for example because the table is absent, stmt stays null and the loop
    // is skipped, giving an empty result.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = [&](int c) {
            auto* t = sqlite3_column_text(stmt, c);
            // A SQL NULL column is turned into a marker that no test stores, so asserts can tell
            // an empty text from a missing value.
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("<SQL NULL>");
        };
        rows.push_back({sqlite3_column_int64(stmt, 0), text(1), text(2), text(3)});
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

class KpFmdbToolTest : public test::PlatformTest {};

TEST_F(KpFmdbToolTest, OpensTheDatabaseInDocumentsOnFirstUseAndLogsItsPath) {
    std::string path = fnd::paths::join(fnd::paths::documents(), "parle.sqlite");
    EXPECT_EQ(KpFmdbTool::databasePath(), path);
    // This query is the store's first use, and the existence check comes only after it.
    EXPECT_TRUE(KpFmdbTool::queryData().empty());
    EXPECT_TRUE(fnd::files::exists(path));
    EXPECT_TRUE(fnd::Log::capturedContains("存储的数据库路径为====" + path));

    // The table as created, so older files and other readers agree on it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'PL_modals'", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // sqlite_master keeps the CREATE statement as the store issued it. A change to any column
    // name, type or NOT NULL therefore shows up here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
              "CREATE TABLE PL_modals(id INTEGER PRIMARY KEY, eid TEXT NOT NULL, nick TEXT NOT NULL, headurl TEXT NOT "
              "NULL)");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(KpFmdbToolTest, EmptyTableQueriesAndDeletesCleanly) {
    EXPECT_TRUE(KpFmdbTool::queryData().empty());
    EXPECT_TRUE(KpFmdbTool::queryData("SELECT * FROM PL_modals WHERE eid = 'x'").empty());
    // Deleting from an empty table still reports success.
    EXPECT_TRUE(KpFmdbTool::deleteData());
    EXPECT_TRUE(KpFmdbTool::queryData().empty());
}

TEST_F(KpFmdbToolTest, InsertingTheSameRecordTwiceStoresTwoRowsWithTheirOwnIds) {
    auto modal = KpModal::modalWith("u1", "Li", "http://h/1.png");
    EXPECT_TRUE(KpFmdbTool::insertModal(modal));
    // The same modal object is inserted twice. Nothing makes eid unique, and the INTEGER PRIMARY
    // KEY gives each copy its own id.
    EXPECT_TRUE(KpFmdbTool::insertModal(modal));
    EXPECT_TRUE(KpFmdbTool::insertModal(KpModal::modalWith("u2", "Wang", "")));

    EXPECT_EQ(rowsOf(KpFmdbTool::queryData()),
              (std::vector<Row>{{"u1", "Li", "http://h/1.png"}, {"u1", "Li", "http://h/1.png"}, {"u2", "Wang", ""}}));
    auto raw = rawRows();
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_NE(raw[0].id, raw[1].id);
    EXPECT_EQ(raw[2].headurl, "");  // an empty text, not SQL NULL

    EXPECT_TRUE(KpFmdbTool::deleteData());
    EXPECT_TRUE(KpFmdbTool::queryData().empty());
    EXPECT_TRUE(rawRows().empty());
}

TEST_F(KpFmdbToolTest, ValuesAreStoredExactlyAsGiven) {
    // Texts that would change a statement if they were pasted into it.
    const std::vector<Row> records = {
        {"o'brien", "it's me", "http://h/a'b.png"},
        {"x', 'y', 'z'); DELETE FROM PL_modals; --", "Robert'); DROP TABLE PL_modals;--", "%@ %d ?"},
        {"", "", ""},
        {"u3", "张三 😀", "http://h/?a=1&b=\"2\""},
    };
    // The records hold quotes, statement endings, comment marks, printf-style markers, empty texts
    // and CJK or emoji text. All four must come back unchanged and in order, so no text may change
    // the statement that stores it.
    for (const auto& r : records) EXPECT_TRUE(KpFmdbTool::insertModal(KpModal::modalWith(r.eid, r.nick, r.headurl)));
    EXPECT_EQ(rowsOf(KpFmdbTool::queryData()), records);
}

TEST_F(KpFmdbToolTest, MissingFieldsAreStoredAsEmptyTexts) {
    // The second dictionary has no keys at all, yet it still yields a modal. Both modals are
    // stored with empty texts rather than SQL NULL, which rawRows would show as its marker.
    auto modals = KpModal::getParleModel(fnd::Array{fnd::Dictionary{{"eid", "u1"}}, fnd::Dictionary{}});
    ASSERT_EQ(modals.size(), 2u);
    for (const auto& m : modals) EXPECT_TRUE(KpFmdbTool::insertModal(m));
    // A null modal is refused and adds no row, as the size check of two confirms.
    EXPECT_FALSE(KpFmdbTool::insertModal(nullptr));

    auto raw = rawRows();
    ASSERT_EQ(raw.size(), 2u);
    for (const auto& r : raw) {
        EXPECT_EQ(r.nick, "");
        EXPECT_EQ(r.headurl, "");
    }
    EXPECT_EQ(raw[0].eid, "u1");
    EXPECT_EQ(raw[1].eid, "");
}

TEST_F(KpFmdbToolTest, ACallersReadingStatementRunsAsGiven) {
    for (auto [eid, nick] : {std::pair{"a", "Ann"}, {"b", "Bo"}, {"c", "Cy"}})
        ASSERT_TRUE(KpFmdbTool::insertModal(KpModal::modalWith(eid, nick, std::string("http://h/") + eid)));

    // A caller's SELECT runs as written. Here it drops b and reverses the id order, giving c and
    // then a.
    EXPECT_EQ(rowsOf(KpFmdbTool::queryData("SELECT * FROM PL_modals WHERE eid <> 'b' ORDER BY id DESC;")),
              (std::vector<Row>{{"c", "Cy", "http://h/c"}, {"a", "Ann", "http://h/a"}}));
    // Columns are read by name; one the statement lacks reads empty.
    EXPECT_EQ(rowsOf(KpFmdbTool::queryData("  select upper(nick) AS nick, eid from PL_modals where eid = 'b' -- why\n")),
              (std::vector<Row>{{"b", "BO", ""}}));
}

TEST_F(KpFmdbToolTest, BadWritingOrSeveralStatementsAreRefusedWithoutHarm) {
    ASSERT_TRUE(KpFmdbTool::insertModal(KpModal::modalWith("a", "Ann", "h")));
    const std::string dbPath = KpFmdbTool::databasePath();
    const std::string attached = fnd::paths::join(fnd::paths::documents(), "other.sqlite");
    const std::vector<std::string> refused = {
        "",
        "   ",
        "SELEC * FROM PL_modals",
        "SELECT * FROM no_such_table",
        "SELECT * FROM PL_modals; DELETE FROM PL_modals;",
        "SELECT * FROM PL_modals; SELECT * FROM PL_modals",
        "DELETE FROM PL_modals",
        "DROP TABLE PL_modals",
        "INSERT INTO PL_modals(eid, nick, headurl) VALUES ('x', 'y', 'z')",
        "UPDATE PL_modals SET nick = 'hacked'",
        "WITH t AS (SELECT 1) DELETE FROM PL_modals",
        "ATTACH DATABASE '" + attached + "' AS other",
        "PRAGMA writable_schema = ON",
        "BEGIN EXCLUSIVE",
        "SELECT * FROM PL_modals WHERE eid = '",
    };
    for (const auto& sql : refused) {
        // After each refusal the single starting row must still be there. A refused text therefore
        // never runs even in part, such as the DELETE after a valid SELECT.
        EXPECT_TRUE(KpFmdbTool::queryData(sql).empty()) << sql;
        EXPECT_EQ(rowsOf(KpFmdbTool::queryData()), (std::vector<Row>{{"a", "Ann", "h"}})) << "after: " << sql;
    }
    // ATTACH would create the named file if it ran, so the file's absence shows the statement
    // never executed.
    EXPECT_FALSE(fnd::files::exists(attached));
    // The connection still writes afterwards: no transaction was left open.
    EXPECT_TRUE(KpFmdbTool::insertModal(KpModal::modalWith("b", "Bo", "h")));
    EXPECT_EQ(rawRows().size(), 2u);
}

TEST_F(KpFmdbToolTest, ModifyDataAnswersNoAndChangesNothing) {
    ASSERT_TRUE(KpFmdbTool::insertModal(KpModal::modalWith("a", "Ann", "h")));
    // Renaming either the nick or the eid reports failure and leaves the row as it was.
    EXPECT_FALSE(KpFmdbTool::modifyData("Bob", "Ann"));
    EXPECT_FALSE(KpFmdbTool::modifyData("b", "a"));
    EXPECT_EQ(rowsOf(KpFmdbTool::queryData()), (std::vector<Row>{{"a", "Ann", "h"}}));
    // The store keeps working after the failure.
    EXPECT_TRUE(KpFmdbTool::deleteData());
}

TEST_F(KpFmdbToolTest, RowsOutliveTheConnectionAndANewHomeGetsItsOwnStore) {
    ASSERT_TRUE(KpFmdbTool::insertModal(KpModal::modalWith("a", "Ann", "h")));
    const std::string firstHome = fnd::paths::home();

    // resetAll drops the singleton that holds the open connection. The next query has to reopen
    // the file and must find the row written before.
    fnd::Singletons::resetAll();  // as a new launch: the connection closes
    EXPECT_EQ(rowsOf(KpFmdbTool::queryData()), (std::vector<Row>{{"a", "Ann", "h"}}));

    const std::string otherHome = fnd::paths::join(environment().homeRoot(), "other-home");
    ASSERT_TRUE(fnd::files::createDirectory(otherHome));
    // Moving the home root moves the documents folder, so after a reset the store opens a new,
    // empty file under other-home/Documents.
    fnd::paths::setHomeRoot(otherHome);
    fnd::Singletons::resetAll();
    EXPECT_TRUE(KpFmdbTool::queryData().empty());
    EXPECT_TRUE(KpFmdbTool::insertModal(KpModal::modalWith("z", "Zed", "")));
    EXPECT_TRUE(fnd::files::exists(fnd::paths::join(fnd::paths::join(otherHome, "Documents"), "parle.sqlite")));

    // Going back to the first home and resetting reconnects to the first file, whose row the other
    // store never touched.
    fnd::paths::setHomeRoot(firstHome);
    fnd::Singletons::resetAll();
    EXPECT_EQ(rowsOf(KpFmdbTool::queryData()), (std::vector<Row>{{"a", "Ann", "h"}}));
}

TEST_F(KpFmdbToolTest, AnUnopenableFileMakesEveryCallFail) {
    // A folder where the database file should be.
    ASSERT_TRUE(fnd::files::createDirectory(KpFmdbTool::databasePath()));
    EXPECT_FALSE(KpFmdbTool::insertModal(KpModal::modalWith("a", "b", "c")));
    EXPECT_TRUE(KpFmdbTool::queryData().empty());
    EXPECT_TRUE(KpFmdbTool::queryData("SELECT 1 AS eid").empty());
    EXPECT_FALSE(KpFmdbTool::deleteData());
    EXPECT_FALSE(KpFmdbTool::modifyData("a", "b"));
}

}  // namespace
}  // namespace dravo
