/*
 * Maps handle numbers to reference-counted objects under one mutex. An object enters with its
 * first reference owned by the table; a lookup adds a reference for its caller, and removal passes
 * the table's own reference out. Whoever receives an ObjectRef can thus use the object after its
 * handle is gone.
 */
#include "platform/winhttp/handle_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace standin::winhttp {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, InternetObject*> objects;
    // Handles run 0x1000, 0x1004, 0x1008 and so on; the counter only grows, and no handle is null.
    uintptr_t next = 0x1000;
};

Table& TheTable() {
    // Deliberately not deleted, so the table stays usable by threads or static destructors that
    // run during process exit.
    static Table* table = new Table;
    return *table;
}

// The live object of a handle, with the table's lock held; null (and ERROR_INVALID_HANDLE) otherwise.
std::unordered_map<uintptr_t, InternetObject*>::iterator FindLocked(Table& table, HINTERNET handle) {
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.objects.end()) SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

}  // namespace

HINTERNET RegisterHandle(InternetObject* object) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    uintptr_t value = table.next;
    table.next += 4;
    HINTERNET handle = reinterpret_cast<HINTERNET>(value);
    // Set before the object enters the map, so a lookup cannot find it without its handle.
    object->SetHandle(handle);
    table.objects.emplace(value, object);
    return handle;
}

ObjectRef<InternetObject> LookupHandle(HINTERNET handle) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = FindLocked(table, handle);
    if (found == table.objects.end()) return {};
    // Retained while the lock is held; otherwise another thread could unregister the handle and
    // drop the last reference first.
    found->second->Retain();
    return ObjectRef<InternetObject>(found->second);
}

ObjectRef<InternetObject> UnregisterHandle(HINTERNET handle) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = FindLocked(table, handle);
    if (found == table.objects.end()) return {};
    InternetObject* object = found->second;
    table.objects.erase(found);
    // No Retain here: the ObjectRef takes over the reference the table held.
    return ObjectRef<InternetObject>(object);
}

}  // namespace standin::winhttp
