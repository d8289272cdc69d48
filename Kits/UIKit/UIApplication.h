// The application object. This first version holds the idle timer switch; the life cycle
// joins it with the application shell.
#pragma once
#include "Kits/Foundation/NSObject.h"

class UIApplication : public NSObject
{
    KITS_OBJC_CLASS(UIApplication, NSObject)

public:
    static UIApplication* sharedApplication();

    bool isIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

private:
    bool m_IdleTimerDisabled = false;
};

extern const char* const UIApplicationDidFinishLaunchingNotification;
extern const char* const UIApplicationDidBecomeActiveNotification;
extern const char* const UIApplicationWillResignActiveNotification;
extern const char* const UIApplicationDidEnterBackgroundNotification;
extern const char* const UIApplicationWillEnterForegroundNotification;
extern const char* const UIApplicationWillTerminateNotification;
