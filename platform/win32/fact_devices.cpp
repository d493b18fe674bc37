// Devices of other drivers ("\\.\<name>"): a name the machine facts list as a device opens, as a device
// whose driver is present would; it takes no reads, writes or control codes (device_io.h). Any other
// name fails with ERROR_FILE_NOT_FOUND, as on a machine without that driver.
#include <memory>
#include <string>

#include "platform/com/machine_facts.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";

class FactDevice : public KernelObject {
public:
    const char* KindName() const override { return "device"; }
};

HANDLE OpenFactDevice(std::u16string_view path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD) {
    const std::u16string_view name = path.substr(kDevicePrefix.size());
    if (name.empty() || name.find_first_of(u"\\/") != std::u16string_view::npos ||
        !facts::DeviceExists(Utf16ToUtf8(name))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::make_shared<FactDevice>());
}

[[maybe_unused]] const bool kRegistered = (RegisterDeviceOpener(std::u16string(kDevicePrefix), &OpenFactDevice), true);

}  // namespace
}  // namespace standin
