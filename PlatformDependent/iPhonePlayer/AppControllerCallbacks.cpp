// The shell's controller callbacks, sent to the application delegate (the application
// controller) as messages; without a delegate that answers, the shell's own handling of graphics
// ready and present runs (displays' surfaces and their present).
#include "Kits/ObjC/Class.h"
#include "Kits/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/GfxDevice/AppControllerCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
kits::objc::Object* AppControllerAnswering(const char* selector)
{
    UIApplication* application = UIApplication::sharedApplication();
    kits::objc::Object* controller = application ? application->delegate() : nullptr;
    return controller != nullptr && controller->respondsToSelector(selector) ? controller : nullptr;
}
}

void AppControllerGfxInited()
{
    if (kits::objc::Object* controller = AppControllerAnswering("callbackGfxInited"))
        kits::objc::objc_msgSend<void>(controller, "callbackGfxInited");
    else
        ShellGfxInited();
}

void AppControllerPresent(const KestuFrameStats* stats)
{
    if (kits::objc::Object* controller = AppControllerAnswering("callbackPresent:"))
        kits::objc::objc_msgSend<void>(controller, "callbackPresent:", stats);
    else
        ShellPresent();
}

void AppControllerFramerateChange(int32_t framesPerSecond)
{
    if (kits::objc::Object* controller = AppControllerAnswering("callbackFramerateChange:"))
        kits::objc::objc_msgSend<void>(controller, "callbackFramerateChange:", framesPerSecond);
}

void AppControllerQuit()
{
    RequestProcessExit(0);
}
