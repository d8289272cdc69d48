// The internal calls of the store-review request, the clipboard and the managed
// unhandled-exception handler's native side.
#include "Kits/System/ProcessHooks.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Scripting/PlatformBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"

namespace
{
bool Device_RequestStoreReview()
{
    return RequestStoreReview();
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
    ScriptingAddInternalCall("KestuEngine.iOS.Device::RequestStoreReview", reinterpret_cast<const void*>(&Device_RequestStoreReview));
    ScriptingAddInternalCall("KestuEngine.GUIUtility::get_systemCopyBuffer", reinterpret_cast<const void*>(&GUIUtility_get_systemCopyBuffer));
    ScriptingAddInternalCall("KestuEngine.GUIUtility::set_systemCopyBuffer", reinterpret_cast<const void*>(&GUIUtility_set_systemCopyBuffer));
    ScriptingAddInternalCall("KestuEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler", reinterpret_cast<const void*>(&UnhandledExceptionHandler_iOSNativeUnhandledExceptionHandler));
}
