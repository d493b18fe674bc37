// UTF-8 copies of wide text for fixed fields of the tunnel service, cut to fit: the cut falls between
// whole code points, so a field never ends in half a character or half a surrogate pair. An unpaired
// surrogate becomes U+FFFD, as in every other conversion of the library.
#pragma once

#include <string>
#include <string_view>

#include "common/tessolink/runtime/export.h"
#include "common/tessolink/session/memory_wipe.h"

namespace tessolink::session {

// The UTF-8 form of `text` in at most limit - 1 bytes, dropping code points from the end until it fits;
// a limit of 0 or below leaves the text whole.
TESSOLINK_API std::string WideToUtf8Bounded(std::u16string_view text, int limit);

// The same, written into `buffer` (its old contents are wiped) with a terminating NUL, for texts that
// carry secrets: no intermediate copy is made. Null only when no memory is left.
TESSOLINK_API const char* WideToUtf8Bounded(HeapByteBuffer& buffer, std::u16string_view text, int limit);

}  // namespace tessolink::session
