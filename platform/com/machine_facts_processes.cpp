// The "replaceMachineProcesses" fact: whether process lists leave out the machine's own processes.
#include "platform/com/machine_facts.h"
#include "platform/com/machine_facts_file.h"

namespace standin::facts {
namespace {

constexpr const char* kReplace = "replaceMachineProcesses";

}  // namespace

bool MachineProcessesReplaced() {
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        return false;
    }
    const auto replace = doc.FindMember(kReplace);
    return replace != doc.MemberEnd() && replace->value.IsBool() && replace->value.GetBool();
}

bool SetReplaceMachineProcesses(bool replace) {
    return UpdateFacts([&](rapidjson::Document& doc) {
        rapidjson::Value value(replace);
        SetMember(doc, kReplace, value);
        return true;
    });
}

}  // namespace standin::facts
