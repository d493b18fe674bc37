// The installer functions over the data of msi_data.h.
#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/msi.h"
#include "platform/win32/msi_data.h"

namespace {

using standin::msi::CurrentData;
using standin::msi::FindProduct;
using standin::msi::FoldedGuid;
using standin::msi::IsGuidText;
using standin::msi::Product;

// The remaining states, INSTALLSTATE_ABSENT among them, leave a product out of the enumeration,
// although MsiQueryProductStateW still reports them.
bool IsRelated(const Product& product) {
    return product.state == INSTALLSTATE_DEFAULT || product.state == INSTALLSTATE_ADVERTISED;
}

// Copies `text` into a buffer of `*length` characters as the installer does: the whole text when it and
// its terminator fit, else as much as fits, terminated; `*length` becomes the text's length.
bool CopyOut(const std::u16string& text, LPWSTR buffer, DWORD* length) {
    // The capacity has to be saved first, because `*length` is both the input and the output and
    // is overwritten on the next line, even when the copy fails.
    const DWORD capacity = *length;
    *length = static_cast<DWORD>(text.size());
    if (buffer == nullptr) return capacity > text.size();
    if (capacity == 0) return false;
    // One place is kept for the terminator. With a capacity of 5, a text of 4 characters is copied
    // whole, while a text of 5 or 6 yields 4 characters, the terminator at index 4 and a false
    // result.
    const size_t copied = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), copied * sizeof(WCHAR));
    buffer[copied] = 0;
    return copied == text.size();
}

}  // namespace

extern "C" UINT MsiEnumRelatedProductsW(LPCWSTR upgradeCode, DWORD reserved, DWORD index, LPWSTR productCode) {
    if (reserved != 0 || productCode == nullptr || !IsGuidText(upgradeCode)) return ERROR_INVALID_PARAMETER;
    // The shared pointer pins one snapshot for the whole call, so a reload by another thread
    // cannot free the products being walked.
    const auto data = CurrentData();
    const std::string wanted = FoldedGuid(upgradeCode);
    DWORD seen = 0;
    for (const Product& product : data->products) {
        if (product.upgradeCode.empty() || FoldedGuid(product.upgradeCode) != wanted || !IsRelated(product)) continue;
        // `index` counts matches only, not list positions. If the first and third products match
        // and the second is absent, index 1 gives the third.
        if (seen++ != index) continue;
        // The fixed length is sound because ReadDocument admits only codes that pass IsGuidText:
        // 38 characters, plus the terminator that c_str() supplies.
        std::memcpy(productCode, product.code.c_str(), MSI_GUID_CHARS * sizeof(WCHAR));
        return ERROR_SUCCESS;
    }
    return ERROR_NO_MORE_ITEMS;
}

extern "C" INSTALLSTATE MsiQueryProductStateW(LPCWSTR productCode) {
    if (!IsGuidText(productCode)) return INSTALLSTATE_INVALIDARG;
    const auto data = CurrentData();
    const Product* product = FindProduct(*data, productCode);
    return product != nullptr ? product->state : INSTALLSTATE_UNKNOWN;
}

extern "C" INSTALLSTATE MsiQueryFeatureStateW(LPCWSTR productCode, LPCWSTR feature) {
    if (!IsGuidText(productCode) || feature == nullptr || feature[0] == 0) return INSTALLSTATE_INVALIDARG;
    const auto data = CurrentData();
    const Product* product = FindProduct(*data, productCode);
    if (product == nullptr) return INSTALLSTATE_UNKNOWN;
    // Feature names are map keys matched exactly, so a difference in case gives
    // INSTALLSTATE_UNKNOWN.
    auto found = product->features.find(feature);
    return found != product->features.end() ? found->second : INSTALLSTATE_UNKNOWN;
}

extern "C" INSTALLSTATE MsiGetComponentPathW(LPCWSTR productCode, LPCWSTR componentCode, LPWSTR path,
                                              DWORD* length) {
    if (!IsGuidText(productCode) || !IsGuidText(componentCode) || (path != nullptr && length == nullptr))
        return INSTALLSTATE_INVALIDARG;
    const auto data = CurrentData();
    const Product* product = FindProduct(*data, productCode);
    if (product == nullptr) return INSTALLSTATE_UNKNOWN;
    // Component keys were folded when the file was read, so the argument must go through the same
    // folding to match.
    auto found = product->components.find(FoldedGuid(componentCode));
    if (found == product->components.end()) return INSTALLSTATE_UNKNOWN;
    // With a null `path` this is a length query: `*length` receives the size and the component's
    // state is still returned.
    if (length != nullptr && !CopyOut(found->second.path, path, length) && path != nullptr)
        return INSTALLSTATE_MOREDATA;
    return found->second.state;
}

extern "C" UINT MsiGetProductInfoW(LPCWSTR productCode, LPCWSTR property, LPWSTR value, DWORD* length) {
    if (!IsGuidText(productCode) || property == nullptr || (value != nullptr && length == nullptr))
        return ERROR_INVALID_PARAMETER;
    const auto data = CurrentData();
    const Product* product = FindProduct(*data, productCode);
    // A product listed as absent is treated like an unlisted one here, whereas
    // MsiQueryFeatureStateW and MsiGetComponentPathW still look inside it.
    if (product == nullptr || product->state == INSTALLSTATE_ABSENT) return ERROR_UNKNOWN_PRODUCT;
    auto found = product->properties.find(property);
    if (found == product->properties.end()) return ERROR_UNKNOWN_PROPERTY;
    if (length == nullptr) return ERROR_SUCCESS;
    return CopyOut(found->second, value, length) || value == nullptr ? ERROR_SUCCESS : ERROR_MORE_DATA;
}
