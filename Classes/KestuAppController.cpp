// The application controller. This first version holds the store-review request; the life
// cycle joins it with the application shell.
#include "Kits/ObjC/Class.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

bool RequestStoreReview()
{
    kits::objc::Class* reviewController = kits::objc::NSClassFromString("SKStoreReviewController");
    if (reviewController == nullptr || !reviewController->respondsToSelector("requestReview"))
        return false;
    kits::objc::objc_msgSendClass<void>(reviewController, "requestReview");
    return true;
}
