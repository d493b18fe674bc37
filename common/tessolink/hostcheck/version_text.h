// Version texts ("6.1.7601", "10.0.19041.1"): ordered lists of 32-bit numbers, compared part by part, and
// version ranges "low-high" (either bound may be empty; a text without "-" is a lower bound only; bounds
// are inclusive). Texts are 8-bit in the ANSI code page. Pure functions.
#pragma once

#include <vector>

// Appends the numbers of `text` to `parts`: "." trimmed from both ends, runs of "." count as one, each
// part read as _wtol does (blanks and one sign allowed, digits up to the first other character, clamped to
// 32 bits). "" gives 0; "1..2" gives 1, 2; ".3." gives 3; "2a.5" gives 2, 5. A null text counts as empty.
// Always 1.
int ParseVersion(const char* text, std::vector<int>& parts);

// 1 when a > b, -1 when a < b, 0 when equal: parts compare as unsigned numbers (so "-1" is the largest),
// and the extra parts of the longer version count only when one of them is not 0.
int CompareVersions(const char* a, const char* b);

// 1 when `version` lies in `range`. An empty version lies in no range; an empty range holds only versions
// whose parts are all 0.
int IsVersionInRange(const char* version, const char* range);
