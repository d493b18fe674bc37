// The hive's values and the listing of its subkeys.
#include "platform/win32/registry.h"
#include "platform/win32/registry_casefold.h"
#include "platform/win32/registry_hive.h"
#include "platform/win32/registry_hive_detail.h"

namespace standin::registry {

// Appends to out without clearing it, so callers start from an empty list. Ordering by rowid gives
// the enumeration order that UpsertValue preserves.
DWORD Hive::ValuesOf(const std::u16string& path, bool isVolatile, std::vector<ValueRow>& out) {
    sqlite::Statement query =
        db_->Prepare(std::string("SELECT name, type, data FROM ") + Schema(isVolatile) + ".vals WHERE key = ?1 ORDER BY rowid");
    query.BindBlob(1, path);
    while (query.Step()) out.push_back(ValueRow{query.Units(0), static_cast<DWORD>(query.Int(1)), query.Blob(2)});
    // Step gives false both at the end of the rows and on a failure, so only Ok shows whether the
    // list is complete.
    return query.Ok() ? ERROR_SUCCESS : Failed(query);
}

// Inserts or updates in one statement, which needs a unique constraint on key and folded. Setting
// PATH over an existing Path changes type and data but leaves the name Path. The key's write time
// is left to the caller, so WriteTree can touch a key once after many values.
DWORD Hive::UpsertValue(const std::u16string& path, bool isVolatile, const ValueRow& value) {
    // An existing value keeps its place in the enumeration order and its stored name.
    sqlite::Statement upsert = db_->Prepare(std::string("INSERT INTO ") + Schema(isVolatile) +
                                            ".vals(key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                                            "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.BindBlob(1, path).BindBlob(2, FoldName(value.name)).BindBlob(3, value.name);
    upsert.Bind(4, static_cast<int64_t>(value.type)).BindBlob(5, value.data.data(), value.data.size());
    upsert.Step();
    return upsert.Ok() ? ERROR_SUCCESS : Failed(upsert);
}

// Matches the parent column, so it finds direct children only; an empty path lists those of the
// hive root.
DWORD Hive::ChildrenOf(const std::u16string& path, std::vector<Row>& out) {
    return QueryBoth("parent = ?1", [&](sqlite::Statement& query) { query.BindBlob(1, path); }, out);
}

// The key check and the lookup share one read transaction, so both see the same state of the hive.
// The returned name is the stored spelling, which may differ in case from the one asked for.
DWORD Hive::QueryValue(const KeyRef& key, std::u16string_view name, ValueRow& out) {
    return Transact(sqlite::Transaction::Kind::Read, [&]() -> DWORD {
        DWORD error = CheckKey(key);
        if (error != ERROR_SUCCESS) return error;
        sqlite::Statement query = db_->Prepare(std::string("SELECT name, type, data FROM ") + Schema(key.isVolatile) +
                                               ".vals WHERE key = ?1 AND folded = ?2");
        query.BindBlob(1, key.path).BindBlob(2, FoldName(name));
        // No row and no SQLite error means that the value does not exist; anything else is a
        // database failure.
        if (!query.Step()) return query.Ok() ? ERROR_FILE_NOT_FOUND : Failed(query);
        out = ValueRow{query.Units(0), static_cast<DWORD>(query.Int(1)), query.Blob(2)};
        return ERROR_SUCCESS;
    });
}

// Copies the data first, so the caller's buffer is needed only during the call; a null pointer is
// fine when size is 0. The key is touched only once the value has been stored.
DWORD Hive::SetValue(const KeyRef& key, std::u16string_view name, DWORD type, const uint8_t* data, size_t size) {
    return Transact(sqlite::Transaction::Kind::Write, [&]() -> DWORD {
        DWORD error = CheckKey(key);
        if (error != ERROR_SUCCESS) return error;
        ValueRow value{std::u16string(name), type, std::vector<uint8_t>(data, data + size)};
        error = UpsertValue(key.path, key.isVolatile, value);
        if (error == ERROR_SUCCESS) error = Touch(key);
        return error;
    });
}

DWORD Hive::DeleteValue(const KeyRef& key, std::u16string_view name) {
    return Transact(sqlite::Transaction::Kind::Write, [&]() -> DWORD {
        DWORD error = CheckKey(key);
        if (error != ERROR_SUCCESS) return error;
        sqlite::Statement remove =
            db_->Prepare(std::string("DELETE FROM ") + Schema(key.isVolatile) + ".vals WHERE key = ?1 AND folded = ?2");
        remove.BindBlob(1, key.path).BindBlob(2, FoldName(name));
        remove.Step();
        if (!remove.Ok()) return Failed(remove);
        // The count belongs to the latest completed change on the connection, so it has to be read
        // before Touch. Zero rows means that there was no such value, and the key is then not
        // touched.
        if (sqlite3_changes(db_->Handle()) == 0) return ERROR_FILE_NOT_FOUND;
        error = Touch(key);
        return error;
    });
}

DWORD Hive::ListValues(const KeyRef& key, std::vector<ValueRow>& out) {
    return Transact(sqlite::Transaction::Kind::Read, [&]() -> DWORD {
        DWORD error = CheckKey(key);
        if (error != ERROR_SUCCESS) return error;
        // ValuesOf appends, so old contents must go first. Clearing after the key check leaves the
        // caller's list as it was when that check fails.
        out.clear();
        return ValuesOf(key.path, key.isVolatile, out);
    });
}

// The write time and the subkeys come from one read transaction and so describe the same moment.
DWORD Hive::ListSubKeys(const KeyRef& key, std::vector<SubKeyEntry>& out, int64_t& lastWrite) {
    return Transact(sqlite::Transaction::Kind::Read, [&]() -> DWORD {
        DWORD error = CheckKey(key);
        if (error != ERROR_SUCCESS) return error;
        std::optional<Row> row = FindRow(key.path, error);
        // FindRow gives no row both for a failed query and for a missing key; only the second
        // becomes ERROR_KEY_DELETED.
        if (!row) return error != ERROR_SUCCESS ? error : ERROR_KEY_DELETED;
        lastWrite = row->written;
        std::vector<Row> children;
        error = ChildrenOf(key.path, children);
        if (error != ERROR_SUCCESS) return error;
        out.clear();
        out.reserve(children.size());
        for (Row& child : children) out.push_back(SubKeyEntry{std::move(child.name), child.written});
        return ERROR_SUCCESS;
    });
}

}  // namespace standin::registry
