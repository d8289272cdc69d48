// The application's audio session: the category and activation are recorded (nothing plays
// through the platform here; the engine's mixer has its own output).
#pragma once
#include <string>
#include "Kits/Foundation/NSObject.h"

extern const char* const AVAudioSessionCategoryAmbient;
extern const char* const AVAudioSessionCategorySoloAmbient;
extern const char* const AVAudioSessionCategoryPlayback;
// Posted by the system when the audio route changes (nothing changes it here but a test); the
// user info holds the reason as a number under the key.
extern const char* const AVAudioSessionRouteChangeNotification;
extern const char* const AVAudioSessionRouteChangeReasonKey;
enum AVAudioSessionRouteChangeReason : NSUInteger
{
    AVAudioSessionRouteChangeReasonUnknown = 0,
    AVAudioSessionRouteChangeReasonNewDeviceAvailable = 1,
    AVAudioSessionRouteChangeReasonOldDeviceUnavailable = 2,
    AVAudioSessionRouteChangeReasonCategoryChange = 3,
};

class AVAudioSession : public NSObject
{
    KITS_OBJC_CLASS(AVAudioSession, NSObject)

public:
    static AVAudioSession* sharedInstance();

    // setCategory:error: / setActive:error: — true; the error text stays empty.
    bool setCategory(const char* category, std::string* error = nullptr);
    bool setActive(bool active, std::string* error = nullptr);
    const std::string& category() const { return m_Category; }
    bool isActive() const { return m_Active; }

private:
    std::string m_Category = "AVAudioSessionCategorySoloAmbient";
    bool m_Active = false;
};
