// The suite's crypt library, as this library calls it: its own FIPS switch and its random source.
//
// KccFipsIsFipsModeEnabled answers 1 when the crypt library's FIPS switch is on, 0 when it is off, and
// -1 when the switch cannot be read (a caller that tests for 0 then takes the FIPS side). The switch is a
// setting under the stand-in root, shared by every process of the root ("suite/kccryptdll/fips_mode": the
// text "1" means on; absent or anything else means off).
// KccGetRandomBytes fills the buffer from the kernel (getrandom) and returns 0, or a negative value with
// nothing promised about the buffer.
// Tests make either call fail through test_control.h.
#pragma once

#include "platform/win32/types.h"

extern "C" {
int KccFipsIsFipsModeEnabled();
int KccGetRandomBytes(unsigned char* buffer, int length);
}
