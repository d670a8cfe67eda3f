#pragma once
// The local chat-user table PL_modals in Documents/"parle.sqlite".
//
// One connection for the process, opened on first use in the Documents folder
// of that moment. It is a shared instance: resetting the shared instances
// closes it, and the next use opens the database of the home folder current
// then (tests get a fresh store this way; the app never resets).
//
// Values always travel as bound parameters, never inside the SQL text. A
// caller's query statement must be exactly one statement that only reads.
// Failures come back as false or an empty array; nothing is shown to the user.
// Calls are serialised, but the store is meant for one thread at a time.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/store/KpModal.h"

namespace dravo {

class KpFmdbTool {
public:
    static constexpr const char* kDatabaseFileName = "parle.sqlite";
    static constexpr const char* kTableName = "PL_modals";

    // Inserts one row; a row is added every time, even for a record already
    // stored. No record inserts nothing and answers false.
    static bool insertModal(const std::shared_ptr<KpModal>& modal);
    // Every row in SQLite's order without a statement, otherwise the rows
    // of the caller's statement, read by the column names "eid", "nick" and
    // "headurl". Empty when the statement is refused or fails.
    static std::vector<std::shared_ptr<KpModal>> queryData(const std::optional<std::string>& statement = std::nullopt);
    // Empties the table.
    static bool deleteData();
    // Meant to replace a value by another, but which column it changes has never
    // been settled: its statement names no column of the table, so it fails and
    // answers false, changing nothing.
    static bool modifyData(const std::string& newValue, const std::string& oldValue);

    // Where the database file of the current home folder lives.
    static std::string databasePath();
};

}  // namespace dravo
