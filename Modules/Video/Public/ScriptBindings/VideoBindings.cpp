#include "Modules/Video/Public/ScriptBindings/VideoBindings.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
ScriptingBool VideoPlayer_get_isPrepared(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<VideoPlayer>(self).IsPrepared() ? 1 : 0;
}

void VideoPlayer_Play(ScriptingObjectPtr self)
{
    CoreBindingReceiver<VideoPlayer>(self).Play(VideoPlayer::kRequesterScript);
}

void VideoPlayer_Pause(ScriptingObjectPtr self)
{
    CoreBindingReceiver<VideoPlayer>(self).Pause(VideoPlayer::kRequesterScript);
}

ScriptingBool VideoPlayer_get_isPlaying(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<VideoPlayer>(self).IsPlaying() ? 1 : 0;
}

double VideoPlayer_get_time(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<VideoPlayer>(self).GetTime();
}

void VideoPlayer_set_time(ScriptingObjectPtr self, double seconds)
{
    CoreBindingReceiver<VideoPlayer>(self).SetTime(seconds);
}

int64_t VideoPlayer_get_frame(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<VideoPlayer>(self).GetFrame();
}

void VideoPlayer_set_frame(ScriptingObjectPtr self, int64_t frame)
{
    CoreBindingReceiver<VideoPlayer>(self).SetFrame(frame);
}

double VideoClip_get_frameRate(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<VideoClip>(self).GetFrameRate();
}

uint64_t VideoClip_get_frameCount(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<VideoClip>(self).GetFrameCount();
}
}

void RegisterVideoBindings()
{
    AddCoreBinding("KestuEngine.Video.VideoPlayer::get_isPrepared", &VideoPlayer_get_isPrepared);
    AddCoreBinding("KestuEngine.Video.VideoPlayer::Play", &VideoPlayer_Play);
    AddCoreBinding("KestuEngine.Video.VideoPlayer::Pause", &VideoPlayer_Pause);
    AddCoreBinding("KestuEngine.Video.VideoPlayer::get_isPlaying", &VideoPlayer_get_isPlaying);
    AddCoreBinding("KestuEngine.Video.VideoPlayer::get_time", &VideoPlayer_get_time);
    AddCoreBinding("KestuEngine.Video.VideoPlayer::set_time", &VideoPlayer_set_time);
    AddCoreBinding("KestuEngine.Video.VideoPlayer::get_frame", &VideoPlayer_get_frame);
    AddCoreBinding("KestuEngine.Video.VideoPlayer::set_frame", &VideoPlayer_set_frame);
    AddCoreBinding("KestuEngine.Video.VideoClip::get_frameRate", &VideoClip_get_frameRate);
    AddCoreBinding("KestuEngine.Video.VideoClip::get_frameCount", &VideoClip_get_frameCount);
}
