#include "Kits/AVFoundation/AVAudioSession.h"
#include "Kits/Sim/SimConfig.h"

const char* const AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const char* const AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
const char* const AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";

namespace
{
kits::Ref<AVAudioSession> s_Session;
}

KITS_OBJC_IMPLEMENT_CLASS(AVAudioSession, [](kits::objc::Class*) { kits::sim::AddResetHook([] { s_Session = nullptr; }); })

AVAudioSession* AVAudioSession::sharedInstance()
{
    if (!s_Session)
        s_Session = kits::New<AVAudioSession>();
    return s_Session.get();
}

bool AVAudioSession::setCategory(const char* category, std::string* error)
{
    if (error != nullptr)
        error->clear();
    if (category != nullptr)
        m_Category = category;
    return true;
}

bool AVAudioSession::setActive(bool active, std::string* error)
{
    if (error != nullptr)
        error->clear();
    m_Active = active;
    return true;
}
