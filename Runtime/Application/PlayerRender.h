// The frame's rendering and present: every camera and overlay of every active display, then,
// when asked, the end of the device frame and the present.
#pragma once

// Renders the off-screen cameras, then each active display's cameras and overlays; with
// present also ends the device frame and presents. A device in the invalid state that cannot
// recover skips the rendering with a warning.
void PlayerRender(bool present);
// The device's end-of-frame housekeeping, then the present (projection inversion off first).
void PresentFrameNow();
