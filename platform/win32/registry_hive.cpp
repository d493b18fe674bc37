/*
 * Opens, resolves, creates and secures the keys of one hive, whose rows lie in two attached SQLite
 * schemas, main and vol. Most public methods run inside Transact, where WalkTo goes from the root
 * row down to the target and collects the rows with their effective ACLs. The access check is then
 * made on the deepest ACL, and the deepest row becomes the KeyRef given back. Later calls hand
 * that KeyRef in again, and CheckKey compares its serial before the key is used. The database lock
 * guards the connection and the local change counter; helpers expect it to be held, while public
 * methods take it themselves and so must not call one another.
 */
#include "platform/win32/registry_hive.h"

#include <cstdio>

#include "platform/win32/registry.h"
#include "platform/win32/registry_casefold.h"
#include "platform/win32/registry_hive_detail.h"

namespace standin::registry {

namespace {

// The root's parent is NULL while a top-level key's parent is the empty blob, so a search for the
// root's children does not return the root itself. No foreign key ties values to keys or keys to
// parents; the code has to keep them consistent.
constexpr std::string_view kTables = R"sql(
CREATE TABLE keys(path BLOB PRIMARY KEY, parent BLOB, name BLOB NOT NULL, display BLOB NOT NULL,
                  serial INTEGER NOT NULL, sd BLOB, written INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX keys_by_parent ON keys(parent, path);
CREATE TABLE vals(key BLOB NOT NULL, folded BLOB NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL,
                  data BLOB NOT NULL, UNIQUE(key, folded));
CREATE INDEX vals_by_key ON vals(key);
)sql";

// Four hex digits per unit put the high byte first, so "Ab" becomes X'00410062' and a bytewise
// comparison of blobs orders names by code unit.
std::string BlobLiteral(std::u16string_view units) {
    std::string literal = "X'";
    char digits[5];
    for (char16_t unit : units) {
        std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit));
        literal += digits;
    }
    literal += "'";
    return literal;
}

// An empty vector gives X'', an empty blob, which SQLite keeps distinct from NULL.
std::string BlobLiteral(const std::vector<uint8_t>& bytes) {
    std::string literal = "X'";
    char digits[3];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        literal += digits;
    }
    literal += "'";
    return literal;
}

}  // namespace

const GENERIC_MAPPING& KeyMapping() {
    static const GENERIC_MAPPING mapping{KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
    return mapping;
}

// Returns null when the SDDL does not parse or either database cannot be opened. The SQL text is
// put together on each call, before it is known whether the database has to be built.
std::unique_ptr<Hive> Hive::Open(std::u16string nativeName, const std::string& path, const std::string& volatilePath,
                                 std::string_view rootSddl, const std::vector<std::u16string>& initialKeys) {
    security::Descriptor rootDescriptor;
    if (security::ParseSddl(rootSddl, rootDescriptor) != ERROR_SUCCESS) return nullptr;
    std::string schema(kTables);
    int64_t now = NowFileTime();
    schema += "INSERT INTO keys VALUES(X'', NULL, X'', X'', abs(random()), " +
              BlobLiteral(security::Encode(rootDescriptor)) + ", " + std::to_string(now) + ");\n";
    // For "Software\Classes" the name is "Classes", the display is the whole string and the parent
    // is the folded form of "Software". The descriptor is NULL, so access follows from the parent.
    // A key whose parent is not in the table could not be reached, since WalkTo descends one level
    // at a time.
    for (const std::u16string& key : initialKeys) {
        std::u16string folded = FoldName(key);
        size_t slash = key.rfind(u'\\');
        std::u16string name = slash == std::u16string::npos ? key : key.substr(slash + 1);
        schema += "INSERT INTO keys VALUES(" + BlobLiteral(folded) + ", " + BlobLiteral(ParentOf(folded)) + ", " +
                  BlobLiteral(name) + ", " + BlobLiteral(key) + ", abs(random()), NULL, " + std::to_string(now) + ");\n";
    }
    std::unique_ptr<sqlite::Database> db = sqlite::Database::OpenOrCreate(path, schema);
    if (!db || !db->Attach(volatilePath, "vol", kTables)) return nullptr;
    return std::unique_ptr<Hive>(new Hive(std::move(nativeName), std::move(db)));
}

// `where` is pasted into the SQL, so it has to be fixed text with its values supplied through
// `bind`. Rows are appended to `out`, which is not cleared, and those read before a failure stay
// there.
DWORD Hive::QueryRows(bool isVolatile, std::string_view where, const Binder& bind, std::vector<Row>& out) {
    sqlite::Statement query = db_->Prepare(std::string("SELECT path, parent, name, display, serial, sd, written FROM ") +
                                           Schema(isVolatile) + ".keys WHERE " + std::string(where) + " ORDER BY path");
    bind(query);
    while (query.Step()) {
        Row row;
        row.path = query.Units(0);
        row.parent = query.Units(1);
        row.name = query.Units(2);
        row.display = query.Units(3);
        row.serial = query.Int(4);
        row.isVolatile = isVolatile;
        if (!query.IsNull(5)) {
            std::vector<uint8_t> sd = query.Blob(5);
            row.sd = security::Decode(sd.data(), sd.size());
        }
        row.written = query.Int(6);
        out.push_back(std::move(row));
    }
    // Step returns false both at the end of the rows and on an error; only Ok tells the two apart.
    return query.Ok() ? ERROR_SUCCESS : Failed(query);
}

// `out` is left alone until both queries have succeeded. Each list arrives sorted, so one merge
// pass is enough: main A, C and vol B, D give A, B, C, D.
DWORD Hive::QueryBoth(std::string_view where, const Binder& bind, std::vector<Row>& out) {
    std::vector<Row> lists[2];
    for (bool isVolatile : {false, true}) {
        DWORD error = QueryRows(isVolatile, where, bind, lists[isVolatile ? 1 : 0]);
        if (error != ERROR_SUCCESS) return error;
    }
    out.clear();
    out.reserve(lists[0].size() + lists[1].size());
    size_t a = 0;
    size_t b = 0;
    while (a < lists[0].size() || b < lists[1].size()) {
        bool takeFirst = b == lists[1].size() || (a < lists[0].size() && lists[0][a].path < lists[1][b].path);
        out.push_back(std::move(takeFirst ? lists[0][a++] : lists[1][b++]));
    }
    return ERROR_SUCCESS;
}

// An empty result has two meanings: with `error` at ERROR_SUCCESS there is no such key, otherwise
// the query failed. Callers have to look at `error` before treating the key as absent.
std::optional<Hive::Row> Hive::FindRow(const std::u16string& path, DWORD& error) {
    // Most keys are not volatile: the second schema is asked only when the first has no such key.
    for (bool isVolatile : {false, true}) {
        std::vector<Row> rows;
        error = QueryRows(isVolatile, "path = ?1", [&](sqlite::Statement& query) { query.BindBlob(1, path); }, rows);
        if (error != ERROR_SUCCESS) return std::nullopt;
        if (!rows.empty()) return std::move(rows.front());
    }
    return std::nullopt;
}

// Looks only in the schema the reference names. A row with the same path but another serial is a
// key made anew, and counts as deleted for this reference.
DWORD Hive::CheckKey(const KeyRef& key) {
    sqlite::Statement query =
        db_->Prepare(std::string("SELECT serial FROM ") + Schema(key.isVolatile) + ".keys WHERE path = ?1");
    query.BindBlob(1, key.path);
    if (query.Step()) return query.Int(0) == key.serial ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    return query.Ok() ? ERROR_KEY_DELETED : Failed(query);
}

// Succeeds even when the target is missing; the caller asks Complete. With base A and components
// B, C, where only A exists, folded has 3 names and chain has 2 rows (root and A) instead of the 4
// a complete walk needs. `walk` must be fresh, because the chain is appended to.
DWORD Hive::WalkTo(const KeyRef& base, const std::vector<std::u16string>& components, Walk& walk) {
    DWORD error = CheckKey(base);
    if (error != ERROR_SUCCESS) return error;
    walk.folded = SplitPath(base.path);
    walk.names = SplitPath(base.display);
    for (const std::u16string& name : components) {
        walk.folded.push_back(FoldName(name));
        walk.names.push_back(name);
    }
    // The limit counts names below the root, those of the base included: 512 pass, 513 do not.
    if (walk.folded.size() > kMaxDepth) return ERROR_FILENAME_EXCED_RANGE;
    std::u16string path;
    std::optional<Row> row = FindRow(path, error);
    if (!row) return error != ERROR_SUCCESS ? error : ERROR_REGISTRY_CORRUPT;
    // The root has no parent to inherit from, so it starts from an empty ACL.
    walk.effective.push_back(security::Effective(row->sd, security::Acl{}));
    walk.chain.push_back(std::move(*row));
    for (const std::u16string& component : walk.folded) {
        path = Join(path, component);
        row = FindRow(path, error);
        if (error != ERROR_SUCCESS) return error;
        if (!row) break;
        // Each ACL is derived from the one above it, so effective and chain must grow together,
        // from the root downwards.
        walk.effective.push_back(security::Effective(row->sd, walk.effective.back()));
        walk.chain.push_back(std::move(*row));
    }
    return ERROR_SUCCESS;
}

DWORD Hive::WalkToExisting(const KeyRef& base, const std::vector<std::u16string>& components, Walk& walk) {
    DWORD error = WalkTo(base, components, walk);
    if (error == ERROR_SUCCESS && !walk.Complete()) return ERROR_FILE_NOT_FOUND;
    return error;
}

// The primary key rejects a duplicate path within one schema only. CreateKey avoids a clash across
// the two by walking the path first.
DWORD Hive::InsertKey(const Row& row) {
    sqlite::Statement insert =
        db_->Prepare(std::string("INSERT INTO ") + Schema(row.isVolatile) + ".keys VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.BindBlob(1, row.path).BindBlob(2, row.parent).BindBlob(3, row.name).BindBlob(4, row.display);
    insert.Bind(5, row.serial);
    if (row.sd) {
        std::vector<uint8_t> bytes = security::Encode(*row.sd);
        insert.BindBlob(6, bytes.data(), bytes.size());
    } else {
        insert.BindNull(6);
    }
    insert.Bind(7, row.written);
    insert.Step();
    return insert.Ok() ? ERROR_SUCCESS : Failed(insert);
}

// A path that matches no row still gives ERROR_SUCCESS, so the key's existence has to be checked
// beforehand.
DWORD Hive::Touch(const KeyRef& key) {
    sqlite::Statement update =
        db_->Prepare(std::string("UPDATE ") + Schema(key.isVolatile) + ".keys SET written = ?2 WHERE path = ?1");
    update.BindBlob(1, key.path).Bind(2, NowFileTime());
    update.Step();
    return update.Ok() ? ERROR_SUCCESS : Failed(update);
}

DWORD Hive::Root(KeyRef& out) {
    std::lock_guard<std::mutex> guard(db_->Lock());
    DWORD error = ERROR_SUCCESS;
    std::optional<Row> row = FindRow(std::u16string(), error);
    if (!row) return error != ERROR_SUCCESS ? error : ERROR_REGISTRY_CORRUPT;
    out = row->Ref();
    return ERROR_SUCCESS;
}

// Only the target's ACL is checked, not those of the keys passed on the way. `out` and `granted`
// are written on success only.
DWORD Hive::OpenKey(const KeyRef& base, const std::vector<std::u16string>& components, const Principals& principals,
                    ACCESS_MASK desired, KeyRef& out, ACCESS_MASK& granted) {
    return Transact(sqlite::Transaction::Kind::Read, [&]() -> DWORD {
        Walk walk;
        DWORD error = WalkToExisting(base, components, walk);
        if (error != ERROR_SUCCESS) return error;
        std::optional<ACCESS_MASK> rights = security::CheckAccess(walk.DeepestAcl(), principals, desired, KeyMapping());
        if (!rights) return ERROR_ACCESS_DENIED;
        out = walk.Deepest().Ref();
        granted = *rights;
        return ERROR_SUCCESS;
    });
}

// The walk and the inserts share one write transaction, so no other writer can add the same key in
// between. An error at any point returns before the commit.
DWORD Hive::CreateKey(const KeyRef& base, const std::vector<std::u16string>& components, bool isVolatile,
                      const std::optional<security::Descriptor>& descriptor, const Principals& principals,
                      ACCESS_MASK desired, KeyRef& out, ACCESS_MASK& granted, bool& created) {
    return Transact(sqlite::Transaction::Kind::Write, [&]() -> DWORD {
        Walk walk;
        DWORD error = WalkTo(base, components, walk);
        if (error != ERROR_SUCCESS) return error;
        // Taken before the loop, which completes the walk and would make this false for a new key.
        created = !walk.Complete();
        if (created) {
            // Checked once, on the deepest key that already exists; the intermediate keys made
            // below it are not checked again.
            if (!security::CheckAccess(walk.DeepestAcl(), principals, KEY_CREATE_SUB_KEY, KeyMapping())) {
                return ERROR_ACCESS_DENIED;
            }
            // One test is enough, as all the new keys share `isVolatile`. It keeps main rows from
            // hanging below rows that DropVolatile removes.
            if (walk.Deepest().isVolatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
            int64_t now = NowFileTime();
            while (!walk.Complete()) {
                // Fetched anew in each pass, because the push_back at the end may move the chain's
                // rows.
                const Row& parent = walk.Deepest();
                size_t level = walk.chain.size() - 1;  // index of the new key's name in folded/names
                Row row;
                row.path = Join(parent.path, walk.folded[level]);
                row.parent = parent.path;
                row.name = walk.names[level];
                row.display = Join(parent.display, row.name);
                row.serial = RandomSerial();
                row.isVolatile = isVolatile;
                // True for the last key only. With three names and root and A found, the chain has
                // 2 rows when B is made and 3 when C is made, so C gets the descriptor.
                if (walk.chain.size() == walk.folded.size()) row.sd = descriptor;
                row.written = now;
                error = InsertKey(row);
                if (error != ERROR_SUCCESS) return error;
                // Must come before the row is moved into the chain, which would empty its
                // descriptor.
                walk.effective.push_back(security::Effective(row.sd, walk.effective.back()));
                walk.chain.push_back(std::move(row));
            }
        }
        // Applies to a new key too: a descriptor that denies the caller `desired` fails the call,
        // and the new keys are not committed.
        std::optional<ACCESS_MASK> rights = security::CheckAccess(walk.DeepestAcl(), principals, desired, KeyMapping());
        if (!rights) return ERROR_ACCESS_DENIED;
        out = walk.Deepest().Ref();
        granted = *rights;
        return ERROR_SUCCESS;
    });
}

DWORD Hive::Verify(const KeyRef& key) {
    std::lock_guard<std::mutex> guard(db_->Lock());
    return CheckKey(key);
}

DWORD Hive::DescriptorSize(const KeyRef& key, DWORD& size) {
    return Transact(sqlite::Transaction::Kind::Read, [&]() -> DWORD {
        Walk walk;
        DWORD error = WalkTo(key, {}, walk);
        if (error != ERROR_SUCCESS) return error;
        security::Descriptor descriptor = walk.Deepest().sd.value_or(security::Descriptor{});
        // The stored DACL is swapped for the effective one in this copy only. Setting the present
        // bit makes it count for a key with no descriptor of its own.
        descriptor.dacl = walk.DeepestAcl();
        descriptor.control |= SE_DACL_PRESENT;
        size = static_cast<DWORD>(security::Encode(descriptor).size());
        return ERROR_SUCCESS;
    });
}

// SQLite's data_version changes for commits by other connections but not for this connection's
// own, which `local_` counts instead. The values can be compared only with others from the same
// connection.
ChangeStamp Hive::Stamp() {
    std::lock_guard<std::mutex> guard(db_->Lock());
    ChangeStamp stamp;
    sqlite::Statement main = db_->Prepare("PRAGMA main.data_version");
    if (main.Step()) stamp.main = main.Int(0);
    sqlite::Statement vol = db_->Prepare("PRAGMA vol.data_version");
    if (vol.Step()) stamp.vol = vol.Int(0);
    stamp.local = local_;
    return stamp;
}

// No principals are passed and no access is checked here, so the caller must have settled the
// rights.
DWORD Hive::SetSecurity(const KeyRef& key, SECURITY_INFORMATION information, const security::Descriptor& descriptor) {
    return Transact(sqlite::Transaction::Kind::Write, [&]() -> DWORD {
        DWORD error = CheckKey(key);
        if (error != ERROR_SUCCESS) return error;
        std::optional<Row> row = FindRow(key.path, error);
        if (!row) return error != ERROR_SUCCESS ? error : ERROR_KEY_DELETED;
        security::Descriptor merged = row->sd.value_or(security::Descriptor{});
        if ((information & DACL_SECURITY_INFORMATION) != 0) {
            constexpr uint16_t kDaclBits = SE_DACL_PRESENT | SE_DACL_DEFAULTED | SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED |
                                           SE_DACL_AUTO_INHERIT_REQ;
            // Only the DACL bits are replaced. With 0x9004 stored and 0x0004 given, the result is
            // 0x8004: the protected bit goes, the self-relative bit stays.
            merged.control = static_cast<uint16_t>((merged.control & ~kDaclBits) | (descriptor.control & kDaclBits) |
                                                   SE_DACL_PRESENT);
            merged.dacl = (descriptor.control & SE_DACL_PRESENT) != 0 ? descriptor.dacl : security::Acl{};
        }
        if ((information & OWNER_SECURITY_INFORMATION) != 0) merged.owner = descriptor.owner;
        if ((information & GROUP_SECURITY_INFORMATION) != 0) merged.group = descriptor.group;
        std::vector<uint8_t> bytes = security::Encode(merged);
        // The serial is untouched, so open references stay valid. Descendants need no update,
        // since their effective ACLs are worked out on each walk.
        sqlite::Statement update =
            db_->Prepare(std::string("UPDATE ") + Schema(key.isVolatile) + ".keys SET sd = ?2 WHERE path = ?1");
        update.BindBlob(1, key.path).BindBlob(2, bytes.data(), bytes.size());
        update.Step();
        if (!update.Ok()) return Failed(update);
        return ERROR_SUCCESS;
    });
}

DWORD Hive::DropVolatile() {
    return Transact(sqlite::Transaction::Kind::Write, [&]() -> DWORD {
        // Values are deleted explicitly because nothing cascades from keys. References to the
        // dropped keys then get ERROR_KEY_DELETED from CheckKey.
        int result = db_->Exec("DELETE FROM vol.vals; DELETE FROM vol.keys;");
        if (result != SQLITE_OK) return sqlite::ToWin32(result);
        return ERROR_SUCCESS;
    });
}

}  // namespace standin::registry
