// The hive's values and the listing of its subkeys.
#include "platform/win32/registry.h"
#include "platform/win32/registry_casefold.h"
#include "platform/win32/registry_hive.h"
#include "platform/win32/registry_hive_detail.h"

namespace standin::registry {

DWORD Hive::ValuesOf(const std::u16string& path, bool isVolatile, std::vector<ValueRow>& out) {
    sqlite::Statement query =
        db_->Prepare(std::string("SELECT name, type, data FROM ") + Schema(isVolatile) + ".vals WHERE key = ?1 ORDER BY rowid");
    query.BindBlob(1, path);
    while (query.Step()) out.push_back(ValueRow{query.Units(0), static_cast<DWORD>(query.Int(1)), query.Blob(2)});
    return query.Ok() ? ERROR_SUCCESS : Failed(query);
}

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

DWORD Hive::ChildrenOf(const std::u16string& path, std::vector<Row>& out) {
    std::vector<Row> lists[2];
    for (bool isVolatile : {false, true}) {
        sqlite::Statement query = db_->Prepare(std::string("SELECT path, name, display, serial, written FROM ") +
                                               Schema(isVolatile) + ".keys WHERE parent = ?1 ORDER BY path");
        query.BindBlob(1, path);
        while (query.Step()) {
            Row row;
            row.path = query.Units(0);
            row.parent = path;
            row.name = query.Units(1);
            row.display = query.Units(2);
            row.serial = query.Int(3);
            row.isVolatile = isVolatile;
            row.written = query.Int(4);
            lists[isVolatile ? 1 : 0].push_back(std::move(row));
        }
        if (!query.Ok()) return Failed(query);
    }
    // Both lists are in name order; merge them.
    out.clear();
    size_t a = 0;
    size_t b = 0;
    while (a < lists[0].size() || b < lists[1].size()) {
        bool takeFirst = b == lists[1].size() || (a < lists[0].size() && lists[0][a].path < lists[1][b].path);
        out.push_back(std::move(takeFirst ? lists[0][a++] : lists[1][b++]));
    }
    return ERROR_SUCCESS;
}

DWORD Hive::QueryValue(const KeyRef& key, std::u16string_view name, ValueRow& out) {
    std::lock_guard<std::mutex> guard(db_->Lock());
    sqlite::Transaction transaction(*db_, sqlite::Transaction::Kind::Read);
    if (!transaction.Begun()) return ERROR_BUSY;
    DWORD error = CheckKey(key);
    if (error != ERROR_SUCCESS) return error;
    sqlite::Statement query = db_->Prepare(std::string("SELECT name, type, data FROM ") + Schema(key.isVolatile) +
                                           ".vals WHERE key = ?1 AND folded = ?2");
    query.BindBlob(1, key.path).BindBlob(2, FoldName(name));
    if (!query.Step()) return query.Ok() ? ERROR_FILE_NOT_FOUND : Failed(query);
    out = ValueRow{query.Units(0), static_cast<DWORD>(query.Int(1)), query.Blob(2)};
    return ERROR_SUCCESS;
}

DWORD Hive::SetValue(const KeyRef& key, std::u16string_view name, DWORD type, const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> guard(db_->Lock());
    sqlite::Transaction transaction(*db_, sqlite::Transaction::Kind::Write);
    if (!transaction.Begun()) return ERROR_BUSY;
    DWORD error = CheckKey(key);
    if (error != ERROR_SUCCESS) return error;
    ValueRow value{std::u16string(name), type, std::vector<uint8_t>(data, data + size)};
    error = UpsertValue(key.path, key.isVolatile, value);
    if (error == ERROR_SUCCESS) error = Touch(key);
    if (error != ERROR_SUCCESS) return error;
    if (!transaction.Commit()) return ERROR_REGISTRY_IO_FAILED;
    Committed();
    return ERROR_SUCCESS;
}

DWORD Hive::DeleteValue(const KeyRef& key, std::u16string_view name) {
    std::lock_guard<std::mutex> guard(db_->Lock());
    sqlite::Transaction transaction(*db_, sqlite::Transaction::Kind::Write);
    if (!transaction.Begun()) return ERROR_BUSY;
    DWORD error = CheckKey(key);
    if (error != ERROR_SUCCESS) return error;
    sqlite::Statement remove =
        db_->Prepare(std::string("DELETE FROM ") + Schema(key.isVolatile) + ".vals WHERE key = ?1 AND folded = ?2");
    remove.BindBlob(1, key.path).BindBlob(2, FoldName(name));
    remove.Step();
    if (!remove.Ok()) return Failed(remove);
    if (sqlite3_changes(db_->Handle()) == 0) return ERROR_FILE_NOT_FOUND;
    error = Touch(key);
    if (error != ERROR_SUCCESS) return error;
    if (!transaction.Commit()) return ERROR_REGISTRY_IO_FAILED;
    Committed();
    return ERROR_SUCCESS;
}

DWORD Hive::ListValues(const KeyRef& key, std::vector<ValueRow>& out) {
    std::lock_guard<std::mutex> guard(db_->Lock());
    sqlite::Transaction transaction(*db_, sqlite::Transaction::Kind::Read);
    if (!transaction.Begun()) return ERROR_BUSY;
    DWORD error = CheckKey(key);
    if (error != ERROR_SUCCESS) return error;
    out.clear();
    return ValuesOf(key.path, key.isVolatile, out);
}

DWORD Hive::ListSubKeys(const KeyRef& key, std::vector<SubKeyEntry>& out, int64_t& lastWrite) {
    std::lock_guard<std::mutex> guard(db_->Lock());
    sqlite::Transaction transaction(*db_, sqlite::Transaction::Kind::Read);
    if (!transaction.Begun()) return ERROR_BUSY;
    DWORD error = CheckKey(key);
    if (error != ERROR_SUCCESS) return error;
    std::optional<Row> row = FindRow(key.path, error);
    if (!row) return error != ERROR_SUCCESS ? error : ERROR_KEY_DELETED;
    lastWrite = row->written;
    std::vector<Row> children;
    error = ChildrenOf(key.path, children);
    if (error != ERROR_SUCCESS) return error;
    out.clear();
    out.reserve(children.size());
    for (Row& child : children) out.push_back(SubKeyEntry{std::move(child.name), child.written});
    return ERROR_SUCCESS;
}

}  // namespace standin::registry
