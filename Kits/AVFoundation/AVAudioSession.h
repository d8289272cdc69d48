// The application's audio session: the category and activation are recorded (nothing plays
// through the platform here; the engine's mixer has its own output).
#pragma once
#include <string>
#include "Kits/Foundation/NSObject.h"

extern const char* const AVAudioSessionCategoryAmbient;
extern const char* const AVAudioSessionCategorySoloAmbient;
extern const char* const AVAudioSessionCategoryPlayback;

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
