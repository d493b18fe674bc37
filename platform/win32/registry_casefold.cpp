/*
 * Folds names through one table with an entry for every 16-bit unit, built from the generated runs
 * on first use and then only read. Folding replaces units one for one, so a name keeps its length
 * and names of different length can be told apart at once.
 */
#include "platform/win32/registry_casefold.h"

#include <array>

namespace standin::registry {
namespace {

using FoldTable = std::array<char16_t, 0x10000>;

const FoldTable& Table() {
    static const FoldTable* table = [] {
        auto* built = new FoldTable;
        // Every unit first maps to itself, so units outside the runs stay unchanged.
        for (size_t unit = 0; unit < built->size(); ++unit) (*built)[unit] = static_cast<char16_t>(unit);
        for (size_t i = 0; i < kFoldRunCount; ++i) {
            const FoldRun& run = kFoldRuns[i];
            for (uint32_t k = 0; k < run.count; ++k) {
                // With first 10, stride 2 and count 3, a run covers units 10, 12 and 14.
                uint32_t unit = run.first + k * run.stride;
                (*built)[unit] = static_cast<char16_t>(static_cast<int32_t>(unit) + run.delta);
            }
        }
        return built;
    }();
    return *table;
}

}  // namespace

char16_t FoldUnit(char16_t unit) { return Table()[unit]; }

std::u16string FoldName(std::u16string_view name) {
    const FoldTable& table = Table();
    std::u16string folded(name);
    for (char16_t& unit : folded) unit = table[unit];
    return folded;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    const FoldTable& table = Table();
    for (size_t i = 0; i < a.size(); ++i) {
        if (table[a[i]] != table[b[i]]) return false;
    }
    return true;
}

}  // namespace standin::registry
