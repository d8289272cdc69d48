// Audio assets. SampleClip holds the serialized description of a piece of audio (channels,
// frequency, length, how it is loaded) and the StreamedResource of its encoded bytes; AudioClip
// opens those bytes through the sound manager: decoded into memory, kept compressed or
// streamed, on the loading thread, in the background or at the first play. It keeps the
// SoundHandle of its sound and starts channels for audio sources, optionally at an exact time
// of the audio clock.
//
// Main thread, except AudioClip::PostLoadThreaded (the loading thread: it only opens the kit
// sound into m_PendingInstance).
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Utilities/WeakPtr.h"

class IWWWStream;
struct AudioClipDownload;

class SampleClip : public NamedObject
{
    REGISTER_CLASS(SampleClip, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    enum LoadType : int32_t
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;
    // The weak record loses its target: sounds of this clip no longer see it.
    void CleanupBeforeDestroy() override;

    // The load state of the clip's sound (SoundHandle::LoadState); 0 while audio is disabled or
    // the clip has no sound.
    virtual int32_t GetLoadState() const;
    // Requests the sound while the audio system runs; always true.
    bool EnsureSound();
    // The clip's sound = the sound manager's handle for its resource.
    void RequestSound();
    // Drops the clip's sound when it is the given one (a finished stream's channel asks).
    void ReleaseSoundIfCurrent(const SoundHandle& sound);
    // The kit mode for opening: logs the tracker background-loading error where it applies.
    FMOD_MODE CalculateMode() const;
    // The sound manager's flags (bit 0: one playback per instance).
    uint32_t CalculateFlags() const;

    // Script values: length in seconds, samples (length x frequency, rounded), frequency.
    virtual float GetLengthSeconds() const { return m_Length; }
    virtual uint32_t GetSampleCount() const;
    virtual int32_t GetFrequency() const { return m_Frequency; }
    int32_t GetLoadType() const { return m_LoadType; }
    int32_t GetChannelCount() const { return m_Channels; }
    bool IsAmbisonic() const { return m_Ambisonic; }
    bool IsLegacy3D() const { return m_Legacy3D; }
    int32_t GetCompressionFormat() const { return m_CompressionFormat; }
    const StreamedResource& GetResource() const { return m_Resource; }
    SoundHandle& GetSound() { return m_Sound; }
    WeakPtr<SampleClip>::SharedData* GetWeakData() const { return m_WeakData; }

    // Set-up for clips made in code (and tests).
    void SetFormat(int32_t frequency, int32_t channels, float lengthSeconds);
    void SetLoading(int32_t loadType, bool preload, bool loadInBackground);
    void SetTrackerFormat(bool tracker) { m_IsTrackerFormat = tracker; }
    void SetLegacy3D(bool legacy3D) { m_Legacy3D = legacy3D; }
    void SetAmbisonic(bool ambisonic) { m_Ambisonic = ambisonic; }
    void SetCompressionFormat(int32_t format) { m_CompressionFormat = format; }
    void SetResource(const StreamedResource& resource) { m_Resource = resource; }
    void SetSubsoundIndex(int32_t index) { m_SubsoundIndex = index; }

    // The NamedObject fields only; AudioClip transfers the full layout.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    // While the audio manager runs with audio enabled.
    static bool IsAudioRunning();
    template<class TransferFunction>
    void TransferClipFields(TransferFunction& transfer);

    int32_t m_Frequency;
    int32_t m_Channels;
    int32_t m_BitsPerSample;
    bool m_IsTrackerFormat;
    bool m_Ambisonic;
    float m_Length;
    int32_t m_LoadType;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex;
    bool m_PreloadAudioData;
    bool m_LoadInBackground;
    bool m_Legacy3D;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat;
    WeakPtr<SampleClip>::SharedData* m_WeakData;
};

class AudioClip : public SampleClip
{
    REGISTER_CLASS(AudioClip, SampleClip);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr const char* kSourceFile = "Modules/Audio/Public/AudioClip";

    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;
    // Gives the sound up (every sound of the clip destroyed before it returns).
    void CleanupBeforeDestroy() override;
    // Hands the sound opened on the loading thread to the sound manager (mode bit 1: read from
    // a file), or opens a preloaded clip made otherwise.
    void PostLoad(int32_t mode) override;
    // The loading thread: opens a preloaded, non-streamed clip's sound.
    void PostLoadThreaded() override;

    // A playback, paused when asked, starting at startTime samples of the audio clock (0: no
    // start delay); empty on failure.
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    // Releases the sound and opens it anew; whether the clip then has a sound.
    bool ReloadSound();
    void CleanupSound();
    SoundHandle::Instance* GetPendingInstance() const { return m_PendingInstance; }

    // The full layout: NamedObject fields, then the clip's own.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Clips from downloads (AudioClipFromDownload.cpp).
    // Sets the clip up to read the download (audio type 0: from the URL's extension) and opens
    // its sound when it plays while downloading or the download is done; false, with an error,
    // for an unknown type or a tracker module asked to play while downloading.
    bool InitStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int32_t audioType);
    const AudioClipDownload* GetDownload() const { return m_Download; }
    // A download clip's values come from its sound while audio runs (0 until it is ready); the
    // serialized ones otherwise.
    float GetLengthSeconds() const override;
    uint32_t GetSampleCount() const override;
    int32_t GetFrequency() const override;

private:
    SoundHandle::Instance* m_PendingInstance;

    SoundHandle CreateDownloadSound();
    void ReleaseDownloadStream();
    void FreeDownload();
    AudioClipDownload* m_Download = nullptr;
};

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

template<class TransferFunction>
void SampleClip::TransferClipFields(TransferFunction& transfer)
{
    TRANSFER(m_LoadType);
    TRANSFER(m_Channels);
    TRANSFER(m_Frequency);
    TRANSFER(m_BitsPerSample);
    TRANSFER(m_Length);
    TRANSFER(m_IsTrackerFormat);
    TRANSFER(m_Ambisonic);
    transfer.Align();
    TRANSFER(m_SubsoundIndex);
    TRANSFER(m_PreloadAudioData);
    TRANSFER(m_LoadInBackground);
    TRANSFER(m_Legacy3D);
    transfer.Align();
    TRANSFER(m_Resource);
    TRANSFER(m_CompressionFormat);
    transfer.Align();
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    TransferClipFields(transfer);
}
