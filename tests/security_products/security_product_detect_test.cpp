// The staged detection of one table row, over machine profiles with and without Security Center.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/hostcheck/security_products.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/security_products/security_center_machine.h"

namespace {

using hostchecktest::WriteMachineProfile;
using sctest::Instance;
using sctest::SecurityCenter;

// The category passed with a record must match the table the record comes from, as it selects the
// Security Center class to ask and whether there is an up-to-date stage.
constexpr int kAntivirus = 1;
constexpr int kFirewall = 2;
// Ends in a backslash so that a row's uninstallKey can be appended directly.
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class Detection : public sctest::ProbeTest {};

// Returns a reference, so taking its address gives a pointer into the table itself and not to a
// temporary copy. The row must exist in the table. The tests depend on row positions, so inserting
// or reordering rows changes which product they check.
const SecurityProductRecord& Av(int row) {
    return AntivirusProductTable[row];
}
const SecurityProductRecord& Fw(int row) {
    return FirewallProductTable[row];
}

// Antivirus row 1 through Security Center: found, up to date and on.
TEST_F(Detection, SecurityCenterRowPassesEachStageInTurn) {
    const std::string guid = Av(1).securityCenterGuid;
    const struct {
        const char* what;
        std::string instances;
        int detected;
    } cases[] = {
        {"found, up to date, on", "[" + Instance(guid, 0x1000, true) + "]", 1},
        {"not up to date", "[" + Instance(guid, 0x1000, false) + "]", 0},
        {"another product's signatures do not count", "[" + Instance("{OTHER}", 0x1000, true) + "," + Instance(guid, 0x1000, false) + "]", 0},
        {"off", "[" + Instance(guid, 0x0000, true) + "]", 0},
        {"the GUID is compared exactly", "[" + Instance("{e10a9785-9598-4754-b552-92431c1c35f8}", 0x1000, true) + "]", 0},
        {"an unknown product only", "[" + Instance("{00000000-0000-0000-0000-000000000000}", 0x1000, true) + "]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        WriteMachineProfile(SecurityCenter(c.instances));
        // A null version range leaves out the version stage, so a row's result depends on the
        // first three stages alone.
        EXPECT_EQ(DetectSecurityProduct(&Av(1), kAntivirus, nullptr), c.detected);
    }
    // The stages one at a time, on the out-of-date product.
    Forget();
    WriteMachineProfile(SecurityCenter("[" + Instance(guid, 0x1000, false) + "]"));
    // Only the middle stage says no, so the 0 that the table expects for an out-of-date product
    // comes from that stage and not from the product being unknown or off.
    EXPECT_EQ(IsProductRecordInstalled(&Av(1), kAntivirus), 1);
    EXPECT_EQ(IsProductRecordUpToDate(&Av(1), kAntivirus), 0);
    EXPECT_EQ(IsProductRecordRunning(&Av(1), kAntivirus), 1);
    // A failed query means not installed, even with the uninstall key present.
    Forget();
    // The key is present so that falling back to it would show. A failed query is not treated like
    // a machine without Security Center, where the uninstall key does count.
    sctest::WriteMachineKey(kUninstall + Av(1).uninstallKey);
    WriteMachineProfile(R"({"wmi": {"root\\SecurityCenter2": {"classes": {"AntiVirusProduct": {"query": "0x80041001"}}}}})");
    EXPECT_EQ(DetectSecurityProduct(&Av(1), kAntivirus, nullptr), 0);
}

TEST_F(Detection, FirewallRowsAskTheFirewallProductsAndSkipTheUpToDateStage) {
    const std::string guid = Fw(8).securityCenterGuid;
    // The GUID is in both lists, but its firewall entry is marked out of date (0x1010, false). Row
    // 8 is still detected, which would not happen if firewall products went through the up-to-date
    // stage.
    WriteMachineProfile(SecurityCenter("[" + Instance(guid, 0x1000, true) + "]", "[" + Instance(guid, 0x1010, false) + "]"));
    EXPECT_EQ(DetectSecurityProduct(&Fw(8), kFirewall, nullptr), 1);
    EXPECT_EQ(DetectSecurityProduct(&Fw(1), kFirewall, nullptr), 0);
}

TEST_F(Detection, RowOutsideSecurityCenterIsJudgedByItsUninstallKeyAndProcess) {
    // Security Center is present but lists nothing. The machine is then built up one fact at a
    // time, and the calls must stay in this order: the key alone gives 0, and adding the process
    // gives 1.
    WriteMachineProfile(SecurityCenter("[]"));
    EXPECT_EQ(DetectSecurityProduct(&Av(28), kAntivirus, nullptr), 0);  // nothing installed
    sctest::WriteMachineKey(kUninstall + "OfficeScanNT");
    EXPECT_EQ(DetectSecurityProduct(&Av(28), kAntivirus, nullptr), 0);  // installed, not running
    sctest::RunProcess("NTRTSCAN.EXE", "C:\\OfficeScan\\NTRTSCAN.EXE");
    EXPECT_EQ(DetectSecurityProduct(&Av(28), kAntivirus, nullptr), 1);
    // The firewall table's row of the same vendor is another product.
    EXPECT_EQ(DetectSecurityProduct(&Fw(24), kFirewall, nullptr), 0);
}

TEST_F(Detection, WithoutSecurityCenterTheVendorRulesDecide) {
    // Antivirus NTN: the device counts, whether or not the process runs.
    sctest::WriteMachineKey(kUninstall + Av(11).uninstallKey);
    // The uninstall key alone is not enough. No process is started before the second call either,
    // so the change from 0 to 1 is due to the device alone.
    EXPECT_EQ(DetectSecurityProduct(&Av(11), kAntivirus, nullptr), 0);
    WriteMachineProfile(R"({"devices": ["navapsvc"]})");
    EXPECT_EQ(DetectSecurityProduct(&Av(11), kAntivirus, nullptr), 1);

    // Rows without a process are never running.
    for (int row : {18, 19, 21}) {
        sctest::WriteMachineKey(kUninstall + Av(row).uninstallKey);
        // Checked separately so that the 0 on the next line is known to come from a later stage
        // and not from a missing uninstall key.
        EXPECT_EQ(IsProductRecordInstalled(&Av(row), kAntivirus), 1) << row;
        EXPECT_EQ(DetectSecurityProduct(&Av(row), kAntivirus, nullptr), 0) << row;
    }

    // A general row: uninstall key and process.
    sctest::WriteMachineKey(kUninstall + Fw(16).uninstallKey);
    sctest::RunProcess("QHPF.exe", "C:\\QH\\QHPF.exe");
    EXPECT_EQ(DetectSecurityProduct(&Fw(16), kFirewall, nullptr), 1);
}

TEST_F(Detection, SuitesOwnRowsNeedTheirRegistryValues) {
    const std::string avKey = Av(0).registryKey;
    const std::string fwKey = Fw(0).registryKey;
    // The uninstall key and both processes are set up first and left alone, so that the registry
    // values are the only thing that changes between the calls.
    sctest::WriteMachineKey(kUninstall + Av(0).uninstallKey);
    sctest::RunProcess("KMON.EXE", "C:\\Kesva\\KMON.EXE");
    sctest::RunProcess("KESVAFW.EXE", "C:\\Kesva\\KESVAFW.EXE");
    EXPECT_EQ(DetectSecurityProduct(&Av(0), kAntivirus, nullptr), 0) << "no \"installed\" value";
    sctest::WriteMachineKey(avKey, u"installed", 0);
    EXPECT_EQ(DetectSecurityProduct(&Av(0), kAntivirus, nullptr), 0);
    sctest::WriteMachineKey(avKey, u"installed", 1);
    EXPECT_EQ(DetectSecurityProduct(&Av(0), kAntivirus, nullptr), 1);

    sctest::WriteMachineKey(fwKey, u"installed", 1);
    EXPECT_EQ(DetectSecurityProduct(&Fw(0), kFirewall, nullptr), 0) << "no \"fw_mode\" value";
    // Mode 1 is the one that counts as not running, while 0 and 2 both count as running. The test
    // is therefore not simply for a non-zero value.
    const struct {
        DWORD mode;
        int running;
    } modes[] = {{1, 0}, {0, 1}, {2, 1}};
    for (const auto& m : modes) {
        sctest::WriteMachineKey(fwKey, u"fw_mode", m.mode);
        EXPECT_EQ(DetectSecurityProduct(&Fw(0), kFirewall, nullptr), m.running) << m.mode;
    }
}

TEST_F(Detection, VersionStageWantsARunningProcessInTheRange) {
    const std::string guid = Av(3).securityCenterGuid;
    WriteMachineProfile(SecurityCenter("[" + Instance(guid, 0x1000, true) + "]"));
    EXPECT_EQ(DetectSecurityProduct(&Av(3), kAntivirus, "5.0-"), 0) << "on in Security Center, but no process";
    sctest::RunProcess("Rtvscan.exe", "C:\\SAV\\old\\Rtvscan.exe", "4.9.0.0");
    EXPECT_EQ(DetectSecurityProduct(&Av(3), kAntivirus, "5.0-"), 0);
    sctest::RunProcess("rtvscan.exe", "C:\\SAV\\new\\Rtvscan.exe", "5.0.0.0");
    EXPECT_EQ(DetectSecurityProduct(&Av(3), kAntivirus, "5.0-"), 1) << "any process of the name may be in range";
    EXPECT_EQ(DetectSecurityProduct(&Av(3), kAntivirus, "-4.9"), 1);
    EXPECT_EQ(DetectSecurityProduct(&Av(3), kAntivirus, "6-"), 0);
    EXPECT_EQ(DetectSecurityProduct(&Av(3), kAntivirus, ""), 1) << "no version stage";
}

}  // namespace
