// The engine's side of the plain functions the shell calls (main thread): start-up and
// shutdown, pause and focus, the rendering-interface list, screen and orientation requests,
// the display list, the deferred shell requests and the player settings the shell reads. The
// per-frame entries are in EngineFrame.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/Foundation/NSString.h"
#include "Kits/UIKit/UIView.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/BasicString.h"

constexpr int kMaxDisplays = 8;

// One entry of the engine's display list; a null screen marks a free entry.
struct DisplayDeviceInfo
{
    void* screen;
    int32_t renderingWidth; // filled on demand
    int32_t renderingHeight;
};

// Starts the engine's uptime clock: the first call in main.
void KestuStartUptimeClock();

// Start-up and shutdown, in this order, after the banner, boot configuration and
// RuntimeInitialize (InitializeEngineRuntime, Runtime/Application/InitializeEngineRuntime.h).
// A failing step prints "   %s\n" with its message and exits the process with status 1.
// The managed runtime from "<bundle>/Data/Managed" ("Ravlik intialization failed"), the
// asset-catalogue file system, then start-up stage 1 on "<bundle>/Data" ("engine intialization
// failed"); then the player settings' auto-rotation orientations and default orientation (4
// requests auto-rotation).
void KestuStartEngineWithoutGraphics(const char* bundlePath);
// The graphics device ("gfx device intialization failed"), then start-up stage 2 ("gfx
// intialization failed").
void KestuStartEngineGraphics();
// Publishes the display list, then loads "level0": at once when the splash screen is off,
// else in the background with its scene activation withheld; starts the frame statistics.
// A first scene that cannot be loaded ends the process like a failing start-up step ("first
// scene load failed", KestuFirstSceneFailed), at once or when the background load completes.
void KestuStartFirstScene();
void KestuFirstSceneFailed();
// ShutdownPlayer, the displays' engine surfaces, the graphics device, then RuntimeCleanup.
void KestuShutdownEngine();

// Focus, pause and memory (application delegate).
void KestuApplyFocus(int focus);
void KestuReceivedMemoryWarning();
// Sends "OnApplicationPause" unless the resign or resume path queued it, then pauses (2) or
// resumes (0) the player and synchronises the player preferences.
void KestuPause(int pause);
bool KestuIsPaused();
// Before resigning: queues the pause message for the extra frame the shell renders.
void KestuPrepareResign();
// On becoming active: queues the resume message for the first frame after resuming.
void KestuPrepareResume();

// The build settings' rendering interfaces (8, 11, 16) as the shell's codes (2, 3, 4), at most
// capacity of them; answers the count, and writes the single value 2 when none is known.
int KestuListRenderingAPIs(int capacity, int32_t* apis);
// The same over a given list of build codes.
int MapRenderingAPIs(const int32_t* list, size_t count, int capacity, int32_t* apis);

struct RenderSurfaceBase;
// Makes a display's surfaces the device's back buffer and active target and sets the screen
// size from the colour surface; takes the device's thread ownership when another thread has it.
void KestuSetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The OpenGL ES layer: records the shell's framebuffer of a surface pair in the active
// context's state; binds a framebuffer through the cache (index 0 draw, 1 read; straight to GL
// before the device's call layer exists); makes the engine's state of a context current (the
// context's handle; null: none); unbinds a texture from every unit.
void KestuRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
void KestuBindGLESFramebuffer(int32_t index, uint32_t framebuffer);
void KestuSetGLESContextState(void* contextHandle);
void KestuUnbindGLESTexture(uint32_t texture);
// The context is gone: its framebuffer records go with it.
void KestuForgetGLESContextState(void* contextHandle);

// Screen, orientation and resolution (values of the screen manager's screen state).
void KestuGetSystemResolution(int32_t* width, int32_t* height);
// Per axis, the requested rendering size when positive, else the screen size.
void KestuGetRenderingResolution(int32_t* width, int32_t* height);
int32_t KestuSetScreenSizeAndOrientation(int32_t width, int32_t height, int32_t orientation);
void KestuSetSafeArea(float x, float y, float width, float height);
int32_t KestuGetRequestedOrientation();
// True without a screen manager.
bool KestuIsOrientationEnabled(int32_t orientation);
bool KestuHasOrientationRequest();
bool KestuIsAutorotationRequested();
bool KestuHasAutorotationSettingsChange();
void KestuClearOrientationRequests();
// Waits for the graphics device to finish its work (before the interface rotates).
void KestuFinishRendering();
// The content scale of a screen's views under fixed-DPI resolution scaling, -1 when it does not
// apply (other mode, no target density, or a screen no denser than the target).
float KestuComputeScreenScale(void* screen);
// The same rule over given values.
float ComputeScreenScale(int32_t scalingMode, int32_t targetPixelDensity, float fixedDPIFactor, float dpi, float nativeScale);
// Always display 0 at (0, 0).
int KestuDisplayManager_RelativeMouseAt(float x, float y, int32_t* display, float* relativeX, float* relativeY);

// The shell's screens, main screen first: keeps at most 8, each in the entry it already had
// (a new screen takes the first free entry), frees the entries of screens no longer given and
// raises the display-list-changed platform event.
void KestuUpdateDisplayList(void** screens, int count);
// GetDisplayCount (Runtime/Input/ScreenManager.h) counts the entries, free ones included; the
// screen of an entry (null when free).
void* GetDisplayScreen(int index);
// The entry, null for an index out of the list or a free entry; its rendering size is read from
// the shell once after each stale mark.
DisplayDeviceInfo* GetDisplayDeviceInfo(int index);
// The screen's rendering size is read again on next use; nothing for a screen not listed.
void KestuMarkDisplayResolutionStale(void* screen);
// Hands the display list to the scripts (KestuEngine.Display.RecreateDisplayList).
void KestuPublishDisplayList();
// The list changed: publish it, then KestuEngine.Display.FireDisplaysUpdated.
void KestuDisplayListChanged();

// The player's target frame rate for the display link: 30 while it is below 1 (not set).
int KestuGetTargetFrameRate();

// Delivers the deferred shell requests: a pending keyboard show request.
void KestuFlushDeferredEvents();

// Device and application texts the shell answers, kept for the life of the process.
const char* KestuGetVendorIdentifier();
const char* KestuGetSystemName();
const char* KestuGetSystemVersion();
// The Info.plist value "UILaunchStoryboardName", null when absent.
const char* KestuGetLaunchStoryboardName();

// Foundation helpers: an engine string of a platform string (nil gives an empty one); a new
// mutable dictionary; a string value set for a string key.
basic_string KestuStringFromNSString(const NSString* text);
kits::Ref<NSMutableDictionary> KestuNewMutableDictionary();
void KestuDictionarySetString(NSMutableDictionary* dictionary, const basic_string& key, const basic_string& value);

// Player settings the shell reads.
int32_t KestuGetAccelerometerFrequency();
bool KestuUsesCustomBackgroundBehavior();
// True without player settings.
bool KestuUsesOSAutorotation();
// The input manager's key code of a key name; 0 for an empty or unknown name.
int32_t KestuKeyCodeFromName(const char* name);
// Joystick and key input from the shell: an axis value, a key of the legacy input (unless it is
// switched off), a hardware key (the new input's keyboard first, then as a key), and the text
// of a key command to the new input's keyboard.
void KestuSetJoystickAxis(int32_t joystick, int32_t axis, float value);
// Motion samples from the shell's sensor polls: an accelerometer sample into the acceleration
// event queue, and the gyroscope and device-motion values into the gyroscope state.
void KestuReportAcceleration(float x, float y, float z, double timestamp);
void KestuReportGyroRotationRate(float x, float y, float z);
void KestuReportGyroRotationRateUnbiased(float x, float y, float z);
void KestuReportGravity(float x, float y, float z);
void KestuReportUserAcceleration(float x, float y, float z);
void KestuReportAttitude(float x, float y, float z, float w);
void KestuSetKeyState(int32_t key, bool pressed);
void KestuSetHardwareKeyState(int32_t key, bool pressed);
void KestuSendKeyCommandText(const class UIKeyCommand* command);
// Installs the console-line hook of the log.
void KestuSetConsoleHook(ConsoleHook hook);
bool KestuHideHomeButton();
bool KestuDeferSystemGesturesTop();
bool KestuDeferSystemGesturesLeft();
bool KestuDeferSystemGesturesBottom();
bool KestuDeferSystemGesturesRight();

// Touches from the main view's four touch callbacks: each hands its touches and the event's full
// set to the touch table (AddTouchEvent); the phase is each touch's own.
void KestuTouchesBeganWithEvent(const UITouchSet& touches, UIEvent* event);
void KestuTouchesMovedWithEvent(const UITouchSet& touches, UIEvent* event);
void KestuTouchesEndedWithEvent(const UITouchSet& touches, UIEvent* event);
void KestuTouchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event);
// SetViewTouchProcessing: policy 0 ignores the view's touches, 1 maps them into the main view.
void KestuSetViewTouchProcessing(UIView* view, int policy);
