// The data-protection keys: one for the machine, one per user, generated on first use and kept as files
// under the root.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace standin::dpapi {

inline constexpr size_t kKeySize = 32;
using Key = std::array<unsigned char, kKeySize>;

enum class Scope : unsigned char { User = 0, Machine = 1 };

// The key of a scope: the machine's, or that of the user the calling thread acts as. Created when it does
// not exist yet (a temporary file linked into place; the loser of a race reads the winner's key). Nothing
// when it can be neither read nor made.
std::optional<Key> KeyOf(Scope scope);

}  // namespace standin::dpapi
