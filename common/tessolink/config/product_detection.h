// Which of the suite's products and editions Windows Installer reports on this machine.
//
// The session engine asks only GetInstalledEdition (edition 2 sends no tenant header); the other queries
// belong to the same component and have no caller in the library. Every installer error reads as "not
// installed" or "not found"; nothing is logged. A product counts as installed in state
// INSTALLSTATE_DEFAULT, a feature or component as present in state INSTALLSTATE_LOCAL.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::config::products {

// Upgrade codes of the suite's products.
inline constexpr const char16_t* kUpgradeU1 = u"{3F5593C1-6B52-49D7-9C38-C390AD928BB0}";
inline constexpr const char16_t* kUpgradeU2 = u"{5B965E1A-7161-439F-AD32-235831CF147A}";
inline constexpr const char16_t* kUpgradeU3 = u"{0E930E9E-0831-492A-9D37-B289C82D4A83}";
inline constexpr const char16_t* kUpgradeU4 = u"{E2F4C1E3-6CD5-4BD5-8CE6-9009F9097040}";  // the EDR product
inline constexpr const char16_t* kUpgradeU5 = u"{3D4862D9-4DF7-4DE1-9B5C-D34C960ECDAD}";
inline constexpr const char16_t* kUpgradeU6 = u"{12EBD61A-4CE3-41FB-8D05-3115420E90BE}";
inline constexpr const char16_t* kUpgradeU7 = u"{1894F2C4-6426-425B-B244-3E4701C803E2}";

// The client's component; its path is a file in the client's install folder.
inline constexpr const char16_t* kClientComponent = u"{768FCDC7-A6E7-424a-BF92-93B5338C9D2F}";

inline constexpr const char16_t* kMonitorFeature = u"Feature_KesvaMonitor";
inline constexpr const char16_t* kAntivirusFeature = u"Feature_AntiVirus";

inline constexpr const char16_t* kEdition6ProductA = u"{34CBFE93-A6CB-4063-A16C-B0F28CB3F934}";
inline constexpr const char16_t* kEdition6ProductB = u"{C93EEA4B-7FBB-4c81-B95E-01B83F34FFD8}";
inline constexpr const char16_t* kEdition7Product = u"{B94FC42D-37A5-4a75-8B14-B18FF20C3492}";
inline constexpr const char16_t* kProductX = u"{7267071F-D578-4E11-AB6A-478C0C0B85EC}";  // an edition-1 code

// Buffers of the installer queries, in characters.
inline constexpr DWORD kProductCodeChars = 39;
inline constexpr DWORD kComponentPathChars = 260;
inline constexpr DWORD kVersionChars = 260;
inline constexpr DWORD kInstallLocationChars = 261;

// One product code of InstalledEditionTable and the component id that goes with it.
struct EditionEntry {
    const char16_t* productCode;  // "" ends a list
    const char16_t* componentId;
};
struct EditionRow {
    DWORD edition;
    const EditionEntry* entries;  // ends with an entry whose code is ""
};
// The rows in table order, and their number.
extern const EditionRow kInstalledEditionTable[];
extern const size_t kInstalledEditionRows;

}  // namespace tessolink::config::products

// The edition of the first installed product code of the table; 0 when none. Kept once found; a machine
// without any of the products is asked again on every call.
DWORD GetInstalledEdition();
// The edition of the first table entry that is a prefix of `productCode` (without regard to case); 0.
DWORD GetEditionOfProductCode(const WCHAR* productCode);
// U1 to U5 give editions 1 to 5 (without regard to case); any other code 0.
DWORD GetEditionOfUpgradeCode(const WCHAR* upgradeCode);
int IsProductInstalled(const WCHAR* productCode);
// The first related product of the upgrade code has the client component local, and its file exists.
int IsUpgradeCodeComponentPresent(const WCHAR* upgradeCode);
int IsProductU1ComponentPresent();
int IsProductU2ComponentPresent();
int IsProductU3ComponentPresent();
int IsProductU6ComponentPresent();
// The GUID of U1 taken as a product code is installed.
int IsProductU1InstalledByCode();
int IsEdrInstalled();
// The EDR product's "InstallLocation", else Program Files + "\Talmora\KesvaEDR\" (both truncated to
// `capacity`); 0 for a null buffer or when the product is not there.
int GetEdrInstallFolder(WCHAR* out, DWORD capacity);
// U5 has a related product and U1's product has the monitor feature local; computed once per process.
int IsMonitorFeatureInstalled();
// malloc'd copies (free with free); 0 and nothing allocated when there is none or `out` is null.
int GetEdition5ProductCode(WCHAR** out);
int GetInstalledClientProductCode(WCHAR** out);
// The client's install folder, with its trailing "\"; 0 when it and its terminator do not fit `capacity`.
int GetClientInstallFolder(WCHAR* out, DWORD capacity);
// The client's "VersionString", truncated to `capacity`.
int GetClientVersionString(WCHAR* out, DWORD capacity);
// The version's four numbers ("7.4.1" gives 7, 4, 1, 0) into the outputs that are not null; 1 when the
// major number is not 0.
int GetClientVersion(DWORD* major, DWORD* minor, DWORD* build, DWORD* revision);
// The first installed table product whose `componentId` is local with an existing file; `out` (may be
// null) gets a malloc'd copy of the path, or null.
int FindInstalledComponentPath(const WCHAR* componentId, WCHAR** out);
int IsEdition6Installed();
int IsProductXInstalled();
int IsAntivirusFeatureInstalled();
int IsProductU6Installed();
int IsProductU7Installed();
