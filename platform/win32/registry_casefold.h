// Case folding of registry names.
//
// The registry compares key and value names without regard to case, unit by unit over UTF-16, and keeps
// the case they were stored with. The stand-in stores a folded copy of every name beside the stored one
// and compares and sorts through that copy, so that "Ä" matches "ä" and "Ключ" matches "КЛЮЧ" (SQLite's
// NOCASE folds ASCII only). Only the Basic Multilingual Plane folds; surrogate units stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace standin::registry {

// One run of the generated table: `count` units from `first`, `stride` apart, each folding to unit + delta.
struct FoldRun {
    uint16_t first;
    uint16_t count;
    uint8_t stride;
    int32_t delta;
};

extern const FoldRun kFoldRuns[];
extern const size_t kFoldRunCount;

char16_t FoldUnit(char16_t unit);
std::u16string FoldName(std::u16string_view name);

// True when two names are equal without regard to case.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

}  // namespace standin::registry
