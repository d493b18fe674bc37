// The facts file itself, for the sources of the facts layer: each fact owns one member of the one JSON
// object and reads or rewrites only that member through these calls, so facts can be added without
// touching each other.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace standin::facts {

// The document as it is now; an absent or empty file is the empty object. False when the file does not
// parse (or is not an object): readers then see no facts at all.
bool LoadFacts(rapidjson::Document& doc);

// Read-modify-write under the writers' lock: `change` edits the document and returns false to leave the
// file as it was. False when the lock cannot be taken, the file does not parse, `change` refuses, or the
// new file cannot be written.
bool UpdateFacts(const std::function<bool(rapidjson::Document&)>& change);

// Replaces (or adds) one member of the root object.
void SetMember(rapidjson::Document& doc, const char* name, rapidjson::Value& value);

// A string member's text; "" when it is absent or not a string.
std::string MemberText(const rapidjson::Value& object, const char* name);

// A call's result as a fact gives it: a hexadecimal text or a number (taken modulo 2^32); nothing for any
// other value.
std::optional<int32_t> ResultValue(const rapidjson::Value& value);
// The result of a member, or nothing when it is absent or unreadable.
std::optional<int32_t> MemberResult(const rapidjson::Value& object, const char* name);

}  // namespace standin::facts
