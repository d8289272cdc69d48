// The small UIKit classes: pasteboard, application, screen and trait collection.
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIPasteboard.h"
#include "Kits/UIKit/UIScreen.h"

const char* const UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

namespace
{
kits::Ref<UIPasteboard> s_Pasteboard;
kits::Ref<UIApplication> s_Application;

void AddTraitMethods(kits::objc::Class* cls)
{
    kits::objc::class_addMethod<NSInteger>(cls, "forceTouchCapability", std::function<NSInteger(kits::objc::Object*)>([](kits::objc::Object* self) {
        return NSInteger(static_cast<UITraitCollection*>(self)->forceTouchCapability());
    }));
    kits::objc::class_addMethod<NSInteger>(cls, "displayGamut", std::function<NSInteger(kits::objc::Object*)>([](kits::objc::Object* self) {
        return NSInteger(static_cast<UITraitCollection*>(self)->displayGamut());
    }), [] { return kits::sim::SystemVersionAtLeast(10); });
}
}

KITS_OBJC_IMPLEMENT_CLASS(UIPasteboard, [](kits::objc::Class*) { kits::sim::AddResetHook([] { s_Pasteboard = nullptr; }); })
KITS_OBJC_IMPLEMENT_CLASS(UIApplication, [](kits::objc::Class*) { kits::sim::AddResetHook([] { s_Application = nullptr; }); })
KITS_OBJC_IMPLEMENT_CLASS(UITraitCollection, &AddTraitMethods)
KITS_OBJC_IMPLEMENT_CLASS(UIScreen, nullptr)

UIPasteboard* UIPasteboard::generalPasteboard()
{
    if (!s_Pasteboard)
        s_Pasteboard = kits::New<UIPasteboard>();
    return s_Pasteboard.get();
}

UIApplication* UIApplication::sharedApplication()
{
    if (!s_Application)
        s_Application = kits::New<UIApplication>();
    return s_Application.get();
}

UIForceTouchCapability UITraitCollection::forceTouchCapability() const
{
    return kits::sim::GetConfig().forceTouchAvailable ? UIForceTouchCapabilityAvailable : UIForceTouchCapabilityUnavailable;
}

UIDisplayGamut UITraitCollection::displayGamut() const
{
    return kits::sim::GetConfig().displayP3 ? UIDisplayGamutP3 : UIDisplayGamutSRGB;
}

UIScreen* UIScreen::mainScreen()
{
    static UIScreen* const s_MainScreen = new UIScreen();
    return s_MainScreen;
}

kits::Ref<UITraitCollection> UIScreen::traitCollection() const
{
    return kits::New<UITraitCollection>();
}
