// The application life-cycle events a native plugin can listen to: an object answering any of
// the selectors didFinishLaunching:, didBecomeActive:, willResignActive:, didEnterBackground:,
// willEnterForeground:, willTerminate: (each with the NSNotification) is registered for the
// matching UIApplication notification.
#pragma once
#include "Kits/Foundation/NSNotificationCenter.h"

// Adds the object to the default notification centre as observer of each notification whose
// selector it answers, without a sender filter. The object is not retained.
void RegisterLifeCycleListener(NSObject* object);
