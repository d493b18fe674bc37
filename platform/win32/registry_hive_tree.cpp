// Whole subtrees of a hive: key deletion, tree deletion and the two halves of a tree copy.
#include <map>

#include "platform/win32/registry.h"
#include "platform/win32/registry_casefold.h"
#include "platform/win32/registry_hive.h"
#include "platform/win32/registry_hive_detail.h"

namespace standin::registry {

namespace {

// The bounds of the folded paths strictly below `path`: every path that starts with path + "\".
void SubtreeBounds(const std::u16string& path, std::u16string& low, std::u16string& high) {
    low = path + u'\\';
    high = path + static_cast<char16_t>(u'\\' + 1);
}

// Both paths are display paths, and display must lie strictly below topDisplay. The extra 1 skips
// the separator: with top Software\App (12 units) and display Software\App\X\Y, the cut is at 13
// and gives X and Y. The hive root has an empty display path and no separator to skip, hence the
// separate case.
std::vector<std::u16string> RelativeNames(const std::u16string& topDisplay, const std::u16string& display) {
    if (topDisplay.empty()) return SplitPath(display);
    return SplitPath(display.substr(topDisplay.size() + 1));
}

}  // namespace

// Collects the rows strictly below top, without top itself. DeleteTree and ReadTree look up the
// access list of a row's parent as they go, so they depend on parents coming before their
// children.
DWORD Hive::SubtreeOf(const Row& top, std::vector<Row>& out) {
    if (top.path.empty()) {
        // The root's folded path is empty, so a prefix range would not describe its subtree; every
        // row but the root is taken instead. The empty view is bound as a zero-length blob, not as
        // NULL, since a comparison with NULL would match no row.
        return QueryBoth("path <> ?1", [](sqlite::Statement& query) { query.BindBlob(1, std::u16string_view()); }, out);
    }
    std::u16string low;
    std::u16string high;
    SubtreeBounds(top.path, low, high);
    return QueryBoth("path >= ?1 AND path < ?2", [&](sqlite::Statement& query) { query.BindBlob(1, low).BindBlob(2, high); },
                     out);
}

// Deletes a single key that has no subkeys. The walk, the access check, the test for children and
// the deletes all run in one write transaction, so no other process can add a subkey in between.
DWORD Hive::DeleteKey(const KeyRef& base, const std::vector<std::u16string>& components, const Principals& principals) {
    return Transact(sqlite::Transaction::Kind::Write, [&]() -> DWORD {
        Walk walk;
        DWORD error = WalkToExisting(base, components, walk);
        if (error != ERROR_SUCCESS) return error;
        const Row& target = walk.Deepest();
        // An empty path is the hive root, which cannot be deleted whatever rights the caller has.
        if (target.path.empty()) return ERROR_ACCESS_DENIED;
        if (!security::CheckAccess(walk.DeepestAcl(), principals, DELETE, KeyMapping())) return ERROR_ACCESS_DENIED;
        std::vector<Row> children;
        error = ChildrenOf(target.path, children);
        if (error != ERROR_SUCCESS) return error;
        // Deleting a key with subkeys would leave rows whose parent no longer exists; DeleteTree
        // is the call that takes them along.
        if (!children.empty()) return ERROR_ACCESS_DENIED;
        // A key's row and its values sit in the same schema, in two tables joined only by the
        // folded path. Value rows left behind would turn up again under a later key of the same
        // path.
        for (const char* sql : {".vals WHERE key = ?1", ".keys WHERE path = ?1"}) {
            sqlite::Statement remove = db_->Prepare(std::string("DELETE FROM ") + Schema(target.isVolatile) + sql);
            remove.BindBlob(1, target.path);
            remove.Step();
            if (!remove.Ok()) return Failed(remove);
        }
        return ERROR_SUCCESS;
    });
}

// Works in two passes inside one write transaction: first the DELETE right is checked on the top
// and on each row below it, then everything is removed by path range. The set that was checked is
// therefore the set that is deleted.
DWORD Hive::DeleteTree(const KeyRef& base, const std::vector<std::u16string>& components, const Principals& principals) {
    return Transact(sqlite::Transaction::Kind::Write, [&]() -> DWORD {
        Walk walk;
        DWORD error = WalkToExisting(base, components, walk);
        if (error != ERROR_SUCCESS) return error;
        const Row& top = walk.Deepest();
        if (top.path.empty()) return ERROR_ACCESS_DENIED;
        std::vector<Row> below;
        error = SubtreeOf(top, below);
        if (error != ERROR_SUCCESS) return error;
        // Every key of the tree must allow the delete, or nothing is deleted.
        std::map<std::u16string, security::Acl> effective{{top.path, walk.DeepestAcl()}};
        if (!security::CheckAccess(walk.DeepestAcl(), principals, DELETE, KeyMapping())) return ERROR_ACCESS_DENIED;
        for (const Row& row : below) {
            // Effective access is worked out downwards: for A, A\B and A\B\C, the entry of A
            // serves A\B, whose own result then serves A\B\C. A parent missing from the map would
            // not fail here; the index operator would insert an empty access list.
            const security::Acl& parent = effective[row.parent];
            security::Acl own = security::Effective(row.sd, parent);
            if (!security::CheckAccess(own, principals, DELETE, KeyMapping())) return ERROR_ACCESS_DENIED;
            effective[row.path] = std::move(own);
        }
        std::u16string low;
        std::u16string high;
        SubtreeBounds(top.path, low, high);
        // Rows of the subtree may be in either schema, so four deletes run, values and keys for
        // each. The equality test covers the top key, which lies outside the range, and the range
        // covers everything below it.
        for (bool isVolatile : {false, true}) {
            for (const char* where : {".vals WHERE key = ?1 OR (key >= ?2 AND key < ?3)",
                                      ".keys WHERE path = ?1 OR (path >= ?2 AND path < ?3)"}) {
                sqlite::Statement remove = db_->Prepare(std::string("DELETE FROM ") + Schema(isVolatile) + where);
                remove.BindBlob(1, top.path).BindBlob(2, low).BindBlob(3, high);
                remove.Step();
                if (!remove.Ok()) return Failed(remove);
            }
        }
        return ERROR_SUCCESS;
    });
}

// Reads a subtree into a flat list that WriteTree can replay. One key without KEY_READ fails the
// whole read rather than being skipped. On an error after the list is cleared, out may hold the
// nodes read so far, so it counts only with ERROR_SUCCESS.
DWORD Hive::ReadTree(const KeyRef& base, const std::vector<std::u16string>& components, const Principals& principals,
                     std::vector<TreeNode>& out) {
    return Transact(sqlite::Transaction::Kind::Read, [&]() -> DWORD {
        Walk walk;
        DWORD error = WalkToExisting(base, components, walk);
        if (error != ERROR_SUCCESS) return error;
        const Row& top = walk.Deepest();
        if (!security::CheckAccess(walk.DeepestAcl(), principals, KEY_READ, KeyMapping())) return ERROR_ACCESS_DENIED;
        std::vector<Row> below;
        error = SubtreeOf(top, below);
        if (error != ERROR_SUCCESS) return error;
        out.clear();
        // The first node has no relative names and stands for the top key itself; WriteTree
        // applies such a node to its target.
        out.push_back(TreeNode{});
        error = ValuesOf(top.path, top.isVolatile, out.back().values);
        if (error != ERROR_SUCCESS) return error;
        std::map<std::u16string, security::Acl> effective{{top.path, walk.DeepestAcl()}};
        for (const Row& row : below) {
            security::Acl own = security::Effective(row.sd, effective[row.parent]);
            if (!security::CheckAccess(own, principals, KEY_READ, KeyMapping())) return ERROR_ACCESS_DENIED;
            effective[row.path] = std::move(own);
            TreeNode node;
            node.relative = RelativeNames(top.display, row.display);
            error = ValuesOf(row.path, row.isVolatile, node.values);
            if (error != ERROR_SUCCESS) return error;
            out.push_back(std::move(node));
        }
        return ERROR_SUCCESS;
    });
}

// Merges the nodes into the target: existing keys stay, missing ones are created, values of the
// same name are overwritten and others are left alone. A parent must come before its children in
// tree, because each node looks up its parent among those already placed.
DWORD Hive::WriteTree(const KeyRef& target, ACCESS_MASK targetGranted, const std::vector<TreeNode>& tree,
                      const Principals& principals) {
    return Transact(sqlite::Transaction::Kind::Write, [&]() -> DWORD {
        Walk walk;
        // With no further components the walk only resolves the target again, so an incomplete
        // walk means that the key has gone since it was opened.
        DWORD error = WalkTo(target, {}, walk);
        if (error != ERROR_SUCCESS) return error;
        if (!walk.Complete()) return ERROR_KEY_DELETED;
        struct Placed {
            Row row;
            security::Acl effective;
        };
        std::map<std::u16string, Placed> placed;  // by folded path relative to the target
        // The target is entered under the empty relative path, where nodes without names find
        // themselves and first-level nodes find their parent.
        placed[u""] = Placed{walk.Deepest(), walk.DeepestAcl()};
        int64_t now = NowFileTime();
        for (const TreeNode& node : tree) {
            std::u16string relative;
            for (const std::u16string& name : node.relative) relative = Join(relative, FoldName(name));
            // Nodes whose names differ only in case fold to the same entry, so the second one
            // reuses the key already placed and adds its values to it.
            if (node.relative.size() > 0 && placed.find(relative) == placed.end()) {
                const Placed& parent = placed[ParentOf(relative)];
                // The limit applies to the target's components plus the node's own, so a tree that
                // fits at its source can be too deep here.
                if (walk.folded.size() + node.relative.size() > kMaxDepth) return ERROR_FILENAME_EXCED_RANGE;
                std::u16string path = Join(parent.row.path, FoldName(node.relative.back()));
                // An empty result means either a missing key or a failed query; error tells them
                // apart and must be tested first.
                std::optional<Row> existing = FindRow(path, error);
                if (error != ERROR_SUCCESS) return error;
                if (existing) {
                    security::Acl own = security::Effective(existing->sd, parent.effective);
                    placed[relative] = Placed{std::move(*existing), std::move(own)};
                } else {
                    // Directly under the target the rights passed in with the handle decide;
                    // deeper down there is no handle, so the parent's effective access list is
                    // checked for the caller.
                    bool mayCreate = parent.row.path == target.path
                                         ? (targetGranted & KEY_CREATE_SUB_KEY) != 0
                                         : security::CheckAccess(parent.effective, principals, KEY_CREATE_SUB_KEY, KeyMapping())
                                               .has_value();
                    if (!mayCreate) return ERROR_ACCESS_DENIED;
                    // The new key takes its volatility from its parent at the destination and gets
                    // no descriptor of its own, so its access is purely inherited. Descriptors of
                    // the source tree are not carried over.
                    Row row;
                    row.path = path;
                    row.parent = parent.row.path;
                    row.name = node.relative.back();
                    row.display = Join(parent.row.display, row.name);
                    row.serial = RandomSerial();
                    row.isVolatile = parent.row.isVolatile;
                    row.written = now;
                    error = InsertKey(row);
                    if (error != ERROR_SUCCESS) return error;
                    security::Acl own = security::Effective(std::nullopt, parent.effective);
                    placed[relative] = Placed{std::move(row), std::move(own)};
                }
            }
            const Placed& here = placed[relative];
            // A key without values needs no KEY_SET_VALUE right and is not touched.
            if (node.values.empty()) continue;
            bool maySet = here.row.path == target.path
                              ? (targetGranted & KEY_SET_VALUE) != 0
                              : security::CheckAccess(here.effective, principals, KEY_SET_VALUE, KeyMapping()).has_value();
            if (!maySet) return ERROR_ACCESS_DENIED;
            for (const ValueRow& value : node.values) {
                error = UpsertValue(here.row.path, here.row.isVolatile, value);
                if (error != ERROR_SUCCESS) return error;
            }
            error = Touch(here.row.Ref());
            if (error != ERROR_SUCCESS) return error;
        }
        return ERROR_SUCCESS;
    });
}

}  // namespace standin::registry
