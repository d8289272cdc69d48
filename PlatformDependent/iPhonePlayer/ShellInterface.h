// The services the application shell (Classes/) answers for the engine's iOS layer: device
// settings, folders, language and fonts, the clipboard, the store-review prompt and the
// on-screen keyboard. Declared here, implemented by the shell. Main thread unless noted.
// Strings answered as const char* are copies kept for the life of the process.
#pragma once
#include <cstdint>
#include "Kits/Foundation/NSString.h"
#include "Kits/UIKit/UIView.h"
#include "Runtime/Utilities/BasicString.h"

struct KestuFrameStats;
struct RenderSurfaceBase;

// Device settings and the model table.
const char* GetVendorIdentifier();
const char* GetSystemName();
const char* GetSystemVersion();
const char* GetDeviceModel();
int ProcessorCount();
int PhysicalMemoryMB();
int GetDeviceModelCode();
bool DeviceSupportsUpsideDown();
// Bit n set when orientation code n is possible.
int DeviceOrientationSupportMask();
bool DeviceSupportsStylus();
bool DisplayHasWideColorGamut();
float GetScreenDPI();

// Shell services.
const char* GetBundlePath();
const char* GetDocumentsPath();
const char* GetLibraryPath();
const char* GetCachesPath();
// Sets (exclude) or removes the file's backup attribute; true when the system call succeeded.
bool SetExcludedFromBackup(const char* path, bool exclude);
// The first preferred language, null while there is none.
const char* GetPreferredLanguage();
// Four font names, in matching order for the preferred language.
const char* const* FallbackFontNamesForLanguage();
basic_string GetClipboardText();
void SetClipboardText(const basic_string& text);
// Turns the gyroscope support and precise stylus touches off; main calls it first.
void ApplyShellInputDefaults();
// Whether a script exception ends the process: never here.
bool ScriptExceptionsAreFatal();

// True when the store-review prompt was requested, false where the system lacks it.
bool RequestStoreReview();

// A movie played full screen over the game (the shell's full-screen movie player), started on
// the next run-loop turn: url is an address with a scheme or an absolute path; control mode 0 to 3 (full, minimal,
// cancel on input, hidden), scaling mode 0 to 3 (none, aspect fit, aspect fill, fill). False
// when a movie is showing or asked for already, or the address is not one.
bool PlayFullScreenMovie(const char* url, float red, float green, float blue, float alpha, int32_t controlMode, int32_t scalingMode);

// The on-screen keyboard.
void KeyboardOpen(int keyboardType, int autocorrection, int multiline, int secure, int alert, const char* text, const char* placeholder, int characterLimit);
void KeyboardShow();
void KeyboardHide();
void KeyboardSetText(const char* text);
kits::Ref<NSString> KeyboardGetText();
bool KeyboardIsActive();
// 0 visible, 1 done, 2 cancelled, 3 lost focus.
int KeyboardGetStatus();
void KeyboardSetInputHidden(bool hidden);
void KeyboardSetCharacterLimit(int limit);
void KeyboardGetSelection(int32_t* location, int32_t* length);
void KeyboardSetSelection(int location, int length);

// The display manager (Classes/Kestu/DisplayManager.cpp).
// The main screen's highest refresh rate.
int32_t GetMainScreenMaxFramesPerSecond();
// The pixel size the engine renders a screen at (its bounds times its scale).
void KestuDisplayManager_DisplayRenderingResolution(void* screen, int32_t* width, int32_t* height);
// The screen's own pixel size.
void KestuDisplayManager_DisplaySystemResolution(void* screen, int32_t* width, int32_t* height);
// Releases the engine-side surfaces of every display at engine shutdown.
void DestroyDisplaysEngineSurfaces();

// The shell's main view (the application controller's KestuView), null before it exists; touches
// are positioned in it. Setting it makes another view the main view (a host without the
// controller's window, such as the platform tests).
UIView* AppControllerGetKestuView();
void AppControllerSetMainView(UIView* view);

// The graphics services of the shell's controller, display manager and Metal helper. The engine
// declares its own entry points for them (Runtime/Misc/AppControllerCallbacks.h and
// GfxDeviceMetal.h, same names and meanings); ShellGraphics.cpp implements those with these.
namespace shell
{
void AppControllerGfxInited();
void AppControllerPresent(const KestuFrameStats* stats);
void AppControllerFramerateChange(int32_t framesPerSecond);
void AppControllerQuit();
int32_t GetSelectedRenderingAPI();
void* GetRenderingAPIContextEAGL();
void MainDisplayInitRendering();
void* GetMainDisplayContextGLES();
void* GetMetalBundle();
void* GetMetalDevice();
void* GetMainDisplayCommandQueue();
void* GetMainDisplayDrawableCommandQueue();
RenderSurfaceBase* GetMainDisplayRenderColorBuffer();
RenderSurfaceBase* GetMainDisplayRenderDepthBuffer();
void StartDisplaysFrameRendering();
void EndDisplaysFrameRendering();
void* AcquireDrawableTexture(void* displaySurface);
void PatchMTLHeapDescriptorClass(void* heapDescriptorClass);
}
