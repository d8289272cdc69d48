#include "Modules/Video/VideoClipPlayback.h"
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <atomic>
#include "Modules/Video/VideoDataProvider.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/Word.h"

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
    // The movie is read over the network (the web provider's download).
    bool downloads = false;
    // Made by the job after a successful open; the playback takes it.
    VideoMediaOutput* output = nullptr;
    std::atomic<int32_t> state{kRunning};

    ~OpenRequest() { KESTU_DELETE(output, MemLabelIdentifier::Video); }
};

struct VideoClipPlayback::SeekJobRecord
{
    VideoClipPlayback* playback;
    VideoClipMedia* media;
    double target;
    uint32_t generation;
    uint8_t* result;
    double lead;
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
    , m_Output(nullptr)
    , m_PendingSeekTime(-1.0)
    , m_RewindPending(false)
    , m_CatchUpSeek(false)
    , m_SeekQueue(MemLabelIdentifier::Video)
    , m_PendingSeekCallback(nullptr)
    , m_PendingSeekUserData(nullptr)
    , m_LastReportedTime(-1.0)
    , m_UseDecodedTime(true)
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
    request->downloads = HasURLScheme(VideoUrlToPath(request->path.c_str()).c_str());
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
    for (SeekRequest& seek : m_SeekQueue)
        KESTU_DELETE(seek.result, MemLabelIdentifier::Video);
    m_SeekQueue.clear();
    KESTU_DELETE(m_Output, MemLabelIdentifier::Video);
    m_Output = nullptr;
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
    else if (!request->media->IsAborted() && request->media->CanDecodeToTexture())
        request->output = KESTU_NEW(VideoMediaTextureOutput, MemLabelIdentifier::Video, request->media);
    else if (!request->media->IsAborted())
        request->output = KESTU_NEW(VideoMediaMemoryOutput, MemLabelIdentifier::Video, request->media, request->textureOutput, request->outputQueueLength);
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
    VideoMediaOutput* output = request->output;
    request->output = nullptr;
    KESTU_DELETE(request, MemLabelIdentifier::Video);
    if (const MediaAttributes* attributes = GetMediaAttributes())
    {
        int32_t width = 0, height = 0;
        attributes->GetSize(width, height);
        m_Width = uint32_t(std::max(width, 0));
        m_Height = uint32_t(std::max(height, 0));
    }
    if (m_Media == nullptr)
        KESTU_DELETE(output, MemLabelIdentifier::Video);
    else
        m_Output = output;
    if (m_Media == nullptr || m_Output == nullptr || m_Output->GetError() != 0)
        m_Status = kStatusFailed;
    else
    {
        m_Output->Start();
        // Conversion materials missing: the output's error is the status.
        if (m_Output->GetError() != 0)
            m_Status = m_Output->GetError();
        else
            m_Prepared = true;
    }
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
    if (loop)
        return;
    if (m_Output != nullptr)
        m_Output->ResetLoopOffset();
    const double duration = GetDuration();
    if (duration > 0.0)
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
    // Under virtual time the frame the open completes in must not depend on how fast the
    // worker was: the first Update waits for the open job. Not for a download: the network's
    // pace is outside the run, and a stalled server would hold the frame until its timeout.
    if (!m_Prepared && m_OpenRequest != nullptr && !m_OpenRequest->downloads && systeminfo::IsVirtualTime())
        SyncJobGroupHandle(m_OpenFence);
    if (!m_Prepared && m_OpenRequest != nullptr && m_OpenRequest->state.load(std::memory_order_acquire) == OpenRequest::kHandedOver)
        CompleteOpen();
    VideoPlayback::Update();
    if (m_Status == 0 && m_Media != nullptr)
        m_Status = m_Media->GetError();
    ProcessCompletedSeeks();
    CheckEndOfClip();
}

void VideoClipPlayback::ProcessCompletedSeeks()
{
    size_t done = 0;
    while (done < m_SeekQueue.size() && IsJobGroupHandleDone(m_SeekQueue[done].fence))
        ++done;
    if (done == 0)
        return;
    if (m_SeekQueue[done - 1].target != -1.0)
    {
        m_LastReportedTime = -1.0;
        m_UseDecodedTime = true;
        m_Clock.SetTime(m_SeekQueue[done - 1].target);
    }
    // The callbacks may seek again: the finished entries are taken out first.
    dynamic_array<SeekRequest> finished(MemLabelIdentifier::Video);
    finished.assign(m_SeekQueue.begin(), m_SeekQueue.begin() + done);
    m_SeekQueue.erase(m_SeekQueue.begin(), m_SeekQueue.begin() + done);
    for (SeekRequest& seek : finished)
    {
        if (seek.callback != nullptr)
            seek.callback(seek.userData);
        KESTU_DELETE(seek.result, MemLabelIdentifier::Video);
    }
}

void VideoClipPlayback::CheckEndOfClip()
{
    if (!m_Prepared || m_Media == nullptr)
        return;
    const double frameRate = GetFrameRate();
    const double t = m_SkipOnDrop ? GetTime() : std::max(0.0, frameRate != 0.0 ? double(GetLastFrameIndex()) / frameRate : 0.0);
    const double duration = GetDuration();
    double end = duration - DBL_EPSILON;
    if (!m_SkipOnDrop && frameRate != 0.0)
        end = (std::trunc(end * frameRate + 0.5) - 1.0) / frameRate;
    if (m_Loop)
    {
        const bool wrapped = m_Output != nullptr && m_Output->WrapsAtLoopPoint();
        const bool reached = ((m_SkipOnDrop || wrapped) && t < m_LastReportedTime) || (!m_SkipOnDrop && t >= end && t != m_LastReportedTime);
        if (reached)
        {
            if (!wrapped)
            {
                if (m_Output != nullptr)
                    m_Output->AddLoopOffset(duration);
                m_RewindPending = true;
                std::atomic_thread_fence(std::memory_order_release);
            }
            if (m_LoopPointCallback != nullptr)
                m_LoopPointCallback(m_UserData);
        }
    }
    else if (t >= end && t != m_LastReportedTime)
    {
        VideoPlayback::Pause();
        if (m_LoopPointCallback != nullptr)
            m_LoopPointCallback(m_UserData);
    }
    m_LastReportedTime = t;
}

void VideoClipPlayback::SeekToTime(VideoPlaybackCallback callback, void* userData, double seconds)
{
    if (m_Media == nullptr)
        return;
    const int64_t current = m_Media->TimeToFrame(GetTime());
    const int64_t wanted = m_Media->TimeToFrame(seconds);
    m_CatchUpSeek = false;
    const double duration = GetDuration();
    const double loops = duration > 0.0 ? std::floor(m_Clock.GetClipTime(m_Clock.GetClockSpeed()) / duration) : 0.0;
    if (wanted != current)
    {
        FlushAudioTrackProviders();
        if (wanted != current + 1)
        {
            ++m_Generation;
            m_PendingSeekCallback = callback;
            m_PendingSeekUserData = userData;
            const double last = m_Media->FrameToTime(m_Media->GetFrameCount() - 1);
            m_PendingSeekTime = std::clamp(seconds, 0.0, std::max(last, 0.0));
            std::atomic_thread_fence(std::memory_order_release);
            return;
        }
        StepForward();
    }
    m_Clock.SetTime(duration * loops + seconds);
    if (callback != nullptr)
        callback(userData);
}

void VideoClipPlayback::StepForward()
{
    if (!m_Prepared || m_Media == nullptr)
        return;
    const double frameRate = GetFrameRate();
    const int64_t next = int64_t(std::trunc(frameRate * GetTime() + 0.5)) + 1;
    if (next >= GetFrameCount())
        return;
    const double c = m_Clock.GetClipTime(m_Clock.GetClockSpeed());
    const double t = c + (frameRate != 0.0 ? 1.0 / frameRate : 0.0);
    if (m_Output != nullptr)
        m_Output->Advance(*this, c, t);
    m_Clock.SetTime(t);
}

void VideoClipPlayback::RequestCatchUpSeek(double time)
{
    if (HasPendingOrQueuedSeek())
        return;
    m_Clock.MarkSeekPending();
    SeekToTime(&OnCatchUpSeekDone, this, time);
    m_CatchUpSeek = true;
}

void VideoClipPlayback::OnCatchUpSeekDone(void* userData)
{
    VideoClipPlayback* playback = static_cast<VideoClipPlayback*>(userData);
    playback->m_Clock.SetTime(playback->GetTime());
}

void VideoClipPlayback::DoStop()
{
    if (m_Output == nullptr)
        return;
    JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
    JobGroupHandle fence;
    m_Output->ScheduleFlush(fence, batch, m_LastFence);
    m_LastFence = fence;
}

uint32_t VideoClipPlayback::GetPixelFormat() const
{
    return m_Output != nullptr ? m_Output->GetPixelFormat() : 0;
}

bool VideoClipPlayback::IsReady() const
{
    return IsPrepared() && !HasPendingOrQueuedSeek() && m_Output != nullptr && m_Output->HasEnoughFrames();
}

bool VideoClipPlayback::HasDecodeWork() const
{
    return m_Output != nullptr && (m_PendingSeekTime >= 0.0 || m_RewindPending || m_Output->GetFreeSlotCount() >= 1);
}

double VideoClipPlayback::GetBufferedTime() const
{
    const double frameRate = GetFrameRate();
    if (m_Output == nullptr || HasPendingOrQueuedSeek() || frameRate == 0.0)
        return 0.0;
    return double(m_Output->GetReadyFrameCount()) / frameRate;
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

bool VideoClipPlayback::ReadFrameAt(Texture* target, int64_t* frameIndex, double t)
{
    if (!m_Prepared || m_Output == nullptr || (HasPendingOrQueuedSeek() && !m_CatchUpSeek))
        return false;
    VideoClipImage* frame = nullptr;
    if (!m_Output->SelectFrame(*this, frame, t) && frame == nullptr)
        return false;
    const bool rewindRunning = m_RewindPending || !IsJobGroupHandleDone(m_RewindFence);
    int64_t index = 0;
    if (!m_Output->PresentFrame(target, frame, *this, rewindRunning, &index))
        return false;
    if (frameIndex != nullptr)
        *frameIndex = index;
    return true;
}

bool VideoClipPlayback::ReadFrameSkipping(Texture* target, int64_t* frameIndex)
{
    return ReadFrameAt(target, frameIndex, m_Clock.GetClipTime(m_Clock.GetClockSpeed()));
}

bool VideoClipPlayback::ReadFrameInOrder(Texture* target, int64_t* frameIndex)
{
    if (!m_Prepared || m_Output == nullptr || HasPendingOrQueuedSeek())
        return false;
    double next = 0.0;
    if (!m_Output->GetNextFrameTime(next))
    {
        m_Output->FetchNextFrame();
        if (!m_Output->GetNextFrameTime(next))
            return false;
    }
    double t;
    if (!IsPlaying())
    {
        const double frameRate = GetFrameRate();
        t = m_UseDecodedTime ? next : (frameRate != 0.0 ? double(GetLastFrameIndex()) / frameRate : 0.0);
    }
    else
        t = std::min(m_Clock.GetClipTime(m_Clock.GetClockSpeed()), next);
    if (!ReadFrameAt(target, frameIndex, t))
        return false;
    m_UseDecodedTime = false;
    return true;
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
    const bool seekPending = m_Output != nullptr && m_PendingSeekTime >= 0.0;
    if (seekPending)
    {
        JobGroupHandle fence;
        m_Output->ScheduleFlush(fence, batch, m_LastFence);
        m_LastFence = fence;
        ++m_Generation;
        uint8_t* result = KESTU_NEW(uint8_t, MemLabelIdentifier::Video, 0);
        SeekJobRecord* record = KESTU_NEW(SeekJobRecord, MemLabelIdentifier::Video,
            SeekJobRecord{this, m_Media, m_PendingSeekTime, m_Generation.load(), result, m_CatchUpSeek ? double(GetPlaybackSpeed()) : 0.0});
        batch.ScheduleJob(fence, &SeekJob, record, m_LastFence);
        m_LastFence = fence;
        m_SeekQueue.push_back(SeekRequest{fence, m_PendingSeekCallback, m_PendingSeekUserData, m_CatchUpSeek ? -1.0 : m_PendingSeekTime, result});
        m_CatchUpSeek = false;
        m_PendingSeekTime = -1.0;
        m_PendingSeekCallback = nullptr;
        m_PendingSeekUserData = nullptr;
    }
    if (m_RewindPending && m_Media != nullptr)
    {
        SeekJobRecord* record = KESTU_NEW(SeekJobRecord, MemLabelIdentifier::Video, SeekJobRecord{this, m_Media, 0.0, m_Generation.load(), nullptr, 0.0});
        JobGroupHandle fence;
        batch.ScheduleJob(fence, &RewindJob, record, m_LastFence);
        m_LastFence = fence;
        m_RewindFence = fence;
        m_RewindPending = false;
    }
    if (m_CustomJob != nullptr)
    {
        JobGroupHandle fence;
        batch.ScheduleJob(fence, m_CustomJob, m_UserData, m_LastFence);
        m_LastFence = fence;
        m_CustomJob = nullptr;
    }
    if (m_Output != nullptr && (seekPending || m_Output->GetFreeSlotCount() >= 1))
    {
        dynamic_array<AudioSampleProvider::Reference> providers(MemLabelIdentifier::Video);
        for (uint16_t track = 0; track < GetAudioTrackCount(); ++track)
            providers.push_back(track < GetAudioTrackRecordCount() ? GetAudioTrackProvider(track) : AudioSampleProvider::Reference());
        JobGroupHandle fence;
        m_Output->ScheduleDecode(fence, providers, m_Media, m_Loop, &m_Generation, batch, m_LastFence, GetPlaybackSpeed());
        m_LastFence = fence;
    }
}

void VideoClipPlayback::SeekJob(void* userData)
{
    SeekJobRecord* record = static_cast<SeekJobRecord*>(userData);
    if (record->playback->m_Generation.load(std::memory_order_acquire) == record->generation)
    {
        const double started = GetTimeSinceStartup();
        *record->result = record->media->SeekToTime(record->target, record->lead) ? 1 : 0;
        record->media->GetSeekTimeAverage().AddSample(float(GetTimeSinceStartup() - started));
    }
    KESTU_DELETE(record, MemLabelIdentifier::Video);
}

void VideoClipPlayback::RewindJob(void* userData)
{
    SeekJobRecord* record = static_cast<SeekJobRecord*>(userData);
    if (record->playback->m_Generation.load(std::memory_order_acquire) == record->generation)
        record->media->Rewind();
    KESTU_DELETE(record, MemLabelIdentifier::Video);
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
    if (playback->m_Output != nullptr)
        playback->m_Output->Release();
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

void VideoClipPlayback::SyncLockstepFences()
{
    // Every later job waits for the open: none runs while the download does.
    if (!m_Prepared && m_OpenRequest != nullptr && m_OpenRequest->downloads)
        return;
    SyncJobFences();
}
