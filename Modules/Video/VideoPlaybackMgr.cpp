#include "Modules/Video/VideoPlaybackMgr.h"
#include <algorithm>
#include <cstring>
#include "Modules/Video/AVFoundation/AVFoundationPlaybackFactory.h"
#include "Modules/Video/VP8VideoMedia.h"
#include "Modules/Video/VideoClipPlayback.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/Word.h"

namespace
{
VideoPlaybackMgr* s_VideoPlaybackMgr = nullptr;
VideoNativePlaybackFactory* s_VideoNativeFactory = nullptr;

VideoNativePlaybackFactory& GetVideoNativeFactory()
{
    return s_VideoNativeFactory != nullptr ? *s_VideoNativeFactory : GetAVFoundationPlaybackFactory();
}

VideoPlaybackMgr& GetOrCreateVideoPlaybackMgr()
{
    if (s_VideoPlaybackMgr == nullptr)
        s_VideoPlaybackMgr = KESTU_NEW(VideoPlaybackMgr, MemLabelIdentifier::Video);
    return *s_VideoPlaybackMgr;
}

// The decode grants a frame can hand out: a seek, a rewind and the output's slots per playback.
// A playback that reports work it does not take cannot hold the frame beyond them.
size_t MaxVideoDecodeGrantsPerFrame(size_t playbacks, uint32_t queueLength)
{
    return playbacks * (size_t(queueLength) + 2);
}

template<typename T>
void EraseFirstPlayback(dynamic_array<T>& items, const T& value)
{
    T* found = std::find(items.begin(), items.end(), value);
    if (found != items.end())
        items.erase(found);
}

template<typename T>
bool ContainsPlayback(const dynamic_array<T>& items, const T& value)
{
    return std::find(items.begin(), items.end(), value) != items.end();
}

VideoMedia* OpenVideoMedia(int32_t format, const char* path, char mode, const MediaAttributes* request)
{
    VideoClipMedia* media = CreateMedia(format);
    if (media != nullptr && !media->Open(path, mode, request))
    {
        DestroyMedia(media);
        media = nullptr;
    }
    return media;
}

template<int32_t Format, char Mode>
VideoMedia* OpenVideoMediaEntry(const char* path, const MediaAttributes* request)
{
    return OpenVideoMedia(Format, path, Mode, request);
}

const VideoMediaFactory kVideoMediaFactory = {
    &OpenVideoMediaEntry<kVideoMediaFormatPlatform, VideoClipMedia::kReadMode>,
    &OpenVideoMediaEntry<kVideoMediaFormatPlatform, VideoClipMedia::kWriteMode>,
    &OpenVideoMediaEntry<kVideoMediaFormatOggTheora, VideoClipMedia::kReadMode>,
    &OpenVideoMediaEntry<kVideoMediaFormatOggTheora, VideoClipMedia::kWriteMode>,
    &OpenVideoMediaEntry<kVideoMediaFormatVP8, VideoClipMedia::kReadMode>,
    &OpenVideoMediaEntry<kVideoMediaFormatVP8, VideoClipMedia::kWriteMode>,
};
}

// ---- Formats and media

int32_t VideoFormatFromPath(const char* path)
{
    if (path == nullptr)
        return kVideoMediaFormatUndetermined;
    basic_string extension = GetPathNameExtension(path);
    const size_t query = extension.rfind('?');
    if (query != basic_string::npos)
        extension.resize(query);
    struct Known
    {
        const char* extension;
        int32_t format;
    };
    static const Known kKnown[] = {
        {"mov", kVideoMediaFormatPlatform}, {"dv", kVideoMediaFormatPlatform}, {"mp4", kVideoMediaFormatPlatform}, {"m4v", kVideoMediaFormatPlatform},
        {"mpg", kVideoMediaFormatPlatform}, {"mpeg", kVideoMediaFormatPlatform}, {"ogv", kVideoMediaFormatOggTheora}, {"vp8", kVideoMediaFormatVP8},
        {"webm", kVideoMediaFormatVP8}, {"resource", kVideoMediaFormatVP8},
    };
    for (const Known& known : kKnown)
        if (StrICmp(extension.c_str(), known.extension) == 0)
            return known.format;
    if (!HasURLScheme(path) || BeginsWithCaseInsensitive(path, "file://"))
        return kVideoMediaFormatUndetermined;
    return kVideoMediaFormatPlatform;
}

VideoClipMedia* CreateMedia(int32_t format)
{
    // VP8 (format 4) is the one format the engine decodes itself.
    if (format == kVideoMediaFormatVP8)
        return KESTU_NEW(VP8VideoMedia, MemLabelIdentifier::Video);
    return nullptr;
}

void DestroyMedia(VideoMedia* media)
{
    KESTU_DELETE(media, MemLabelIdentifier::Video);
}

const VideoMediaFactory& GetVideoMediaFactory()
{
    return kVideoMediaFactory;
}

// ---- Deletion queue

VideoPlaybackDeletionQueue::VideoPlaybackDeletionQueue()
    : m_Playbacks(MemLabelIdentifier::Video)
    , m_PendingCount(0)
    , m_Released(false)
{
}

VideoPlaybackDeletionQueue::~VideoPlaybackDeletionQueue()
{
    DeleteQueuedLocked();
}

void VideoPlaybackDeletionQueue::AddPending()
{
    m_Lock.Lock();
    ++m_PendingCount;
    m_Lock.Unlock();
}

void VideoPlaybackDeletionQueue::Complete(VideoPlayback* playback)
{
    m_Lock.Lock();
    --m_PendingCount;
    m_Playbacks.push_back(playback);
    const bool last = m_Released && m_PendingCount == 0;
    m_Lock.Unlock();
    // Nothing touches a released queue any more but this one main-thread job.
    if (last)
        GetBackgroundJobQueue().ScheduleMainThreadJob(&DestroyOnMainThread, this);
}

void VideoPlaybackDeletionQueue::DeleteQueuedLocked()
{
    for (VideoPlayback* playback : m_Playbacks)
        KESTU_DELETE(playback, MemLabelIdentifier::Video);
    m_Playbacks.clear();
}

bool VideoPlaybackDeletionQueue::Drain()
{
    m_Lock.Lock();
    DeleteQueuedLocked();
    const bool idle = m_PendingCount == 0;
    m_Lock.Unlock();
    return idle;
}

uint32_t VideoPlaybackDeletionQueue::GetPendingCount()
{
    m_Lock.Lock();
    const uint32_t pending = m_PendingCount;
    m_Lock.Unlock();
    return pending;
}

void VideoPlaybackDeletionQueue::Release(VideoPlaybackDeletionQueue* queue)
{
    queue->m_Lock.Lock();
    queue->DeleteQueuedLocked();
    const bool idle = queue->m_PendingCount == 0;
    queue->m_Released = !idle;
    queue->m_Lock.Unlock();
    if (idle)
        KESTU_DELETE(queue, MemLabelIdentifier::Video);
}

void VideoPlaybackDeletionQueue::DestroyOnMainThread(void* userData)
{
    KESTU_DELETE(static_cast<VideoPlaybackDeletionQueue*>(userData), MemLabelIdentifier::Video);
}

// ---- Manager

VideoPlaybackMgr::VideoPlaybackMgr()
    : m_ClipPlaybacks(MemLabelIdentifier::Video)
    , m_ServiceHistory(MemLabelIdentifier::Video)
    , m_ServiceHistoryStart(0)
    , m_Candidates(MemLabelIdentifier::Video)
    , m_NativePlaybacks(MemLabelIdentifier::Video)
    , m_UpdateList(MemLabelIdentifier::Video)
    , m_OutputQueueLength(kOutputQueueLength)
    , m_DeletionQueue(KESTU_NEW(VideoPlaybackDeletionQueue, MemLabelIdentifier::Video))
{
}

VideoPlaybackMgr::~VideoPlaybackMgr()
{
    while (!m_ClipPlaybacks.empty())
    {
        VideoClipPlayback* playback = m_ClipPlaybacks[0];
        if (!playback->CanBeDestroyedNow())
            playback->AbortOpen();
        DestroyPlayback(playback);
        // Still not destroyable: left to its jobs rather than deleted under them.
        EraseFirstPlayback(m_ClipPlaybacks, playback);
    }
    while (!m_NativePlaybacks.empty())
    {
        VideoPlayback* playback = m_NativePlaybacks[0];
        DestroyPlayback(playback);
        EraseFirstPlayback(m_NativePlaybacks, playback);
    }
    VideoPlaybackDeletionQueue::Release(m_DeletionQueue);
    m_DeletionQueue = nullptr;
}

VideoPlayback* VideoPlaybackMgr::CreatePlayback(const char* path, const char* originalPath, uint64_t offset, uint64_t size, int32_t format, bool textureOutput, bool splitAlpha,
    VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback customJob, VideoPlaybackCallback loopPointCallback, void* userData, bool managerUpdates)
{
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    VideoNativePlaybackFactory& factory = GetVideoNativeFactory();
    if (factory.CanPlay(format, textureOutput))
    {
        VideoPlayback* playback = factory.Create(path, offset, size, m_OutputQueueLength, format, textureOutput, splitAlpha, errorCallback, customJob, loopPointCallback, userData);
        if (playback == nullptr)
            return nullptr;
        if (playback->GetStatus() != 0)
        {
            KESTU_DELETE(playback, MemLabelIdentifier::Video);
            return nullptr;
        }
        AddNativePlayback(playback, managerUpdates);
        return playback;
    }
    VideoClipPlayback* playback = KESTU_NEW(VideoClipPlayback, MemLabelIdentifier::Video, path, originalPath != nullptr ? originalPath : path, offset, size,
        m_OutputQueueLength, format, textureOutput, splitAlpha, customJob, loopPointCallback, userData);
    if (!playback->HasMedia() || playback->GetStatus() != 0)
    {
        KESTU_DELETE(playback, MemLabelIdentifier::Video);
        return nullptr;
    }
    AddClipPlayback(playback, managerUpdates);
    return playback;
}

void VideoPlaybackMgr::AddClipPlayback(VideoClipPlayback* playback, bool managerUpdates)
{
    m_ClipPlaybacks.push_back(playback);
    if (managerUpdates)
        m_UpdateList.push_back(playback);
}

void VideoPlaybackMgr::AddNativePlayback(VideoPlayback* playback, bool managerUpdates)
{
    m_NativePlaybacks.push_back(playback);
    if (managerUpdates)
        m_UpdateList.push_back(playback);
}

void VideoPlaybackMgr::DestroyPlayback(VideoPlayback* playback)
{
    if (playback == nullptr)
        return;
    if (!playback->CanBeDestroyedNow())
    {
        playback->RequestDestroy();
        if (!ContainsPlayback(m_UpdateList, playback))
            m_UpdateList.push_back(playback);
        return;
    }
    playback->Stop();
    EraseFirstPlayback(m_UpdateList, playback);
    VideoClipPlayback** clip = std::find(m_ClipPlaybacks.begin(), m_ClipPlaybacks.end(), playback);
    if (clip != m_ClipPlaybacks.end())
    {
        VideoClipPlayback* clipPlayback = *clip;
        m_ClipPlaybacks.erase(clip);
        CompactServiceHistory();
        m_ServiceHistory.erase(std::remove(m_ServiceHistory.begin(), m_ServiceHistory.end(), clipPlayback), m_ServiceHistory.end());
        clipPlayback->SetServiceCount(0);
        m_DeletionQueue->AddPending();
        clipPlayback->ScheduleClose(&OnPlaybackClosed, m_DeletionQueue);
        return;
    }
    EraseFirstPlayback(m_NativePlaybacks, playback);
    KESTU_DELETE(playback, MemLabelIdentifier::Video);
}

void VideoPlaybackMgr::OnPlaybackClosed(void* userData, VideoClipPlayback* playback)
{
    static_cast<VideoPlaybackDeletionQueue*>(userData)->Complete(playback);
}

VideoClipPlayback* VideoPlaybackMgr::PickPlaybackToService()
{
    dynamic_array<Candidate>& candidates = m_Candidates;
    candidates.clear();
    // Playing playbacks first; the others when none of those has work.
    for (int pass = 0; pass < 2 && candidates.empty(); ++pass)
        for (VideoClipPlayback* playback : m_ClipPlaybacks)
            if (playback->IsPrepared() && playback->HasDecodeWork() && (pass == 1 || playback->IsPlaying()))
                candidates.push_back(Candidate{playback, playback->GetBufferedTime()});
    if (candidates.empty())
        return nullptr;

    double largestBuffered = 0.0;
    double servedSum = 0.0;
    for (const Candidate& candidate : candidates)
    {
        largestBuffered = std::max(largestBuffered, candidate.buffered);
        servedSum += double(candidate.playback->GetServiceCount());
    }
    // Wanted: weighted by how little is buffered; had: the share of the recent grants.
    const double span = 2.0 * std::max(1.0, largestBuffered);
    const double served = std::max(1.0, servedSum);
    double wantSum = 0.0;
    for (const Candidate& candidate : candidates)
        wantSum += double(candidate.playback->GetPriority()) * (span - candidate.buffered) / span;
    VideoClipPlayback* winner = nullptr;
    double largestDeficit = -1.0;
    for (const Candidate& candidate : candidates)
    {
        const double want = double(candidate.playback->GetPriority()) * (span - candidate.buffered) / span;
        const double deficit = (wantSum > 0.0 ? want / wantSum : 0.0) - double(candidate.playback->GetServiceCount()) / served;
        if (deficit > largestDeficit)
        {
            largestDeficit = deficit;
            winner = candidate.playback;
        }
    }
    if (winner != nullptr && m_ClipPlaybacks.size() >= 2)
    {
        // Newest at the end; the oldest grants leave from the front, compacted once a frame.
        m_ServiceHistory.push_back(winner);
        winner->SetServiceCount(winner->GetServiceCount() + 1);
        while (m_ServiceHistory.size() - m_ServiceHistoryStart > 60 * m_ClipPlaybacks.size())
        {
            VideoClipPlayback* oldest = m_ServiceHistory[m_ServiceHistoryStart++];
            oldest->SetServiceCount(oldest->GetServiceCount() - 1);
        }
    }
    return winner;
}

void VideoPlaybackMgr::CompactServiceHistory()
{
    m_ServiceHistory.erase(m_ServiceHistory.begin(), m_ServiceHistory.begin() + m_ServiceHistoryStart);
    m_ServiceHistoryStart = 0;
}

void VideoPlaybackMgr::Update()
{
    {
        // Kicked when it goes, after the drain.
        JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
        const size_t maxGrants = MaxVideoDecodeGrantsPerFrame(m_ClipPlaybacks.size(), m_OutputQueueLength);
        for (size_t grant = 0; grant < maxGrants; ++grant)
        {
            VideoClipPlayback* playback = PickPlaybackToService();
            if (playback == nullptr)
                break;
            playback->ScheduleDecodeWork(batch);
        }
        CompactServiceHistory();
        // A playback may destroy itself in its update (its open completed after a destroy
        // request): then the next one has moved into its place.
        for (size_t i = 0; i < m_UpdateList.size();)
        {
            VideoPlayback* playback = m_UpdateList[i];
            playback->Update();
            if (i < m_UpdateList.size() && m_UpdateList[i] == playback)
                ++i;
        }
        m_DeletionQueue->Drain();
    }
    // Lockstep decoding: what a frame shows must not depend on how fast the workers were.
    if (systeminfo::IsVirtualTime())
        for (VideoClipPlayback* playback : m_ClipPlaybacks)
            playback->SyncLockstepFences();
}

// ---- Entry points

VideoPlayback* CreateUrlPlayback(const char* url, bool textureOutput, VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback customJob,
    VideoPlaybackCallback loopPointCallback, void* userData, bool managerUpdates)
{
    const int32_t format = VideoFormatFromPath(url);
    return GetOrCreateVideoPlaybackMgr().CreatePlayback(url, url, 0, 0, format, textureOutput, false, errorCallback, customJob, loopPointCallback, userData, managerUpdates);
}

VideoPlayback* CreateClipPlayback(const char* path, const char* originalPath, uint64_t offset, uint64_t size, int32_t format, bool textureOutput, bool splitAlpha,
    VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback customJob, VideoPlaybackCallback loopPointCallback, void* userData, bool managerUpdates)
{
    return GetOrCreateVideoPlaybackMgr().CreatePlayback(path, originalPath, offset, size, format, textureOutput, splitAlpha, errorCallback, customJob, loopPointCallback, userData, managerUpdates);
}

void DestroyPlayback(VideoPlayback* playback)
{
    if (s_VideoPlaybackMgr != nullptr && playback != nullptr)
        s_VideoPlaybackMgr->DestroyPlayback(playback);
}

void UpdatePlaybacks()
{
    if (s_VideoPlaybackMgr != nullptr)
        s_VideoPlaybackMgr->Update();
}

void ShutdownPlaybacks()
{
    VideoPlaybackMgr* manager = s_VideoPlaybackMgr;
    s_VideoPlaybackMgr = nullptr;
    KESTU_DELETE(manager, MemLabelIdentifier::Video);
}

VideoPlaybackMgr* GetVideoPlaybackMgr()
{
    return s_VideoPlaybackMgr;
}

void SetVideoNativePlaybackFactory(VideoNativePlaybackFactory* factory)
{
    s_VideoNativeFactory = factory;
}
