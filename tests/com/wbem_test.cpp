/*
 * Checks the WMI side of the COM layer: a locator connects to a namespace, the services object
 * runs a query, and the enumerator hands out rows whose properties are read as VARIANTs. Adapters
 * added to the facts file appear in root\cimv2, while root\SecurityCenter2 is found only once the
 * facts describe it, and the facts can also script the result of single calls. The fixture
 * requires zero live references at the end, so each locator, services object, enumerator and row
 * needs its Release.
 */
#include "platform/com/wbem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/com/machine_facts.h"

namespace {

// COM on the test thread, and the proof at the end that every reference the test took was given back.
class Wbem : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override {
        CoUninitialize();
        EXPECT_EQ(standin::com::LiveReferences(), 0);
    }

    // The caller owns the returned reference. ASSERT macros need a void function, so a failed
    // creation is only recorded here and the caller may get null.
    static IWbemLocator* NewLocator(const CLSID& clsid) {
        IWbemLocator* locator = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&locator)),
                  S_OK);
        return locator;
    }
    static HRESULT Connect(IWbemLocator* locator, const char16_t* name, IWbemServices** services) {
        // ConnectServer takes a BSTR, which stores its length in front of the text, so a plain
        // literal cannot be passed.
        BSTR text = SysAllocString(name);
        const HRESULT hr = locator->ConnectServer(text, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services);
        SysFreeString(text);
        return hr;
    }
    static HRESULT Query(IWbemServices* services, const char16_t* query, IEnumWbemClassObject** result) {
        BSTR language = SysAllocString(u"WQL");
        BSTR text = SysAllocString(query);
        // The result is held until both strings are freed, so they are released on failure too.
        const HRESULT hr = services->ExecQuery(language, text, WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, result);
        SysFreeString(text);
        SysFreeString(language);
        return hr;
    }
    // Gives an empty string when Get fails or the property is not text, so comparing with a
    // non-empty name is then simply false.
    static std::u16string Text(IWbemClassObject* object, const char16_t* name) {
        VARIANT value;
        VariantInit(&value);
        std::u16string text;
        if (object->Get(name, 0, &value, nullptr, nullptr) == S_OK && value.vt == VT_BSTR) {
            text = value.bstrVal;
        }
        // The text has been copied by now; this frees the BSTR that Get handed over.
        VariantClear(&value);
        return text;
    }
};

TEST_F(Wbem, BothLocatorsConnectToCimv2AndNoMachineHereHasSecurityCenter) {
    for (const CLSID* clsid : {&CLSID_WbemLocator, &CLSID_WbemAdministrativeLocator}) {
        IWbemLocator* locator = NewLocator(*clsid);
        ASSERT_NE(locator, nullptr);
        IWbemServices* services = nullptr;
        EXPECT_EQ(Connect(locator, u"\\\\.\\ROOT\\CIMV2", &services), S_OK);
        ASSERT_NE(services, nullptr);
        services->Release();
        EXPECT_EQ(Connect(locator, u"root\\SecurityCenter2", &services), WBEM_E_INVALID_NAMESPACE);
        // The variable still held the pointer released above, so null shows that a failed
        // connection clears its output.
        EXPECT_EQ(services, nullptr);
        locator->Release();
    }
}

TEST_F(Wbem, QueryIsKeyedByClassAndObjectsCarryTypedPropertiesAndTheirClass) {
    ASSERT_TRUE(standin::facts::SetAdapter({"kvsvnic", "kvsvnic", 2, ""}));
    IWbemLocator* locator = NewLocator(CLSID_WbemLocator);
    IWbemServices* services = nullptr;
    ASSERT_EQ(Connect(locator, u"root\\cimv2", &services), S_OK);
    IEnumWbemClassObject* rows = nullptr;
    EXPECT_EQ(Query(services, u"SELECT * FROM Win32_Fan", &rows), WBEM_E_INVALID_CLASS);
    // Win32_Process can be queried with SELECT *, so it is the column list that is refused.
    EXPECT_EQ(Query(services, u"SELECT Name FROM Win32_Process", &rows), WBEM_E_INVALID_QUERY);
    // Keywords and class name are matched without regard to case, yet __CLASS below gives the
    // class's own spelling, not the query's.
    ASSERT_EQ(Query(services, u"select * from win32_networkadapter", &rows), S_OK);

    bool found = false;
    IWbemClassObject* row = nullptr;
    ULONG returned = 0;
    // The loop ends on the first result other than S_OK; returned must then be 0, which is checked
    // after it.
    while (rows->Next(WBEM_INFINITE, 1, &row, &returned) == S_OK) {
        ASSERT_EQ(returned, 1u);
        EXPECT_EQ(Text(row, u"__CLASS"), u"Win32_NetworkAdapter");
        if (Text(row, u"Name") == u"kvsvnic") {
            found = true;
            VARIANT value;
            CIMTYPE type = 0;
            // The values read into this VARIANT are numbers or null, which own no memory, so it is
            // reused without VariantClear.
            ASSERT_EQ(row->Get(u"NetConnectionStatus", 0, &value, &type, nullptr), S_OK);
            EXPECT_EQ(value.vt, VT_I4);
            EXPECT_EQ(value.lVal, 2);
            ASSERT_EQ(row->Get(u"MACAddress", 0, &value, nullptr, nullptr), S_OK);
            // The adapter was added with an empty MAC address, which reads as null and not as an
            // empty string.
            EXPECT_EQ(value.vt, VT_NULL);
            // An unknown property is an error, unlike a known one without a value.
            EXPECT_EQ(row->Get(u"Absent", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
        }
        row->Release();
    }
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(found);

    // Reset rewinds to the first row.
    EXPECT_EQ(rows->Reset(), S_OK);
    // The loop above used up all rows, so getting one here proves the rewind.
    ASSERT_EQ(rows->Next(WBEM_INFINITE, 1, &row, &returned), S_OK);
    row->Release();

    rows->Release();
    services->Release();
    locator->Release();
}

TEST_F(Wbem, ProcessClassListsTheMachinesProcessesWithoutAKnownPathAsNull) {
    IWbemLocator* locator = NewLocator(CLSID_WbemLocator);
    IWbemServices* services = nullptr;
    ASSERT_EQ(Connect(locator, u"root\\cimv2", &services), S_OK);
    IEnumWbemClassObject* rows = nullptr;
    ASSERT_EQ(Query(services, u"SELECT * FROM Win32_Process", &rows), S_OK);
    int count = 0;
    IWbemClassObject* row = nullptr;
    ULONG returned = 0;
    while (rows->Next(WBEM_INFINITE, 1, &row, &returned) == S_OK) {
        ++count;
        EXPECT_FALSE(Text(row, u"Name").empty());
        VARIANT path;
        // Get must succeed even where the path is unknown; the missing path shows only in the
        // type, VT_NULL.
        ASSERT_EQ(row->Get(u"ExecutablePath", 0, &path, nullptr, nullptr), S_OK);
        EXPECT_TRUE(path.vt == VT_BSTR || path.vt == VT_NULL);
        // The path may be a BSTR owned by this VARIANT, so it is cleared for each row.
        VariantClear(&path);
        row->Release();
    }
    EXPECT_GT(count, 0);  // this test program at least
    rows->Release();
    services->Release();
    locator->Release();
}

TEST_F(Wbem, LiveReferencesCountEveryAddRefAndRelease) {
    IWbemLocator* locator = NewLocator(CLSID_WbemLocator);
    EXPECT_EQ(standin::com::LiveReferences(), 1);
    IUnknown* unknown = nullptr;
    // A successful QueryInterface adds a reference, taking the count from 1 to 2; the refused one
    // below leaves it at 2.
    ASSERT_EQ(locator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(standin::com::LiveReferences(), 2);
    void* none = nullptr;
    EXPECT_EQ(locator->QueryInterface(IID_IWbemServices, &none), E_NOINTERFACE);
    EXPECT_EQ(standin::com::LiveReferences(), 2);
    // Each pointer gives back its own reference, which brings the count to the 0 that TearDown
    // requires.
    unknown->Release();
    locator->Release();
}

TEST(WbemSecurity, SecurityIsSetOncePerProcessUntilATestResetsIt) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    auto set = [] {
        return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                    nullptr, EOAC_NONE, nullptr);
    };
    EXPECT_EQ(set(), S_OK);
    // The same arguments are refused the second time: what counts is that security was already
    // set, not a difference in settings.
    EXPECT_EQ(set(), RPC_E_TOO_LATE);
    standin::com::ResetSecurityForTests();
    // This leaves security set again, so a later test in the same process must reset it before
    // setting it.
    EXPECT_EQ(set(), S_OK);
    CoUninitialize();
}

// A namespace of the machine's facts: per-call results, a scripted Next that fails part-way, and values
// typed by their JSON form.
TEST_F(Wbem, FactsGiveNamespacesClassesTypedValuesAndTheResultOfEachCall) {
    {
        std::ofstream out(standin::facts::FactsFilePath());
        // "next" lists the results of successive Next calls: the first succeeds, the second fails
        // with 0x80041015, and later calls are unscripted. "connect", "query" and "reset" give the
        // result of the call they are named after.
        out << R"({"wmi": {"root\\SecurityCenter2": {"classes": {
                     "AntiVirusProduct": {"next": ["0x0", "0x80041015"],
                         "instances": [{"displayName": "A", "productState": 4294967295, "on": true, "none": null},
                                       {"displayName": "B"}]},
                     "FirewallProduct": {"query": "0x80041001"},
                     "AntiSpywareProduct": {"reset": "0x1"}}},
                   "root\\Refused": {"connect": "0x80041003"}}})";
    }
    IWbemLocator* locator = NewLocator(CLSID_WbemAdministrativeLocator);
    IWbemServices* services = nullptr;
    EXPECT_EQ(Connect(locator, u"root\\Refused", &services), WBEM_E_ACCESS_DENIED);
    ASSERT_EQ(Connect(locator, u"\\\\.\\root\\securitycenter2", &services), S_OK);
    IEnumWbemClassObject* rows = nullptr;
    EXPECT_EQ(Query(services, u"Select * from FirewallProduct", &rows), WBEM_E_FAILED);
    EXPECT_EQ(rows, nullptr);
    // Classes belong to the connected namespace: Win32_Process, known in root\cimv2, is not known
    // here.
    EXPECT_EQ(Query(services, u"Select * from Win32_Process", &rows), WBEM_E_INVALID_CLASS);

    ASSERT_EQ(Query(services, u"Select * from AntiSpywareProduct", &rows), S_OK);
    // 0x1 is S_FALSE, a success code, so a script is not limited to errors.
    EXPECT_EQ(rows->Reset(), S_FALSE);
    rows->Release();

    ASSERT_EQ(Query(services, u"Select * from AntiVirusProduct", &rows), S_OK);
    IWbemClassObject* row = nullptr;
    ULONG returned = 0;
    ASSERT_EQ(rows->Next(WBEM_INFINITE, 1, &row, &returned), S_OK);
    EXPECT_EQ(Text(row, u"__CLASS"), u"AntiVirusProduct");
    VARIANT value;
    // Property names ignore case: productstate finds productState.
    ASSERT_EQ(row->Get(u"productstate", 0, &value, nullptr, nullptr), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    // 4294967295 does not fit a signed 32-bit integer, so VT_I4 carries its bits: lVal is -1 and
    // the cast gives 0xFFFFFFFF back.
    EXPECT_EQ(static_cast<uint32_t>(value.lVal), 0xFFFFFFFFu);
    ASSERT_EQ(row->Get(u"on", 0, &value, nullptr, nullptr), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    ASSERT_EQ(row->Get(u"none", 0, &value, nullptr, nullptr), S_OK);
    EXPECT_EQ(value.vt, VT_NULL);
    row->Release();
    // The scripted failure consumes no row, so the call after it still gives B, the second
    // instance.
    EXPECT_EQ(rows->Next(WBEM_INFINITE, 1, &row, &returned), WBEM_E_TRANSPORT_FAILURE);
    EXPECT_EQ(returned, 0u);
    ASSERT_EQ(rows->Next(WBEM_INFINITE, 1, &row, &returned), S_OK) << "the script is spent: the rows go on";
    EXPECT_EQ(Text(row, u"displayName"), u"B");
    row->Release();
    rows->Release();
    services->Release();
    locator->Release();

    {
        std::ofstream out(standin::facts::FactsFilePath());
        // This replaces all earlier facts. The error now comes from creating the locator, before
        // any namespace is involved.
        out << R"({"com": {"createLocator": "0x80040154"}})";
    }
    void* none = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &none),
              REGDB_E_CLASSNOTREG);
}

}  // namespace
