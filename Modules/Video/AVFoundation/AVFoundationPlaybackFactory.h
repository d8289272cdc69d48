// The platform's movie playback over AVFoundation. No platform playback is built into this
// player, so the factory takes no format and every medium goes to the engine's own decoder.
#pragma once
#include "Modules/Video/VideoNativePlaybackFactory.h"

class AVFoundationPlaybackFactory : public VideoNativePlaybackFactory
{
public:
    bool CanPlay(int32_t format, bool textureOutput) const override;
    VideoPlayback* Create(const char* path, uint64_t offset, uint64_t size, uint32_t outputQueueLength, int32_t format, bool textureOutput, bool splitAlpha,
        VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback readyCallback, VideoPlaybackCallback reachedEndCallback, void* userData) override;
    void ProcessEvents() override {}
};

// The one factory, never freed.
AVFoundationPlaybackFactory& GetAVFoundationPlaybackFactory();
