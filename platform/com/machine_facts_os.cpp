// The "os" fact: the Windows version and native architecture the machine reports.
#include "platform/com/machine_facts.h"
#include "platform/com/machine_facts_file.h"

namespace standin::facts {

// Starts from the defaults of OsVersionFact and overwrites field by field, so a fact that gives
// just "major" and "minor" leaves the other four at their defaults.
OsVersionFact OsVersion() {
    OsVersionFact version;
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        return version;
    }
    const auto os = doc.FindMember("os");
    if (os == doc.MemberEnd() || !os->value.IsObject()) {
        return version;
    }
    const auto read = [&](const char* name, unsigned& field) {
        const auto it = os->value.FindMember(name);
        // IsUint refuses negative numbers, fractions, text and values above 32 bits. A "build" of
        // -1 or "19045" therefore leaves the default in place instead of failing the whole read.
        if (it != os->value.MemberEnd() && it->value.IsUint()) {
            field = it->value.GetUint();
        }
    };
    read("platformId", version.platformId);
    read("major", version.major);
    read("minor", version.minor);
    read("build", version.build);
    read("servicePackMajor", version.servicePackMajor);
    read("architecture", version.architecture);
    return version;
}

bool SetOsVersion(const OsVersionFact& version) {
    return UpdateFacts([&](rapidjson::Document& doc) {
        auto& alloc = doc.GetAllocator();
        // Writes all six fields, so none falls back to a default when OsVersion reads them again.
        // The literal names are stored by reference, which works because literals outlive the
        // document.
        rapidjson::Value os(rapidjson::kObjectType);
        os.AddMember("platformId", version.platformId, alloc);
        os.AddMember("major", version.major, alloc);
        os.AddMember("minor", version.minor, alloc);
        os.AddMember("build", version.build, alloc);
        os.AddMember("servicePackMajor", version.servicePackMajor, alloc);
        os.AddMember("architecture", version.architecture, alloc);
        SetMember(doc, "os", os);
        return true;
    });
}

}  // namespace standin::facts
