// The engine's side of the plain functions the shell calls (main thread). This first version
// holds the uptime clock's start, the display list, the deferred shell requests and the player
// settings of the home indicator and system gestures; the rest of the interface joins it with
// the application shell.
#pragma once
#include <cstdint>
#include "Runtime/Input/ScreenManager.h"

constexpr int kMaxDisplays = 8;

// Starts the engine's uptime clock: the first call in main.
void KestuStartUptimeClock();

// Start-up and shutdown, in this order, after the banner, boot configuration and
// RuntimeInitialize (InitializeEngineRuntime, Runtime/Application/InitializeEngineRuntime.h).
// A failing step prints "   %s\n" with its message and exits the process with status 1.
// The managed runtime from "<bundle>/Data/Managed" ("Ravlik intialization failed"), the
// asset-catalogue file system, then start-up stage 1 on "<bundle>/Data" ("engine intialization
// failed").
void KestuStartEngineWithoutGraphics(const char* bundlePath);
// The graphics device ("gfx device intialization failed"), then start-up stage 2 ("gfx
// intialization failed").
void KestuStartEngineGraphics();
// Loads "level0" at once.
void KestuStartFirstScene();
// ShutdownPlayer, the graphics device's destruction, then RuntimeCleanup.
void KestuShutdownEngine();

// The shell's screens, main screen first: keeps at most 8, each in the entry it already had
// (a new screen takes the first free entry), frees the entries of screens no longer given and
// raises the display-list-changed platform event.
void KestuUpdateDisplayList(void** screens, int count);
// GetDisplayCount (Runtime/Input/ScreenManager.h) counts the entries, free ones included; the
// screen of an entry (null when free).
void* GetDisplayScreen(int index);
// Hands the display list to the scripts (KestuEngine.Display.RecreateDisplayList).
void KestuPublishDisplayList();
// The list changed: publish it, then KestuEngine.Display.FireDisplaysUpdated.
void KestuDisplayListChanged();

// The player's target frame rate for the display link: 30 while it is below 1 (not set).
int KestuGetTargetFrameRate();

// Delivers the deferred shell requests: a pending keyboard show request.
void KestuFlushDeferredEvents();

bool KestuHideHomeButton();
bool KestuDeferSystemGesturesTop();
bool KestuDeferSystemGesturesLeft();
bool KestuDeferSystemGesturesBottom();
bool KestuDeferSystemGesturesRight();
