// What the probe and detection tests share: COM on the test thread with the probes' once-per-process
// answers forgotten after each test, the proof that every COM reference was released, machine profiles
// of Security Center instances, HKLM keys written as an administrator, and simulated processes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/runtime/com_holders.h"
#include "platform/win32/types.h"

namespace sctest {

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Forgets every once-per-process answer, for the next case of a table.
    static void Forget();
};

// One Security Center instance as JSON: its instance GUID, productState, productUptoDate and any further
// members (`extra`, without braces, starting with ",").
std::string Instance(const std::string& guid, unsigned state, bool upToDate, const std::string& extra = "");
// A profile of a machine with Security Center: instances of "AntiVirusProduct" and "FirewallProduct"
// (JSON arrays), provider health good unless `health` gives its JSON, and any further members.
std::string SecurityCenter(const std::string& antivirus, const std::string& firewall = "[]",
                           const std::string& health = R"({"1": 0, "4": 0, "8": 0})", const std::string& extra = "");

// The first instance of a class of "root\SecurityCenter2", with one reference.
tessolink::ComPtr<IWbemClassObject> FirstInstance(const char16_t* className);

// HKLM key (and value when `name` is given) written as an administrator.
void WriteMachineKey(const std::string& path, const char16_t* name = nullptr, DWORD value = 0);
// A simulated process; its image file carries `fileVersion` in the machine's facts when given.
DWORD RunProcess(const std::string& name, const std::string& imagePath, const std::string& fileVersion = "");

}  // namespace sctest
