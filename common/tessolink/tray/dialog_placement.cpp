/*
 * Applies one rule to each axis separately, first clamping at 0 and then at the screen's end.
 */
#include "common/tessolink/tray/dialog_placement.h"

namespace tessolink::tray {

namespace {

constexpr LONG kEdgeGap = 5;

LONG Place(LONG desktopEnd, LONG screenSize, LONG size) {
    LONG start = desktopEnd - size - kEdgeGap;
    // Size 2000 on a 1920 screen: -85 becomes 0, then -80.
    if (start < 0) start = 0;
    if (start + size > screenSize) start = screenSize - size;
    return start;
}

}  // namespace

DialogPosition PlaceBottomRight(const DesktopRect& desktop, LONG screenWidth, LONG screenHeight, LONG width,
                                LONG height) {
    return {Place(desktop.right, screenWidth, width), Place(desktop.bottom, screenHeight, height)};
}

}  // namespace tessolink::tray
