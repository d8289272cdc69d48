// The internal calls of the platform queries, the persistent data folder, the store-review
// request, the full-screen movie, the clipboard and the managed unhandled-exception handler's
// native side.
#include "Kits/System/ProcessHooks.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/File/PersistentDataPath.h"
#include "PlatformDependent/iPhonePlayer/PlatformBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int32_t Application_get_platform()
{
    return systeminfo::GetRuntimePlatform();
}

ScriptingStringPtr Application_get_persistentDataPath()
{
    const basic_string path = GetPersistentDataPath();
    return ScriptingStringNewLen(path.c_str(), path.size());
}

int32_t Application_get_systemLanguage()
{
    return systeminfo::GetSystemLanguage();
}

int32_t SystemInfo_GetOperatingSystemFamily()
{
    return systeminfo::GetOperatingSystemFamily();
}

bool Device_RequestStoreReview()
{
    return RequestStoreReview();
}

// A path without a scheme is the application's file: absolute, or in its Data folder.
bool Handheld_PlayFullScreenMovie_Injected(ScriptingStringPtr path, const ColorRGBAf* bgColor, int32_t controlMode, int32_t scalingMode)
{
    const basic_string text = ScriptingStringToUTF8(path);
    if (text.empty() || bgColor == nullptr)
        return false;
    const basic_string target = HasURLScheme(text.c_str()) || text[0] == '/' ? text : AppendPathName(AppendPathName(GetBundlePath(), "Data"), text);
    return PlayFullScreenMovie(target.c_str(), bgColor->r, bgColor->g, bgColor->b, bgColor->a, controlMode, scalingMode);
}

ScriptingStringPtr GUIUtility_get_systemCopyBuffer()
{
    const basic_string text = GetClipboardText();
    return ScriptingStringNewLen(text.c_str(), text.size());
}

void GUIUtility_set_systemCopyBuffer(ScriptingStringPtr value)
{
    SetClipboardText(ScriptingStringToUTF8(value));
}

// A display is the shell's screen object; nothing is written for a null one.
void Display_GetSystemExtImpl(void* screen, int32_t* width, int32_t* height)
{
    if (screen != nullptr)
        KestuDisplayManager_DisplaySystemResolution(screen, width, height);
}

void Display_GetRenderingExtImpl(void* screen, int32_t* width, int32_t* height)
{
    if (screen != nullptr)
        KestuDisplayManager_DisplayRenderingResolution(screen, width, height);
}

int32_t Display_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    int32_t display = 0;
    float rx = 0.0f;
    float ry = 0.0f;
    KestuDisplayManager_RelativeMouseAt(float(x), float(y), &display, &rx, &ry);
    *relativeX = int32_t(rx);
    *relativeY = int32_t(ry);
    return display;
}

void UnhandledExceptionHandler_iOSNativeUnhandledExceptionHandler(ScriptingStringPtr type, ScriptingStringPtr message, ScriptingStringPtr stackTrace)
{
    const basic_string typeText = ScriptingStringToUTF8(type);
    const basic_string messageText = ScriptingStringToUTF8(message);
    const basic_string stackTraceText = ScriptingStringToUTF8(stackTrace);
    HandleNativeUnhandledException(typeText.c_str(), messageText.c_str(), stackTraceText.c_str());
}
}

void HandleNativeUnhandledException(const char* type, const char* message, const char* stackTrace)
{
    if (!Thread::CurrentThreadIsMainThread())
        return;
    StoreManagedExceptionInfo(type, message, stackTrace);
    // Stops the process at once: the crash reporter records the abnormal termination.
    kits::system::Trap();
}

void RegisterPlatformServicesBindings()
{
    ScriptingAddInternalCall("KestuEngine.Application::get_platform", reinterpret_cast<const void*>(&Application_get_platform));
    ScriptingAddInternalCall("KestuEngine.Application::get_persistentDataPath", reinterpret_cast<const void*>(&Application_get_persistentDataPath));
    ScriptingAddInternalCall("KestuEngine.Application::get_systemLanguage", reinterpret_cast<const void*>(&Application_get_systemLanguage));
    ScriptingAddInternalCall("KestuEngine.SystemInfo::GetOperatingSystemFamily", reinterpret_cast<const void*>(&SystemInfo_GetOperatingSystemFamily));
    ScriptingAddInternalCall("KestuEngine.iOS.Device::RequestStoreReview", reinterpret_cast<const void*>(&Device_RequestStoreReview));
    ScriptingAddInternalCall("KestuEngine.Handheld::PlayFullScreenMovie_Injected", reinterpret_cast<const void*>(&Handheld_PlayFullScreenMovie_Injected));
    ScriptingAddInternalCall("KestuEngine.GUIUtility::get_systemCopyBuffer", reinterpret_cast<const void*>(&GUIUtility_get_systemCopyBuffer));
    ScriptingAddInternalCall("KestuEngine.GUIUtility::set_systemCopyBuffer", reinterpret_cast<const void*>(&GUIUtility_set_systemCopyBuffer));
    ScriptingAddInternalCall("KestuEngine.Display::GetSystemExtImpl", reinterpret_cast<const void*>(&Display_GetSystemExtImpl));
    ScriptingAddInternalCall("KestuEngine.Display::GetRenderingExtImpl", reinterpret_cast<const void*>(&Display_GetRenderingExtImpl));
    ScriptingAddInternalCall("KestuEngine.Display::RelativeMouseAtImpl", reinterpret_cast<const void*>(&Display_RelativeMouseAtImpl));
    ScriptingAddInternalCall("KestuEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler", reinterpret_cast<const void*>(&UnhandledExceptionHandler_iOSNativeUnhandledExceptionHandler));
}
