#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include <algorithm>
#include <cstdio>
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
typedef dynamic_array<AudioSampleProviderChannel*> ProviderChannelSet;

LazyStaticObject s_ProviderChannels(MemLabelIdentifier::Audio);

ProviderChannelSet& ProviderChannels()
{
    if (ProviderChannelSet* channels = s_ProviderChannels.Get<ProviderChannelSet>())
        return *channels;
    return *static_cast<ProviderChannelSet*>(s_ProviderChannels.Create(sizeof(ProviderChannelSet), [](void* memory, MemLabelId label) -> void* { return new (memory) ProviderChannelSet(label); }));
}

void CreateProviderChannelSet(void*)
{
    ProviderChannels();
}

void DestroyProviderChannelSet(void*)
{
    s_ProviderChannels.Destroy<ProviderChannelSet>();
}

InitCleanupCallback s_ProviderChannelSetNode(&CreateProviderChannelSet, &DestroyProviderChannelSet, 0);

bool CheckProviderChannelCall(FMOD_RESULT result, int32_t line, const char* callText)
{
    return CheckFMODCall(result, AudioSampleProviderChannel::kSourceFile, line, callText);
}

}

FMOD_MODE AudioSampleProviderChannel::GetKitMode(int32_t mode)
{
    switch (mode)
    {
    case 0: return FMOD_2D | FMOD_SOFTWARE | FMOD_LOOP_NORMAL; // straight to the output
    case 1: return FMOD_3D | FMOD_SOFTWARE | FMOD_LOOP_NORMAL; // an audio source positions it
    default: return FMOD_SOFTWARE | FMOD_LOOP_NORMAL;
    }
}

AudioSampleProviderChannel* AudioSampleProviderChannel::Create(uint32_t providerId, int32_t mode)
{
    AudioSampleProviderChannel* channel = KESTU_NEW(AudioSampleProviderChannel, MemLabelIdentifier::Audio);
    ProviderChannelSet& channels = ProviderChannels();
    channels.insert(std::lower_bound(channels.begin(), channels.end(), channel), channel);
    if (!AudioSampleProvider::Lookup(providerId, channel->m_Provider))
    {
        Destroy(channel);
        return nullptr;
    }
    AudioSampleProvider& provider = *channel->m_Provider.Get();
    provider.SetSilencePadding(true);

    AudioManager* audio = GetAudioManagerPtr();
    FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return channel; // no audio: a silent channel
    FMOD_DSP_DESCRIPTION dspDesc = {};
    std::snprintf(dspDesc.name, sizeof(dspDesc.name), "AudioSampleProviderChannel");
    dspDesc.channels = provider.GetChannelCount();
    dspDesc.read = &DSPReadCallback;
    dspDesc.userdata = channel;
    FMOD::DSP* customDsp = nullptr;
    if (!CheckProviderChannelCall(system->createDSP(&dspDesc, &customDsp), __LINE__, "system->createDSP(&dspDesc, &customDsp)") || customDsp == nullptr)
        return channel;
    channel->m_Dsp = customDsp;

    FMOD::Channel* customChannel = nullptr;
    CheckProviderChannelCall(system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel), __LINE__, "system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel)");
    if (customChannel == nullptr)
    {
        Destroy(channel);
        return nullptr;
    }
    CheckProviderChannelCall(customChannel->setMode(GetKitMode(mode)), __LINE__, "customChannel->setMode(mode)");
    CheckProviderChannelCall(customChannel->setFrequency(float(provider.GetSampleRate())), __LINE__, "customChannel->setFrequency(m_SampleProvider->GetSampleRate())");

    channel->m_Channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* instance = channel->m_Channel.GetInstance();
    instance->SetFMODChannel(customChannel);
    instance->m_Paused = false;
    instance->UpdatePauseState();
    return channel;
}

void AudioSampleProviderChannel::ReleaseResources()
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
    m_Channel = SoundChannel();
    if (m_Dsp != nullptr)
    {
        CheckProviderChannelCall(m_Dsp->release(), __LINE__, "m_Dsp->release()");
        m_Dsp = nullptr;
    }
}

void AudioSampleProviderChannel::Destroy(AudioSampleProviderChannel* channel)
{
    if (channel == nullptr)
        return;
    channel->ReleaseResources();
    ProviderChannelSet& channels = ProviderChannels();
    ProviderChannelSet::iterator found = std::lower_bound(channels.begin(), channels.end(), channel);
    if (found != channels.end() && *found == channel)
        channels.erase(found);
    channel->m_Provider.Reset();
    KESTU_DELETE(channel, MemLabelIdentifier::Audio);
}

void AudioSampleProviderChannel::ReleaseAll()
{
    for (AudioSampleProviderChannel* channel : ProviderChannels())
        channel->ReleaseResources();
}

size_t AudioSampleProviderChannel::GetChannelCount()
{
    return ProviderChannels().size();
}

void AudioSampleProviderChannel::SetVolume(float volume)
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    instance->m_Volume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f; // NaN: silent
    instance->UpdateVolume();
}

FMOD_RESULT AudioSampleProviderChannel::DSPReadCallback(FMOD_DSP_STATE* state, float*, float* outBuffer, unsigned int length, int, int outChannels)
{
    FMOD::DSP* dsp = state != nullptr ? state->instance : nullptr;
    AudioSampleProviderChannel* channel = nullptr;
    if (dsp == nullptr || dsp->getUserData((void**)&channel) != FMOD_OK || channel == nullptr || !channel->m_Provider)
        return FMOD_ERR_INTERNAL;
    channel->m_Provider->ConsumeSampleFrames(outBuffer, uint32_t(length) * uint32_t(outChannels));
    return FMOD_OK;
}
