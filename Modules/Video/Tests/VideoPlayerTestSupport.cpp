#include "Modules/Video/Tests/VideoPlayerTestSupport.h"
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Runtime/Testing/TestModules.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(videotest, TestRenderer, 990971);

namespace videotest
{
namespace
{
const TestModules kVideoTestModules = {
    .modules = {"Video", "Input", "Transform"},
    .classes = {DeclareClass<TestRenderer>("TestRenderer")},
    .gameObjects = true,
};

std::vector<std::string>& RecordedEvents()
{
    static std::vector<std::string> events;
    return events;
}

void RecordEvent(::VideoPlayer&, const VideoPlayerEvent& event)
{
    static const char* const kNames[] = {"Started", "PrepareCompleted", "ErrorReceived", "LoopPointReached", "FrameReady", "FrameDropped", "SeekCompleted",
        "ClockResyncOccurred"};
    std::string text = kNames[event.kind];
    char number[64];
    if (event.kind == VideoPlayerEvent::kErrorReceived)
        text += std::string(": ") + event.message.c_str();
    else if (event.kind == VideoPlayerEvent::kFrameReady)
    {
        snprintf(number, sizeof(number), " %lld", static_cast<long long>(event.frame));
        text += number;
    }
    else if (event.kind == VideoPlayerEvent::kClockResyncOccurred)
    {
        snprintf(number, sizeof(number), " %g", event.time);
        text += number;
    }
    RecordedEvents().push_back(text);
}
}

VideoPlayback* ScriptedPlaybackFactory::Create(const char* path, uint64_t, uint64_t, uint32_t, int32_t, bool, bool, VideoPlaybackErrorCallback error,
    VideoPlaybackCallback, VideoPlaybackCallback reachedEnd, void* user)
{
    paths.push_back(path);
    if (refuse)
        return nullptr;
    ScriptedPlayback* playback = KESTU_NEW(ScriptedPlayback, MemLabelIdentifier::Video);
    playback->ready = readyAtOnce;
    destroyed.push_back(false);
    playback->destroyed = &destroyed.back();
    created.push_back(playback);
    errorCallback = error;
    reachedEndCallback = reachedEnd;
    userData = user;
    return playback;
}

ScriptedPlayback* ScriptedPlaybackFactory::Last() const
{
    return created.empty() || destroyed.back() ? nullptr : created.back();
}

void ReadLayout(const std::vector<uint8_t>& bytes, Object& object)
{
    std::vector<uint8_t> copy = bytes;
    uint8_t* block = copy.data();
    MemoryCacherReadBlocks cacher(&block, copy.size(), copy.size());
    LayoutBinaryReader reader(kNoTransferFlags);
    reader.BeginReading(cacher, 0, copy.size());
    reader.TransferObject(object);
    EXPECT_EQ(copy.size(), reader.EndReading());
}

void ReadWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, Object& object)
{
    std::vector<uint8_t> copy = bytes;
    uint8_t* block = copy.data();
    MemoryCacherReadBlocks cacher(&block, copy.size(), copy.size());
    TypeTreeBinaryReader reader(tree.Root(), kNoTransferFlags);
    reader.BeginReading(cacher, 0, copy.size());
    reader.TransferObject(object);
}

std::vector<uint8_t> WriteLayout(Object& object)
{
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(object, written);
    return std::vector<uint8_t>(written.begin(), written.end());
}

void VideoWorldTest::SetUp()
{
    EnsureJobSystem();
    SetUpTestModules(kVideoTestModules);
    // Other suites of the binary number the types again: the message tables start over with
    // the game objects' and transforms' handlers under the new numbers.
    GetMessageHandler().Cleanup();
    SetUpTestGameObjects();
    SetVideoNativePlaybackFactory(&factory);
    SetVideoPlayerEventSink(&RecordEvent);
    RecordedEvents().clear();
    CreateVideoManager();
}

void VideoWorldTest::TearDown()
{
    for (GameObject* object : objects)
        DestroyObjectHighLevel(object);
    objects.clear();
    DestroyVideoManager();
    SetVideoPlayerEventSink(nullptr);
    SetVideoNativePlaybackFactory(nullptr);
}

::VideoPlayer& VideoWorldTest::NewPlayer(const char* const* components)
{
    std::vector<const char*> names = {"Transform"};
    for (const char* const* name = components; name != nullptr && *name != nullptr; ++name)
        names.push_back(*name);
    names.push_back(nullptr);
    GameObject* object = CreateGameObjectWithComponents("Player", names.data());
    objects.push_back(object);
    ::VideoPlayer* player = static_cast<::VideoPlayer*>(AddComponent(*object, TypeOf<::VideoPlayer>()));
    EXPECT_NE(nullptr, player);
    return *player;
}

::VideoPlayer& VideoWorldTest::NewUrlPlayer(const char* url)
{
    ::VideoPlayer& player = NewPlayer();
    player.m_DataSource = ::VideoPlayer::kSourceUrl;
    player.m_Url = url;
    return player;
}

::VideoPlayer& VideoWorldTest::PreparedPlayer(const char* url)
{
    ::VideoPlayer& player = NewUrlPlayer(url);
    player.Prepare();
    Frame();
    EXPECT_TRUE(player.IsPrepared());
    TakeEvents();
    return player;
}

std::vector<std::string> VideoWorldTest::TakeEvents()
{
    std::vector<std::string> events;
    events.swap(RecordedEvents());
    return events;
}
}
