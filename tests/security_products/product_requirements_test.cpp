// The requirement list checked against the product tables and the Windows version.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/hostcheck/product_requirements.h"
#include "common/tessolink/hostcheck/security_products.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/security_products/security_center_machine.h"

namespace {

using hostchecktest::WriteMachineProfile;

const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class Requirements : public sctest::ProbeTest {};

TEST_F(Requirements, OsItemsAgainstTheWindowsVersion) {
    const struct {
        const char* os;
        const char* text;
        int mask;
    } cases[] = {
        {R"({"major": 10, "minor": 0, "build": 19045})", "OWIN10.0-", 0x1111},
        {R"({"major": 10, "minor": 0, "build": 19045})", "OWIN10.0.19046-", 0x0111},
        {R"({"major": 10, "minor": 0, "build": 19045})", "OXP_5.1-6.3 OW10-10.0.19045", 0x1111},  // a later item
        {R"({"major": 6, "minor": 1, "build": 7601, "servicePackMajor": 1})", "OW7_6.1.1-6.1.1", 0x1111},
        {R"({"major": 6, "minor": 1, "build": 7601, "servicePackMajor": 1})", "OW7_6.1.7601", 0x0111},
        {R"({"major": 5, "minor": 1})", "Oall", 0x1111},
        {R"({"major": 5, "minor": 1})", "OXP_6.0- OALL", 0x0111},  // only the first item may say ALL
        {R"({"major": 5, "minor": 1})", "O", 0x0111},              // an empty range: only 0.0.0 passes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteMachineProfile(std::string(R"({"os": )") + c.os + "}");
        EXPECT_EQ(CheckProductRequirements(c.text), c.mask);
        std::vector<CStringW> antivirus, firewall, os;
        ASSERT_EQ(ParseProductList(c.text, antivirus, firewall, os), 0);
        EXPECT_EQ(CheckOsVersionList(os), (c.mask & kOsRequirementMet) != 0 ? 1 : 0);
    }
    EXPECT_EQ(CheckOsVersionList({}), 1);
}

TEST_F(Requirements, UnparsableTextsCheckNothing) {
    for (const char* text : {"", "   ", "X1", "AKSS X1", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(CheckProductRequirements(text), kRequirementsUnparsable) << (text != nullptr ? text : "(null)");
    }
}

TEST_F(Requirements, ProductItemsWalkTheTablesFromTheSuitesOwnRow) {
    // The suite's own antivirus (row 0), installed and running; no firewall at all.
    sctest::WriteMachineKey(kUninstall + AntivirusProductTable[0].uninstallKey);
    sctest::WriteMachineKey(AntivirusProductTable[0].registryKey, u"installed", 1);
    sctest::RunProcess("KMON.EXE", "C:\\Kesva\\KMON.EXE");
    // An outside antivirus (row 3, outside Security Center here), at version 10.1.
    sctest::WriteMachineKey(kUninstall + AntivirusProductTable[3].uninstallKey);
    sctest::RunProcess("Rtvscan.exe", "C:\\SAV\\Rtvscan.exe", "10.1.0.0");

    const struct {
        const char* text;
        int mask;
    } cases[] = {
        {"AALL", 0x1111},
        {"AKVC", 0x1111},
        {"akvc FALL", 0x1111},  // the firewall row 1 names the same uninstall key and process as row 3
        {"ASYM10.0-", 0x1111},  // rows 1 and 2 are not installed; row 3 is, in range
        {"ASYM10.2-", 0x1101},
        {"AMCF ASYM-10.1", 0x1111},  // a later item
        {"A", 0x1101},               // the letter alone names no product
        {"AKSS AALL", 0x1101},       // ALL only in the first item
        {"FKVC", 0x1011},
        {"OALL", 0x1111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckProductRequirements(c.text), c.mask);
    }
}

}  // namespace
