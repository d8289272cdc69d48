#include "Modules/Video/VideoClipPlayback.h"
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <atomic>
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Mutex.h"

struct VideoClipPlayback::OpenRequest
{
    enum State : int32_t
    {
        kRunning = 0,
        kHandedOver = 1, // the job is done: the playback completes the open
        kAbandoned = 2,  // the playback is gone or shutting down: the job destroys the media
    };
    basic_string path{MemLabelIdentifier::Video};
    basic_string originalPath{MemLabelIdentifier::Video};
    VideoClipMedia* media = nullptr;
    bool textureOutput = false;
    uint32_t outputQueueLength = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool splitAlpha = false;
    bool opened = false;
    std::atomic<int32_t> state{kRunning};
};

namespace
{
// Opens of remote movies run one at a time per lane; the lanes are taken in turn.
struct OpenLanes
{
    Mutex mutex;
    dynamic_array<JobGroupHandle> fences{MemLabelIdentifier::Video};
    size_t next = 0;
};

OpenLanes& GetOpenLanes()
{
    static OpenLanes lanes;
    return lanes;
}
}

struct VideoClipPlayback::CloseRecord
{
    VideoClipPlayback* playback;
    CloseCompletion completion;
    void* userData;
    JobGroupHandle openFence;
};

VideoClipPlayback::VideoClipPlayback(const char* path, const char* originalPath, uint64_t offset, uint64_t size, uint32_t outputQueueLength, int32_t format, bool textureOutput,
    bool splitAlpha, VideoPlaybackCallback customJob, VideoPlaybackCallback loopPointCallback, void* userData)
    : m_Generation(0)
    , m_Prepared(false)
    , m_DestroyRequested(false)
    , m_ServiceCount(0)
    , m_Media(nullptr)
    , m_OpenRequest(nullptr)
    , m_OpenCompleted(false)
    , m_AudioTrackSettings(MemLabelIdentifier::Video)
    , m_Width(0)
    , m_Height(0)
    , m_Priority(1.0f)
    , m_Loop(false)
    , m_Status(0)
    , m_SkipOnDrop(true)
    , m_LoopPointCallback(loopPointCallback)
    , m_CustomJob(customJob)
    , m_UserData(userData)
{
    if (format == kVideoMediaFormatUndetermined)
        format = VideoFormatFromPath(path);
    m_Media = CreateMedia(format);
    if (m_Media == nullptr)
    {
        m_Status = kStatusFailed;
        return;
    }
    OpenRequest* request = KESTU_NEW(OpenRequest, MemLabelIdentifier::Video);
    request->path.assign(path != nullptr ? path : "");
    request->originalPath.assign(originalPath != nullptr ? originalPath : request->path.c_str());
    request->media = m_Media;
    request->textureOutput = textureOutput;
    request->outputQueueLength = outputQueueLength;
    request->size = size;
    request->offset = offset;
    request->splitAlpha = splitAlpha;
    m_OpenRequest = request;

    OpenLanes& lanes = GetOpenLanes();
    MutexLockScope lock(lanes.mutex);
    if (lanes.fences.empty())
        lanes.fences.resize_initialized(std::max<size_t>(GetBackgroundJobQueue().GetWorkerCount() / 2, 1));
    const JobGroupHandle dependency = m_Media->IsRemotePath(request->path.c_str()) ? lanes.fences[lanes.next] : JobGroupHandle();
    m_OpenFence = GetBackgroundJobQueue().ScheduleJob(&OpenJob, request, dependency, 0);
    lanes.fences[lanes.next] = m_OpenFence;
    lanes.next = (lanes.next + 1) % lanes.fences.size();
}

VideoClipPlayback::~VideoClipPlayback()
{
    if (m_OpenRequest != nullptr)
        AbandonOpen();
    DestroyMedia(m_Media);
    m_Media = nullptr;
}

void VideoClipPlayback::AbandonOpen()
{
    // Whoever lets go of the request last destroys the media: the job when it still runs.
    m_Media->Abort();
    if (m_OpenRequest->state.exchange(OpenRequest::kAbandoned, std::memory_order_acq_rel) == OpenRequest::kHandedOver)
    {
        KESTU_DELETE(m_OpenRequest, MemLabelIdentifier::Video);
        DestroyMedia(m_Media);
    }
    m_OpenRequest = nullptr;
    m_Media = nullptr;
}

void VideoClipPlayback::FillOpenAttributes(const OpenRequest& request, SimpleMediaAttributes& attributes)
{
    attributes.SetAlphaMode(request.splitAlpha ? kVideoMediaSplitAlpha : request.textureOutput ? kVideoMediaTextureWithoutAlpha : kVideoMediaOpaque);
    attributes.SetSplitAlpha(request.splitAlpha ? 1 : 0);
}

void VideoClipPlayback::OpenJob(void* userData)
{
    OpenRequest* request = static_cast<OpenRequest*>(userData);
    SimpleMediaAttributes attributes;
    FillOpenAttributes(*request, attributes);
    request->opened = request->media->OpenClipRange(request->path.c_str(), request->originalPath.c_str(), request->offset, request->size, VideoClipMedia::kReadMode, &attributes);
    if (!request->opened)
        request->media->Abort();
    int32_t running = OpenRequest::kRunning;
    if (request->state.compare_exchange_strong(running, OpenRequest::kHandedOver, std::memory_order_acq_rel))
        return;
    DestroyMedia(request->media);
    KESTU_DELETE(request, MemLabelIdentifier::Video);
}

void VideoClipPlayback::CompleteOpen()
{
    OpenRequest* request = m_OpenRequest;
    m_OpenRequest = nullptr;
    m_OpenCompleted = true;
    if (m_DestroyRequested)
    {
        KESTU_DELETE(request, MemLabelIdentifier::Video);
        m_Prepared = true;
        if (VideoPlaybackMgr* manager = GetVideoPlaybackMgr())
            manager->DestroyPlayback(this);
        return;
    }
    if (!request->opened || m_Media->IsAborted())
    {
        DestroyMedia(m_Media);
        m_Media = nullptr;
        m_Status = kStatusFailed;
    }
    else
    {
        SimpleMediaAttributes attributes;
        FillOpenAttributes(*request, attributes);
        if (!m_Media->CompleteOpen(request->path.c_str(), request->offset, request->size, &attributes))
        {
            DestroyMedia(m_Media);
            m_Media = nullptr;
            m_Status = kStatusFailed;
        }
    }
    KESTU_DELETE(request, MemLabelIdentifier::Video);
    if (const MediaAttributes* attributes = GetMediaAttributes())
    {
        int32_t width = 0, height = 0;
        attributes->GetSize(width, height);
        m_Width = uint32_t(std::max(width, 0));
        m_Height = uint32_t(std::max(height, 0));
    }
    // Frames reach the player through a media output; this build has none, so an opened movie
    // cannot play either and the playback stays unprepared with status 2.
    m_Status = kStatusFailed;
    m_AudioTrackSettings.resize_initialized(GetAudioTrackCount());
    for (uint16_t track = 0; track < GetAudioTrackCount(); ++track)
        UpdateAudioTrack(track);
}

double VideoClipPlayback::GetTime() const
{
    const double clip = m_Clock.GetClipTime(m_Clock.GetClockSpeed());
    const double duration = GetDuration();
    if (!(duration > 0.0))
        return 0.0;
    return m_Loop ? std::fmod(clip, duration) : std::fmin(clip, duration - DBL_EPSILON);
}

void VideoClipPlayback::SetLoop(bool loop)
{
    const double t = GetTime();
    m_Loop = loop;
    const double duration = GetDuration();
    if (!loop && duration > 0.0)
        m_Clock.SetTime(std::fmod(t, duration));
}

float VideoClipPlayback::GetFrameRate() const
{
    const MediaAttributes* attributes = GetMediaAttributes();
    return attributes != nullptr ? attributes->GetFrameRate() : 30.0f;
}

float VideoClipPlayback::GetDuration() const
{
    return m_Media != nullptr ? float(m_Media->GetDuration()) : 0.0f;
}

int64_t VideoClipPlayback::GetFrameCount() const
{
    return m_Media != nullptr ? m_Media->GetFrameCount() : 0;
}

uint16_t VideoClipPlayback::GetAudioTrackCount() const
{
    const MediaAttributes* attributes = GetMediaAttributes();
    return attributes != nullptr ? attributes->GetAudioTrackCount() : 0;
}

basic_string VideoClipPlayback::GetAudioLanguageCode(uint16_t track) const
{
    const MediaAttributes* attributes = GetMediaAttributes();
    return attributes != nullptr ? attributes->GetAudioLanguage(track) : basic_string();
}

uint16_t VideoClipPlayback::GetAudioChannelCount(uint16_t track) const
{
    const MediaAttributes* attributes = GetMediaAttributes();
    return attributes != nullptr ? attributes->GetAudioChannelCount(track) : 0;
}

uint32_t VideoClipPlayback::GetAudioSampleRate(uint16_t track) const
{
    const MediaAttributes* attributes = GetMediaAttributes();
    return attributes != nullptr ? attributes->GetAudioSampleRate(track) : 0;
}

float VideoClipPlayback::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_AudioTrackSettings.size() ? m_AudioTrackSettings[track].volume : 0.0f;
}

void VideoClipPlayback::SetDirectAudioVolume(uint16_t track, float volume)
{
    if (track < m_AudioTrackSettings.size())
        m_AudioTrackSettings[track].volume = volume;
}

bool VideoClipPlayback::GetDirectAudioMute(uint16_t track) const
{
    return track < m_AudioTrackSettings.size() && m_AudioTrackSettings[track].mute;
}

void VideoClipPlayback::SetDirectAudioMute(uint16_t track, bool mute)
{
    if (track < m_AudioTrackSettings.size())
        m_AudioTrackSettings[track].mute = mute;
}

uint32_t VideoClipPlayback::GetPixelAspectRatioNumerator() const
{
    uint32_t numerator = 1, denominator = 1;
    if (const MediaAttributes* attributes = GetMediaAttributes())
        attributes->GetPixelAspectRatio(numerator, denominator);
    return numerator;
}

uint32_t VideoClipPlayback::GetPixelAspectRatioDenominator() const
{
    uint32_t numerator = 1, denominator = 1;
    if (const MediaAttributes* attributes = GetMediaAttributes())
        attributes->GetPixelAspectRatio(numerator, denominator);
    return denominator;
}

void VideoClipPlayback::Update()
{
    if (!m_Prepared && m_OpenRequest != nullptr && m_OpenRequest->state.load(std::memory_order_acquire) == OpenRequest::kHandedOver)
        CompleteOpen();
    VideoPlayback::Update();
    if (m_Status == 0 && m_Media != nullptr)
        m_Status = m_Media->GetError();
}

void VideoClipPlayback::SeekToTime(VideoPlaybackCallback callback, void* userData, double seconds)
{
    (void)callback, (void)userData, (void)seconds;
}

void VideoClipPlayback::SeekToFrame(VideoPlaybackCallback callback, void* userData, int64_t frame)
{
    if (m_Media != nullptr)
        SeekToTime(callback, userData, m_Media->FrameToTime(frame));
}

void VideoClipPlayback::SetPlaybackRate(float rate)
{
    if (double(rate) == m_Clock.GetClockSpeed())
        return;
    for (uint16_t track = 0; track < GetAudioTrackRecordCount(); ++track)
        if (const AudioSampleProvider::Reference& provider = GetAudioTrackProvider(track))
            provider->SetSpeed(rate);
    // Re-anchored at the old speed; the base then changes the clock's speed continuously.
    const double t = m_Loop ? m_Clock.GetClipTime(m_Clock.GetClockSpeed()) : GetTime();
    m_Clock.SetTime(t);
    m_Clock.SetSpeed(rate);
}

bool VideoClipPlayback::ReadFrameSkipping(Texture* target, int64_t* frameIndex)
{
    (void)target, (void)frameIndex;
    return false;
}

void VideoClipPlayback::UpdateAudioTrack(uint16_t track)
{
    const MediaAttributes* attributes = GetMediaAttributes();
    if (attributes == nullptr)
        return;
    const uint16_t channels = attributes->GetAudioChannelCount(track);
    const uint32_t rate = attributes->GetAudioSampleRate(track);
    const bool decoded = channels != 0 && rate != 0 && IsAudioTrackEnabled(track);
    m_Media->SetAudioTrackEnabled(track, decoded);
    if (decoded)
        SetupAudioTrackOutput(track, channels, rate);
}

// ---- The manager's side

void VideoClipPlayback::ScheduleDecodeWork(JobBatchScheduler& batch)
{
    if (!m_Prepared)
        return;
    if (m_CustomJob != nullptr)
    {
        JobGroupHandle fence;
        batch.ScheduleJob(fence, m_CustomJob, m_UserData, m_LastFence);
        m_LastFence = fence;
        m_CustomJob = nullptr;
    }
}

void VideoClipPlayback::ScheduleClose(CloseCompletion completion, void* userData)
{
    ++m_Generation;
    CloseRecord* record = KESTU_NEW(CloseRecord, MemLabelIdentifier::Video, CloseRecord{this, completion, userData, m_OpenFence});
    JobGroupHandle fence;
    ScheduleJobDepends(fence, &ScheduleCloseJob, record, m_LastFence);
    m_LastFence = fence;
}

void VideoClipPlayback::ScheduleCloseJob(void* userData)
{
    CloseRecord* record = static_cast<CloseRecord*>(userData);
    GetBackgroundJobQueue().ScheduleJob(&CloseJob, record, record->openFence, 0);
}

void VideoClipPlayback::CloseJob(void* userData)
{
    CloseRecord* record = static_cast<CloseRecord*>(userData);
    VideoClipPlayback* playback = record->playback;
    if (playback->m_Media != nullptr && playback->m_Prepared)
        playback->m_Media->CloseMedia();
    const CloseCompletion completion = record->completion;
    void* completionData = record->userData;
    KESTU_DELETE(record, MemLabelIdentifier::Video);
    completion(completionData, playback);
}

void VideoClipPlayback::AbortOpen()
{
    if (m_Media != nullptr)
        m_Media->Abort();
    if (m_OpenRequest != nullptr)
        AbandonOpen();
    SyncJobGroupHandle(m_OpenFence);
    m_Prepared = true;
}

void VideoClipPlayback::SyncJobFences()
{
    SyncJobGroupHandle(m_OpenFence);
    SyncJobGroupHandle(m_LastFence);
}
