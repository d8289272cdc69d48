#include "Kits/AVFoundation/AVAudioMix.h"
#include <algorithm>
#include <cstring>
#include "Kits/AVFoundation/AVFoundationQueue.h"

KITS_OBJC_IMPLEMENT_CLASS(MTAudioProcessingTap, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVAudioMixInputParameters, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVMutableAudioMixInputParameters, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVAudioMix, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVMutableAudioMix, nullptr)

namespace
{
constexpr CMItemCount kTapMaxFrames = 4096;
}

MTAudioProcessingTap::MTAudioProcessingTap(const MTAudioProcessingTapCallbacks& callbacks, MTAudioProcessingTapCreationFlags flags)
    : m_Callbacks(callbacks)
    , m_Flags(flags)
{
    if (m_Callbacks.init != nullptr)
        m_Callbacks.init(this, m_Callbacks.clientInfo, &m_Storage);
}

MTAudioProcessingTap::~MTAudioProcessingTap()
{
    if (m_Prepared && m_Callbacks.unprepare != nullptr)
        m_Callbacks.unprepare(this);
    if (m_Callbacks.finalize != nullptr)
        m_Callbacks.finalize(this);
}

void MTAudioProcessingTap::processBlock(const kits::avfoundation::WavSound& sound, int64_t position, CMItemCount frames)
{
    if (m_Callbacks.process == nullptr || sound.channels < 1)
        return;
    frames = std::min(std::max<CMItemCount>(frames, 0), kTapMaxFrames);
    if (!m_Prepared)
    {
        AudioStreamBasicDescription format = {};
        format.mSampleRate = double(sound.sampleRate);
        format.mFormatID = kAudioFormatLinearPCM;
        format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        format.mBytesPerPacket = format.mBytesPerFrame = 4;
        format.mFramesPerPacket = 1;
        format.mChannelsPerFrame = uint32_t(sound.channels);
        format.mBitsPerChannel = 32;
        m_Prepared = true;
        if (m_Callbacks.prepare != nullptr)
            m_Callbacks.prepare(this, kTapMaxFrames, &format);
    }
    const size_t channels = size_t(sound.channels);
    std::vector<float> samples(channels * size_t(frames));
    std::vector<uint8_t> listBytes(sizeof(AudioBufferList) + (channels - 1) * sizeof(AudioBuffer));
    AudioBufferList* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
    list->mNumberBuffers = uint32_t(channels);
    for (size_t c = 0; c < channels; ++c)
        list->mBuffers[c] = AudioBuffer{1, uint32_t(frames * 4), samples.data() + c * size_t(frames)};
    m_Sound = &sound;
    m_Position = position;
    CMItemCount framesOut = 0;
    MTAudioProcessingTapFlags flagsOut = 0;
    m_Callbacks.process(this, frames, 0, list, &framesOut, &flagsOut);
    m_Sound = nullptr;
    size_t output = 0;
    for (size_t c = 0; c < list->mNumberBuffers && c < channels; ++c)
        output += list->mBuffers[c].mDataByteSize;
    m_LastOutputBytes = output;
}

OSStatus MTAudioProcessingTapCreate(void*, const MTAudioProcessingTapCallbacks* callbacks, MTAudioProcessingTapCreationFlags flags, MTAudioProcessingTapRef* tapOut)
{
    if (tapOut == nullptr)
        return kMTAudioProcessingTapError_InvalidArgument;
    *tapOut = nullptr;
    if (callbacks == nullptr || callbacks->version != kMTAudioProcessingTapCallbacksVersion_0 || callbacks->process == nullptr)
        return kMTAudioProcessingTapError_InvalidArgument;
    if (kits::avfoundation::IsForcedFailure(kits::avfoundation::kFailTapCreation))
        return kMTAudioProcessingTapError_InvalidArgument;
    *tapOut = new MTAudioProcessingTap(*callbacks, flags);
    return noErr;
}

void* MTAudioProcessingTapGetStorage(MTAudioProcessingTapRef tap)
{
    return tap != nullptr ? tap->storage() : nullptr;
}

OSStatus MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTapRef tap, CMItemCount numberFrames, AudioBufferList* list, MTAudioProcessingTapFlags* flagsOut,
                                            CMTimeRange* timeRangeOut, CMItemCount* numberFramesOut)
{
    if (tap == nullptr || tap->m_Sound == nullptr || list == nullptr || numberFrames < 0)
        return kMTAudioProcessingTapError_InvalidArgument;
    const kits::avfoundation::WavSound& sound = *tap->m_Sound;
    const int64_t total = int64_t(sound.frameCount());
    CMItemCount got = 0;
    if (tap->m_Position >= 0)
        got = CMItemCount(std::max<int64_t>(0, std::min<int64_t>(numberFrames, total - tap->m_Position)));
    const size_t channels = std::min<size_t>(list->mNumberBuffers, size_t(sound.channels));
    for (size_t c = 0; c < list->mNumberBuffers; ++c)
    {
        AudioBuffer& buffer = list->mBuffers[c];
        const size_t capacity = buffer.mData != nullptr ? buffer.mDataByteSize / 4 : 0;
        const size_t frames = std::min<size_t>(size_t(got), capacity);
        float* out = static_cast<float*>(buffer.mData);
        for (size_t j = 0; j < frames && c < channels; ++j)
            out[j] = sound.samples[size_t(tap->m_Position + int64_t(j)) * size_t(sound.channels) + c];
        buffer.mDataByteSize = uint32_t((c < channels ? frames : 0) * 4);
    }
    if (flagsOut != nullptr)
        *flagsOut = 0;
    if (numberFramesOut != nullptr)
        *numberFramesOut = got;
    if (timeRangeOut != nullptr)
        *timeRangeOut = tap->m_Position >= 0 ? CMTimeRangeMake(CMTimeMake(tap->m_Position, sound.sampleRate), CMTimeMake(got, sound.sampleRate)) : kCMTimeRangeInvalid;
    return noErr;
}

// ---- Mixes

int32_t AVAudioMixInputParameters::trackID() const
{
    std::lock_guard<std::mutex> lock(m_ParametersMutex);
    return m_TrackID;
}

MTAudioProcessingTap* AVAudioMixInputParameters::audioTapProcessor() const
{
    std::lock_guard<std::mutex> lock(m_ParametersMutex);
    return m_Tap.get();
}

float AVAudioMixInputParameters::volumeAtTime(CMTime time) const
{
    std::lock_guard<std::mutex> lock(m_ParametersMutex);
    float volume = 1.0f;
    CMTime latest = kCMTimeNegativeInfinity;
    for (const auto& [at, value] : m_Volumes)
        if (CMTimeCompare(at, time) <= 0 && CMTimeCompare(at, latest) >= 0)
        {
            latest = at;
            volume = value;
        }
    return volume;
}

kits::Ref<AVMutableAudioMixInputParameters> AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(AVAssetTrack* track)
{
    kits::Ref<AVMutableAudioMixInputParameters> parameters = kits::New<AVMutableAudioMixInputParameters>();
    parameters->m_TrackID = track != nullptr ? track->trackID() : 0;
    return parameters;
}

void AVMutableAudioMixInputParameters::setTrackID(int32_t trackID)
{
    std::lock_guard<std::mutex> lock(m_ParametersMutex);
    m_TrackID = trackID;
}

void AVMutableAudioMixInputParameters::setAudioTapProcessor(MTAudioProcessingTap* tap)
{
    std::lock_guard<std::mutex> lock(m_ParametersMutex);
    m_Tap = tap;
}

void AVMutableAudioMixInputParameters::setVolume(float volume, CMTime atTime)
{
    std::lock_guard<std::mutex> lock(m_ParametersMutex);
    std::erase_if(m_Volumes, [&](const std::pair<CMTime, float>& entry) { return CMTimeCompare(entry.first, atTime) == 0; });
    m_Volumes.emplace_back(atTime, volume);
}

kits::Ref<NSArray> AVAudioMix::inputParameters() const
{
    std::lock_guard<std::mutex> lock(m_MixMutex);
    return m_InputParameters;
}

void AVMutableAudioMix::setInputParameters(NSArray* parameters)
{
    kits::Ref<NSArray> copy = kits::New<NSArray>(parameters != nullptr ? parameters->objects() : std::vector<kits::Ref<NSObject>>());
    std::lock_guard<std::mutex> lock(m_MixMutex);
    m_InputParameters = copy;
}
