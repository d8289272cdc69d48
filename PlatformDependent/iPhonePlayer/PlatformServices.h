// The engine's iOS services beyond the engine's own declarations (Runtime/Utilities/SystemInfo.h):
// the clock underneath GetTimeSinceStartup, the parsing helpers behind the cached answers, the
// two player settings the shell asks for, the pending platform events and the engine keyboard
// object's deferred show request. Main thread unless noted.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Application/PlayerCoreCallbacks.h"

// Seconds since the (simulated) boot on the monotonic clock; any thread.
double GetSystemUptime();

// Seconds since its first call, which answers 0; any thread (the base is set once, atomically).
class StartupClock
{
public:
    double SecondsSinceStart();

private:
    std::atomic<double> m_Base{-1.0};
};

// "%d.%d.%d" as major x 10000 + minor x 100 + patch, missing parts 0; 0 for no number.
int ParseOperatingSystemVersionNumber(const char* version);
// The physical memory rounded up to a power of two, divided by 4.
int EstimateGraphicsMemoryMBFor(int physicalMemoryMB);
// The engine's language code of a language string ("zh-Hant-TW" 41, "pt-BR" 28); 42 for none.
int LanguageCodeForLanguage(const char* language);
// The install mode (GetInstallMode) of a provisioning profile's bytes: the property list from
// "<?xml" to "</plist>" inside its signed container; 1 (store) when there is none.
int32_t ParseInstallMode(const char* bytes, size_t length);

// Player settings the shell reads (false / 0 without player settings).
bool GetHideHomeButton();
int GetDeferSystemGesturesMode();

// Pending platform events, raised by the shell's entry points outside the frame and delivered
// by the player-loop system "EarlyUpdate/DeliverIosPlatformEvents".
void SetDisplayListChangedPending();
void SetPauseMessagePending();
void SetResumeMessagePending();
bool IsPauseMessagePending();
bool IsResumeMessagePending();
// DeliverIosPlatformEvents (Runtime/Application/PlayerCoreCallbacks.h) delivers them in order:
// the display list, the pause message, the resume message.

// Set when a script opens the on-screen keyboard; KestuFlushDeferredEvents shows it.
void SetKeyboardShowRequested();
bool IsKeyboardShowRequested();
// Shows the keyboard when asked for and clears the request.
void FlushKeyboardShowRequest();

// Stores the managed exception that is about to end the process (type, message, stack trace)
// for the crash report.
void StoreManagedExceptionInfo(const char* type, const char* message, const char* stackTrace);
bool GetStoredManagedExceptionInfo(const char*& type, const char*& message, const char*& stackTrace);

// The managed unhandled-exception handler's native side: on the main thread stores the texts
// (StoreManagedExceptionInfo) and stops the process at once with an abnormal-termination signal
// (through the trap hook of Kits/System); on any other thread nothing.
void HandleNativeUnhandledException(const char* type, const char* message, const char* stackTrace);
