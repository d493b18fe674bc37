// The "firewall" fact.
#include "platform/com/machine_facts_firewall.h"

#include "platform/com/machine_facts_file.h"

namespace standin::facts {
namespace {

constexpr int16_t kVariantTrue = -1;

// The JSON type picks the field: true gives value -1, false 0, and an integer that fits an int is
// stored as the value. Other kinds go through ResultValue, so a failure is best written as text:
// "0x80004005" sets result to -2147467259. An absent or unreadable member leaves the answer at its
// defaults.
FirewallAnswer Answer(const rapidjson::Value& object, const char* name) {
    FirewallAnswer answer;
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd()) {
        return answer;
    }
    if (it->value.IsBool()) {
        answer.value = it->value.GetBool() ? kVariantTrue : 0;
    } else if (it->value.IsInt()) {
        answer.value = static_cast<int16_t>(it->value.GetInt());
    } else if (const auto failed = ResultValue(it->value)) {
        answer.result = *failed;
    }
    return answer;
}

// The pointer refers into the document, so it is valid only while that document lives unchanged.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

}  // namespace

FirewallFact Firewall() {
    FirewallFact fact;
    rapidjson::Document doc;
    if (!LoadFacts(doc) || !doc.IsObject()) {
        return fact;
    }
    const rapidjson::Value* firewall = Member(doc, "firewall");
    if (firewall == nullptr) {
        return fact;
    }
    if (const rapidjson::Value* policy = Member(*firewall, "policy2")) {
        // Filled only when the file has a "policy2" object; even an empty one counts, with create
        // then 0 (S_OK).
        auto& p = fact.policy2.emplace();
        p.create = MemberResult(*policy, "create").value_or(0);
        p.domain = Answer(*policy, "domain");
        p.privateProfile = Answer(*policy, "private");
        p.publicProfile = Answer(*policy, "public");
    }
    if (const rapidjson::Value* manager = Member(*firewall, "manager")) {
        auto& m = fact.manager.emplace();
        // Each step's result is read separately, and one that is absent or unreadable counts as
        // success.
        m.create = MemberResult(*manager, "create").value_or(0);
        m.localPolicy = MemberResult(*manager, "localPolicy").value_or(0);
        m.currentProfile = MemberResult(*manager, "currentProfile").value_or(0);
        m.enabled = Answer(*manager, "enabled");
    }
    return fact;
}

}  // namespace standin::facts
