#include "PlatformDependent/iPhonePlayer/DeviceOrientation.h"
#include <memory>
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/UIKit/UIAlertController.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/PlatformBindings.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

int GetOrientation()
{
    UIDevice* device = UIDevice::currentDevice();
    if (!device->isGeneratingDeviceOrientationNotifications())
        device->beginGeneratingDeviceOrientationNotifications();
    return int(device->orientation());
}

void StopOrientationNotifications()
{
    UIDevice* device = UIDevice::currentDevice();
    if (device->isGeneratingDeviceOrientationNotifications())
        device->endGeneratingDeviceOrientationNotifications();
}

namespace
{
// The controller on top of the delegate window's root controller, or null when the delegate
// has no window in which a controller could be shown.
UIViewController* ApplicationPresenter()
{
    UIApplicationDelegate* delegate = UIApplication::sharedApplication()->delegate();
    UIWindow* window = delegate != nullptr ? delegate->window() : nullptr;
    UIViewController* controller = window != nullptr ? window->rootViewController() : nullptr;
    if (controller == nullptr || controller->view()->window() == nullptr)
        return nullptr;
    while (controller->presentedViewController() != nullptr)
        controller = controller->presentedViewController();
    return controller;
}

int Input_get_deviceOrientation()
{
    return GetOrientation();
}
}

void ShowAlertDialog(const char* message, void (*callback)())
{
    auto flag = std::make_shared<int>(-1);
    kits::Ref<UIAlertController> alert = UIAlertController::alertControllerWithTitle("Debug", message, UIAlertControllerStyleAlert);
    alert->addAction(UIAlertAction::actionWithTitle("Ok", UIAlertActionStyleDefault, [flag](UIAlertAction*) { *flag = 0; }).get());

    UIViewController* presenter = ApplicationPresenter();
    // Before launching made the window (a debugger pause at start-up) the alert brings its own.
    kits::Ref<UIWindow> alertWindow;
    if (presenter == nullptr)
    {
        alertWindow = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        alertWindow->setWindowLevel(UIWindowLevelAlert);
        alertWindow->setRootViewController(kits::New<UIViewController>().get());
        alertWindow->makeKeyAndVisible();
        presenter = alertWindow->rootViewController();
    }
    presenter->presentViewController(alert.get(), false, nullptr);

    while (*flag == -1)
    {
        if (callback != nullptr)
            callback();
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.1).get());
    }
    if (alertWindow)
    {
        alertWindow->setHidden(true);
        alertWindow->setRootViewController(nullptr);
    }
}

void RegisterDeviceOrientationBindings()
{
    ScriptingAddInternalCall("KestuEngine.Input::get_deviceOrientation", reinterpret_cast<const void*>(&Input_get_deviceOrientation));
}
