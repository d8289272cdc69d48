// The store-review prompt. The class exists when the simulator says the store offers reviews
// (and from system version 10.3 on); a request is only counted.
#pragma once
#include "Kits/Foundation/NSObject.h"

class SKStoreReviewController : public NSObject
{
    KITS_OBJC_CLASS(SKStoreReviewController, NSObject)

public:
    // Also the class method "requestReview" (objc_msgSendClass).
    static void requestReview();
    // Requests made since the start or the last simulator reset.
    static int requestCount();
};
