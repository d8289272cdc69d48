// The simulated device as the game's C# tests steer it (exported by the test host): the screen
// size, the idle-timer flag the screen's sleep setting drives, the store's review switch with
// the count of reviews asked for, and the GUI's passes: an input event sent as the platform
// layer queues it, and a display's repaint.
#include "Kits/Sim/SimConfig.h"
#include "Kits/StoreKit/SKStoreReviewController.h"
#include "Kits/UIKit/UIApplication.h"
#include "Modules/IMGUI/GUIManager.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"

extern "C" {
__attribute__((visibility("default"))) void KestuGameHostSetScreenSize(int32_t width, int32_t height)
{
    SetScreenSize(width, height);
}

__attribute__((visibility("default"))) bool KestuGameHostIdleTimerDisabled()
{
    UIApplication* application = UIApplication::sharedApplication();
    return application != nullptr && application->isIdleTimerDisabled();
}

__attribute__((visibility("default"))) void KestuGameHostSetStoreReviewAvailable(bool available)
{
    kits::sim::GetConfig().storeReviewAvailable = available;
}

// The device's one preferred language ("fr-FR"); the system language is read once per process.
__attribute__((visibility("default"))) void KestuGameHostSetLanguage(const char* language)
{
    kits::sim::GetConfig().languages = {language != nullptr ? language : ""};
}

__attribute__((visibility("default"))) int32_t KestuGameHostStoreReviewRequests()
{
    return SKStoreReviewController::requestCount();
}

// Queues one input event of the type at the GUI point and sends the queue: a layout pass and the
// event's own for every behaviour that draws a GUI.
__attribute__((visibility("default"))) void KestuGameHostGuiEvent(int32_t type, float x, float y)
{
    InputEvent event(0);
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    GetGUIEventManager().QueueEvent(event);
    IMGUISendQueuedEvents();
    GetGUIEventManager().Clear();
}

// The main display's repaint: a layout pass and a repaint pass.
__attribute__((visibility("default"))) void KestuGameHostGuiRepaint()
{
    RepaintDisplayHook(0);
}
}
