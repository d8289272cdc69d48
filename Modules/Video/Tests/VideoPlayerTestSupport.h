// The world of the player and manager suites: the video module's classes on game objects, a
// fresh video manager per test, every player's playback a scripted one from a test factory, and
// the script callbacks recorded in order instead of reaching the managed runtime.
#pragma once
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/VideoManager.h"
#include "Modules/Video/VideoNativePlaybackFactory.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Testing/LogCollector.h"

class GameObject;
class Object;
class TypeTree;

namespace videotest
{
// A renderer a game object can hold (the engine's own are elsewhere).
class TestRenderer : public Renderer
{
    REGISTER_CLASS(TestRenderer, Renderer);

public:
    TestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(label, mode) {}
};

// Every path gets a scripted playback, made as the test says.
class ScriptedPlaybackFactory : public VideoNativePlaybackFactory
{
public:
    bool CanPlay(int32_t, bool) const override { return true; }
    VideoPlayback* Create(const char* path, uint64_t offset, uint64_t size, uint32_t outputQueueLength, int32_t format, bool textureOutput, bool splitAlpha,
        VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback readyCallback, VideoPlaybackCallback reachedEndCallback, void* userData) override;
    void ProcessEvents() override {}

    // The most recent playback; null once destroyed.
    ScriptedPlayback* Last() const;
    bool IsLastDestroyed() const { return !destroyed.empty() && destroyed.back(); }

    // No playback at all.
    bool refuse = false;
    // New playbacks are ready at once.
    bool readyAtOnce = true;
    std::vector<ScriptedPlayback*> created;
    std::deque<bool> destroyed;
    std::vector<std::string> paths;
    VideoPlaybackErrorCallback errorCallback = nullptr;
    VideoPlaybackCallback reachedEndCallback = nullptr;
    void* userData = nullptr;
};

// Bytes of a stored form laid out by hand.
using transfertest::ByteLayout;

// The object's fields from bytes through the layout reader (every byte read) or through a
// stored type tree; the layout writer's bytes of the object.
void ReadLayout(const std::vector<uint8_t>& bytes, Object& object);
void ReadWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, Object& object);
std::vector<uint8_t> WriteLayout(Object& object);

class VideoWorldTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active game object with these components (null-terminated, may be null) and a
    // video player, reset as adding a component resets it.
    VideoPlayer& NewPlayer(const char* const* components = nullptr);
    // The same with a URL source.
    VideoPlayer& NewUrlPlayer(const char* url = "file:///movies/intro.webm");
    // A URL player whose playback is ready, prepared by one frame (the callbacks taken).
    VideoPlayer& PreparedPlayer(const char* url = "file:///movies/intro.webm");
    // One PreUpdate of the video manager.
    void Frame() { GetVideoManager()->Update(); }
    // The script callbacks run since the last call, e.g. "Started", "FrameReady 3",
    // "ErrorReceived: <message>".
    std::vector<std::string> TakeEvents();

    ScriptedPlaybackFactory factory;
    LogCollector log{LogCollector::kQuietConsole};
    std::vector<GameObject*> objects;
};
}
