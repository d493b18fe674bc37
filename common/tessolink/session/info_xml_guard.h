// The limits the gateway's XML must keep before the XML reader sees it.
//
// TinyXML 1 parses nested elements by recursion, so a reply nested deeply enough would overflow the
// stack of the login thread. The depth is therefore measured first, by a scan that follows TinyXML's own
// way of splitting the text (where a tag, a quoted value, a comment or a multi-byte character begins and
// ends), without recursion and without building anything. Where TinyXML would stop with an error the scan
// may go on: only the text TinyXML actually walks can deepen its recursion.
#pragma once

#include <cstddef>

namespace tessolink::session {

inline constexpr size_t kInfoXmlMaxSize = 1024 * 1024;  // bytes, terminator not counted
inline constexpr int kInfoXmlMaxDepth = 64;             // elements nested in one another

// The deepest nesting of elements that TinyXML 1 can reach while parsing `text` (`size` bytes, followed
// by a NUL), under either of the encodings its detection may settle on. Never below the real depth.
int InfoXmlNestingBound(const char* text, size_t size);

// True when `text` (`size` bytes) is at most kInfoXmlMaxSize bytes and nests at most kInfoXmlMaxDepth
// elements deep.
bool InfoXmlWithinLimits(const char* text, size_t size);

}  // namespace tessolink::session
