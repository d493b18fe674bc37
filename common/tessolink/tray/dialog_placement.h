// Where the RSA new-PIN dialog goes: the bottom-right corner of the desktop, as a notification would sit.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::tray {

struct DesktopRect {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct DialogPosition {
    LONG x;
    LONG y;
};

// The top-left corner for a window of `width` x `height`: 5 pixels in from the desktop window's right
// and bottom edges, not below 0, and pulled back so that it ends on the screen's width and height
// (SM_CXSCREEN, SM_CYSCREEN). Only a window larger than the screen ends up with a negative coordinate.
DialogPosition PlaceBottomRight(const DesktopRect& desktop, LONG screenWidth, LONG screenHeight, LONG width,
                                LONG height);

}  // namespace tessolink::tray
