#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"

IMPLEMENT_REGISTER_CLASS(AudioMixer, 240);
IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)

AudioMixer::~AudioMixer() = default;

namespace
{
bool AudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}
}

bool AudioMixer::EnsureInitialized() const
{
    // No mixer constant is read yet, so there is no runtime to build.
    return false;
}

void AudioMixer::ReportUninitialized() const
{
    if (!AudioDisabled())
        ErrorString("Mixer is not initialized");
}

// Without a runtime no parameter is exposed: every lookup ends at the initialization check.
bool AudioMixer::SetFloat(const char*, float)
{
    if (!EnsureInitialized())
        ReportUninitialized();
    return false;
}

bool AudioMixer::ClearFloat(const char*)
{
    if (!EnsureInitialized())
        ReportUninitialized();
    return false;
}

bool AudioMixer::GetFloat(const char*, float* value) const
{
    if (value != nullptr && !EnsureInitialized())
        ReportUninitialized();
    return false;
}
