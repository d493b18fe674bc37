// The "devices" and "modules" facts: lists of names that exist on the machine.
#include "platform/com/machine_facts.h"
#include "platform/com/machine_facts_file.h"

namespace standin::facts {
namespace {

// Folds ASCII letters alone, so bytes of accented or other non-ASCII characters must match
// exactly.
bool SameNoCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (size_t i = 0; i < left.size(); ++i) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(left[i]) != fold(right[i])) {
            return false;
        }
    }
    return true;
}

// Loads the facts anew at each call. Facts that don't load, a missing member and a member that is
// not an array all give false, the same as a name that is not listed.
bool Listed(const char* member, std::string_view name) {
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        return false;
    }
    const auto list = doc.FindMember(member);
    if (list == doc.MemberEnd() || !list->value.IsArray()) {
        return false;
    }
    for (const auto& entry : list->value.GetArray()) {
        // Entries that are not text are passed over, so one bad entry does not hide the names
        // after it.
        if (entry.IsString() && SameNoCase(std::string_view(entry.GetString(), entry.GetStringLength()), name)) {
            return true;
        }
    }
    return false;
}

bool StoreList(const char* member, const std::vector<std::string>& names) {
    // The list is built from the given names alone and not merged with the stored one; no names at
    // all give an empty array.
    return UpdateFacts([&](rapidjson::Document& doc) {
        rapidjson::Value list(rapidjson::kArrayType);
        for (const auto& name : names) {
            // The allocator makes rapidjson copy the text, so the document does not point into the
            // caller's strings.
            list.PushBack(rapidjson::Value(name.c_str(), doc.GetAllocator()), doc.GetAllocator());
        }
        SetMember(doc, member, list);
        return true;
    });
}

}  // namespace

bool DeviceExists(std::string_view name) { return Listed("devices", name); }
bool SetDevices(const std::vector<std::string>& names) { return StoreList("devices", names); }
bool ModuleLoaded(std::string_view name) { return Listed("modules", name); }
bool SetModules(const std::vector<std::string>& names) { return StoreList("modules", names); }

}  // namespace standin::facts
