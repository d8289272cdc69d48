// The managed test host's loopback server of WebM clips: C# tests play a video player from an
// "http://127.0.0.1" address, which the engine's web provider downloads through the URL-loading
// transport. One server at a time, made by Serve and ended by Stop.
#include <memory>
#include <mutex>
#include <string>
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/VideoPlayback.h"
#include "Modules/Video/Tests/WebMTestWriter.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LoopbackHttpServer.h"

namespace
{
std::mutex s_Mutex;
std::unique_ptr<loopback::Server> s_Server;

// A 64 x 48 clip of the frame count at 25 frames a second, served at "/clip.webm"; its URL, or
// an empty text when no clip could be written.
ScriptingStringPtr LoopbackClips_Serve(int32_t frames)
{
    WebMTestClip clip;
    clip.frames = frames;
    const WebMTestOutput written = WriteWebMTestClip(clip);
    if (written.bytes.empty())
        return ScriptingStringNew("");
    const std::string bytes(written.bytes.begin(), written.bytes.end());
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Server.reset();
    s_Server = std::make_unique<loopback::Server>([bytes](const loopback::Request& request, loopback::Connection& connection) {
        if (request.target == "/clip.webm")
            connection.Reply(200, {{"Content-Type", "video/webm"}}, bytes);
        else
            connection.Reply(404, "no such clip");
    });
    return ScriptingStringNew(s_Server->Url("/clip.webm").c_str());
}

int32_t LoopbackClips_RequestCount()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Server ? int32_t(s_Server->Requests().size()) : 0;
}

// The frames the player's playback opened (-1 without a playback).
int64_t LoopbackClips_FrameCount(ScriptingObjectPtr player)
{
    const VideoPlayer* native = ScriptingObjectToNative<VideoPlayer>(player);
    const VideoPlayback* playback = native != nullptr ? native->GetPlayback() : nullptr;
    return playback != nullptr ? playback->GetFrameCount() : -1;
}

void LoopbackClips_Stop()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Server.reset();
}

void RegisterLoopbackClipCalls()
{
    ScriptingAddInternalCall("KestuTest.LoopbackClips::Serve", reinterpret_cast<const void*>(&LoopbackClips_Serve));
    ScriptingAddInternalCall("KestuTest.LoopbackClips::RequestCount", reinterpret_cast<const void*>(&LoopbackClips_RequestCount));
    ScriptingAddInternalCall("KestuTest.LoopbackClips::FrameCount", reinterpret_cast<const void*>(&LoopbackClips_FrameCount));
    ScriptingAddInternalCall("KestuTest.LoopbackClips::Stop", reinterpret_cast<const void*>(&LoopbackClips_Stop));
}

[[maybe_unused]] const bool s_LoopbackClipsExtended = AddManagedTestHostExtension({&RegisterLoopbackClipCalls, nullptr});
}
