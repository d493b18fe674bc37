// Windows Installer queries: the product, feature, component and property questions of the installer
// API, answered from a small data file below the stand-in root ("msi/installer.json").
//
// The file lists the products "installed" on this machine:
//   {"products": [{"code": "{GUID}", "state": 5, "upgrade_code": "{GUID}",
//                  "properties": {"VersionString": "7.4.1", "InstallLocation": "C:\\..."},
//                  "features": {"Feature_Name": 3},
//                  "components": {"{GUID}": {"state": 3, "path": "C:\\...\\file.exe"}}}]}
// Every field but "code" may be left out (state then 5, INSTALLSTATE_DEFAULT). Tests and users write it
// through msi_control.h. Without the file every query says "not installed"; a file that does not parse
// counts as empty and is reported once on stderr per change.
//
// Reproduced: product and component codes are GUID texts in braces, compared without regard to case,
// and a malformed one is refused (INSTALLSTATE_INVALIDARG / ERROR_INVALID_PARAMETER); feature and
// property names are compared exactly; related products are the listed products of an upgrade code that
// are installed or advertised, in file order; a buffer that is too small gives ERROR_MORE_DATA (or
// INSTALLSTATE_MOREDATA) with the needed length in characters, not counting the terminator, and the text
// truncated and terminated as the installer does; an unknown product gives ERROR_UNKNOWN_PRODUCT and an
// unknown property ERROR_UNKNOWN_PROPERTY.
// Left out: patches, per-user installs and contexts, qualified components, source lists, and every other
// installer function.
#pragma once

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

using INSTALLSTATE = int;
#define INSTALLSTATE_NOTUSED (-7)
#define INSTALLSTATE_BADCONFIG (-6)
#define INSTALLSTATE_INCOMPLETE (-5)
#define INSTALLSTATE_SOURCEABSENT (-4)
#define INSTALLSTATE_MOREDATA (-3)
#define INSTALLSTATE_INVALIDARG (-2)
#define INSTALLSTATE_UNKNOWN (-1)
#define INSTALLSTATE_BROKEN 0
#define INSTALLSTATE_ADVERTISED 1
#define INSTALLSTATE_ABSENT 2
#define INSTALLSTATE_LOCAL 3
#define INSTALLSTATE_SOURCE 4
#define INSTALLSTATE_DEFAULT 5

#define ERROR_BAD_CONFIGURATION 1610L
#define ERROR_UNKNOWN_PRODUCT 1605L
#define ERROR_UNKNOWN_PROPERTY 1608L

// A product or upgrade code: "{" 36 characters "}" and the terminator.
#define MSI_GUID_CHARS 39

extern "C" {
// The related product at `index` of an upgrade code into `productCode` (MSI_GUID_CHARS characters);
// ERROR_NO_MORE_ITEMS past the last.
UINT MsiEnumRelatedProductsW(LPCWSTR upgradeCode, DWORD reserved, DWORD index, LPWSTR productCode);
INSTALLSTATE MsiQueryProductStateW(LPCWSTR productCode);
INSTALLSTATE MsiQueryFeatureStateW(LPCWSTR productCode, LPCWSTR feature);
// The component's path into `path` (`*length` characters in, the path's length out); the state.
INSTALLSTATE MsiGetComponentPathW(LPCWSTR productCode, LPCWSTR componentCode, LPWSTR path, DWORD* length);
UINT MsiGetProductInfoW(LPCWSTR productCode, LPCWSTR property, LPWSTR value, DWORD* length);
}
