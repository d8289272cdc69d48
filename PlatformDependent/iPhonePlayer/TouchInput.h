// The platform side of the touch table (Runtime/Input/TouchTable.h holds what the engine reads):
// the shell's view hands every touch event here, on the main thread, between frames.
#pragma once
#include <cstdint>
#include "Kits/UIKit/UITouch.h"
#include "Runtime/Math/Vector2.h"

// One touch callback (began, moved, ended or cancelled: the phase is each touch's own) with the
// callback's touches and the event's full set. The new input backend, when it exists, sees the
// touches first; then the legacy table takes them, or, while it is off, they become mouse events
// in the input event queue.
void AddTouchEvent(const UITouchSet& touches, const UITouchSet& allTouches);

// Policy 0 ignores the view's touches, 1 positions them in the main view's coordinates; any
// other policy restores default processing.
void SetViewTouchProcessing(UIView* view, int policy);

// The legacy table's switch: off until the new input system's start step sets it.
void SetLegacyTouchTableEnabled(bool enabled);
bool IsLegacyTouchTableEnabled();
// The table's frame counter: 1 after a reset, advanced by every frame step while the table is on.
uint32_t GetTouchFrameCounter();

// Screen pixels of a point in the view's points, origin bottom left: (W·x / bounds width,
// H·(1 − y / bounds height)) with the screen manager's W and H. A null view gives (0, 0).
Vector2f TouchPointToScreen(CGPoint point, const UIView* view);
