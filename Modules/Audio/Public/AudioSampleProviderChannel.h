// Plays one sample provider: a kit DSP unit started on its own kit channel, wrapped in a
// SoundChannel that an audio source can take over. Its read callback pulls the provider's
// frames on the kit's mixing thread. Every live channel is in one process-wide set so that the
// audio shutdown can release their kit resources; such a channel stays silent afterwards.
//
// Main thread, except the read callback.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

class AudioSampleProviderChannel
{
public:
    static constexpr const char* kSourceFile = "Modules/Audio/Public/AudioSampleProviderChannel";

    // A channel playing the provider: mode 0 plays straight to the output, 1 is handed to an
    // audio source, others plain. Null for an unknown provider or when no kit channel is free.
    static AudioSampleProviderChannel* Create(uint32_t providerId, int32_t mode);
    static void Destroy(AudioSampleProviderChannel* channel);
    // The audio shutdown: every channel gives its kit resources up.
    static void ReleaseAll();
    // The kit channel mode of a channel mode: 0x4A for 0, 0x52 for 1, 0x42 for any other.
    static FMOD_MODE GetKitMode(int32_t mode);
    // The live channels (in address order).
    static size_t GetChannelCount();

    // The playback's volume, clamped to 0..1.
    void SetVolume(float volume);
    const SoundChannel& GetChannel() const { return m_Channel; }
    AudioSampleProvider* GetProvider() const { return m_Provider.Get(); }
    FMOD::DSP* GetDSP() const { return m_Dsp; }

    // The unit's read callback: 33 (a silent block) when the unit's channel has no provider.
    static FMOD_RESULT DSPReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer, unsigned int length, int inChannels, int outChannels);

    // Through Create and Destroy only.
    AudioSampleProviderChannel() : m_Dsp(nullptr) {}
    ~AudioSampleProviderChannel() = default;
    AudioSampleProviderChannel(const AudioSampleProviderChannel&) = delete;
    AudioSampleProviderChannel& operator=(const AudioSampleProviderChannel&) = delete;

private:
    void ReleaseResources();

    AudioSampleProvider::Reference m_Provider;
    FMOD::DSP* m_Dsp;
    SoundChannel m_Channel;
};
