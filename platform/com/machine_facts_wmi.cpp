// The "wmi", "com" and "wscapi" facts.
#include "platform/com/machine_facts_wmi.h"

#include <cstdlib>

#include "platform/com/machine_facts_file.h"

namespace standin::facts {
namespace {

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

// Strips the four characters of the local-machine prefix. WmiNamespace applies it to the fact's
// key and to the caller's name, so either may carry the prefix.
std::string_view LocalName(std::string_view name) {
    if (name.starts_with("\\\\.\\")) {
        name.remove_prefix(4);
    }
    return name;
}

// A member object of the facts document, or null.
const rapidjson::Value* Fact(const rapidjson::Document& doc, const char* name) {
    // FindMember needs an object, hence the check. The returned pointer leads into the document
    // and is valid only while that lives unchanged.
    if (!doc.IsObject()) {
        return nullptr;
    }
    const auto it = doc.FindMember(name);
    return it != doc.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

// Two kinds of nothing must stay apart: JSON null gives an engaged, empty WmiValue (a property
// that is null), while nullopt tells ClassFact to leave the property out.
std::optional<WmiValue> Value(const rapidjson::Value& value) {
    if (value.IsNull()) {
        return WmiValue{};
    }
    if (value.IsBool()) {
        return WmiValue{value.GetBool()};
    }
    if (value.IsString()) {
        return WmiValue{std::string(value.GetString(), value.GetStringLength())};
    }
    if (value.IsInt64()) {
        // Going through uint32_t keeps the low 32 bits: 266240 stays 266240, and 4294967295
        // becomes -1.
        return WmiValue{static_cast<int32_t>(static_cast<uint32_t>(value.GetInt64()))};
    }
    // Reached just for integers above the int64_t maximum, as IsInt64 accepts the smaller ones.
    if (value.IsUint64()) {
        return WmiValue{static_cast<int32_t>(static_cast<uint32_t>(value.GetUint64()))};
    }
    return std::nullopt;  // a fraction, an array or an object: not a property this machine can have
}

WmiClassFact ClassFact(std::string name, const rapidjson::Value& object) {
    WmiClassFact fact;
    fact.name = std::move(name);
    fact.query = MemberResult(object, "query").value_or(0);
    fact.reset = MemberResult(object, "reset").value_or(0);
    const auto next = object.FindMember("next");
    if (next != object.MemberEnd() && next->value.IsArray()) {
        for (const auto& entry : next->value.GetArray()) {
            // An unreadable entry becomes S_OK instead of being dropped, because the position in
            // the list decides which Next call gets which result.
            fact.next.push_back(ResultValue(entry).value_or(0));
        }
    }
    const auto instances = object.FindMember("instances");
    if (instances != object.MemberEnd() && instances->value.IsArray()) {
        // Engaged before the rows are read, so an empty array means a class with no instances,
        // while an absent one leaves the optional empty.
        fact.instances.emplace();
        for (const auto& entry : instances->value.GetArray()) {
            if (!entry.IsObject()) {
                continue;
            }
            // An object without usable properties still counts as an instance with an empty row.
            // The reference holds through the inner loop because no row is added there.
            auto& row = fact.instances->emplace_back();
            for (const auto& property : entry.GetObject()) {
                if (auto value = Value(property.value)) {
                    row.emplace_back(std::string(property.name.GetString(), property.name.GetStringLength()),
                                     std::move(*value));
                }
            }
        }
    }
    return fact;
}

}  // namespace

// Walks the namespaces in document order and returns the first match, so of two keys that differ
// only in case or prefix the later is never reached. An entry that is not an object is passed over
// before its name is compared.
std::optional<WmiNamespaceFact> WmiNamespace(std::string_view name) {
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        return std::nullopt;
    }
    const rapidjson::Value* wmi = Fact(doc, "wmi");
    if (wmi == nullptr) {
        return std::nullopt;
    }
    for (const auto& entry : wmi->GetObject()) {
        const std::string_view key(entry.name.GetString(), entry.name.GetStringLength());
        if (!entry.value.IsObject() || !SameNoCase(LocalName(key), LocalName(name))) {
            continue;
        }
        WmiNamespaceFact fact;
        // The name keeps the spelling of the fact's key, not the caller's.
        fact.name = std::string(LocalName(key));
        fact.connect = MemberResult(entry.value, "connect").value_or(0);
        const auto classes = entry.value.FindMember("classes");
        if (classes != entry.value.MemberEnd() && classes->value.IsObject()) {
            for (const auto& cls : classes->value.GetObject()) {
                if (cls.value.IsObject()) {
                    fact.classes.push_back(
                        ClassFact(std::string(cls.name.GetString(), cls.name.GetStringLength()), cls.value));
                }
            }
        }
        return fact;
    }
    return std::nullopt;
}

// Leaves both results as optionals, so that an absent one can be told from a scripted S_OK.
ComFact ComResults() {
    ComFact fact;
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        return fact;
    }
    if (const rapidjson::Value* com = Fact(doc, "com")) {
        fact.initializeSecurity = MemberResult(*com, "initializeSecurity");
        fact.createLocator = MemberResult(*com, "createLocator");
    }
    return fact;
}

WscApiFact WscApi() {
    WscApiFact fact;
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        return fact;
    }
    const rapidjson::Value* wsc = Fact(doc, "wscapi");
    if (wsc == nullptr) {
        return fact;
    }
    // The object's existence alone decides this; an empty "wscapi" object already means present,
    // exported and S_OK.
    fact.present = true;
    const auto exported = wsc->FindMember("export");
    // Just a JSON false turns the export off; a missing member or one of another type, such as the
    // text "no", counts as exported.
    fact.exported = exported == wsc->MemberEnd() || !exported->value.IsBool() || exported->value.GetBool();
    fact.result = MemberResult(*wsc, "result").value_or(0);
    const auto health = wsc->FindMember("health");
    if (health != wsc->MemberEnd() && health->value.IsObject()) {
        for (const auto& entry : health->value.GetObject()) {
            char* end = nullptr;
            // Base 0 lets the key choose its notation: "8" and "0x8" both give 8, and so does
            // "010", which is octal.
            const unsigned long provider = std::strtoul(entry.name.GetString(), &end, 0);
            // The whole key must be a number: an empty key leaves end at the start, and "4x" stops
            // before the terminator. Such entries are dropped, as are health values that are not
            // ints. Pairs keep document order, and keys such as "4" and "0x4" give two pairs.
            if (end != entry.name.GetString() && *end == '\0' && entry.value.IsInt()) {
                fact.health.emplace_back(static_cast<uint32_t>(provider), entry.value.GetInt());
            }
        }
    }
    return fact;
}

}  // namespace standin::facts
