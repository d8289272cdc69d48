#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/VideoTexture.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
using audiotest::kAudioTestModules;

constexpr int32_t kAudioSystems[] = {
    PlayerLoopSystem::FixedUpdate_AudioFixedUpdate,
    PlayerLoopSystem::PostLateUpdate_UpdateAudio,
    PlayerLoopSystem::PostLateUpdate_UpdateVideoTextures,
};

// Counts what reaches the interface through the player-loop callbacks.
class CountingAudio final : public AudioModule
{
public:
    void FixedUpdate() override { ++fixedUpdates; }
    void Update() override { ++updates; }
    void UpdateVideoTextures() override { ++videoUpdates; }

    int fixedUpdates = 0;
    int updates = 0;
    int videoUpdates = 0;
};

class RecordingVideoTexture final : public BaseVideoTexture
{
public:
    void Stop() override { calls.push_back("stop"); }
    void UpdateFrame() override { calls.push_back("update"); }
    void BeforeSceneUnload() override { calls.push_back("before unload"); }
    void OperationA() override { calls.push_back("a"); }
    void OperationB() override { calls.push_back("b"); }

    std::vector<std::string> calls;
};
}

TEST(AudioModule, LoadingTwiceMakesOneModuleAndUnloadingClearsItsSystems)
{
    SetUpTestModules(kAudioTestModules);
    ModuleRegistry& registry = GetModuleRegistry();
    ASSERT_EQ(nullptr, GetIAudio());
    registry.moduleLoad.Invoke();
    IAudio* audio = GetIAudio();
    ASSERT_NE(nullptr, audio);
    for (int32_t system : kAudioSystems)
        EXPECT_NE(nullptr, g_PlayerLoopCallbacks[system]) << GetPlayerLoopSystemName(system);
    LoadAudioModule(); // the module's own guard, as a second load of the engine module
    registry.moduleLoad.Invoke();
    EXPECT_EQ(audio, GetIAudio());

    registry.moduleUnload.Invoke();
    EXPECT_EQ(nullptr, GetIAudio());
    for (int32_t system : kAudioSystems)
        EXPECT_EQ(nullptr, g_PlayerLoopCallbacks[system]) << GetPlayerLoopSystemName(system);
    UnloadAudioModule(); // without a load: nothing
    EXPECT_EQ(nullptr, GetIAudio());
}

TEST(AudioModule, PlayerLoopCallbacksFollowTheWorldAndTheDevice)
{
    SetUpTestModules(kAudioTestModules);
    CountingAudio audio;
    SetIAudio(&audio);
    struct ClearInterface
    {
        ~ClearInterface() { SetIAudio(nullptr); }
    } clearInterface;
    // Before the process's first player-loop pass the world was not playing at a pass's start; the
    // flag turns true at the first pass and nothing turns it back, so a test run earlier in the same
    // process leaves only the playing half to check.
    if (!WasWorldPlayingAtPlayerLoopStart())
    {
        AudioFixedUpdateCallback();
        EXPECT_EQ(0, audio.fixedUpdates);
    }
    UpdateAudioCallback();
    EXPECT_EQ(1, audio.updates);
    PlayerLoop(); // a pass with the world playing (no audio system is installed in this binary's loop)
    ASSERT_TRUE(WasWorldPlayingAtPlayerLoopStart());
    AudioFixedUpdateCallback();
    EXPECT_EQ(1, audio.fixedUpdates);

    // Video textures update only while the graphics device is in a valid state.
    UpdateVideoTexturesCallback();
    EXPECT_EQ(0, audio.videoUpdates) << "no device";
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    device.SetValidState(false);
    UpdateVideoTexturesCallback();
    EXPECT_EQ(0, audio.videoUpdates) << "a lost device";
    device.SetValidState(true);
    UpdateVideoTexturesCallback();
    EXPECT_EQ(1, audio.videoUpdates);
    SetGfxDevice(nullptr);
}

TEST(AudioModule, VideoTextureOperationsReachEveryListedTexture)
{
    SetUpTestModules(kAudioTestModules);
    AudioModule audio;
    RecordingVideoTexture playing, stopped;
    playing.SetPlaying(true);
    playing.SetUpdatedThisFrame(true);
    stopped.SetUpdatedThisFrame(true);
    AddVideoTexture(&playing);
    AddVideoTexture(&stopped);
    AddVideoTexture(&playing); // listed once
    audio.UpdateVideoTextures();
    EXPECT_EQ(std::vector<std::string>{"update"}, playing.calls);
    EXPECT_TRUE(stopped.calls.empty());
    EXPECT_FALSE(playing.IsUpdatedThisFrame());
    EXPECT_FALSE(stopped.IsUpdatedThisFrame());
    audio.VideoTexturesBeforeSceneUnload();
    audio.VideoTexturesOperationA();
    audio.VideoTexturesOperationB();
    audio.StopVideoTextures();
    EXPECT_EQ((std::vector<std::string>{"update", "before unload", "a", "b", "stop"}), playing.calls);
    EXPECT_EQ((std::vector<std::string>{"before unload", "a", "b", "stop"}), stopped.calls);
    RemoveVideoTexture(&playing);
    audio.StopVideoTextures();
    EXPECT_EQ(5u, playing.calls.size());
    EXPECT_EQ(5u, stopped.calls.size());
    RemoveVideoTexture(&stopped);
}

TEST(AudioModule, ForwardsThatNeedTheManagerAnswerForAMissingOne)
{
    SetUpTestModules(kAudioTestModules);
    ASSERT_EQ(nullptr, GetAudioManagerPtr());
    AudioModule audio;
    EXPECT_TRUE(audio.IsAudioDisabled());
    EXPECT_EQ(0, audio.GetNumOutputDrivers());
    FMOD_GUID device = {1, 2, 3, {4}};
    EXPECT_FALSE(audio.SelectOutputDevice(&device));
    EXPECT_FALSE(audio.SelectOutputDevice(nullptr));
    audio.SetPreferredOutputDevice(&device);
    // The clock and the pauses need a manager too; without one they answer nothing and change
    // nothing.
    EXPECT_EQ(0u, audio.GetDSPClock());
    EXPECT_EQ(0, audio.GetOutputSampleRate());
    EXPECT_EQ(0, audio.GetDSPBufferSize());
    audio.SetPause(true);
    audio.SetPlayerPaused(true);
    audio.Update();
    audio.FixedUpdate();
    audio.AudioManagerPostLoad(0);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, audio.SetDSPBypass(nullptr, true));
    EXPECT_EQ(nullptr, audio.CreateAudioCustomFilter(nullptr));
    EXPECT_EQ(nullptr, audio.CreateAudioClipFromStream(nullptr, "http://host/a.ogg", true, false, 0));
}

TEST(AudioModule, IsSupportedAudioFileFollowsTheExtension)
{
    SetUpTestModules(kAudioTestModules);
    struct Case
    {
        const char* path;
        bool supported;
    };
    const Case cases[] = {
        {"a.mp3", false},
        {"a.mp2", false},
        {"a.ogg", true},
        {"a.wav", true},
        {"noext", false},
        {"music/A.OGG", true},
        {"song.xm", true},
        {"song.it", true},
        {"song.s3m", true},
        {"song.mod", true},
        {"http://host/a.ogg?x=1", false},
        {"folder.wav/file", false},
        {"", false},
    };
    AudioModule audio;
    for (const Case& c : cases)
        EXPECT_EQ(c.supported, audio.IsSupportedAudioFile(c.path)) << c.path;
    EXPECT_FALSE(audio.IsSupportedAudioFile(nullptr));
}

TEST(AudioModule, SetDSPBypassReachesTheKit)
{
    SetUpTestModules(kAudioTestModules);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT));
    ASSERT_EQ(FMOD_OK, system->init(8, FMOD_INIT_NORMAL, nullptr));
    FMOD_DSP_DESCRIPTION description = {};
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(FMOD_OK, system->createDSP(&description, &dsp));
    AudioModule audio;
    EXPECT_EQ(FMOD_OK, audio.SetDSPBypass(dsp, true));
    bool bypass = false;
    EXPECT_EQ(FMOD_OK, dsp->getBypass(&bypass));
    EXPECT_TRUE(bypass);
    system->release();
}
