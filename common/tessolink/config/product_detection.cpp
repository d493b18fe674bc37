/*
 * Answers which suite products are present by asking Windows Installer along two routes. One walks
 * the fixed product codes of kInstalledEditionTable and checks each code's state. The other turns
 * an upgrade code into its first related product, and that product code then feeds the property,
 * component and feature queries. Texts go back either into the caller's buffer or as a malloc'd
 * copy the caller frees. Two answers are kept in atomics; the other queries ask the installer
 * again on each call, and no set-up call is needed first.
 */
#include "common/tessolink/config/product_detection.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/crt/file_access.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/msi.h"

using namespace tessolink::config::products;

namespace {

// Process-wide caches; a race between first callers only repeats a scan that gives the same answer.
std::atomic<DWORD> g_installedEdition{0};
// Unlike g_installedEdition, where 0 means "ask again", this cache also keeps a negative answer,
// so it needs a third value.
std::atomic<int> g_monitorFeature{-1};  // -1 not computed yet

struct UpgradeEdition {
    const char16_t* upgradeCode;
    DWORD edition;
};
constexpr UpgradeEdition kUpgradeEditions[] = {
    {kUpgradeU1, 1}, {kUpgradeU2, 2}, {kUpgradeU3, 3}, {kUpgradeU4, 4}, {kUpgradeU5, 5},
};

// The client products, in the order the folder and version queries try them (U1 repeats the first try).
constexpr const char16_t* kClientUpgradeCodes[] = {kUpgradeU1, kUpgradeU2, kUpgradeU3, kUpgradeU1};

// The first related product of an upgrade code.
bool FirstRelatedProduct(const char16_t* upgradeCode, WCHAR (&product)[kProductCodeChars]) {
    // Emptied first, so the second test below also rejects a success that left no code behind. The
    // buffer holds the 38 characters of a braced GUID and a terminator.
    product[0] = 0;
    return MsiEnumRelatedProductsW(upgradeCode, 0, 0, product) == ERROR_SUCCESS && product[0] != 0;
}

// Copies as much of `text` as fits with its terminator.
void CopyTruncated(WCHAR* out, DWORD capacity, std::u16string_view text) {
    // `capacity` must be at least 1, since 0 would wrap in the subtraction; the callers rule it
    // out. With capacity 4, a text of 5 characters gives 3 and the terminator at index 3.
    const size_t copied = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), copied * sizeof(WCHAR));
    out[copied] = 0;
}

// The component's path when the component is local and its file exists.
bool LocalComponentFile(const WCHAR* product, const WCHAR* component, std::u16string& path) {
    WCHAR buffer[kComponentPathChars] = {};
    DWORD length = kComponentPathChars;
    // A path too long for the buffer comes back as another state, so it reads as not present.
    // `path` is changed only on success.
    if (MsiGetComponentPathW(product, component, buffer, &length) != INSTALLSTATE_LOCAL) return false;
    if (_waccess(buffer, 0) != 0) return false;
    path = buffer;
    return true;
}

// `chars` counts the terminator; a longer value makes the query fail rather than return a cut
// text. A property that exists but is empty succeeds with an empty `value`, so callers that need
// text must test for it.
bool ProductProperty(const WCHAR* product, const char16_t* property, DWORD chars, std::u16string& value) {
    std::u16string buffer(chars, u'\0');
    DWORD length = chars;
    if (MsiGetProductInfoW(product, property, buffer.data(), &length) != ERROR_SUCCESS) return false;
    value.assign(buffer.c_str());
    return true;
}

// Allocates with _wcsdup, hence the release with free; null when memory runs out.
WCHAR* Duplicate(const WCHAR* text) { return _wcsdup(text); }

// A feature that is only advertised or runs from source does not count.
bool FeatureIsLocal(const char16_t* product, const char16_t* feature) {
    return MsiQueryFeatureStateW(product, feature) == INSTALLSTATE_LOCAL;
}

bool HasRelatedProduct(const char16_t* upgradeCode) {
    WCHAR product[kProductCodeChars];
    return FirstRelatedProduct(upgradeCode, product);
}

}  // namespace

DWORD GetInstalledEdition() {
    DWORD edition = g_installedEdition.load(std::memory_order_relaxed);
    if (edition != 0) return edition;
    // The break below leaves only the inner list; the `edition == 0` test is what ends the outer
    // loop. Table order therefore decides when several products are installed: codes of editions 3
    // and 6 together give 3.
    for (size_t row = 0; row < kInstalledEditionRows && edition == 0; ++row) {
        for (const EditionEntry* entry = kInstalledEditionTable[row].entries; entry->productCode[0] != 0; ++entry) {
            if (MsiQueryProductStateW(entry->productCode) == INSTALLSTATE_DEFAULT) {
                edition = kInstalledEditionTable[row].edition;
                break;
            }
        }
    }
    // Relaxed order is enough because the number stands alone and announces no other data.
    if (edition != 0) g_installedEdition.store(edition, std::memory_order_relaxed);
    return edition;
}

DWORD GetEditionOfProductCode(const WCHAR* productCode) {
    if (productCode == nullptr) return 0;
    for (size_t row = 0; row < kInstalledEditionRows; ++row) {
        for (const EditionEntry* entry = kInstalledEditionTable[row].entries; entry->productCode[0] != 0; ++entry) {
            // Comparing only the length of the table's code ignores whatever follows the GUID in
            // `productCode`. The loop must stop before the "" entry, because a comparison of
            // length 0 would match every text.
            if (_wcsnicmp(productCode, entry->productCode, wcslen(entry->productCode)) == 0)
                return kInstalledEditionTable[row].edition;
        }
    }
    return 0;
}

// Compares the whole text, so characters after the GUID prevent a match here, unlike in
// GetEditionOfProductCode.
DWORD GetEditionOfUpgradeCode(const WCHAR* upgradeCode) {
    if (upgradeCode == nullptr) return 0;
    for (const UpgradeEdition& known : kUpgradeEditions)
        if (_wcsicmp(upgradeCode, known.upgradeCode) == 0) return known.edition;
    return 0;
}

int IsProductInstalled(const WCHAR* productCode) {
    return productCode != nullptr && MsiQueryProductStateW(productCode) == INSTALLSTATE_DEFAULT ? 1 : 0;
}

int IsUpgradeCodeComponentPresent(const WCHAR* upgradeCode) {
    WCHAR product[kProductCodeChars];
    std::u16string path;
    // The path itself is dropped; only the two checks behind it matter. `product` is read only
    // after the first call has filled it.
    return FirstRelatedProduct(upgradeCode, product) && LocalComponentFile(product, kClientComponent, path) ? 1 : 0;
}

int IsProductU1ComponentPresent() { return IsUpgradeCodeComponentPresent(kUpgradeU1); }
int IsProductU2ComponentPresent() { return IsUpgradeCodeComponentPresent(kUpgradeU2); }
int IsProductU3ComponentPresent() { return IsUpgradeCodeComponentPresent(kUpgradeU3); }
int IsProductU6ComponentPresent() { return IsUpgradeCodeComponentPresent(kUpgradeU6); }

int IsProductU1InstalledByCode() { return IsProductInstalled(kUpgradeU1); }

// A related product is enough here; no component or file is checked, as the ComponentPresent
// queries do.
int IsEdrInstalled() { return HasRelatedProduct(kUpgradeU4) ? 1 : 0; }

int GetEdrInstallFolder(WCHAR* out, DWORD capacity) {
    WCHAR product[kProductCodeChars];
    if (out == nullptr || capacity == 0 || !FirstRelatedProduct(kUpgradeU4, product)) return 0;
    std::u16string location;
    // An empty location counts as none and leads to the fallback. A recorded one is copied as it
    // stands, with no trailing backslash added.
    if (ProductProperty(product, u"InstallLocation", kInstallLocationChars, location) && !location.empty()) {
        CopyTruncated(out, capacity, location);
        return 1;
    }
    WCHAR programFiles[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles) != S_OK) return 0;
    // The fallback is a composed path; nothing here checks that the folder exists.
    CopyTruncated(out, capacity, std::u16string(programFiles) + u"\\Talmora\\KesvaEDR\\");
    return 1;
}

// The first answer holds until the process ends, so a feature added or removed later is not
// noticed.
int IsMonitorFeatureInstalled() {
    const int cached = g_monitorFeature.load(std::memory_order_relaxed);
    if (cached >= 0) return cached;
    const bool edition5 = HasRelatedProduct(kUpgradeU5);
    WCHAR product[kProductCodeChars];
    // Without a U1 product the state is set to absent, which makes the comparison below fail
    // without a feature query.
    const INSTALLSTATE feature = FirstRelatedProduct(kUpgradeU1, product)
                                     ? MsiQueryFeatureStateW(product, kMonitorFeature)
                                     : INSTALLSTATE_ABSENT;
    const int result = edition5 && feature == INSTALLSTATE_LOCAL ? 1 : 0;
    g_monitorFeature.store(result, std::memory_order_relaxed);
    return result;
}

// When there is no such product `*out` is left as it was, so the caller must look at the result
// before using or freeing it.
int GetEdition5ProductCode(WCHAR** out) {
    WCHAR product[kProductCodeChars];
    if (out == nullptr || !FirstRelatedProduct(kUpgradeU5, product)) return 0;
    *out = Duplicate(product);
    return *out != nullptr ? 1 : 0;
}

int GetInstalledClientProductCode(WCHAR** out) {
    if (out == nullptr) return 0;
    // The client's codes in the order of their texts.
    for (const char16_t* upgrade : {kUpgradeU3, kUpgradeU1, kUpgradeU2}) {
        WCHAR product[kProductCodeChars];
        if (!FirstRelatedProduct(upgrade, product)) continue;
        *out = Duplicate(product);
        // A failed copy ends the search with 0; the next upgrade code is not tried.
        return *out != nullptr ? 1 : 0;
    }
    return 0;
}

int GetClientInstallFolder(WCHAR* out, DWORD capacity) {
    if (out == nullptr) return 0;
    std::u16string path;
    bool found = false;
    for (const char16_t* upgrade : kClientUpgradeCodes) {
        WCHAR product[kProductCodeChars];
        // Both conditions must hold for the same product; one that is registered but lacks the
        // client file is passed over for the next code.
        if (FirstRelatedProduct(upgrade, product) && LocalComponentFile(product, kClientComponent, path)) {
            found = true;
            break;
        }
    }
    if (!found) return 0;
    const size_t slash = path.rfind(u'\\');
    // Cuts the file name and keeps the backslash: "C:\A\b.exe" becomes "C:\A\", 5 characters,
    // which needs a capacity of 6.
    if (slash != std::u16string::npos) path.resize(slash + 1);
    // Refuses instead of cutting, since a shortened folder would name another place. It also keeps
    // capacity 0 away from CopyTruncated.
    if (path.size() + 1 > capacity) return 0;
    CopyTruncated(out, capacity, path);
    return 1;
}

int GetClientVersionString(WCHAR* out, DWORD capacity) {
    if (out == nullptr || capacity == 0) return 0;
    for (const char16_t* upgrade : kClientUpgradeCodes) {
        WCHAR product[kProductCodeChars];
        std::u16string version;
        // A product whose version cannot be read does not end the search.
        if (FirstRelatedProduct(upgrade, product) && ProductProperty(product, u"VersionString", kVersionChars, version)) {
            CopyTruncated(out, capacity, version);
            return 1;
        }
    }
    return 0;
}

int GetClientVersion(DWORD* major, DWORD* minor, DWORD* build, DWORD* revision) {
    WCHAR version[kVersionChars] = {};
    if (!GetClientVersionString(version, kVersionChars)) return 0;
    DWORD parts[4] = {};
    const WCHAR* part = version;
    for (DWORD& number : parts) {
        // _wtol stops at the dot. "7.4.1" has no dot after the 1, so the loop ends there and the
        // fourth number stays 0; anything after a fourth number is ignored.
        number = static_cast<DWORD>(_wtol(part));
        const WCHAR* dot = wcschr(part, u'.');
        if (dot == nullptr) break;
        part = dot + 1;
    }
    DWORD* outputs[4] = {major, minor, build, revision};
    // The outputs are written even when the major number is 0 and the result is 0; they stay
    // untouched only when no version text was found.
    for (int i = 0; i < 4; ++i)
        if (outputs[i] != nullptr) *outputs[i] = parts[i];
    return parts[0] != 0 ? 1 : 0;
}

int FindInstalledComponentPath(const WCHAR* componentId, WCHAR** out) {
    if (out != nullptr) *out = nullptr;
    if (componentId == nullptr) return 0;
    for (size_t row = 0; row < kInstalledEditionRows; ++row) {
        for (const EditionEntry* entry = kInstalledEditionTable[row].entries; entry->productCode[0] != 0; ++entry) {
            std::u16string path;
            // The component must belong to an installed product; if its file is missing, the
            // search moves on to the next table entry.
            if (MsiQueryProductStateW(entry->productCode) != INSTALLSTATE_DEFAULT ||
                !LocalComponentFile(entry->productCode, componentId, path))
                continue;
            // With a null `out` the call is a plain test for presence.
            if (out != nullptr) {
                *out = Duplicate(path.c_str());
                if (*out == nullptr) return 0;
            }
            return 1;
        }
    }
    return 0;
}

int IsEdition6Installed() {
    return IsProductInstalled(kEdition6ProductA) || IsProductInstalled(kEdition6ProductB) ? 1 : 0;
}

int IsProductXInstalled() { return IsProductInstalled(kProductX); }

int IsAntivirusFeatureInstalled() {
    // An installed edition 7 settles the answer alone: if its feature is not local, the edition 6
    // product is not asked.
    if (IsProductInstalled(kEdition7Product)) return FeatureIsLocal(kEdition7Product, kAntivirusFeature) ? 1 : 0;
    if (IsProductInstalled(kEdition6ProductB)) return FeatureIsLocal(kEdition6ProductB, kAntivirusFeature) ? 1 : 0;
    return 0;
}

int IsProductU6Installed() { return HasRelatedProduct(kUpgradeU6) ? 1 : 0; }
int IsProductU7Installed() { return HasRelatedProduct(kUpgradeU7) ? 1 : 0; }
