// The compact text form of a host requirement: blank-separated tokens, each a type letter (case ignored)
// and an item. "A" and "F" items name an antivirus or firewall vendor code of the product tables, or
// "ALL" in the first item, followed by an optional version range for the product's running process; "O"
// items carry a three-character tag (only "ALL" in the first item means anything) followed by a range
// for the Windows version. Nothing is remembered between calls.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"

// Result bits of CheckProductRequirements.
inline constexpr int kRequirementsChecked = 0x0001;
inline constexpr int kAntivirusRequirementMet = 0x0010;
inline constexpr int kFirewallRequirementMet = 0x0100;
inline constexpr int kOsRequirementMet = 0x1000;
inline constexpr int kRequirementsUnparsable = 0x2221;
// ParseProductList's answer for an empty text or a token of another letter.
inline constexpr int kProductListInvalid = 5;

// Splits `text` into the three lists (items without their letter, in text order). 0 when parsed; 5 when
// the text is empty or blank, or at the first token of another letter (the lists keep what came before).
int ParseProductList(const char* text, std::vector<CStringW>& antivirus, std::vector<CStringW>& firewall,
                     std::vector<CStringW>& os);

// 1 when the Windows version lies in a range of the OS list (or the list is empty or begins with "ALL").
int CheckOsVersionList(const std::vector<CStringW>& os);

// kRequirementsChecked with a bit for each requirement met or absent, or kRequirementsUnparsable.
int CheckProductRequirements(const char* text);
