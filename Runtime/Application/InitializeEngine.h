// The engine core's two start-up stages and its shutdown, and the two optional pauses that let
// a developer attach a debugger. Main thread only.
#pragma once
#include "Runtime/Utilities/BootConfig.h"

// Shows "You can attach a native debugger now if you want" once per process when the boot
// option "wait-for-native-debugger" is set.
void OfferNativeDebuggerAttach();
// Shows "You can attach a managed debugger now if you want" once per process when the
// environment variable KESTU_GIVE_CHANCE_TO_ATTACH_DEBUGGER is set (to anything) or the boot
// option "wait-for-managed-debugger" is.
void OfferManagedDebuggerAttach();

// Everything that needs no graphics device: main thread, job system, batch-delete thread, the
// classes, the post-load order, the managed attribute manager, the async read manager, the
// messages, the manager classes, the modules, the screen manager, the classes' initialisation
// and the player core's loop systems. Always true.
bool InitializeEngineNoGraphics();
// Once the graphics device exists: prints "Initialize engine version: <version>", finishes the
// classes' set-up, registers the built-in resources and the sRGB write mode. A second call does
// nothing. Always true.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();
// Destroys every object and undoes both stages, stopping the job system's workers last.
void CleanupEngine();
// Undoes the graphics stage. Always true.
bool CleanupEngineGraphics();
// Every object, in passes: root game objects without the keep mark, then every root game
// object, then every non-manager object without the keep mark, then every non-manager object,
// then the managers of table slots 23 down to 1, then what is left (the player settings).
void DestroyAllObjects();

extern const BootConfig::Parameter<bool> g_WaitForNativeDebugger;
extern const BootConfig::Parameter<bool> g_WaitForManagedDebugger;
