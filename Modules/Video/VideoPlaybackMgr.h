// The owner of every video playback. The video player asks it for a playback of a clip or a
// URL; it picks the backend (a platform playback when the platform's factory takes the format,
// else the engine's clip playback), keeps the live playbacks, hands out decode work to the
// engine-side playbacks fairly each frame, and deletes playbacks only after their background
// jobs are done. Also here: the media format of a path and the factory of engine media.
//
// Main thread, except the deletion queue, which the close jobs fill.
#pragma once
#include <cstdint>
#include "Modules/Video/VideoMedia.h"
#include "Modules/Video/VideoPlayback.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Semaphore.h"

class VideoClipPlayback;
class VideoNativePlaybackFactory;

// ---- Media formats and engine media

// By the path's extension (a URL query cut off), ignoring case: "mov", "dv", "mp4", "m4v",
// "mpg", "mpeg" 0; "ogv" 3; "vp8", "webm", "resource" 4; any other 6 for local paths and file
// URLs and 0 (the platform decides) for URLs of other schemes.
int32_t VideoFormatFromPath(const char* path);
// New media (label Video) for a format the engine decodes itself, else null.
VideoClipMedia* CreateMedia(int32_t format);
// Destroys and frees (label Video); null is fine.
void DestroyMedia(VideoMedia* media);

// Opening media by format for reading ('r', with the caller's request) or writing ('w'): a
// media object open at path, or null (destroyed again when it does not open).
struct VideoMediaFactory
{
    typedef VideoMedia* (*OpenFunction)(const char* path, const MediaAttributes* request);
    OpenFunction openPlatformForReading;
    OpenFunction openPlatformForWriting;
    OpenFunction openOggTheoraForReading;
    OpenFunction openOggTheoraForWriting;
    OpenFunction openVP8ForReading;
    OpenFunction openVP8ForWriting;
};
const VideoMediaFactory& GetVideoMediaFactory();

// ---- The manager

// Playbacks whose close job has been scheduled: pending until the job has run, then queued
// for deletion on the main thread. Shared with the close jobs; outlives a manager that goes
// while close jobs still run.
class VideoPlaybackDeletionQueue
{
public:
    VideoPlaybackDeletionQueue();
    ~VideoPlaybackDeletionQueue();
    VideoPlaybackDeletionQueue(const VideoPlaybackDeletionQueue&) = delete;
    VideoPlaybackDeletionQueue& operator=(const VideoPlaybackDeletionQueue&) = delete;

    // A close job was scheduled.
    void AddPending();
    // Any thread: a close job has run; the playback is the queue's to delete.
    void Complete(VideoPlayback* playback);
    // Deletes every queued playback; true when no close job is pending.
    bool Drain();
    uint32_t GetPendingCount();
    // The manager is going: the queue is freed now when no close job is pending, else on the
    // main thread once the last one has completed (a main-thread job of the background queue).
    static void Release(VideoPlaybackDeletionQueue* queue);

private:
    static void DestroyOnMainThread(void* userData);
    void DeleteQueuedLocked();

    dynamic_array<VideoPlayback*> m_Playbacks;
    uint32_t m_PendingCount;
    bool m_Released;
    SimpleLock m_Lock;
};

class VideoPlaybackMgr
{
public:
    // The frame-queue length every new playback's output gets.
    static constexpr uint32_t kOutputQueueLength = 16;

    VideoPlaybackMgr();
    // Destroys every playback; one whose open has not been processed is abandoned first.
    virtual ~VideoPlaybackMgr();
    VideoPlaybackMgr(const VideoPlaybackMgr&) = delete;
    VideoPlaybackMgr& operator=(const VideoPlaybackMgr&) = delete;

    // Null for an empty path, a format nothing plays and a backend that fails at once.
    VideoPlayback* CreatePlayback(const char* path, const char* originalPath, uint64_t offset, uint64_t size, int32_t format, bool textureOutput, bool splitAlpha,
        VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback customJob, VideoPlaybackCallback loopPointCallback, void* userData, bool managerUpdates);
    // Takes over a new playback; with managerUpdates the manager calls its Update each frame.
    void AddClipPlayback(VideoClipPlayback* playback, bool managerUpdates);
    void AddNativePlayback(VideoPlayback* playback, bool managerUpdates);
    // A playback that cannot go yet (its open is running) is asked to destroy itself later and
    // updated meanwhile; an engine-side one is deleted after its close job.
    void DestroyPlayback(VideoPlayback* playback);
    // Once per frame: decode work handed out fairly, the updated playbacks updated, the
    // deletion queue drained, the jobs kicked. Under virtual time every engine-side playback's
    // jobs are waited for, so that the same content gives the same frames.
    void Update();

    const dynamic_array<VideoClipPlayback*>& GetClipPlaybacks() const { return m_ClipPlaybacks; }
    const dynamic_array<VideoPlayback*>& GetNativePlaybacks() const { return m_NativePlaybacks; }
    const dynamic_array<VideoPlayback*>& GetUpdateList() const { return m_UpdateList; }
    // The latest decode grants (at most 60 per engine-side playback), oldest first; while the
    // grants of a frame are handed out its front holds grants already dropped.
    const dynamic_array<VideoClipPlayback*>& GetServiceHistory() const { return m_ServiceHistory; }
    VideoPlaybackDeletionQueue& GetDeletionQueue() { return *m_DeletionQueue; }

private:
    struct Candidate
    {
        VideoClipPlayback* playback;
        double buffered;
    };

    // The engine-side playback that gets the next decode grant, or null.
    VideoClipPlayback* PickPlaybackToService();
    // Drops the grants before m_ServiceHistoryStart.
    void CompactServiceHistory();
    static void OnPlaybackClosed(void* userData, VideoClipPlayback* playback);

    dynamic_array<VideoClipPlayback*> m_ClipPlaybacks;
    dynamic_array<VideoClipPlayback*> m_ServiceHistory;
    size_t m_ServiceHistoryStart;
    dynamic_array<Candidate> m_Candidates;
    dynamic_array<VideoPlayback*> m_NativePlaybacks;
    dynamic_array<VideoPlayback*> m_UpdateList;
    uint32_t m_OutputQueueLength;
    VideoPlaybackDeletionQueue* m_DeletionQueue;
};

// ---- The module's entry points (main thread). The manager is made on the first request.

VideoPlayback* CreateUrlPlayback(const char* url, bool textureOutput, VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback customJob,
    VideoPlaybackCallback loopPointCallback, void* userData, bool managerUpdates);
// offset and size locate the movie inside a data file; 0 and 0 mean the whole file.
VideoPlayback* CreateClipPlayback(const char* path, const char* originalPath, uint64_t offset, uint64_t size, int32_t format, bool textureOutput, bool splitAlpha,
    VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback customJob, VideoPlaybackCallback loopPointCallback, void* userData, bool managerUpdates);
void DestroyPlayback(VideoPlayback* playback);
void UpdatePlaybacks();
void ShutdownPlaybacks();
// Null until the first request and after the shutdown.
VideoPlaybackMgr* GetVideoPlaybackMgr();

// The platform's factory the manager asks first; null restores the platform's own (tests).
void SetVideoNativePlaybackFactory(VideoNativePlaybackFactory* factory);
