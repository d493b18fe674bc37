/*
 * Asks the loader which module holds an object of this library, then cuts the file name off that
 * module's path.
 */
#include "common/tessolink/runtime/library_folder.h"

#include "platform/win32/errors.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_name.h"

namespace tessolink::runtime {
namespace {

// Any object of the library tells the loader which module holds it.
const char kAnchor = 0;

}  // namespace

std::string LibraryFolder() {
    HMODULE self = nullptr;
    // The reference count stays as it is, so there is no handle to release afterwards.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&kAnchor), &self)) {
        return {};
    }
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH) return {};
    const std::string file(path, length);
    const size_t slash = file.find_last_of('\\');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace tessolink::runtime
