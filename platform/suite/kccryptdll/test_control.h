// Test control of the crypt library stand-in. The FIPS switch is shared through the root; the failure
// hooks hold for the calling process only.
#pragma once

namespace standin::kccryptdll {

// Turns the crypt library's FIPS switch on or off for every process of the root. False when the setting
// cannot be written.
bool SetFipsMode(bool on);

// From now on KccFipsIsFipsModeEnabled returns -1 (or again reads the switch).
void FailFipsQuery(bool fail);

// From now on KccGetRandomBytes returns -1 without touching the buffer (or again works).
void FailRandomBytes(bool fail);

// Calls of KccGetRandomBytes in this process so far, failed ones included.
int RandomBytesCalls();

}  // namespace standin::kccryptdll
