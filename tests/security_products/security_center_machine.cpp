/*
 * Builds the simulated machine that the probe tests run against. The fixture sets up COM before a
 * test, then drops the remembered answers and counts live COM references after it. Two helpers
 * compose machine profiles as JSON text, and the others fetch a WMI instance, write registry keys
 * and start simulated processes. The JSON helpers only return text, which has no effect until a
 * test writes it as the machine profile.
 */
#include "tests/security_products/security_center_machine.h"

#include "common/tessolink/runtime/string_convert.h"
#include "platform/com/machine_facts.h"
#include "platform/com/wbem.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/registry.h"
#include "tests/crypto/as_administrator.h"
#include "tests/hostcheck/machine_profile.h"

namespace sctest {

// SUCCEEDED also accepts S_FALSE, which COM returns when the thread was already initialized.
void ProbeTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
}

// Forget runs before the count, so the references are counted after the probes' remembered state
// has been reset.
void ProbeTest::TearDown() {
    Forget();
    EXPECT_EQ(standin::com::LiveReferences(), 0) << "a COM reference was not released";
}

// Both resets are needed: one clears what the probes remember, the other the simulated COM
// security, which would otherwise still count as set.
void ProbeTest::Forget() {
    tessolink::hostcheck::ResetSecurityProbesForTests();
    standin::com::ResetSecurityForTests();
}

std::string Instance(const std::string& guid, unsigned state, bool upToDate, const std::string& extra) {
    // The state is written in decimal because JSON has no hexadecimal numbers: 0x1000 becomes
    // 4096.
    return R"({"instanceGuid": ")" + guid + R"(", "productState": )" + std::to_string(state) +
           R"(, "productUptoDate": )" + (upToDate ? "true" : "false") + extra + "}";
}

std::string SecurityCenter(const std::string& antivirus, const std::string& firewall, const std::string& health,
                           const std::string& extra) {
    // The extra text lands at the top level of the profile, beside "wscapi" and "wmi", so it must
    // start with a comma. The raw string keeps both backslashes of the namespace, which JSON reads
    // as one.
    return R"({"wscapi": {"health": )" + health + R"(}, "wmi": {"root\\SecurityCenter2": {"classes": {)" +
           R"("AntiVirusProduct": {"instances": )" + antivirus + R"(}, "FirewallProduct": {"instances": )" + firewall +
           R"(}, "AntiSpywareProduct": {}}}})" + extra + "}";
}

tessolink::ComPtr<IWbemClassObject> FirstInstance(const char16_t* className) {
    tessolink::ComPtr<IWbemLocator> locator;
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros need a function that returns
    // void; the check of the locator below does the early exit.
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               reinterpret_cast<void**>(locator.Out())),
              S_OK);
    tessolink::ComPtr<IWbemServices> services;
    const tessolink::BString nameSpace(u"root\\SecurityCenter2");
    tessolink::ComPtr<IWbemClassObject> instance;
    if (!locator || FAILED(locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                                  services.Out()))) {
        ADD_FAILURE() << "no Security Center";
        return instance;
    }
    const tessolink::BString language(u"WQL");
    const tessolink::BString query((std::u16string(u"Select * from ") + className).c_str());
    tessolink::ComPtr<IEnumWbemClassObject> instances;
    ULONG returned = 0;
    if (SUCCEEDED(services->ExecQuery(language.Get(), query.Get(), 0, nullptr, instances.Out()))) {
        // The result of Next is not checked here; an empty holder afterwards reports both a failed
        // call and an empty enumeration.
        instances->Next(WBEM_INFINITE, 1, instance.Out(), &returned);
    }
    EXPECT_TRUE(instance) << "no instance";
    return instance;
}

void WriteMachineKey(const std::string& path, const char16_t* name, DWORD value) {
    // The administrator identity lasts until the function returns, so it covers both creating the
    // key and setting the value.
    cryptotest::AsAdministrator admin;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Utf8StringToWString(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    if (name != nullptr) {
        EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

DWORD RunProcess(const std::string& name, const std::string& imagePath, const std::string& fileVersion) {
    const DWORD pid = standin::identity::control::AddProcess(name, imagePath, 1, standin::identity::ProcessSid());
    EXPECT_NE(pid, 0u) << name;
    if (!fileVersion.empty()) {
        // The file is made first, then its version is recorded under the same path.
        EXPECT_TRUE(hostchecktest::MakeFile(imagePath)) << imagePath;
        const auto version = standin::facts::ParseVersionText(fileVersion);
        // Testing the parsed version first keeps a malformed text from being dereferenced; it
        // fails the expectation instead.
        EXPECT_TRUE(version && standin::facts::SetFileVersion(imagePath, *version)) << imagePath;
    }
    return pid;
}

}  // namespace sctest
