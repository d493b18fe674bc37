/*
 * Wraps SQLite connections, cached statements and transactions. A database is built if missing and
 * then opened, and further files can be attached to the same connection. Callers prepare a
 * statement, bind, step and read columns, then ask Ok, because Step gives false both at the end
 * and on failure. A failed prepare yields an empty statement that ignores binds and fails on Step,
 * so the error shows up in that same check. Connections are opened without SQLite's own mutex, so
 * the database's lock must be held throughout, including while statements are destroyed.
 */
#include "platform/win32/registry_sqlite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>

#include "platform/win32/errors.h"
#include "platform/win32/root.h"

namespace standin::sqlite {
namespace {

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Process id, random number and counter keep names apart between processes and threads. The name
// stays in the target's folder because a hard link cannot cross file systems.
std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(device()) + "-" +
           std::to_string(counter.fetch_add(1));
}

// Results are ignored, since which companions exist depends on the journal mode and on how the
// connection was closed.
void RemoveWithCompanions(const std::string& path) {
    unlink(path.c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());
    unlink((path + "-journal").c_str());
}

void LogOpenFailure(const std::string& path, sqlite3* db, int result) {
    std::fprintf(stderr, "tessolink stand-in: cannot open database %s: %s (%d)\n", path.c_str(),
                 db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result), result);
}

sqlite3* OpenConnection(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        LogOpenFailure(path, db, result);
        // SQLite usually returns a handle even when opening fails, and it has to be closed;
        // closing null does nothing. The message is logged first because it is read from that
        // handle.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // With extended codes off, results can be compared directly with the primary SQLITE_
    // constants.
    sqlite3_extended_result_codes(db, 0);
    return db;
}

// Builds the database under a temporary name and links it into place. Another process may win the race;
// then its file is kept and ours is dropped.
bool CreateAtomically(const std::string& path, std::string_view schema) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
    std::string temporary = TemporaryName(path);
    sqlite3* db = OpenConnection(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (db == nullptr) return false;
    std::string script = "PRAGMA journal_mode=WAL; BEGIN; ";
    script += schema;
    script += "; COMMIT;";
    char* message = nullptr;
    int result = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        std::fprintf(stderr, "tessolink stand-in: cannot build database %s: %s\n", path.c_str(),
                     message != nullptr ? message : sqlite3_errstr(result));
    }
    sqlite3_free(message);
    // Closing the last connection moves the WAL's contents into the main file. Only that file gets
    // linked, so closing later could leave the schema behind.
    sqlite3_close(db);
    // Unlike a rename, link refuses to replace an existing file. EEXIST thus means that another
    // process finished first, which counts as success.
    bool linked = result == SQLITE_OK && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    RemoveWithCompanions(temporary);
    return linked;
}

}  // namespace

// A moved-from statement is null and has nothing to release. The reset ends a read that was not
// stepped to its end, which would otherwise keep its transaction open and make Prepare treat the
// cached statement as busy.
Statement::~Statement() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (owned_) sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, int64_t value) {
    if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    if (stmt_ != nullptr) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t size) {
    // SQLite binds a null pointer as NULL, and an empty vector may have one. Pointing at a real
    // byte with length 0 gives an empty blob, which can be compared with = and <>.
    static const uint8_t kEmpty = 0;
    if (stmt_ != nullptr) {
        sqlite3_bind_blob(stmt_, index, size != 0 ? data : &kEmpty, static_cast<int>(size), SQLITE_TRANSIENT);
    }
    return *this;
}

// Puts the high byte first so that byte order equals unit order: U+0041 becomes 00 41 and sorts
// before U+0100 as 01 00. Low byte first would give 41 00 and 00 01 and reverse them, breaking
// range queries over paths.
Statement& Statement::BindBlob(int index, std::u16string_view units) {
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    }
    return BindBlob(index, bytes.data(), bytes.size());
}

Statement& Statement::BindNull(int index) {
    if (stmt_ != nullptr) sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::Step() {
    if (stmt_ == nullptr) {
        // Makes Ok return false for a statement that could not be prepared.
        result_ = SQLITE_MISUSE;
        return false;
    }
    result_ = sqlite3_step(stmt_);
    return result_ == SQLITE_ROW;
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    // The size is asked for after the text, because fetching the text may convert the column and
    // change its length.
    int size = sqlite3_column_bytes(stmt_, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

std::vector<uint8_t> Statement::Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    int size = sqlite3_column_bytes(stmt_, column);
    // SQLite returns null for an empty blob as well as for NULL, so both come back empty; IsNull
    // tells them apart.
    return data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

std::u16string Statement::Units(int column) const {
    std::vector<uint8_t> bytes = Blob(column);
    // Reverses BindBlob's byte order; an odd last byte is dropped, so 5 bytes give 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    return units;
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::unique_ptr<Database> Database::OpenOrCreate(const std::string& path, std::string_view schema) {
    if (!FileExists(path) && !CreateAtomically(path, schema)) return nullptr;
    // Opened without the create flag, so a file that vanished in the meantime is an error and not
    // a new, empty database.
    sqlite3* db = OpenConnection(path, SQLITE_OPEN_READWRITE);
    if (db == nullptr) return nullptr;
    std::unique_ptr<Database> database(new Database(db, path));
    // Unlike the journal mode, this setting belongs to the connection and must be made on each
    // open.
    int result = database->Exec("PRAGMA synchronous=NORMAL");
    if (result != SQLITE_OK) {
        database->LogFailure("PRAGMA synchronous", result);
        return nullptr;
    }
    return database;
}

Database::~Database() {
    // SQLite refuses to close a connection that still has statements, so the cached ones are
    // finalized first.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

Statement Database::Prepare(std::string_view sql) {
    std::string key(sql);
    auto found = statements_.find(key);
    // A statement is busy once it has been stepped and has neither finished nor been reset.
    // Sharing it then would disturb the caller still reading its rows, so another one is prepared
    // from the same text.
    if (found != statements_.end() && !sqlite3_stmt_busy(found->second)) return Statement(found->second);
    sqlite3_stmt* stmt = nullptr;
    int result = sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr);
    if (result != SQLITE_OK) {
        LogFailure(key, result);
        return Statement(nullptr);
    }
    if (found != statements_.end()) {
        // The cached one is in use further up the stack: this one lives only as long as the caller's.
        Statement owned(stmt);
        owned.owned_ = true;
        return owned;
    }
    statements_.emplace(std::move(key), stmt);
    return Statement(stmt);
}

int Database::Exec(std::string_view sql) {
    std::string text(sql);
    return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
}

bool Database::Attach(const std::string& path, std::string_view alias, std::string_view schema) {
    if (!FileExists(path) && !CreateAtomically(path, schema)) return false;
    // The alias is an identifier and cannot be a parameter, so it goes into the text and must be a
    // valid name. The path is bound and may contain quotes.
    std::string sql = "ATTACH DATABASE ?1 AS ";
    sql += alias;
    sqlite3_stmt* stmt = nullptr;
    int result = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    if (result == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        result = sqlite3_step(stmt);
        // A finished ATTACH reports SQLITE_DONE, which is turned into SQLITE_OK for the tests
        // below.
        if (result == SQLITE_DONE) result = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (result == SQLITE_OK) result = Exec(std::string("PRAGMA ") + std::string(alias) + ".synchronous=NORMAL");
    if (result != SQLITE_OK) LogFailure(sql, result);
    return result == SQLITE_OK;
}

// Reads the connection's latest error message, so it has to be called before any other SQLite call
// on it.
void Database::LogFailure(std::string_view what, int result) const {
    const int width = static_cast<int>(what.size());
    // cppcheck-suppress invalidLifetime ; every caller passes a string that outlives this call
    std::fprintf(stderr, "tessolink stand-in: %s: %.*s failed: %s (%d)\n", path_.c_str(), width, what.data(),
                 sqlite3_errmsg(db_), result);
}

Transaction::Transaction(Database& db, Kind kind) : db_(db) {
    // A writer takes the write lock at the start. Had it begun as a reader, a change by another
    // process after its first read could make the later upgrade fail at once, without the busy
    // time-out helping.
    int result = db_.Exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    begun_ = result == SQLITE_OK;
    if (!begun_) db_.LogFailure(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN", result);
}

Transaction::~Transaction() {
    if (begun_ && !done_) db_.Exec("ROLLBACK");
}

bool Transaction::Commit() {
    if (!begun_ || done_) return false;
    int result = db_.Exec("COMMIT");
    if (result != SQLITE_OK) {
        db_.LogFailure("COMMIT", result);
        // A failed commit leaves done_ false, so the destructor still rolls back.
        return false;
    }
    done_ = true;
    return true;
}

DWORD ToWin32(int result) {
    // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) gives 5,
    // SQLITE_BUSY, and so ERROR_BUSY.
    switch (result & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_FULL:
            return 112;  // ERROR_DISK_FULL
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            return ERROR_ACCESS_DENIED;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return 1015;  // ERROR_REGISTRY_CORRUPT
        default:
            return 1016;  // ERROR_REGISTRY_IO_FAILED
    }
}

}  // namespace standin::sqlite
