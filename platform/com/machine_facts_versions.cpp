// The "fileVersions" fact: the fixed version of a file's version resource, by path. Every version reader
// of the stand-ins (the Win32 version queries and the suite library's reader) answers from this one table.
#include <cstdio>

#include "platform/com/machine_facts.h"
#include "platform/com/machine_facts_file.h"

namespace standin::facts {
namespace {

constexpr const char* kVersions = "fileVersions";

// Windows paths compare case-blind (ASCII letters).
std::string Key(std::string_view path) {
    std::string lower(path);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Runs the change inside UpdateFacts with a table that is certain to be an object. A member of
// another type gives way to an empty table.
bool ChangeVersions(const std::function<void(rapidjson::Value&, rapidjson::Document&)>& change) {
    return UpdateFacts([&](rapidjson::Document& doc) {
        if (!doc.HasMember(kVersions) || !doc[kVersions].IsObject()) {
            rapidjson::Value table(rapidjson::kObjectType);
            SetMember(doc, kVersions, table);
        }
        // The table is looked up by name here because operator[] needs an existing member, which
        // the branch above provides.
        change(doc[kVersions], doc);
        return true;
    });
}

}  // namespace

std::string VersionText(const FileVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.build) +
           "." + std::to_string(version.revision);
}

std::optional<FileVersion> ParseVersionText(const std::string& text) {
    unsigned parts[4] = {};
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) {
        return std::nullopt;
    }
    // Each part must fit 16 bits. Without this check the cast would turn 70000 into 4464.
    for (unsigned part : parts) {
        if (part > 0xFFFF) return std::nullopt;
    }
    return FileVersion{static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]),
                       static_cast<uint16_t>(parts[2]), static_cast<uint16_t>(parts[3])};
}

std::optional<FileVersion> FileVersionOf(std::string_view windowsPath) {
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        return std::nullopt;
    }
    const auto table = doc.FindMember(kVersions);
    if (table == doc.MemberEnd() || !table->value.IsObject()) {
        return std::nullopt;
    }
    // The lookup uses the same folding as SetFileVersion, since rapidjson compares member names
    // exactly. A key written into the facts with capitals is not found.
    const std::string text = MemberText(table->value, Key(windowsPath).c_str());
    return ParseVersionText(text);
}

bool SetFileVersion(std::string_view windowsPath, const FileVersion& version) {
    return ChangeVersions([&](rapidjson::Value& table, rapidjson::Document& doc) {
        const std::string key = Key(windowsPath);
        // AddMember does not look for an existing name, so the old entry goes first; otherwise the
        // table would hold the path twice.
        table.RemoveMember(key.c_str());
        // Key and text are both copied into the document, because these strings end with the
        // lambda while the document is still to be stored.
        table.AddMember(rapidjson::Value(key.c_str(), doc.GetAllocator()),
                        rapidjson::Value(VersionText(version).c_str(), doc.GetAllocator()), doc.GetAllocator());
    });
}

// A path without an entry leaves the table's entries as they are, but the table itself is still
// created when it was missing.
bool RemoveFileVersion(std::string_view windowsPath) {
    return ChangeVersions(
        [&](rapidjson::Value& table, rapidjson::Document&) { table.RemoveMember(Key(windowsPath).c_str()); });
}

}  // namespace standin::facts
