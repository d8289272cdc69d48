// The scripting-class table of "KestuEngine.VideoModule.dll": the clip playable, the player, its
// settings types and callbacks, and the playback classes. Built on first use and kept until
// scripting shuts down (Runtime/Scripting/ScriptingClassTables.h); the module's declaration lists
// it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 22 slots.
#define KESTU_VIDEO_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(videoClipPlayable, Required, "KestuEngine.Experimental.Video", "VideoClipPlayable") \
    CLASS(video3DLayout, Required, "KestuEngine.Video", "Video3DLayout") \
    CLASS(videoAspectRatio, Required, "KestuEngine.Video", "VideoAspectRatio") \
    CLASS(videoAudioOutputMode, Required, "KestuEngine.Video", "VideoAudioOutputMode") \
    CLASS(videoClip, Required, "KestuEngine.Video", "VideoClip") \
    CLASS(videoPlayer, Required, "KestuEngine.Video", "VideoPlayer") \
    METHOD(videoPlayerInvokeClockResyncOccurredCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeClockResyncOccurredCallback_Internal") \
    METHOD(videoPlayerInvokeErrorReceivedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeErrorReceivedCallback_Internal") \
    METHOD(videoPlayerInvokeFrameDroppedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeFrameDroppedCallback_Internal") \
    METHOD(videoPlayerInvokeFrameReadyCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeFrameReadyCallback_Internal") \
    METHOD(videoPlayerInvokeLoopPointReachedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeLoopPointReachedCallback_Internal") \
    METHOD(videoPlayerInvokePrepareCompletedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokePrepareCompletedCallback_Internal") \
    METHOD(videoPlayerInvokeSeekCompletedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeSeekCompletedCallback_Internal") \
    METHOD(videoPlayerInvokeStartedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeStartedCallback_Internal") \
    CLASS(videoRenderMode, Required, "KestuEngine.Video", "VideoRenderMode") \
    CLASS(videoSource, Required, "KestuEngine.Video", "VideoSource") \
    CLASS(videoTimeReference, Required, "KestuEngine.Video", "VideoTimeReference") \
    CLASS(videoTimeSource, Required, "KestuEngine.Video", "VideoTimeSource") \
    CLASS(videoError, Optional, "KestuEngineInternal.Video", "VideoError") \
    CLASS(videoPixelFormat, Optional, "KestuEngineInternal.Video", "VideoPixelFormat") \
    CLASS(videoPlayback, Optional, "KestuEngineInternal.Video", "VideoPlayback") \
    CLASS(videoPlaybackMgr, Optional, "KestuEngineInternal.Video", "VideoPlaybackMgr")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(VideoScriptingClasses, KESTU_VIDEO_SCRIPTING_CLASSES)
