// Opening, creating, securing, closing and deleting keys.
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/reg_util_internal.h"

using reg_util::detail::WideArg;

namespace {

// Null stands for every failure, a missing key and a refused access alike, since the status code
// is dropped here. A handle that comes back belongs to the caller, who closes it with
// RegUtilCloseKey.
HKEY OpenWith(HKEY root, const WCHAR* path, REGSAM access) {
    HKEY key = nullptr;
    return RegOpenKeyExW(root, path, 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

// A key that already exists is opened instead. Options and attributes then have no effect, and as
// no disposition is asked for, the caller can't tell the two cases apart.
HKEY CreateWith(HKEY root, const WCHAR* path, REGSAM access, DWORD options, SECURITY_ATTRIBUTES* attributes) {
    HKEY key = nullptr;
    return RegCreateKeyExW(root, path, 0, nullptr, options, access, attributes, &key, nullptr) == ERROR_SUCCESS ? key
                                                                                                              : nullptr;
}

// The secured-key descriptor, converted at each use and freed by its owner.
class DefaultDescriptor {
public:
    // A constructor has no result to return, so a failed conversion shows as a null Get(), which
    // both users test before they go on.
    DefaultDescriptor() {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(reg_util::kSecuredKeySddl, SDDL_REVISION_1,
                                                                  &descriptor_, nullptr)) {
            descriptor_ = nullptr;
        }
    }
    // A copy would hold the same block, and the second destructor would free it again.
    DefaultDescriptor(const DefaultDescriptor&) = delete;
    DefaultDescriptor& operator=(const DefaultDescriptor&) = delete;
    // The conversion allocates with LocalAlloc, so LocalFree is the matching release; it accepts
    // the null of a failed conversion.
    ~DefaultDescriptor() { LocalFree(descriptor_); }
    PSECURITY_DESCRIPTOR Get() const { return descriptor_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

// Passes no access mask, unlike the forms below, so the system grants the most the caller is
// allowed. The tree walk opens its child keys through this function.
HKEY RegUtilOpenKey(HKEY root, const WCHAR* path) {
    HKEY key = nullptr;
    return RegOpenKeyW(root, path, &key) == ERROR_SUCCESS ? key : nullptr;
}

// The WideArg temporary lives until the end of the full expression, so its pointer stays valid for
// the whole call. The other narrow companions rely on the same lifetime.
HKEY RegUtilOpenKeyA(HKEY root, const char* path) { return RegUtilOpenKey(root, WideArg(path).Get()); }

HKEY RegUtilOpenKeyEx(HKEY root, const WCHAR* path) { return OpenWith(root, path, reg_util::kReadWrite64); }

HKEY RegUtilOpenKeyExA(HKEY root, const char* path) { return RegUtilOpenKeyEx(root, WideArg(path).Get()); }

HKEY RegUtilOpenKeyView32(HKEY root, const WCHAR* path, int readOnly) {
    return OpenWith(root, path, readOnly != 0 ? reg_util::kRead32 : reg_util::kReadWrite32);
}

HKEY RegUtilOpenKeyView32A(HKEY root, const char* path, int readOnly) {
    return RegUtilOpenKeyView32(root, WideArg(path).Get(), readOnly);
}

HKEY RegUtilOpenKeyView64(HKEY root, const WCHAR* path, int readOnly) {
    return OpenWith(root, path, readOnly != 0 ? reg_util::kRead64 : reg_util::kReadWrite64);
}

HKEY RegUtilOpenKeyView64A(HKEY root, const char* path, int readOnly) {
    return RegUtilOpenKeyView64(root, WideArg(path).Get(), readOnly);
}

// The descriptor is applied at each open, whatever DACL the key had before, and the handle is
// given out only once that has succeeded.
HKEY RegUtilOpenSecuredKey(HKEY root, const WCHAR* path, PSECURITY_DESCRIPTOR descriptor) {
    HKEY key = OpenWith(root, path, reg_util::kAll);
    if (key == nullptr) return nullptr;
    if (RegUtilSecureKey(key, descriptor) != ERROR_SUCCESS) {
        // The caller gets null and could not close the handle itself, so it would leak without
        // this.
        RegCloseKey(key);
        return nullptr;
    }
    return key;
}

HKEY RegUtilCreateKey(HKEY root, const WCHAR* path) {
    return CreateWith(root, path, reg_util::kReadWrite, REG_OPTION_NON_VOLATILE, nullptr);
}

HKEY RegUtilCreateKeyA(HKEY root, const char* path) { return RegUtilCreateKey(root, WideArg(path).Get()); }

HKEY RegUtilCreateKeyEx(HKEY root, const WCHAR* path) {
    return CreateWith(root, path, reg_util::kReadWrite64, REG_OPTION_NON_VOLATILE, nullptr);
}

HKEY RegUtilCreateKeyExA(HKEY root, const char* path) { return RegUtilCreateKeyEx(root, WideArg(path).Get()); }

HKEY RegUtilCreateKeyView32(HKEY root, const WCHAR* path) {
    return CreateWith(root, path, reg_util::kReadWrite32, REG_OPTION_NON_VOLATILE, nullptr);
}

HKEY RegUtilCreateKeyView32A(HKEY root, const char* path) {
    return RegUtilCreateKeyView32(root, WideArg(path).Get());
}

// A volatile key lives in memory and is gone once its hive is unloaded, for the machine hive at
// shutdown. An existing non-volatile key at this path stays as it is.
HKEY RegUtilCreateVolatileKey(HKEY root, const WCHAR* path) {
    return CreateWith(root, path, reg_util::kReadWrite, REG_OPTION_VOLATILE, nullptr);
}

HKEY RegUtilCreateVolatileKeyA(HKEY root, const char* path) {
    return RegUtilCreateVolatileKey(root, WideArg(path).Get());
}

HKEY RegUtilCreateSecuredKey(HKEY root, const WCHAR* path, SECURITY_ATTRIBUTES* attributes) {
    if (attributes != nullptr) return CreateWith(root, path, reg_util::kReadWrite64, REG_OPTION_NON_VOLATILE, attributes);
    // Must stay in scope until CreateWith returns, because the attributes below only point at its
    // descriptor.
    DefaultDescriptor descriptor;
    if (descriptor.Get() == nullptr) return nullptr;
    SECURITY_ATTRIBUTES defaults{sizeof(SECURITY_ATTRIBUTES), descriptor.Get(), FALSE};
    // On 64-bit Windows: 4 bytes of length, 4 of padding, 8 of pointer, 4 of BOOL and 4 of tail
    // padding. A 32-bit build would give 12 and stop here.
    static_assert(sizeof(SECURITY_ATTRIBUTES) == 24, "the record the key is created with");
    return CreateWith(root, path, reg_util::kReadWrite64, REG_OPTION_NON_VOLATILE, &defaults);
}

// Returns a Windows status, so 0 means success, the reverse of the 1-or-0 functions below. Only
// the DACL is written; an owner, group or SACL in the descriptor is ignored.
LONG RegUtilSecureKey(HKEY key, PSECURITY_DESCRIPTOR descriptor) {
    if (descriptor != nullptr) return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
    DefaultDescriptor defaults;
    // Read straight after the constructor's failed conversion, before another call can replace the
    // error code.
    if (defaults.Get() == nullptr) return static_cast<LONG>(GetLastError());
    return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, defaults.Get());
}

int RegUtilCloseKey(HKEY key) { return key != nullptr && RegCloseKey(key) == ERROR_SUCCESS ? 1 : 0; }

// RegDeleteKeyW refuses a key that still has subkeys; RegUtilDeleteTree removes those as well.
int RegUtilDeleteKey(HKEY root, const WCHAR* path) { return RegDeleteKeyW(root, path) == ERROR_SUCCESS ? 1 : 0; }

int RegUtilDeleteKeyA(HKEY root, const char* path) { return RegUtilDeleteKey(root, WideArg(path).Get()); }

int RegUtilDeleteTree(HKEY root, const WCHAR* path) { return SHDeleteKeyW(root, path) == ERROR_SUCCESS ? 1 : 0; }

// Converted as the other companions convert: a UTF-8 name passed to the ANSI call as it stands would name
// another key wherever the ANSI code page is not UTF-8.
int RegUtilDeleteTreeA(HKEY root, const char* path) { return RegUtilDeleteTree(root, WideArg(path).Get()); }
