// The blocking "Debug" alert the engine's start-up shows to give a debugger time to attach. The
// platform layer (PlatformDependent/) implements it. Main thread only.
#pragma once

// Shows a "Debug" alert with the message and one "Ok" button, and returns once it has been
// dismissed, turning the main run loop meanwhile (the callback, when given, runs before each
// turn of a tenth of a second). Without a window of the application to present from, the
// alert comes in a window of its own, so a request at launch cannot wait forever.
void ShowAlertDialog(const char* message, void (*callback)());
