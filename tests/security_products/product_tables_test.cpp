/*
 * Pins the contents and shape of the antivirus and firewall product tables. One test compares
 * chosen rows field by field with hand-written expectations. The other runs over both tables and
 * checks the closing marker row, the vendor codes and the link between the Security Center flag
 * and the GUID. Rows are addressed by index throughout, so the order of the tables is part of what
 * is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/tessolink/hostcheck/security_products.h"

namespace {

namespace hc = tessolink::hostcheck;

// An expected record together with the table and index where it must stand. A product without a
// process, device or GUID has an empty string there, not null, because EXPECT_STREQ treats the two
// as different.
struct Row {
    const SecurityProductRecord* table;
    int row;
    const char* vendor;
    int inSecurityCenter;
    const char* uninstallKey;
    const char* guid;
    const char* registryKey;
    const char* process;
    const char* device;
};

// Rows copied by hand from the product list, chosen to cover both tables, the suite's own rows, rows
// outside Security Center, rows without a process and the one lower-case GUID.
const Row kSpotChecks[] = {
    {AntivirusProductTable, 0, "KVC", 1, "{C2FAE67B-9C91-4C88-91C6-37E4D5F50FE9}", "{C86EC76D-5A4C-40E7-BD94-59358E544D81}",
     "SOFTWARE\\TALMORA\\KESVACLIENT\\KA_AV", "KMON.EXE", "KMON"},
    {AntivirusProductTable, 8, "PCC", 1, "{718D791F-F4E8-4aa7-98A6-15FDED17BDD0}", "{7D2296BC-32CC-4519-917E-52E652474AF5}",
     "SOFTWARE\\TrendMicro\\PC-cillin", "TMBMSRV.exe", "TMBMServer"},
    {AntivirusProductTable, 11, "NTN", 1, "{C6F5B6CF-609C-428E-876F-CA83176C021B}", "{E10A9785-9598-4754-B552-92431C1C35F8}",
     "SOFTWARE\\NORTON", "navapsvc.exe", "navapsvc"},
    {AntivirusProductTable, 17, "PND", 1, "{EEBA9416-3207-47E0-9022-116440599DBC}", "{4570FB70-5C9E-47E9-B16C-A3A6A06C4BF0}",
     "SOFTWARE\\Panda Software\\Panda Antivirus Platinum", "pavsrv51.exe", "PAVSRV"},
    {AntivirusProductTable, 19, "SER", 1, "SRVirusResolution", "{CB0AB659-3E5B-4860-BE07-86C971DDF988}",
     "SOFTWARE\\Secure Resolutions", "", ""},
    {AntivirusProductTable, 25, "CAC", 1, "eTrust Suite Personal\\av", "{17CFD1EA-56CF-40B5-A06B-BD3A27397C93}",
     "SOFTWARE\\ComputerAssociates\\Anti-Virus", "vetmsg.exe", "VETMSGNT"},
    {AntivirusProductTable, 28, "TMO", 0, "OfficeScanNT", "", "SOFTWARE\\TrendMicro\\PC-cillinNTCorp", "ntrtscan.exe",
     "ntrtscan"},
    {FirewallProductTable, 0, "KVC", 1, "{C2FAE67B-9C91-4C88-91C6-37E4D5F50FE9}", "{528CB157-D384-4593-AAAA-E42DFF111CED}",
     "SOFTWARE\\TALMORA\\KESVACLIENT\\KA_FW", "KESVAFW.EXE", "KESVAPFW"},
    {FirewallProductTable, 9, "ZON", 1, "ZoneAlarm Anti-virus", "{829BDA32-94B3-44F4-8446-F8FCFF809F8B}",
     "SOFTWARE\\Zone Labs\\ZoneAlarm", "vsmon.exe", "vsmon"},
    {FirewallProductTable, 16, "CAT", 0, "Quick Heal Personal Firewall", "", "SOFTWARE\\Cat Computer Services", "QHPF.exe",
     ""},
    {FirewallProductTable, 17, "AHN", 1, "{1E62742C-EE6A-4E36-AC5F-607CC235058A}", "{6589DDAE-4725-449E-9CE4-9EF697499AAB}",
     "SOFTWARE\\Ahnlab\\APFW", "", ""},
    {FirewallProductTable, 20, "CAC", 1, "eTrust Suite Personal\\pfw", "{14CB4B80-8E52-45EA-905E-67C1267B4160}",
     "SOFTWARE\\ComputerAssociates\\eTrust Suite Personal\\pfw", "UmxFwHlp.exe", "UmxFwHlp"},
    {FirewallProductTable, 22, "AVG", 1, "AVG8Uninstall", "{8decf618-9569-4340-b34a-d78d28969b66}", "SOFTWARE\\AVG\\Avg8",
     "avgfws8.exe", "avgfws8"},
    {FirewallProductTable, 24, "TMO", 0, "OfficeScanNT", "", "SOFTWARE\\TrendMicro\\CFW", "OfcPfwSvc.exe", "OfcPfwSvc"},
};

// The index is part of the expectation: inserting or removing a row ahead of a checked one shifts
// it, and the comparison then fails although no product text changed.
TEST(ProductTables, SpotCheckedRowsMatchTheProductList) {
    for (const Row& want : kSpotChecks) {
        const SecurityProductRecord& got = want.table[want.row];
        // The Row holds only a pointer to its table, so the table's address decides which name a
        // failure message shows.
        SCOPED_TRACE(std::string(want.table == AntivirusProductTable ? "antivirus row " : "firewall row ") +
                     std::to_string(want.row));
        // The text comparisons are case-sensitive, so the mixed-case GUIDs must match the table
        // letter for letter.
        EXPECT_STREQ(got.vendor, want.vendor);
        EXPECT_EQ(got.inSecurityCenter, want.inSecurityCenter);
        EXPECT_STREQ(got.uninstallKey, want.uninstallKey);
        EXPECT_STREQ(got.securityCenterGuid, want.guid);
        EXPECT_STREQ(got.registryKey, want.registryKey);
        EXPECT_STREQ(got.processName, want.process);
        EXPECT_STREQ(got.deviceName, want.device);
    }
}

// Walks by marker stop at the last row; every row before it names a vendor, and only the rows the list
// marks so stand outside Security Center (and they alone lack a GUID).
TEST(ProductTables, EndMarkersAndSecurityCenterRows) {
    // The row count includes the end marker: the marker is at index rows - 1 and the products run
    // from 0 to rows - 2. The last member lists the product rows expected outside Security Center,
    // such as firewall rows 16 and 24.
    const struct {
        const SecurityProductRecord* table;
        int rows;
        std::initializer_list<int> outside;
    } tables[] = {{AntivirusProductTable, hc::kAntivirusRows, {28}}, {FirewallProductTable, hc::kFirewallRows, {16, 24}}};
    for (const auto& t : tables) {
        const SecurityProductRecord zero{};
        // Comparing the whole record with a zeroed one catches a marker that has any field set,
        // not just a vendor.
        EXPECT_EQ(std::memcmp(&t.table[t.rows - 1], &zero, sizeof zero), 0);
        for (int i = 0; i < t.rows - 1; ++i) {
            SCOPED_TRACE(i);
            // Vendor codes are exactly three characters long, such as KVC or ZON, so an empty or
            // partly filled row in the middle of a table fails here.
            EXPECT_EQ(std::strlen(t.table[i].vendor), 3u);
            const bool outside = std::find(t.outside.begin(), t.outside.end(), i) != t.outside.end();
            EXPECT_EQ(t.table[i].inSecurityCenter, outside ? 0 : 1);
            // Comparing the two conditions checks both directions: a row listed as outside must
            // have an empty GUID, and a row not listed must have one. Antivirus row 28 passes with
            // an empty GUID, while the same empty GUID in row 27 would fail.
            EXPECT_EQ(t.table[i].securityCenterGuid[0] == '\0', outside);
        }
    }
    // Products of one family share their Security Center GUID, within a table and across both.
    EXPECT_STREQ(AntivirusProductTable[4].securityCenterGuid, FirewallProductTable[4].securityCenterGuid);
    // This row is held against a literal, so a changed GUID shows up even if related rows were
    // changed along with it.
    EXPECT_STREQ(AntivirusProductTable[22].securityCenterGuid, "{2C4D4BC6-0793-4956-A9F9-E252435469C0}");
}

}  // namespace
