// One hive of the registry stand-in: an SQLite database of keys and values, with the hive's volatile keys
// in a second database attached to the same connection, so one transaction covers both.
//
// Keys are rows addressed by their folded path below the hive root (registry_casefold.h), stored as
// UTF-16 big-endian blobs so that SQLite's byte order is the registry's name order; the root is the row
// with the empty path and always holds a security descriptor. Each key carries a random serial, so a
// handle notices that its key was deleted, even when a key of the same name was made again since.
//
// Every public operation takes the hive's lock and runs in one transaction: BEGIN IMMEDIATE when it
// writes, so the read it bases its write on cannot go stale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/registry_sqlite.h"
#include "platform/win32/security.h"

namespace standin::registry {

using Principals = std::vector<security::Sid>;

// The generic rights of a key.
const GENERIC_MAPPING& KeyMapping();

// A key as a handle holds it.
struct KeyRef {
    std::u16string path;     // folded, components joined by "\"; empty for the hive root
    std::u16string display;  // the same path in stored case
    int64_t serial = 0;
    bool isVolatile = false;
};

struct ValueRow {
    std::u16string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
};

// A subtree read for a copy: keys in an order that puts every parent before its children.
struct TreeNode {
    std::vector<std::u16string> relative;  // stored-case names below the copied key; empty for the key itself
    std::vector<ValueRow> values;
};

struct SubKeyEntry {
    std::u16string name;  // stored case
    int64_t written = 0;  // last write, FILETIME
};

// Changes whenever the hive's data may have changed, by this process or another.
struct ChangeStamp {
    int64_t main = 0;
    int64_t vol = 0;
    uint64_t local = 0;
    bool operator==(const ChangeStamp&) const = default;
};

class Hive {
public:
    // Opens the hive's two databases, building them when missing: the root row gets `rootSddl` as its
    // descriptor, and `initialKeys` (stored-case paths, parents first) are made below it.
    static std::unique_ptr<Hive> Open(std::u16string nativeName, const std::string& path, const std::string& volatilePath,
                                      std::string_view rootSddl, const std::vector<std::u16string>& initialKeys);

    // "\REGISTRY\MACHINE" or "\REGISTRY\USER\<SID>".
    const std::u16string& NativeName() const { return nativeName_; }

    // The root key.
    DWORD Root(KeyRef& out);

    // Opens base\components (stored-case names) for `principals`, asking for `desired` rights.
    DWORD OpenKey(const KeyRef& base, const std::vector<std::u16string>& components, const Principals& principals,
                  ACCESS_MASK desired, KeyRef& out, ACCESS_MASK& granted);

    // Opens or creates base\components; missing keys are made (volatile ones when `isVolatile`), the last with
    // `descriptor` when given. `created` tells whether the last key is new.
    DWORD CreateKey(const KeyRef& base, const std::vector<std::u16string>& components, bool isVolatile,
                    const std::optional<security::Descriptor>& descriptor, const Principals& principals,
                    ACCESS_MASK desired, KeyRef& out, ACCESS_MASK& granted, bool& created);

    DWORD QueryValue(const KeyRef& key, std::u16string_view name, ValueRow& out);
    DWORD SetValue(const KeyRef& key, std::u16string_view name, DWORD type, const uint8_t* data, size_t size);
    DWORD DeleteValue(const KeyRef& key, std::u16string_view name);
    // Every value of the key, in the order they were first written.
    DWORD ListValues(const KeyRef& key, std::vector<ValueRow>& out);
    // The key's subkeys in registry order, and the key's own last write.
    DWORD ListSubKeys(const KeyRef& key, std::vector<SubKeyEntry>& out, int64_t& lastWrite);
    // ERROR_SUCCESS while the key exists, ERROR_KEY_DELETED once it is gone.
    DWORD Verify(const KeyRef& key);
    // The size of the key's descriptor with its effective DACL, as RegQueryInfoKey reports it.
    DWORD DescriptorSize(const KeyRef& key, DWORD& size);

    // Deletes base\components, which must have no subkeys (else ERROR_ACCESS_DENIED).
    DWORD DeleteKey(const KeyRef& base, const std::vector<std::u16string>& components, const Principals& principals);
    // Deletes base\components and everything below it; nothing is deleted unless every key may be.
    DWORD DeleteTree(const KeyRef& base, const std::vector<std::u16string>& components, const Principals& principals);
    // Reads base\components and everything below it, for a copy.
    DWORD ReadTree(const KeyRef& base, const std::vector<std::u16string>& components, const Principals& principals,
                   std::vector<TreeNode>& out);
    // Writes a tree read by ReadTree into `target`, merging with what is there.
    DWORD WriteTree(const KeyRef& target, ACCESS_MASK targetGranted, const std::vector<TreeNode>& tree,
                    const Principals& principals);

    // Replaces the parts of the key's descriptor that `information` names.
    DWORD SetSecurity(const KeyRef& key, SECURITY_INFORMATION information, const security::Descriptor& descriptor);

    ChangeStamp Stamp();

    // Drops every volatile key of the hive (the stand-in's "reboot").
    DWORD DropVolatile();

private:
    struct Row;
    class Walk;

    explicit Hive(std::u16string nativeName, std::unique_ptr<sqlite::Database> db)
        : nativeName_(std::move(nativeName)), db_(std::move(db)) {}

    // Runs `body` under the lock in one transaction; a writer's transaction is committed when `body` succeeds.
    template <class Body>
    DWORD Transact(sqlite::Transaction::Kind kind, Body&& body) {
        std::lock_guard<std::mutex> guard(db_->Lock());
        sqlite::Transaction transaction(*db_, kind);
        if (!transaction.Begun()) return ERROR_BUSY;
        DWORD error = body();
        if (error != ERROR_SUCCESS || kind == sqlite::Transaction::Kind::Read) return error;
        if (!transaction.Commit()) return ERROR_REGISTRY_IO_FAILED;
        Committed();
        return ERROR_SUCCESS;
    }

    // Helpers; the caller holds the lock inside a transaction.
    using Binder = std::function<void(sqlite::Statement&)>;
    // Rows of one schema (main or vol) matching `where`, which `bind` fills in, in path order.
    DWORD QueryRows(bool isVolatile, std::string_view where, const Binder& bind, std::vector<Row>& out);
    // The same over both schemas, merged into path order.
    DWORD QueryBoth(std::string_view where, const Binder& bind, std::vector<Row>& out);
    std::optional<Row> FindRow(const std::u16string& path, DWORD& error);
    // WalkTo, for a key that must exist: ERROR_FILE_NOT_FOUND when it does not.
    DWORD WalkToExisting(const KeyRef& base, const std::vector<std::u16string>& components, Walk& walk);
    DWORD CheckKey(const KeyRef& key);
    DWORD WalkTo(const KeyRef& base, const std::vector<std::u16string>& components, Walk& walk);
    DWORD InsertKey(const Row& row);
    DWORD Touch(const KeyRef& key);
    DWORD ValuesOf(const std::u16string& path, bool isVolatile, std::vector<ValueRow>& out);
    DWORD ChildrenOf(const std::u16string& path, std::vector<Row>& out);
    DWORD SubtreeOf(const Row& top, std::vector<Row>& out);
    DWORD UpsertValue(const std::u16string& path, bool isVolatile, const ValueRow& value);
    void Committed() { ++local_; }

    const std::u16string nativeName_;
    std::unique_ptr<sqlite::Database> db_;
    uint64_t local_ = 0;  // guarded by the database lock
};

}  // namespace standin::registry
