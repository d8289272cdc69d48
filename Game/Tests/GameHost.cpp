// What the game's C# tests steer on the engine, exported by the test host so the tests reach it
// the way the platform tests reach their plugin: the layer names of the game's content, an
// audio output on the kit's non-real-time WAV mixer (mono float, 48 kHz, 512-sample blocks, held
// or paced by the frame clock) with its channel trace, the frame clock itself (the kits' virtual
// clock follows it) and a count of 2D world steps. Beside them the driver of the game tests.
// Every test starts as a process of its own would: the frame clock at 0 and no audio output
// until the test starts one; what the test left of both goes after it.
#include "Game/Tests/GameHost.h"
#include <gtest/gtest.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include "Kits/Sim/SimClock.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
double s_FrameClock = 0.0;
bool s_Started = false;
// The mix, the channel trace and the marker clips of the running test.
std::unique_ptr<TemporaryFolder> s_Files;
std::string s_MixPath;
std::string s_TracePath;
std::vector<int32_t> s_Clips;

double FrameClock()
{
    return s_FrameClock;
}

double HeldAudio(void*)
{
    return 0.0;
}

double AudioFollowsFrames(void*)
{
    return s_FrameClock;
}

const char* const kUserLayers[] = {"Ball", "Actor", "ActorHeld", "CellFree", "CellOccupied", "Block", "BlockLifted", "Kill"};

// Once per process, before the first test: the content's layers and sorting layers (in place
// before anything reads the game's constants), and the frame clock as the engine's startup clock.
bool StartGameHostProcess()
{
    TagManager& tags = GetTagManager();
    for (uint32_t i = 0; i < sizeof(kUserLayers) / sizeof(kUserLayers[0]); ++i)
        tags.RegisterLayer(TagManager::kFirstUserLayer + i, kUserLayers[i]);
    SetManagedTestSortingLayers({"Actors", "BallsBack", "BallsFront", "Held"}, {101, 102, 103, 104});
    SetStartupClock(&FrameClock);
    return true;
}

// The clocks at their start: the frame clock at 0 with the kits' virtual clock at its fixed
// uptime following it, and the engine's time from 0 with its default settings.
void ResetGameHostClocks()
{
    s_FrameClock = 0.0;
    kits::sim::StartVirtualTimeAtFixedUptime();
    TimeManager& time = GetTimeManager();
    time.Reset();
    time.ResetTime(true);
}

void DestroyMarkerClips()
{
    for (int32_t id : s_Clips)
    {
        if (Object* clip = InstanceIDMapFind(id))
            DestroySingleObject(clip);
    }
    s_Clips.clear();
}

// After every test, pass or fail: the audio output goes with its mixer, its clock and its files,
// and the clocks start again, as the next test expects of a process of its own.
void ResetGameHost()
{
    DestroyMarkerClips();
    if (AudioManager* audio = GetAudioManagerPtr())
        DestroySingleObject(audio);
    s_Started = false;
    s_Files.reset();
    s_MixPath.clear();
    s_TracePath.clear();
    for (const char* name : {"KESTU_FMOD_OUTPUT", "KESTU_FMOD_WAV", "KESTU_FMOD_WAV_MONO", "KESTU_FMOD_TRACE"})
        unsetenv(name);
    ResetGameHostClocks();
}
}

extern "C" {
// Once per test: the audio output held on a new mixer (its DSP clock at 0), writing its mix and
// channel trace to a folder of the test. The clocks are at their start already.
__attribute__((visibility("default"))) bool KestuGameHostStart()
{
    if (s_Started)
        return true;
    s_Files = std::make_unique<TemporaryFolder>("kestu-game");
    if (s_Files->Path().empty())
    {
        s_Files.reset();
        return false;
    }
    s_MixPath = *s_Files / "mix.wav";
    s_TracePath = *s_Files / "channels.txt";
    setenv("KESTU_FMOD_OUTPUT", "wav_nrt", 1);
    setenv("KESTU_FMOD_WAV", s_MixPath.c_str(), 1);
    setenv("KESTU_FMOD_WAV_MONO", "1", 1);
    setenv("KESTU_FMOD_TRACE", s_TracePath.c_str(), 1);
    AudioManager* audio = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    if (audio == nullptr)
        return false;
    audio->SetSampleRateSetting(48000);
    audio->SetRequestedDSPBufferSize(512);
    audio->SetSpeakerModeSetting(1);
    audio->PostLoad(0);
    if (audio->GetFMODSystem() == nullptr)
        return false;
    kits::fmod::SetTimeSource(audio->GetFMODSystem(), &HeldAudio, nullptr);
    s_Started = true;
    return true;
}

// One player-loop frame at this frame-clock reading (seconds).
__attribute__((visibility("default"))) void KestuGameHostFrame(double frameClock)
{
    s_FrameClock = frameClock;
    kits::sim::AdvanceTimeTo(kits::sim::kVirtualStartUptime + frameClock);
    PlayerLoop();
}

__attribute__((visibility("default"))) double KestuGameHostFrameClock()
{
    return s_FrameClock;
}

// Mixes n blocks now, whatever the pacing.
__attribute__((visibility("default"))) bool KestuGameHostMixBlocks(int32_t blocks)
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && audio->GetFMODSystem() != nullptr && kits::fmod::MixBlocks(audio->GetFMODSystem(), blocks) == FMOD_OK;
}

// Lockstep: each audio update mixes the whole blocks the frame clock has reached since now.
// Off: the mixer is held and moves only by KestuGameHostMixBlocks.
__attribute__((visibility("default"))) bool KestuGameHostLockstep(bool on)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr)
        return false;
    return kits::fmod::SetTimeSource(audio->GetFMODSystem(), on ? &AudioFollowsFrames : &HeldAudio, nullptr) == FMOD_OK;
}

__attribute__((visibility("default"))) void KestuGameHostSetTimeScale(float scale)
{
    GetTimeManager().SetTimeScale(scale);
}

__attribute__((visibility("default"))) void KestuGameHostSetFixedStep(float step)
{
    GetTimeManager().SetFixedDeltaTime(step);
}

// Steps the default 2D scene has run.
__attribute__((visibility("default"))) uint64_t KestuGameHostWorldSteps()
{
    PhysicsManager2D* physics = GetPhysicsManager2D();
    PhysicsScene2D* scene = physics != nullptr ? physics->GetPhysicsScene(physics->DefaultPhysicsSceneHandle()) : nullptr;
    return scene != nullptr ? scene->m_StepCount : 0;
}

// On: the content's 2D layer pairs collide and no others (balls with the default, actor, block
// and kill layers; held actors and blocks with the cells; blocks with blocks). Off: every pair
// collides again.
__attribute__((visibility("default"))) bool KestuGameHostContentCollisions(bool on)
{
    dynamic_array<uint32_t>& matrix = GetPhysics2DSettings().m_LayerCollisionMatrix;
    matrix.resize_initialized(size_t(Physics2DSettings::kLayerCount), 0u);
    for (uint32_t& row : matrix)
        row = on ? 0u : ~0u;
    if (!on)
        return true;
    const auto pair = [&matrix](uint32_t a, uint32_t b) {
        matrix[a] |= 1u << b;
        matrix[b] |= 1u << a;
    };
    const uint32_t kBall = 8, kActor = 9, kActorHeld = 10, kCellFree = 11, kCellOccupied = 12, kBlock = 13, kBlockLifted = 14, kKill = 15;
    for (uint32_t other : {0u, kActor, kBlock, kBlockLifted, kKill})
        pair(kBall, other);
    for (uint32_t mover : {kActorHeld, kBlock, kBlockLifted})
    {
        pair(mover, kCellFree);
        pair(mover, kCellOccupied);
    }
    for (uint32_t block : {kBlock, kBlockLifted})
    {
        pair(block, kBlock);
        pair(block, kBlockLifted);
    }
    return true;
}

// The file the kit traces every channel start and end to (empty before the start).
__attribute__((visibility("default"))) const char* KestuGameHostTracePath()
{
    return s_TracePath.c_str();
}

// Copies the mixed samples from DSP sample first on into samples; the count copied (fewer at
// the end of the mix, 0 before its first sample or without a mix).
__attribute__((visibility("default"))) int32_t KestuGameHostReadMix(int64_t first, float* samples, int32_t count)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr || samples == nullptr || count <= 0 ||
        kits::fmod::FlushOutputFile(audio->GetFMODSystem()) != FMOD_OK)
        return 0;
    const kits::fmod::WavData mix = kits::fmod::ReadWav(s_MixPath.c_str());
    if (mix.result != FMOD_OK || mix.channels != 1 || first < int64_t(mix.firstClock))
        return 0;
    const uint64_t index = uint64_t(first) - mix.firstClock;
    if (index >= mix.samples.size())
        return 0;
    const size_t copied = std::min(size_t(count), mix.samples.size() - size_t(index));
    std::memcpy(samples, mix.samples.data() + index, copied * sizeof(float));
    return int32_t(copied);
}
}

namespace
{
constexpr double kGameFrameSeconds = 1.0 / 60.0;

// A marker clip: mono 48 kHz, an impulse of 1 on its first sample and silence for the rest of
// its length in samples (1 to 10 s), from a WAV file of its own; gone after the test.
ScriptingObjectPtr GameAudio_NewMarkerClip(int32_t samples)
{
    if (s_Files == nullptr || samples < 1 || samples > 10 * 48000)
    {
        ErrorString("A marker clip needs a started game host and 1 to 480000 samples");
        return nullptr;
    }
    std::vector<float> impulse(size_t(samples), 0.0f);
    impulse[0] = 1.0f;
    char name[64];
    std::snprintf(name, sizeof(name), "marker%zu.wav", s_Clips.size());
    const std::string path = *s_Files / name;
    if (kits::fmod::WriteWav(path.c_str(), FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, impulse.data(), impulse.size()) != FMOD_OK)
        return nullptr;
    const uint64_t size = GetFileLengthAtPath(path.c_str());
    if (size == 0)
        return nullptr;
    StreamedResource resource;
    resource.m_Source.assign(path.c_str());
    resource.m_Size = size;
    AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
    clip->SetName(name);
    clip->SetFormat(48000, 1, float(samples) / 48000.0f);
    clip->SetLoading(SampleClip::kDecompressOnLoad, true, false);
    clip->SetResource(resource);
    clip->PostLoad(0);
    s_Clips.push_back(clip->GetInstanceID());
    return GetOrCreateScriptingWrapper(clip);
}

void RegisterGameHostCalls()
{
    ScriptingAddInternalCall("KestuTest.GameAudio::NewMarkerClip", reinterpret_cast<const void*>(&GameAudio_NewMarkerClip));
}

ScriptingClassPtr GameTestRunnerClass()
{
    return ManagedTestClass("KestuTest", "GameTestRunner");
}

// A static method of the runner with one string argument (or none); raised tells an exception.
ScriptingObjectPtr InvokeRunner(const char* method, const char* argument, bool& raised)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(GameTestRunnerClass(), method, argument != nullptr ? 1 : 0));
    if (argument != nullptr)
        invocation.Arguments().AddString(argument);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    raised = exception != nullptr;
    return raised ? nullptr : result;
}

std::string RunnerRaised(const char* method)
{
    return std::string("The game test runner raised an exception in ") + method;
}

std::string StringOf(ScriptingObjectPtr value)
{
    return value != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(value)).c_str() : "";
}

// The first exception the test logged after the entries already seen, as a failure text.
std::string LoggedException(size_t& seen)
{
    const std::vector<LogCollector::Entry> entries = ManagedTestLogEntries();
    for (; seen < entries.size(); ++seen)
    {
        const LogCollector::Entry& entry = entries[seen];
        if (entry.type == LogTypeException || (entry.mode & kLogModeException) != 0)
            return entry.message + (entry.stackTrace.empty() ? "" : "\n" + entry.stackTrace);
    }
    return "";
}

class GameCoroutineTest : public testing::Test
{
public:
    GameCoroutineTest(std::string name, int32_t frameCap)
        : m_Name(std::move(name))
        , m_FrameCap(frameCap)
    {
    }

    void TestBody() override
    {
        const GameTestOutcome outcome = RunGameTestCoroutine(m_Name, m_FrameCap);
        if (!outcome.failure.empty())
            ADD_FAILURE() << outcome.failure;
    }

private:
    std::string m_Name;
    int32_t m_FrameCap;
};

bool RegisterGameTests()
{
    if (!StartGameHostProcess())
        return false;
    ResetGameHostClocks();
    if (GameTestRunnerClass() == nullptr)
        return true;
    bool raised = false;
    ScriptingArrayPtr names = reinterpret_cast<ScriptingArrayPtr>(InvokeRunner("List", nullptr, raised));
    if (names == nullptr)
    {
        ErrorString("The game tests could not be listed: a [GameTest] method that is not a coroutine without parameters of a public behaviour class, or two of one name");
        return false;
    }
    for (int64_t i = 0; i < ScriptingArrayLength(names); ++i)
    {
        const std::string name = StringOf(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(names, int32_t(i))));
        ScriptingObjectPtr cap = InvokeRunner("FrameCap", name.c_str(), raised);
        const size_t dot = name.find('.');
        if (cap == nullptr || dot == std::string::npos)
            return false;
        const int32_t frameCap = *static_cast<int32_t*>(ScriptingObjectUnbox(cap));
        testing::RegisterTest(name.substr(0, dot).c_str(), name.substr(dot + 1).c_str(), nullptr, nullptr, kManagedTestAssemblyName, 0,
            [name, frameCap]() -> testing::Test* { return new GameCoroutineTest(name, frameCap); });
    }
    return true;
}

[[maybe_unused]] const bool s_Extended = AddManagedTestHostExtension({&RegisterGameHostCalls, &RegisterGameTests, &ResetGameHost});
}

GameTestOutcome RunGameTestCoroutine(const std::string& name, int32_t frameCap)
{
    GameTestOutcome outcome;
    outcome.failure = RunManagedTestBody([&]() -> std::string {
        if (!KestuGameHostStart() || !KestuGameHostLockstep(true))
            return "The game host did not start";
        size_t seen = 0;
        bool raised = false;
        ScriptingObjectPtr begun = InvokeRunner("Begin", name.c_str(), raised);
        std::string failure = raised ? RunnerRaised("Begin") : LoggedException(seen);
        if (failure.empty() && begun != nullptr)
            failure = StringOf(begun);
        const double start = s_FrameClock;
        while (failure.empty())
        {
            ScriptingObjectPtr ended = InvokeRunner("Ended", nullptr, raised);
            if (ended == nullptr)
            {
                failure = RunnerRaised("Ended");
                break;
            }
            if (*static_cast<uint8_t*>(ScriptingObjectUnbox(ended)) != 0)
                break;
            if (outcome.frames >= frameCap)
            {
                char text[96];
                std::snprintf(text, sizeof(text), "The game test did not end within %d frames", int(frameCap));
                failure = text;
                break;
            }
            ++outcome.frames;
            KestuGameHostFrame(start + outcome.frames * kGameFrameSeconds);
            failure = LoggedException(seen);
        }
        InvokeRunner("Finish", nullptr, raised);
        if (raised && failure.empty())
            failure = RunnerRaised("Finish");
        return failure;
    });
    return outcome;
}
