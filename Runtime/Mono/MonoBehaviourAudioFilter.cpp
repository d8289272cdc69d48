// The behaviour's side of script audio filters: the filter itself lives in the audio module and
// is reached through its interface.
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/AudioInterface.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Utilities/ModuleInterface.h"

AudioCustomFilter* MonoBehaviour::GetOrCreateAudioCustomFilter()
{
    if (m_AudioCustomFilter != nullptr)
        return m_AudioCustomFilter;
    IAudio* audio = GetIAudio();
    if (audio == nullptr || GetMethod(kSlotOnAudioFilterRead) == nullptr || GetInstance() == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return nullptr;
    m_AudioCustomFilter = audio->CreateAudioCustomFilter(this);
    // A behaviour already in its managers asked for no bypass before the filter existed.
    if (m_AudioCustomFilter != nullptr && IsAddedToManager())
        SetAudioCustomFilterBypass(false);
    return m_AudioCustomFilter;
}

FMOD::DSP* MonoBehaviour::GetOrCreateCustomFilterDSP()
{
    AudioCustomFilter* filter = GetOrCreateAudioCustomFilter();
    IAudio* audio = GetIAudio();
    return filter != nullptr && audio != nullptr ? audio->GetOrCreateCustomFilterDSP(filter) : nullptr;
}

FMOD::DSP* MonoBehaviour::GetCustomFilterDSP() const
{
    IAudio* audio = GetIAudio();
    return m_AudioCustomFilter != nullptr && audio != nullptr ? audio->GetCustomFilterDSP(m_AudioCustomFilter) : nullptr;
}

void MonoBehaviour::SetAudioCustomFilterBypass(bool bypass)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr || m_AudioCustomFilter == nullptr)
        return;
    if (FMOD::DSP* dsp = audio->GetCustomFilterDSP(m_AudioCustomFilter))
        audio->SetDSPBypass(dsp, bypass);
}

void MonoBehaviour::DestroyAudioCustomFilter()
{
    AudioCustomFilter* filter = m_AudioCustomFilter;
    m_AudioCustomFilter = nullptr;
    if (filter == nullptr)
        return;
    if (IAudio* audio = GetIAudio())
        audio->DestroyAudioCustomFilter(filter);
}
