// The player's life on the engine side: the two start-up stages, the first scene, pause, focus,
// low memory, the quit sequence and the final shutdown. Main thread only.
#pragma once
#include <cstdint>

class AsyncOperation;

// Stage 1, before any graphics: the native-debugger pause, the data folder as the current
// folder, the persistent manager with the built-in resource remaps, the engine without
// graphics, the player data archive "data.kestu3d" when there is one, then the file
// "globalgamemanagers" ("No GlobalGameManagers file was found at %s, quitting player!\n") and its
// early managers ("PlayerInitEngineNoGraphics settings: %s\n"). False when the stage fails.
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder);
// "library/kestu default resources" from "<application folder>/Data/kestu default resources",
// and "resources/kestu_builtin_extra" from "Resources/kestu_builtin_extra".
void RegisterDefaultResourceFiles(const char* applicationFolder);
// Stage 2, once the graphics device exists: the engine graphics, the GPU check ("PlayerInitEngineGraphics:
// GPU not supported; %s\n"), the managed-debugger pause, the remaining global managers
// ("PlayerInitEngineGraphics: %s\n"), the built-in time parameters and the sRGB write mode.
bool PlayerInitEngineGraphics();

// The first scene: the scene manager starts from one empty active scene, the before-first-scene
// hooks run, then LoadFirstScene.
AsyncOperation* StartFirstSceneLoad(bool asynchronous);
// Resets the time manager's clocks and loads "level0" with "sharedassets0.assets" under the
// first path of the build settings' scene list. Synchronous: loaded at once, null. Otherwise
// the pending operation, of which the caller holds one reference.
AsyncOperation* LoadFirstScene(bool asynchronous);
// Once the first scene's load has completed: whether "level0" is loaded (a file that cannot be
// read fails the load).
bool IsFirstSceneLoaded();

// Player pause states.
constexpr int32_t kPlayerRunning = 0;
constexpr int32_t kPlayerPaused = 2;

// Pauses (2) or resumes (0): audio, director, the time manager's resume flag, the screen
// manager's cursor-lock pause bit, the input reset on resume, then the pause-changed hooks.
// Requests before the build settings are loaded, and repeated states, are dropped.
void SetPlayerPause(int32_t state);
int32_t GetPlayerPause();
void SetPlayerPauseState(int32_t state);
// Focus gained or lost: the screen manager's focus-lost bit, then (once the build settings are
// loaded and the focus changed) the input reset on loss, the scripts' InvokeFocusChanged and
// "OnApplicationFocus" to every active game object.
void SetPlayerFocus(bool focus);
bool GetPlayerFocus();
// The low-memory hooks, then the scripts' CallLowMemory.
void NotifyPlayerLowMemory();
// Tells the scripts the player quits (a script cannot refuse) and stops the player's services.
void RunPlayerQuitSequence();
// The quit sequence, the player-quit hooks, then the engine's shutdown in its fixed order.
void ShutdownPlayer();

// Lower-cases 'A' to 'Z' only, in place.
void ConvertToLowerCase(char* text);
