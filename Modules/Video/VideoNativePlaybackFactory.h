// Where platform playbacks come from: the playback manager asks the platform's factory first
// and hands a medium to the engine's own decoder only when the factory does not take it.
#pragma once
#include <cstdint>
#include "Modules/Video/VideoPlayback.h"

class VideoNativePlaybackFactory
{
public:
    virtual ~VideoNativePlaybackFactory() = default;

    // Whether the platform plays media of the format (media formats of VideoMedia.h).
    virtual bool CanPlay(int32_t format, bool textureOutput) const = 0;
    // A new playback (label Video), or null. offset and size locate the movie inside a file.
    virtual VideoPlayback* Create(const char* path, uint64_t offset, uint64_t size, uint32_t outputQueueLength, int32_t format, bool textureOutput, bool splitAlpha,
        VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback readyCallback, VideoPlaybackCallback reachedEndCallback, void* userData) = 0;
    // Lets the platform deliver what it has queued for the calling thread.
    virtual void ProcessEvents() = 0;
};
