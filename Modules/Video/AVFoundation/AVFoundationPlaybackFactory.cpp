#include "Modules/Video/AVFoundation/AVFoundationPlaybackFactory.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Modules/Video/AVFoundation/AVFoundationVideoPlayback.h"
#include "Runtime/Allocator/MemoryMacros.h"

bool AVFoundationPlaybackFactory::CanPlay(int32_t format, bool textureOutput) const
{
    return (format == 0 || format == 1) && textureOutput;
}

VideoPlayback* AVFoundationPlaybackFactory::Create(const char* path, uint64_t offset, uint64_t size, uint32_t, int32_t, bool, bool splitAlpha,
    VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback readyCallback, VideoPlaybackCallback reachedEndCallback, void* userData)
{
    return KESTU_NEW(AVFoundationVideoPlayback, MemLabelIdentifier::Video, path, offset, size, splitAlpha, errorCallback, readyCallback, reachedEndCallback, userData);
}

void AVFoundationPlaybackFactory::ProcessEvents()
{
    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::date().get());
}

AVFoundationPlaybackFactory& GetAVFoundationPlaybackFactory()
{
    static AVFoundationPlaybackFactory factory;
    return factory;
}
