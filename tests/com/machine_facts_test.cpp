/*
 * Exercises the machine facts, a JSON file that describes parts of the machine, from two sides:
 * through its own setters and readers, and through Win32 calls such as GetAdaptersInfo,
 * CreateFileA and GetModuleHandleA that answer from it. Tests write the JSON directly or use the
 * setters and then read back without a reload step, so a change must show at the next call. The
 * exact counts in the first test need a file that starts without adapters.
 */
#include "platform/com/machine_facts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/win32/device_io.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/ip_helper.h"
#include "platform/win32/library_loader.h"

namespace facts = standin::facts;

TEST(MachineFacts, WriterAddsReplacesAndRemovesAdaptersOfTheFile) {
    ASSERT_TRUE(facts::SetAdapter({"kvsvnic", "", 2, "00:09:0F:FE:00:01"}));
    ASSERT_TRUE(facts::SetAdapter({"other", "othersvc", 7, ""}));
    auto adapters = facts::FileAdapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].serviceName, "kvsvnic");  // defaults to the name
    EXPECT_EQ(adapters[0].netConnectionStatus, 2);

    ASSERT_TRUE(facts::SetAdapterStatus("kvsvnic", 7));
    EXPECT_EQ(facts::FindAdapter("kvsvnic")->netConnectionStatus, 7);
    // An unknown name is refused rather than added: after the removal below, one adapter is left,
    // not two.
    EXPECT_FALSE(facts::SetAdapterStatus("absent", 2));

    ASSERT_TRUE(facts::RemoveAdapter("kvsvnic"));
    EXPECT_FALSE(facts::FindAdapter("kvsvnic").has_value());
    EXPECT_EQ(facts::FileAdapters().size(), 1u);
}

TEST(MachineFacts, WriterKeepsOtherFactsOfTheFile) {
    {
        // The inner scope closes the stream, so the text is in the file before the setter reads
        // it.
        std::ofstream out(facts::FactsFilePath());
        out << R"({"os": {"major": 10}, "adapters": []})";
    }
    ASSERT_TRUE(facts::SetAdapter({"kvsvnic", "kvsvnic", 2, ""}));
    std::ifstream in(facts::FactsFilePath());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The setter writes JSON without spaces, so the search text is the compact form of the member
    // written above.
    EXPECT_NE(text.find(R"("os":{"major":10})"), std::string::npos) << text;
}

TEST(MachineFacts, BrokenFileReadsEmptyAndIsNotOverwritten) {
    {
        std::ofstream out(facts::FactsFilePath());
        out << "{not json";
    }
    // For text that does not parse, the reader gives an empty list while the setter reports
    // failure.
    EXPECT_TRUE(facts::FileAdapters().empty());
    EXPECT_FALSE(facts::SetAdapter({"kvsvnic", "kvsvnic", 2, ""}));
}

TEST(MachineFacts, FileAdapterOverridesLinuxAdapterOfTheSameName) {
    const auto linux = facts::Adapters();
    if (linux.empty()) {
        GTEST_SKIP() << "no /sys/class/net";
    }
    // The name comes from the machine's own list, so both sources have it; reading back svc and 1
    // shows that the file's entry wins.
    ASSERT_TRUE(facts::SetAdapter({linux[0].name, "svc", 1, ""}));
    const auto fact = facts::FindAdapter(linux[0].name);
    ASSERT_TRUE(fact.has_value());
    EXPECT_EQ(fact->serviceName, "svc");
    EXPECT_EQ(fact->netConnectionStatus, 1);
}

// In WMI's NetConnectionStatus numbering 2 is connected and 7 is media disconnected. The second
// argument settles the state "unknown": "1" gives 2 and "0" gives 7.
TEST(MachineFacts, LinuxStatusMapping) {
    EXPECT_EQ(facts::LinuxAdapterStatus("up", ""), 2);
    EXPECT_EQ(facts::LinuxAdapterStatus("unknown", "1"), 2);
    EXPECT_EQ(facts::LinuxAdapterStatus("unknown", "0"), 7);
    EXPECT_EQ(facts::LinuxAdapterStatus("down", "0"), 7);
}

namespace {

// Replaces the whole file. The temporary stream is destroyed at the end of the statement, which
// flushes and closes it before the next call reads.
void WriteFacts(const std::string& json) {
    std::ofstream(facts::FactsFilePath(), std::ios::trunc) << json;
}

}  // namespace

TEST(MachineFacts, AdapterListFromTheFacts) {
    // replaceMachineAdapters leaves out the machine's own interfaces, so counts and positions
    // depend on the JSON alone.
    WriteFacts(R"({"replaceMachineAdapters": true, "adapters": []})");
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<ULONG>(ERROR_NO_DATA));  // a machine without adapters
    EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), static_cast<ULONG>(ERROR_INVALID_PARAMETER));

    WriteFacts(R"({"replaceMachineAdapters": true, "adapters": [
        {"name": "eth0", "macAddress": "52:54:00:AB:CD:EF", "ipAddress": "192.168.7.2", "ipMask": "255.255.255.0"},
        {"name": "kvsvnic", "description": "Virtual adapter", "macAddress": "00-09-0F-FE-00-01", "dhcpEnabled": true,
         "ipAddress": "10.0.0.5", "ipMask": "255.0.0.0", "leaseObtained": 100, "leaseExpires": 200},
        {"name": "odd", "macAddress": "not a mac"}]})");
    // A null buffer asks for the size needed, here three entries.
    ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
    ASSERT_EQ(size, 3 * sizeof(IP_ADAPTER_INFO));
    std::vector<IP_ADAPTER_INFO> list(3);
    // One byte too few is refused. The size is a copy because the call writes the needed size back
    // through the pointer.
    ULONG shortSize = size - 1;
    EXPECT_EQ(GetAdaptersInfo(list.data(), &shortSize), static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
    ASSERT_EQ(GetAdaptersInfo(list.data(), &size), static_cast<ULONG>(ERROR_SUCCESS));
    // The entries are linked inside the caller's buffer, in the order of the JSON, and a null Next
    // ends the list.
    EXPECT_EQ(list[0].Next, &list[1]);
    EXPECT_EQ(list[2].Next, nullptr);
    EXPECT_STREQ(list[0].IpAddressList.IpAddress.String, "192.168.7.2");
    EXPECT_EQ(list[0].DhcpEnabled, 0u);
    const IP_ADAPTER_INFO& vnic = list[1];
    EXPECT_STREQ(vnic.Description, "Virtual adapter");
    ASSERT_EQ(vnic.AddressLength, 6u);
    // The dashed form is read as hexadecimal pairs, so "0F" becomes 15.
    EXPECT_EQ(std::vector<BYTE>(vnic.Address, vnic.Address + 6), (std::vector<BYTE>{0, 9, 0x0F, 0xFE, 0, 1}));
    EXPECT_EQ(vnic.DhcpEnabled, 1u);
    EXPECT_STREQ(vnic.IpAddressList.IpMask.String, "255.0.0.0");
    EXPECT_EQ(vnic.LeaseObtained, 100);
    EXPECT_EQ(vnic.LeaseExpires, 200);
    // Text that is not a MAC address gives length 0, but the adapter stays in the list.
    EXPECT_EQ(list[2].AddressLength, 0u);
    EXPECT_STREQ(list[2].IpAddressList.IpAddress.String, "0.0.0.0");  // an adapter without an address
}

TEST(MachineFacts, DevicesOpenAndModulesAreLoadedOnlyWhenListed) {
    EXPECT_EQ(CreateFileA("\\\\.\\navapsvc", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleA("KesvaPH.dll"), nullptr);

    // Both names are spelled in another case than in the calls, so the lookups below must ignore
    // case.
    WriteFacts(R"({"devices": ["NavApSvc"], "modules": ["kesvaph.dll"]})");
    HANDLE device = CreateFileA("\\\\.\\navapsvc", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    // A listed device can be opened, yet this control request on it fails.
    EXPECT_FALSE(DeviceIoControl(device, 0x222000, nullptr, 0, nullptr, 0, nullptr, nullptr));
    CloseHandle(device);
    EXPECT_EQ(CreateFileA("\\\\.\\other", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);

    HMODULE module = GetModuleHandleA("KesvaPH.dll");
    ASSERT_NE(module, nullptr);
    // The handle only shows that the module is present: no export is found through it, though
    // FreeLibrary accepts it.
    EXPECT_EQ(GetProcAddress(module, "AnyExport"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadLibraryA("KesvaPH.dll"), nullptr);  // listed as loaded in the process, not loadable here
}

TEST(MachineFacts, WritersKeepEachOthersMembers) {
    // Each setter changes a different member of the same file and the reads start after the last
    // one, so a setter that dropped earlier members would be noticed.
    ASSERT_TRUE(facts::SetOsVersion({2, 6, 1, 7601, 1, 12}));
    ASSERT_TRUE(facts::SetFileVersion("C:\\A.exe", {1, 2, 3, 4}));
    ASSERT_TRUE(facts::SetDevices({"navapsvc"}));
    ASSERT_TRUE(facts::SetReplaceMachineAdapters(true));
    ASSERT_TRUE(facts::SetAdapter({"kvsvnic", "", 2, ""}));
    EXPECT_EQ(facts::OsVersion().servicePackMajor, 1u);
    EXPECT_EQ(facts::OsVersion().architecture, 12u);
    // The path is matched without regard to case: c:\a.EXE finds the entry made for C:\A.exe.
    EXPECT_EQ(facts::VersionText(*facts::FileVersionOf("c:\\a.EXE")), "1.2.3.4");
    EXPECT_TRUE(facts::DeviceExists("NAVAPSVC"));
    // The count is 1 on a machine with interfaces of its own only because the replace flag set
    // above is still in the file.
    ASSERT_EQ(facts::Adapters().size(), 1u);
    ASSERT_TRUE(facts::RemoveFileVersion("C:\\A.exe"));
    EXPECT_FALSE(facts::FileVersionOf("C:\\A.exe").has_value());
}
