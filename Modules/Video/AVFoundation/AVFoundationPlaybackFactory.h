// The platform's movie playback over AVFoundation: the playback manager asks this one factory
// first whether it takes a medium (formats 0 and 1 with texture output), and the factory makes
// the AVFoundation playback for it.
#pragma once
#include "Modules/Video/VideoNativePlaybackFactory.h"

class AVFoundationPlaybackFactory : public VideoNativePlaybackFactory
{
public:
    bool CanPlay(int32_t format, bool textureOutput) const override;
    // A new AVFoundationVideoPlayback (label Video): the callbacks become the loader's error,
    // ready (the video output is configured) and reached-end callbacks. The queue length, the
    // format and the texture output are not used.
    VideoPlayback* Create(const char* path, uint64_t offset, uint64_t size, uint32_t outputQueueLength, int32_t format, bool textureOutput, bool splitAlpha,
        VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback readyCallback, VideoPlaybackCallback reachedEndCallback, void* userData) override;
    // Runs the calling thread's run loop once.
    void ProcessEvents() override;
};

// The one factory, never freed.
AVFoundationPlaybackFactory& GetAVFoundationPlaybackFactory();
