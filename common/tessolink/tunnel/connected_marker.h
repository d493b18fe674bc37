// The named mutex that marks a connected tunnel. The session engine holds it for as long as a tunnel it
// brought up stays up, so that any process of the machine can tell a tunnel is connected without asking
// the tunnel service; its existence is the whole message.
#pragma once

namespace tessolink::tunnel {

inline constexpr const char16_t* kConnectedMarkerMutexName = u"Global\\{D5AC758E-2BCC-4F30-9FE1-2D24AF8E387D}";

}  // namespace tessolink::tunnel
