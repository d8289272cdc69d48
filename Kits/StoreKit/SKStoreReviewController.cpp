#include "Kits/StoreKit/SKStoreReviewController.h"
#include <atomic>
#include "Kits/Sim/SimConfig.h"

namespace
{
std::atomic<int> s_RequestCount{0};

void SetUpClass(kits::objc::Class* cls)
{
    cls->setAvailability([] { return kits::sim::GetConfig().storeReviewAvailable && kits::sim::SystemVersionAtLeast(10, 3); });
    cls->setClassMethod("requestReview", std::any(std::function<void(kits::objc::Class*)>([](kits::objc::Class*) { SKStoreReviewController::requestReview(); })));
    kits::sim::AddResetHook([] { s_RequestCount.store(0); });
}
}

KITS_OBJC_IMPLEMENT_CLASS(SKStoreReviewController, &SetUpClass)

void SKStoreReviewController::requestReview()
{
    s_RequestCount.fetch_add(1);
}

int SKStoreReviewController::requestCount()
{
    return s_RequestCount.load();
}
