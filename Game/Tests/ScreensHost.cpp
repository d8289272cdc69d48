// Host controls of the screen and transition tests: the game's mixer as the content builder
// writes it (Master > Music, Bonus, Sfx with the four exposed volumes), loaded from its file, and
// keys pressed and let go as the platform's keyboard does, and small VP8 clips in WebM files.
#include <sys/stat.h>
#include <memory>
#include <string>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentBuilder.h"
#include "Modules/Video/Tests/WebMTestWriter.h"
#include "Game/Tests/DefaultSkinHost.h"

namespace
{
const char* const kGameMixer = R"({"assets": [{"name": "GameMixer", "class": "AudioMixerController", "fields": {
    "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "Bonus", "parent": "Master"}, {"name": "Sfx", "parent": "Master"}],
    "snapshot": "Snapshot",
    "exposedParameters": [{"name": "MasterVolume", "group": "Master"}, {"name": "MusicVolume", "group": "Music"},
        {"name": "SfxVolume", "group": "Sfx"}, {"name": "BonusVolume", "group": "Bonus"}]}}],
    "scenes": [{"name": "Main"}]})";

// Built by the content builder's tool and loaded once per process; null (logged) when either fails.
ScriptingObjectPtr GameMixers_NewGameMixer()
{
    static TemporaryFolder folder("kestu-game-mixer");
    static AudioMixer* s_Mixer = nullptr;
    if (s_Mixer == nullptr)
    {
        const std::string data = folder / "Data";
        mkdir(data.c_str(), 0755);
        testfiles::WriteWholeFile(folder / "mixer.json", kGameMixer);
        if (!BuildHostContent(KESTU_CONTENT_BUILD_TOOL, data, folder / "mixer.json", "The game mixer"))
            return nullptr;
        const std::string path = data + "/sharedassets0.assets";
        PersistentManager& files = GetPersistentManager();
        dynamic_array<int64_t> ids(MemLabelIdentifier::TempAlloc);
        if (files.LoadFileCompletely(path.c_str()) != 0 || !files.GetAllFileIDs(path.c_str(), ids))
        {
            ErrorString("The game mixer's file does not load");
            return nullptr;
        }
        for (int64_t id : ids)
            if (AudioMixer* mixer = dynamic_cast<AudioMixer*>(InstanceIDMapFind(files.GetInstanceIDFromPathAndLocalID(path.c_str(), id))))
                s_Mixer = mixer;
        if (s_Mixer == nullptr)
        {
            ErrorString("The game mixer's file holds no mixer");
            return nullptr;
        }
    }
    // The game host makes an audio output per test: the mixer joins the one of this test.
    AudioManager* audio = GetAudioManagerPtr();
    if (audio != nullptr && !s_Mixer->GetMixerNode().IsInList())
        audio->AddMixer(*s_Mixer);
    return GetOrCreateScriptingWrapper(s_Mixer);
}

bool GameSkins_UseDefaultSkin()
{
    return UseBuiltDefaultSkin(KESTU_CONTENT_BUILD_TOOL);
}

void GameKeys_Set(int32_t key, bool down)
{
    GetInputManager().SetKeyState(key, down);
}

// The clips of the running test, gone after it.
std::unique_ptr<TemporaryFolder> s_Videos;
int32_t s_VideoCount = 0;

void RemoveVideos()
{
    s_Videos.reset();
    s_VideoCount = 0;
}

// A 64 x 48 clip of the frame count at the frame length, written to a file of the test; its
// URL, or an empty text when it could not be written.
ScriptingStringPtr GameVideos_WriteClip(int32_t frames, int32_t frameMs)
{
    if (s_Videos == nullptr)
        s_Videos = std::make_unique<TemporaryFolder>("kestu-game-video");
    const TemporaryFolder& folder = *s_Videos;
    WebMTestClip clip;
    clip.frames = frames;
    clip.frameMs = frameMs;
    const std::string path = folder / ("clip" + std::to_string(s_VideoCount++) + ".webm");
    const WebMTestOutput written = WriteWebMTestClip(clip);
    if (folder.Path().empty() || written.bytes.empty())
        return ScriptingStringNew("");
    testfiles::WriteWholeFile(path, std::string(written.bytes.begin(), written.bytes.end()));
    return ScriptingStringNew(("file://" + path).c_str());
}

void RegisterScreensCalls()
{
    ScriptingAddInternalCall("KestuTest.GameVideos::WriteClip", reinterpret_cast<const void*>(&GameVideos_WriteClip));
    ScriptingAddInternalCall("KestuTest.GameSkins::UseDefaultSkin", reinterpret_cast<const void*>(&GameSkins_UseDefaultSkin));
    ScriptingAddInternalCall("KestuTest.GameKeys::Set", reinterpret_cast<const void*>(&GameKeys_Set));
    ScriptingAddInternalCall("KestuTest.GameMixers::NewGameMixer", reinterpret_cast<const void*>(&GameMixers_NewGameMixer));
}

[[maybe_unused]] const bool s_ScreensExtended = AddManagedTestHostExtension({&RegisterScreensCalls, nullptr, &RemoveVideos});
}
