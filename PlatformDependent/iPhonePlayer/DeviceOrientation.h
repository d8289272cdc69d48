// The device's physical orientation for scripts, and the blocking "Debug" alert the engine's
// start-up shows to give a debugger time to attach. Main thread only.
#pragma once
#include "Runtime/Utilities/AlertDialog.h"

// UIKit's device orientation (0 unknown, 1 portrait, 2 upside down, 3 landscape left,
// 4 landscape right, 5 face up, 6 face down). The first call turns orientation notifications
// on, so it may answer 0.
int GetOrientation();
// Turns orientation notifications off when they are on (the new input backend's shutdown).
void StopOrientationNotifications();
