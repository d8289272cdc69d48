// The kit update manager as the engine makes it: the properties record, creation and re-creation
// with the worker count of the active tier, the recreation test and the GI settings parameters.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/Tests/GIDataTestSupport.h"
#include "Runtime/GI/Enlighten/Tests/GIThreadTestSupport.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Settings/GraphicsSettings.h"

namespace
{
// What the re-creation hooks saw of the kit's managers.
class ObservedRuntimeManager : public EnlightenRuntimeManager
{
public:
    struct Seen
    {
        int64_t liveManagers;
        int64_t managersFreed;
    };
    std::vector<Seen> removals, additions;

protected:
    void RemoveKitContents() override { removals.push_back(Now()); }
    void AddKitContents() override { additions.push_back(Now()); }

private:
    static Seen Now() { return {Geo::GetLiveAllocationCount("HLRTManager (properties)"), Geo::GetFreeCount("HLRTManager this")}; }
};

std::vector<std::string>& SetUpLines()
{
    static std::vector<std::string> lines;
    return lines;
}
std::mutex& SetUpLinesMutex()
{
    static std::mutex mutex;
    return mutex;
}
bool KeepSetUpLines(int, const char* format, va_list args)
{
    char line[256];
    vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> lock(SetUpLinesMutex());
    if (std::strncmp(line, "Setting up", 10) == 0)
        SetUpLines().push_back(line);
    return true;
}

// Graphics settings of a GI CPU usage in every tier, and lightmap settings on request, for
// the life of a test.
class GISettingsScope
{
public:
    GISettingsScope()
    {
        static bool registered = false;
        if (!registered)
        {
            RegisterAllClasses();
            GetTypeRegistry().InitializeAllTypes();
            registered = true;
        }
        m_Graphics = ProduceObject<GraphicsSettings>();
        SetManagerPtrInContext(kGraphicsSettings, m_Graphics);
        SetUsage(50);
        SetGIOutputTextureFormat(0, kTexFormatRGB9E5Float);
    }
    ~GISettingsScope()
    {
        SetManagerPtrInContext(kGraphicsSettings, nullptr);
        DestroySingleObject(m_Graphics);
        UseLightmapSettings(false);
        SetGIOutputTextureFormat(0, kTexFormatRGB9E5Float);
    }
    void SetUsage(int32_t usage)
    {
        for (TierGraphicsSettings& tier : m_Graphics->m_TierSettings)
            tier.realtimeGICPUUsage = usage;
    }
    LightmapSettings* UseLightmapSettings(bool use)
    {
        if (m_Lightmaps != nullptr)
        {
            SetManagerPtrInContext(kLightmapSettings, nullptr);
            DestroySingleObject(m_Lightmaps);
            m_Lightmaps = nullptr;
        }
        if (use)
        {
            m_Lightmaps = ProduceObject<LightmapSettings>();
            SetManagerPtrInContext(kLightmapSettings, m_Lightmaps);
        }
        return m_Lightmaps;
    }

private:
    GraphicsSettings* m_Graphics = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
};

template<class T>
T PropertyAt(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(T));
    return value;
}
} // namespace

TEST(HLRTManager, ThePropertiesRecordFollowsTheFormatAndTheLightmapsMode)
{
    GISettingsScope scope;
    struct Case
    {
        TextureFormat irradiance;
        int32_t mode;
        int32_t expectedFormat, expectedSolve;
    };
    int sentinel = 0;
    Enlighten::IThreadGroup* group = reinterpret_cast<Enlighten::IThreadGroup*>(&sentinel);
    for (const Case& c : {Case{kTexFormatRGB9E5Float, 0, 5, 0}, Case{kTexFormatRGBA32, 0, 6, 0}, Case{kTexFormatRGB9E5Float, 1, 5, 1}, Case{kTexFormatRGBA32, 1, 6, 1}})
    {
        SCOPED_TRACE(testing::Message() << "format " << c.irradiance << ", mode " << c.mode);
        const Enlighten::UpdateManagerProperties properties = MakeKitUpdateManagerProperties(c.irradiance, c.mode, group);
        ASSERT_EQ(80u, sizeof(properties));
        const void* bytes = &properties;
        EXPECT_EQ(0u, PropertyAt<uint64_t>(bytes, 0));
        EXPECT_EQ(c.expectedFormat, PropertyAt<int32_t>(bytes, 8));
        EXPECT_EQ(0, PropertyAt<int32_t>(bytes, 12)) << "cubemap output format";
        EXPECT_EQ(1, PropertyAt<int32_t>(bytes, 16)) << "byte order";
        EXPECT_EQ(c.expectedSolve, PropertyAt<int32_t>(bytes, 20));
        EXPECT_EQ(4, PropertyAt<int32_t>(bytes, 24));
        EXPECT_EQ(0, PropertyAt<int32_t>(bytes, 28));
        EXPECT_EQ(nullptr, PropertyAt<void*>(bytes, 32));
        EXPECT_EQ(static_cast<void*>(group), PropertyAt<void*>(bytes, 40));
        EXPECT_EQ(nullptr, PropertyAt<void*>(bytes, 48)) << "no limiter";
        EXPECT_EQ(nullptr, PropertyAt<void*>(bytes, 56));
        EXPECT_EQ(-1, PropertyAt<int64_t>(bytes, 64)) << "affinity";
        EXPECT_EQ(0, PropertyAt<int32_t>(bytes, 72));
        EXPECT_EQ(0, PropertyAt<uint8_t>(bytes, 76));
        EXPECT_EQ(0, PropertyAt<uint8_t>(bytes, 77));
    }
}

TEST(HLRTManager, CreationGivesTheKitAThreadGroupOfTheTiersWorkerCount)
{
    GISettingsScope scope;
    gitest::KitAllocationsReturn returned;
    const int baseline = gitest::CountThreadsNamed("EnlightenWorker");
    {
        ObservedRuntimeManager runtime;
        runtime.m_ProcessorCount = 6;
        SetUpLines().clear();
        SetConsoleHook(&KeepSetUpLines);
        CreateKitUpdateManager(runtime);
        ASSERT_NE(nullptr, runtime.m_UpdateManager);
        runtime.m_UpdateManager->Flush(); // the update thread has started its workers
        SetConsoleHook(nullptr);
        EXPECT_EQ(3, runtime.m_WorkerThreadCount);
        const Enlighten::UpdateManagerProperties& properties = runtime.m_UpdateManager->GetProperties();
        ASSERT_NE(nullptr, properties.m_ThreadGroup);
        EXPECT_EQ(3, properties.m_ThreadGroup->GetNumThreads());
        EXPECT_EQ(Enlighten::kIrradianceOutputRGB9E5, properties.m_IrradianceOutputFormat);
        EXPECT_EQ(Enlighten::kSolveIrradiance, properties.m_SolveType);
        EXPECT_TRUE(runtime.m_UpdateManager->IsThreaded());
        EXPECT_EQ(std::vector<std::string>{"Setting up 3 worker threads for Enlighten.\n"}, SetUpLines());
        EXPECT_EQ(1, Geo::GetLiveAllocationCount("HLRTManager (properties)"));

        // Its systems are atlased systems.
        Enlighten::InputWorkspace* input = Enlighten::CreateRecord<Enlighten::InputWorkspace>();
        Enlighten::CpuSystem* system = runtime.m_UpdateManager->AllocateSystem(input, nullptr, 0);
        ASSERT_NE(nullptr, dynamic_cast<AtlasedSystem*>(system));
        EXPECT_EQ(nullptr, static_cast<AtlasedSystem*>(system)->m_Atlas);
        EXPECT_EQ(1, Geo::GetLiveAllocationCount("AtlasedSystem"));
        system->DestroySelf();
        Enlighten::DeleteRecord(input);
    }
    EXPECT_EQ(baseline, gitest::CountThreadsNamed("EnlightenWorker")) << "no worker outlives the manager";
    EXPECT_EQ(0, Geo::GetLiveAllocationCount("HLRTManager (properties)"));
}

TEST(HLRTManager, ReCreationReleasesTheOldManagerFirstAndStartsTheLightsOver)
{
    GISettingsScope scope;
    gitest::KitAllocationsReturn returned;
    ObservedRuntimeManager runtime;
    runtime.m_ProcessorCount = 2;
    CreateKitUpdateManager(runtime);
    HLRTManager* first = runtime.m_UpdateManager;
    ASSERT_NE(nullptr, first);
    GILightRecord light;
    light.type = 1;
    runtime.m_CurrentLights.records.push_back(light);
    runtime.m_NewLights.records.push_back(light);
    runtime.m_CurrentLights.changed = runtime.m_NewLights.changed = false;
    runtime.m_EnvironmentHash = Hash128(5, 6);

    CreateKitUpdateManager(runtime);
    ASSERT_EQ(2u, runtime.removals.size());
    ASSERT_EQ(2u, runtime.additions.size());
    EXPECT_EQ(1, runtime.removals[1].liveManagers) << "contents leave the old manager while it exists";
    EXPECT_EQ(1, runtime.additions[1].liveManagers) << "the old manager was released before the new one exists";
    EXPECT_EQ(runtime.removals[1].managersFreed + 1, runtime.additions[1].managersFreed);
    EXPECT_TRUE(runtime.m_CurrentLights.records.empty());
    EXPECT_TRUE(runtime.m_NewLights.records.empty());
    EXPECT_TRUE(runtime.m_CurrentLights.changed);
    EXPECT_TRUE(runtime.m_NewLights.changed);
    EXPECT_EQ(Hash128(), runtime.m_EnvironmentHash);
    EXPECT_NE(nullptr, runtime.m_UpdateManager);
}

TEST(HLRTManager, RecreationIsNeededWhenTheWorkersTheFormatOrTheModeChange)
{
    GISettingsScope scope;
    ObservedRuntimeManager runtime;
    runtime.m_ProcessorCount = 4;
    LightmapSettings* lightmaps = scope.UseLightmapSettings(true);
    lightmaps->SetLightmapsMode(0);
    CreateKitUpdateManager(runtime);
    EXPECT_FALSE(NeedsKitUpdateManagerRecreation(runtime));
    struct Case
    {
        const char* what;
        int32_t usage;
        TextureFormat format;
        int32_t mode;
        bool expected;
    };
    for (const Case& c : {Case{"unchanged", 50, kTexFormatRGB9E5Float, 0, false}, Case{"same count from another usage", 60, kTexFormatRGB9E5Float, 0, false},
             Case{"worker count", 100, kTexFormatRGB9E5Float, 0, true}, Case{"irradiance format", 50, kTexFormatRGBA32, 0, true},
             Case{"lightmaps mode", 50, kTexFormatRGB9E5Float, 1, true}})
    {
        scope.SetUsage(c.usage);
        SetGIOutputTextureFormat(0, c.format);
        lightmaps->SetLightmapsMode(c.mode);
        EXPECT_EQ(c.expected, NeedsKitUpdateManagerRecreation(runtime)) << c.what;
    }
    // Re-created in the directional mode on a device without RGB9E5.
    SetGIOutputTextureFormat(0, kTexFormatRGBA32);
    lightmaps->SetLightmapsMode(1);
    CreateKitUpdateManager(runtime);
    EXPECT_FALSE(NeedsKitUpdateManagerRecreation(runtime));
    EXPECT_EQ(Enlighten::kIrradianceOutputRGBM, runtime.m_UpdateManager->GetProperties().m_IrradianceOutputFormat);
    EXPECT_EQ(Enlighten::kSolveDirectional, runtime.m_UpdateManager->GetProperties().m_SolveType);
    ReleaseKitUpdateManager(runtime);
}

TEST(HLRTManager, GISettingsParametersAreSentOnceUntilTheyChange)
{
    GISettingsScope scope;
    ObservedRuntimeManager runtime;
    runtime.m_ProcessorCount = 1;
    // The record as the runtime manager starts with it, applied without lightmap settings.
    EXPECT_EQ(1, runtime.m_IndirectLightingParameters.m_Mode);
    EXPECT_EQ(0x3c, runtime.m_IndirectLightingParameters.m_Flags);
    runtime.m_IndirectLightingParameters.m_Flags = 0x7c; // bit 6 set: not applied
    CreateKitUpdateManager(runtime);
    HLRTManager* kit = runtime.m_UpdateManager;
    kit->Flush();
    const Enlighten::IndirectLightingParameters sent = kit->GetParameters();
    const Enlighten::IndirectLightingParameters& stored = runtime.m_IndirectLightingParameters;
    for (const Enlighten::IndirectLightingParameters* p : {&sent, &stored})
    {
        EXPECT_EQ(2, p->m_Mode);
        EXPECT_EQ(1.0f, p->m_IndirectOutputScale);
        EXPECT_EQ(1.0f, p->m_BounceScale);
        EXPECT_EQ(1.0f, p->m_KitParameter);
        EXPECT_EQ(0.2f, p->m_Reserved16);
        EXPECT_EQ(1.0f, p->m_Reserved20);
        EXPECT_EQ(0.0f, p->m_Reserved24);
        EXPECT_EQ(0x3c, p->m_Flags);
    }

    // Unchanged: nothing is sent (the kit keeps what it was given since).
    Enlighten::IndirectLightingParameters marker = sent;
    marker.m_Reserved24 = 7.0f;
    kit->SetParameters(marker);
    EXPECT_FALSE(ApplyGISettingsParameters(runtime, false));
    kit->Flush();
    EXPECT_EQ(7.0f, kit->GetParameters().m_Reserved24);

    // The scene's GI settings, once changed, are sent with a refresh.
    GISettings& settings = scope.UseLightmapSettings(true)->GetWritableGISettings();
    settings.m_BounceScale = 0.5f;
    settings.m_IndirectOutputScale = 2.0f;
    settings.m_KitParameter = 0.75f;
    EXPECT_TRUE(ApplyGISettingsParameters(runtime, false));
    EXPECT_FALSE(ApplyGISettingsParameters(runtime, false));
    EXPECT_TRUE(ApplyGISettingsParameters(runtime, true)) << "forced";
    kit->Flush();
    EXPECT_EQ(0.5f, kit->GetParameters().m_BounceScale);
    EXPECT_EQ(2.0f, kit->GetParameters().m_IndirectOutputScale);
    EXPECT_EQ(0.75f, kit->GetParameters().m_KitParameter);
    EXPECT_EQ(0.0f, kit->GetParameters().m_Reserved24);
}
