// The simulated device as the game's C# tests steer it (exported by the test host): the screen
// size, the idle-timer flag the screen's sleep setting drives, and the store's review switch with
// the count of reviews asked for.
#include "Kits/Sim/SimConfig.h"
#include "Kits/StoreKit/SKStoreReviewController.h"
#include "Kits/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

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

__attribute__((visibility("default"))) int32_t KestuGameHostStoreReviewRequests()
{
    return SKStoreReviewController::requestCount();
}
}
