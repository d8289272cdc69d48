// The probes manager's frames: which steps each frame runs for realtime probes, the bounces,
// the refusals, the wait for the GI, the quality switch and removal; and its texture sets and
// probe camera. Frame n is the first after enabling.
#include "Runtime/Camera/Tests/ReflectionProbeTestSupport.h"
#include <cstring>
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/SpookyV2.h"

using namespace probetest;
using Probe = ::ReflectionProbe;
using Strings = std::vector<std::string>;

namespace probescheduling
{
// A GI module whose convergence the test sets.
class ScriptedGI final : public IEnlighten
{
public:
    bool UpdateEmissiveColor(Renderer*, const ColorRGBAf&) override { return false; }
    bool QueueRendererAlbedoUpdate(int32_t) override { return false; }
    void GetGIDataFolder(int32_t, int32_t, basic_string& folder) const override { folder = ""; }
    void OnSceneLoaded(int32_t) override {}
    void UpdateFromSceneMapping(int32_t, const char*, const EnlightenSceneMapping&) override {}
    int32_t LoadGIData(int32_t, const char*, const EnlightenSceneMapping&) override { return 1; }
    void QueueAllAlbedoUpdates() override {}
    void InvalidateEnvironment() override {}
    void SuspendUpdates() override {}
    void NoOperation() override {}
    bool IsConverged() const override { return converged; }
    bool GetSynchronousMode() const override { return false; }
    void SetSynchronousMode(bool) override {}
    int32_t GetEnvironmentResolution() const override { return 8; }
    bool SetEnvironmentData(const float*, size_t) override { return false; }
    size_t GetPendingAlbedoUpdateCount() const override { return 0; }
    void UpdateVisibleLights(const ActiveLight*, size_t) override {}
    bool converged = false;
};

Strings Whole(const char* name)
{
    return {std::string("faces ") + name + " 63", std::string("convolve ") + name + " 1", std::string("convolve ") + name + " 2",
        std::string("blend ") + name};
}

Strings Sliced(const char* name, int step)
{
    if (step < 6)
        return {std::string("faces ") + name + " " + std::to_string(1 << step)};
    if (step == 6)
        return {std::string("convolve ") + name + " 1"};
    return {std::string("convolve ") + name + " 2", std::string("blend ") + name};
}
} // namespace probescheduling
using namespace probescheduling;

using ReflectionProbesScheduling = ProbeTest;
using ReflectionProbeTextureSets = ProbeTest;

TEST_F(ReflectionProbesScheduling, AnEveryFrameProbeUpdatesWholeThenOverThreeFrames)
{
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshEveryFrame);
    EXPECT_TRUE(probe.IsUpdateInFlight());
    const std::vector<std::pair<Strings, bool>> frames = {
        {Whole("P"), false},
        {{"faces P 63"}, false},
        {{"convolve P 1"}, false},
        {{"convolve P 2", "blend P"}, true},
        {{"faces P 63"}, false},
        {{"convolve P 1"}, false},
    };
    for (size_t frame = 0; frame < frames.size(); ++frame)
    {
        EXPECT_EQ(frames[frame].second, Manager().Update()) << "frame n+" << frame;
        EXPECT_EQ(frames[frame].first, m_Renderer.Take()) << "frame n+" << frame;
    }
    // The finish left the realtime texture in the probe's record.
    ASSERT_NE(nullptr, probe.GetRealtimeTexture());
    EXPECT_TRUE(probe.IsRenderedOnce());
    EXPECT_EQ(2u, probe.GetRealtimeTexture()->GetUpdateCount());
    ASSERT_EQ(1u, Manager().GetProbeData().size());
    EXPECT_EQ(probe.GetRealtimeTexture()->GetTextureID(), Manager().GetProbeData()[0].textureID);
    EXPECT_EQ(probe.GetRealtimeTexture()->GetInstanceID(), Manager().GetProbeData()[0].textureInstanceID);
}

TEST_F(ReflectionProbesScheduling, TwoOneFacePerFrameProbesTakeTurns)
{
    MakeProbe("A", kReflectionProbeModeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeOneFacePerFrame);
    MakeProbe("B", kReflectionProbeModeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeOneFacePerFrame);
    Manager().Update();
    Strings expected = Whole("A");
    const Strings b = Whole("B");
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(expected, m_Renderer.Take());
    // Eight steps of A, eight of B, then A again: it was requested behind B after its finish.
    for (int frame = 0; frame < 24; ++frame)
    {
        const char* name = frame < 8 || frame >= 16 ? "A" : "B";
        const bool finishes = frame % 8 == 7;
        EXPECT_EQ(finishes, Manager().Update()) << frame;
        EXPECT_EQ(Sliced(name, frame % 8), m_Renderer.Take()) << frame;
        if (frame == 8)
        {
            // A's eight steps wait behind B's seven.
            ASSERT_EQ(15u, Manager().GetSlicedSteps().size());
            EXPECT_STREQ("B", Manager().GetSlicedSteps()[6].probe->GetName());
            EXPECT_STREQ("A", Manager().GetSlicedSteps()[7].probe->GetName());
        }
    }
}

TEST_F(ReflectionProbesScheduling, TwoBouncesRenderTwiceAndTheSecondSeesTheFirst)
{
    m_Settings->m_ReflectionBounces = 2;
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    std::vector<TextureID> seen;
    m_Renderer.duringFaces = [&](ProbeTextureSet&, Probe& rendered) { seen.push_back(Manager().GetProbeData()[size_t(rendered.GetDataIndex())].textureID); };
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeWholeUpdateOneFrame, 0, false);
    Manager().Update();
    Strings expected = Whole("P");
    const Strings again = Whole("P");
    expected.insert(expected.end(), again.begin(), again.end());
    EXPECT_EQ(expected, m_Renderer.Take());
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(GetBlackCubeTextureID(), seen[0]);
    ASSERT_NE(nullptr, probe.GetRealtimeTexture());
    EXPECT_EQ(probe.GetRealtimeTexture()->GetTextureID(), seen[1]);

    // None: a whole update does nothing.
    m_Settings->m_ReflectionBounces = 0;
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeWholeUpdateOneFrame, 0, false);
    Manager().Update();
    EXPECT_TRUE(m_Renderer.Take().empty());
}

TEST_F(ReflectionProbesScheduling, OneBounceRendersFacesWithBlackProbes)
{
    Cubemap& baked = Own(CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject));
    Probe& other = MakeProbe("Other");
    other.m_BakedTexture = PPtr<Texture>(baked.GetInstanceID());
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    Manager().Update();
    ASSERT_EQ(2u, Manager().GetProbeData().size());
    ASSERT_EQ(baked.GetTextureID(), Manager().GetProbeData()[size_t(other.GetDataIndex())].textureID);
    std::vector<TextureID> seen;
    m_Renderer.duringFaces = [&](ProbeTextureSet&, Probe&) {
        for (const ReflectionProbeData& data : Manager().GetProbeData())
            seen.push_back(data.textureID);
    };
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeAllFacesOneFrame, 0, false);
    Manager().Update();
    EXPECT_EQ((std::vector<TextureID>{GetBlackCubeTextureID(), GetBlackCubeTextureID()}), seen);
    EXPECT_EQ(baked.GetTextureID(), Manager().GetProbeData()[size_t(other.GetDataIndex())].textureID);
}

TEST_F(ReflectionProbesScheduling, RequestsThatCannotBeQueuedAreRefusedWithAWarning)
{
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    LogCollector log(LogCollector::kQuietConsole);
    size_t queuedDuringRender = 99;
    m_Renderer.duringFaces = [&](ProbeTextureSet&, Probe& rendered) {
        Manager().ScheduleStep(kProbeStepRenderFaces, &rendered, 63);
        queuedDuringRender = Manager().GetSlicedSteps().size();
    };
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeAllFacesOneFrame, 0, false);
    Manager().Update();
    EXPECT_EQ(2u, queuedDuringRender);
    EXPECT_EQ(Strings{"Reflection Probe 'P' cannot schedule a refresh at this point. Recursive rendering has been detected."},
        log.MessagesOf({LogTypeWarning}));
    EXPECT_TRUE(Manager().IsSchedulingAllowed());
    log.Clear();
    m_Renderer.duringFaces = nullptr;

    probe.GetGameObject().Deactivate(0);
    m_Renderer.Take();
    EXPECT_TRUE(Manager().GetSlicedSteps().empty());
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeWholeUpdateOneFrame, 0, true);
    EXPECT_EQ(Strings{"Attempting to update a disabled Reflection Probe. Action will be ignored."}, log.MessagesOf({LogTypeWarning}));
    EXPECT_TRUE(Manager().GetImmediateSteps().empty());
    EXPECT_TRUE(Manager().GetSlicedSteps().empty());
}

// OnLoad probes wait for the GI to converge; without a GI module there is nothing to wait for.
TEST_F(ReflectionProbesScheduling, OnLoadUpdatesWaitForTheGIToConverge)
{
    ScriptedGI gi;
    SetGIModule(&gi);
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnLoad);
    Probe& everyFrame = MakeProbe("E", kReflectionProbeModeRealtime, kReflectionProbeRefreshEveryFrame);
    probe.PostLoad(kPostLoadModeLoadedFromFile);
    ASSERT_EQ(2u, Manager().GetImmediateSteps().size());
    Manager().Update();
    EXPECT_EQ(Whole("E"), m_Renderer.Take());
    EXPECT_EQ(1u, Manager().GetImmediateSteps().size());
    gi.converged = true;
    Manager().Update();
    Strings ran = m_Renderer.Take();
    ASSERT_GE(ran.size(), 4u);
    EXPECT_EQ(Whole("P"), Strings(ran.begin(), ran.begin() + 4));
    SetGIModule(nullptr);

    probe.PostLoad(kPostLoadModeLoadedFromFile);
    Manager().Update();
    ran = m_Renderer.Take();
    ASSERT_GE(ran.size(), 4u);
    EXPECT_EQ(Whole("P"), Strings(ran.begin(), ran.begin() + 4));
    static_cast<void>(everyFrame);
}

TEST_F(ReflectionProbesScheduling, WithRealtimeProbesOffStepsWait)
{
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    GetQualitySettings().GetCurrent().realtimeReflectionProbes = false;
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeAllFacesOneFrame, 0, false);
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeWholeUpdateOneFrame, 0, true);
    for (bool answer : RunFrames(10))
        EXPECT_FALSE(answer);
    EXPECT_TRUE(m_Renderer.Take().empty());
    EXPECT_EQ(1u, Manager().GetImmediateSteps().size());
    EXPECT_EQ(3u, Manager().GetSlicedSteps().size());
    GetQualitySettings().GetCurrent().realtimeReflectionProbes = true;
    Manager().Update();
    Strings expected = Whole("P");
    expected.push_back("faces P 63");
    EXPECT_EQ(expected, m_Renderer.Take());
}

TEST_F(ReflectionProbesScheduling, RemovalDropsTheProbesStepsAndFreesItsSet)
{
    Probe& a = MakeProbe("A", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    Probe& b = MakeProbe("B", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    Manager().ScheduleRealtimeUpdate(&a, kReflectionProbeOneFacePerFrame, 0, false);
    Manager().ScheduleRealtimeUpdate(&b, kReflectionProbeAllFacesOneFrame, 0, false);
    Manager().ScheduleRealtimeUpdate(&a, kReflectionProbeWholeUpdateOneFrame, 0, true);
    Manager().Update(); // A's whole update, then its first face: its set stays lent
    m_Renderer.Take();
    ProbeTextureSet* lent = a.GetTextureSet();
    ASSERT_NE(nullptr, lent);
    EXPECT_FALSE(lent->free);
    a.SetEnabled(false);
    EXPECT_TRUE(lent->free);
    EXPECT_EQ(nullptr, a.GetTextureSet());
    EXPECT_EQ(-1, a.GetDataIndex());
    EXPECT_FALSE(Manager().IsEnabledProbe(&a));
    EXPECT_TRUE(Manager().GetImmediateSteps().empty());
    ASSERT_EQ(3u, Manager().GetSlicedSteps().size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(&b, Manager().GetSlicedSteps()[i].probe);
        EXPECT_EQ(int32_t(i), Manager().GetSlicedSteps()[i].kind);
    }
}

// A forced request in the middle of an update gives back the set it had borrowed.
TEST_F(ReflectionProbesScheduling, AForcedRequestReturnsTheLentSet)
{
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    const TimeManager* time = GetTimeManagerPtr();
    EXPECT_EQ(time != nullptr ? int32_t(time->GetFrameCount()) : 0, Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeAllFacesOneFrame, 0, false));
    Manager().Update();
    ProbeTextureSet* lent = probe.GetTextureSet();
    ASSERT_NE(nullptr, lent);
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeAllFacesOneFrame, 0, true);
    EXPECT_TRUE(lent->free);
    EXPECT_EQ(nullptr, probe.GetTextureSet());
    RunFrames(6);
    EXPECT_EQ(1u, Manager().GetTextureSets().size());
}

// A target texture receives the result instead of the realtime texture.
TEST_F(ReflectionProbesScheduling, AnUpdateIntoATargetTexture)
{
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    RenderTexture& target = Own(probe.CreateRenderTexture(false));
    target.SetName("T");
    Manager().ScheduleRealtimeUpdate(&probe, kReflectionProbeWholeUpdateOneFrame, target.GetInstanceID(), false);
    Manager().Update();
    EXPECT_EQ(Whole("P"), m_Renderer.Take());
    EXPECT_EQ(nullptr, probe.GetRealtimeTexture());
    EXPECT_EQ(1u, target.GetUpdateCount());
    EXPECT_EQ(target.GetInstanceID(), probe.GetCurrentTextureInstanceID());
    EXPECT_EQ(target.GetTextureID(), Manager().GetProbeData()[0].textureID);
    EXPECT_FALSE(probe.IsUpdateInFlight());
    EXPECT_FALSE(probe.AreSettingsDirty());
}

TEST_F(ReflectionProbeTextureSets, EqualProbesShareAFreedSetAndHDRTakesAnotherKey)
{
    Probe& a = MakeProbe("A");
    Probe& b = MakeProbe("B");
    a.m_HDR = b.m_HDR = false;
    ProbeTextureSet* first = Manager().AcquireTextureSet(a);
    a.SetTextureSet(first);
    ProbeTextureSet* second = Manager().AcquireTextureSet(b);
    EXPECT_NE(first, second);
    Manager().ReturnTextureSet(b);
    second->free = true;
    Manager().ReturnTextureSet(a);
    EXPECT_EQ(first, Manager().AcquireTextureSet(b));
    b.m_HDR = true;
    ASSERT_TRUE(b.UsesHDR());
    EXPECT_NE(Manager().ComputeTextureSetKey(a), Manager().ComputeTextureSetKey(b));
    ProbeTextureSet* hdr = Manager().AcquireTextureSet(b);
    EXPECT_NE(first, hdr);
    EXPECT_NE(second, hdr);
    EXPECT_EQ(3u, Manager().GetTextureSets().size());
    EXPECT_EQ(GetGfxDevice()->GetDefaultHDRRenderTextureFormat(), hdr->faces->GetRenderTextureDesc().colorFormat);

    // The key: SpookyHash V2 over the device value, type, size, HDR, colour space and sRGB.
    uint8_t bytes[22] = {};
    const int32_t size = 16;
    const int32_t colorSpace = GetActiveColorSpace();
    std::memcpy(bytes + 12, &size, 4);
    bytes[16] = 1;
    std::memcpy(bytes + 17, &colorSpace, 4);
    bytes[21] = 0;
    uint64_t h1 = 0;
    uint64_t h2 = 0;
    SpookyHash128(bytes, sizeof(bytes), &h1, &h2);
    EXPECT_EQ(Hash128(h1, h2), Manager().ComputeTextureSetKey(b));
}

TEST_F(ReflectionProbeTextureSets, AnActiveSceneChangeDestroysTheFreeSetsOnly)
{
    Probe& a = MakeProbe("A");
    Probe& b = MakeProbe("B");
    b.m_Resolution = 32;
    ProbeTextureSet* free = Manager().AcquireTextureSet(a);
    free->free = true;
    ProbeTextureSet* lent = Manager().AcquireTextureSet(b);
    b.SetTextureSet(lent);
    const int32_t freeIDs[2] = {free->faces->GetInstanceID(), free->convolution->GetInstanceID()};
    const int32_t lentIDs[2] = {lent->faces->GetInstanceID(), lent->convolution->GetInstanceID()};
    GlobalCallbacks::Get().activeSceneChanged.Invoke(nullptr, nullptr);
    for (int32_t id : freeIDs)
        EXPECT_EQ(nullptr, InstanceIDMapFind(id));
    for (int32_t id : lentIDs)
        EXPECT_NE(nullptr, InstanceIDMapFind(id));
    ASSERT_EQ(1u, Manager().GetTextureSets().size());
    EXPECT_EQ(lent, Manager().GetTextureSets()[0]);
}

TEST_F(ReflectionProbeTextureSets, TheProbeCameraIsMadeOnceHiddenAndDisabled)
{
    Camera* camera = Manager().GetProbeCamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_STREQ("Reflection Probes Camera", camera->GetGameObject().GetName());
    EXPECT_EQ(61u, camera->GetGameObject().GetHideFlags());
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(16, camera->GetCameraType());
    EXPECT_EQ(camera, Manager().GetProbeCamera());
    DestroyObjectHighLevel(&camera->GetGameObject());
}
