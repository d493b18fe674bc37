// The calling thread acts as an administrator of the machine for the scope (the tests' own identity is a
// plain user, who may not write below HKLM).
#pragma once

#include "platform/win32/types.h"

namespace cryptotest {

class AsAdministrator {
public:
    AsAdministrator();
    ~AsAdministrator();
    AsAdministrator(const AsAdministrator&) = delete;
    AsAdministrator& operator=(const AsAdministrator&) = delete;

private:
    HANDLE token_ = nullptr;
};

}  // namespace cryptotest
