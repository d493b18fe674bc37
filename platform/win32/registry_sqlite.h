// A small RAII layer over SQLite for the stand-ins that keep shared state in the root (the registry
// hives and the identity tables).
//
// Every database is opened in WAL mode with synchronous=NORMAL and a busy time-out, so several processes
// can use it at once and a process that dies loses nothing it has committed. A database that does not
// exist yet is built under a temporary name and then linked into place, so no process ever sees a
// half-made one and two processes never make two. Connections never cross a fork.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win32/types.h"

namespace standin::sqlite {

// Milliseconds a statement waits for another process's lock before it gives up.
inline constexpr int kBusyTimeoutMs = 10000;

class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Statement(Statement&& other) noexcept : stmt_(other.stmt_), owned_(other.owned_), result_(other.result_) {
        other.stmt_ = nullptr;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();  // resets the statement (it stays cached in its database)

    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, const void* data, size_t size);
    Statement& BindBlob(int index, std::u16string_view units);  // UTF-16 big-endian, so memcmp sorts by unit
    Statement& BindNull(int index);

    // SQLITE_ROW: true; SQLITE_DONE: false; any other result is kept in Result() and gives false.
    bool Step();
    int Result() const { return result_; }
    bool Ok() const { return result_ == SQLITE_DONE || result_ == SQLITE_ROW; }

    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Blob(int column) const;
    std::u16string Units(int column) const;  // a blob written with BindBlob(u16string_view)
    bool IsNull(int column) const;

private:
    friend class Database;
    sqlite3_stmt* stmt_;
    bool owned_ = false;  // not cached: finalized with this object
    int result_ = SQLITE_OK;
};

class Database {
public:
    // Opens the database at `path`; when it does not exist it is built first: `schema` runs in a fresh file
    // under a temporary name, which is then linked to `path`. Null when neither works (logged).
    static std::unique_ptr<Database> OpenOrCreate(const std::string& path, std::string_view schema);

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // A cached prepared statement. The caller holds Lock() while it uses it.
    Statement Prepare(std::string_view sql);
    // Runs SQL text without results; returns the SQLite result code.
    int Exec(std::string_view sql);
    // ATTACHes another database file (built from `schema` when missing) under `alias`.
    bool Attach(const std::string& path, std::string_view alias, std::string_view schema);

    sqlite3* Handle() const { return db_; }
    std::mutex& Lock() { return lock_; }
    const std::string& Path() const { return path_; }

    // Logs a failed SQLite call with the database's message.
    void LogFailure(std::string_view what, int result) const;

private:
    Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    sqlite3* db_;
    std::string path_;
    std::mutex lock_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// A transaction on a locked database: BEGIN IMMEDIATE for writers (every read-modify-write), plain BEGIN
// for readers. Rolls back unless Commit() succeeded.
class Transaction {
public:
    enum class Kind { Read, Write };
    Transaction(Database& db, Kind kind);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    bool Begun() const { return begun_; }
    bool Commit();

private:
    Database& db_;
    bool begun_ = false;
    bool done_ = false;
};

// Maps a failed SQLite result to the Win32 code the registry would report.
DWORD ToWin32(int result);

}  // namespace standin::sqlite
