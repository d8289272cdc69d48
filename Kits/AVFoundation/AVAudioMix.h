// Audio mixes of player items (per-track volume and an audio processing tap) and MediaToolbox's
// audio processing taps. While a playing item's mix holds a tap for an audio track, the tap is
// called on AVFoundation's audio thread with blocks of 1024 frames (32-bit float, one buffer per
// channel) as the item's time passes, a block ahead as a device's output runs (a block once its
// first frame is due); its source audio is the track's samples over
// the block's time range (in the media's time, at the track's sample rate). After a seek the
// next call gets no frames and an invalid time range, and the blocks go on from the sought time. What a tap leaves in the buffers would
// be played; here it is only counted (lastOutputByteSize).
#pragma once
#include <atomic>
#include <mutex>
#include <vector>
#include "Kits/AVFoundation/AVAsset.h"
#include "Kits/CoreMedia/CoreAudioTypes.h"

typedef long CMItemCount;

class MTAudioProcessingTap;
typedef MTAudioProcessingTap* MTAudioProcessingTapRef;
typedef uint32_t MTAudioProcessingTapFlags;
typedef uint32_t MTAudioProcessingTapCreationFlags;

enum : MTAudioProcessingTapCreationFlags
{
    kMTAudioProcessingTapCreationFlag_PreEffects = 1u << 0,
    kMTAudioProcessingTapCreationFlag_PostEffects = 1u << 1,
};
enum : MTAudioProcessingTapFlags
{
    kMTAudioProcessingTapFlag_StartOfStream = 1u << 8,
    kMTAudioProcessingTapFlag_EndOfStream = 1u << 9,
};
enum : int
{
    kMTAudioProcessingTapCallbacksVersion_0 = 0,
};
constexpr OSStatus kMTAudioProcessingTapError_InvalidArgument = -12780;

typedef void (*MTAudioProcessingTapInitCallback)(MTAudioProcessingTapRef tap, void* clientInfo, void** tapStorageOut);
typedef void (*MTAudioProcessingTapFinalizeCallback)(MTAudioProcessingTapRef tap);
typedef void (*MTAudioProcessingTapPrepareCallback)(MTAudioProcessingTapRef tap, CMItemCount maxFrames, const AudioStreamBasicDescription* processingFormat);
typedef void (*MTAudioProcessingTapUnprepareCallback)(MTAudioProcessingTapRef tap);
typedef void (*MTAudioProcessingTapProcessCallback)(MTAudioProcessingTapRef tap, CMItemCount numberFrames, MTAudioProcessingTapFlags flags, AudioBufferList* bufferListInOut,
                                                    CMItemCount* numberFramesOut, MTAudioProcessingTapFlags* flagsOut);

struct MTAudioProcessingTapCallbacks
{
    int version;
    void* clientInfo;
    MTAudioProcessingTapInitCallback init;
    MTAudioProcessingTapFinalizeCallback finalize;
    MTAudioProcessingTapPrepareCallback prepare;
    MTAudioProcessingTapUnprepareCallback unprepare;
    MTAudioProcessingTapProcessCallback process;
};

// A tap: init runs at creation; prepare before the first block; unprepare and finalize when the
// last reference goes (release()).
class MTAudioProcessingTap : public NSObject
{
    KITS_OBJC_CLASS(MTAudioProcessingTap, NSObject)

public:
    MTAudioProcessingTap() = default;
    MTAudioProcessingTap(const MTAudioProcessingTapCallbacks& callbacks, MTAudioProcessingTapCreationFlags flags);
    ~MTAudioProcessingTap() override;

    void* storage() const { return m_Storage; }
    MTAudioProcessingTapCreationFlags creationFlags() const { return m_Flags; }
    // Bytes the tap left in the buffers of its last block (tests).
    size_t lastOutputByteSize() const { return m_LastOutputBytes.load(); }

    // One block on the audio thread: `frames` frames of the sound from `position` (frames of
    // the sound), or, when position is negative, a block with no source audio and an invalid
    // time range.
    void processBlock(const kits::avfoundation::WavSound& sound, int64_t position, CMItemCount frames);

private:
    friend OSStatus MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTapRef, CMItemCount, AudioBufferList*, MTAudioProcessingTapFlags*, CMTimeRange*, CMItemCount*);

    MTAudioProcessingTapCallbacks m_Callbacks = {};
    MTAudioProcessingTapCreationFlags m_Flags = 0;
    void* m_Storage = nullptr;
    bool m_Prepared = false;
    std::atomic<size_t> m_LastOutputBytes{0};
    // The block being processed.
    const kits::avfoundation::WavSound* m_Sound = nullptr;
    int64_t m_Position = 0;
};

// The tap belongs to the caller (release()).
OSStatus MTAudioProcessingTapCreate(void* allocator, const MTAudioProcessingTapCallbacks* callbacks, MTAudioProcessingTapCreationFlags flags, MTAudioProcessingTapRef* tapOut);
void* MTAudioProcessingTapGetStorage(MTAudioProcessingTapRef tap);
// Only inside the tap's process callback: fills the buffers (as many as the list holds, at most
// the block's channels) with up to numberFrames frames of the block's source audio.
OSStatus MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTapRef tap, CMItemCount numberFrames, AudioBufferList* bufferListInOut, MTAudioProcessingTapFlags* flagsOut,
                                            CMTimeRange* timeRangeOut, CMItemCount* numberFramesOut);

class AVAudioMixInputParameters : public NSObject
{
    KITS_OBJC_CLASS(AVAudioMixInputParameters, NSObject)

public:
    int32_t trackID() const;
    MTAudioProcessingTap* audioTapProcessor() const;
    // The volume set for the latest time not after t (1 when none is).
    float volumeAtTime(CMTime time) const;

protected:
    mutable std::mutex m_ParametersMutex;
    int32_t m_TrackID = 0;
    kits::Ref<MTAudioProcessingTap> m_Tap;
    std::vector<std::pair<CMTime, float>> m_Volumes;
};

class AVMutableAudioMixInputParameters : public AVAudioMixInputParameters
{
    KITS_OBJC_CLASS(AVMutableAudioMixInputParameters, AVAudioMixInputParameters)

public:
    // For the track's ID (0 without a track).
    static kits::Ref<AVMutableAudioMixInputParameters> audioMixInputParametersWithTrack(AVAssetTrack* track);
    void setTrackID(int32_t trackID);
    void setAudioTapProcessor(MTAudioProcessingTap* tap);
    void setVolume(float volume, CMTime atTime);
};

class AVAudioMix : public NSObject
{
    KITS_OBJC_CLASS(AVAudioMix, NSObject)

public:
    kits::Ref<NSArray> inputParameters() const;

protected:
    mutable std::mutex m_MixMutex;
    kits::Ref<NSArray> m_InputParameters = kits::New<NSArray>();
};

class AVMutableAudioMix : public AVAudioMix
{
    KITS_OBJC_CLASS(AVMutableAudioMix, AVAudioMix)

public:
    static kits::Ref<AVMutableAudioMix> audioMix() { return kits::New<AVMutableAudioMix>(); }
    void setInputParameters(NSArray* parameters);
};
