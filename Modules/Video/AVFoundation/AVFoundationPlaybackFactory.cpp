#include "Modules/Video/AVFoundation/AVFoundationPlaybackFactory.h"

bool AVFoundationPlaybackFactory::CanPlay(int32_t format, bool textureOutput) const
{
    (void)format, (void)textureOutput;
    return false;
}

VideoPlayback* AVFoundationPlaybackFactory::Create(const char* path, uint64_t offset, uint64_t size, uint32_t outputQueueLength, int32_t format, bool textureOutput, bool splitAlpha,
    VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback readyCallback, VideoPlaybackCallback reachedEndCallback, void* userData)
{
    (void)path, (void)offset, (void)size, (void)outputQueueLength, (void)format, (void)textureOutput, (void)splitAlpha;
    (void)errorCallback, (void)readyCallback, (void)reachedEndCallback, (void)userData;
    return nullptr;
}

AVFoundationPlaybackFactory& GetAVFoundationPlaybackFactory()
{
    static AVFoundationPlaybackFactory factory;
    return factory;
}
