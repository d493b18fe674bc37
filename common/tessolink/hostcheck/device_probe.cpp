/*
 * Tests for a device by opening its name in the device namespace, "KMON" becoming "\\.\KMON"; a
 * device that refuses the open also counts as absent.
 */
#include "common/tessolink/hostcheck/scoped_system.h"
#include "common/tessolink/hostcheck/security_center.h"
#include "platform/crt/printf.h"
#include "platform/win32/files.h"

int DeviceExists(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    char path[256] = {};
    _snprintf_s(path, sizeof path, _TRUNCATE, "\\\\.\\%s", name);
    const tessolink::hostcheck::OwnedHandle device(
        CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return device.Valid() ? 1 : 0;
}
