// The GI kit's update manager on its own: the command queue's order and flush, busy, the solver's
// output and convergence, probe set output versions, refusals and what removals free.
#include <gtest/gtest.h>
#include <pthread.h>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>
#include <vector>
#include "kits/enlighten/update.h"

using namespace Enlighten;

namespace
{
// Texels in memory, as the engine's updater addresses an atlas rectangle.
class KitMemoryTexture : public IGpuTexture, public IGpuTextureUpdater
{
public:
    KitMemoryTexture(int32_t formatCode, int32_t width, int32_t height, int32_t pitchTexels)
        : texels(size_t(pitchTexels) * height * 4, 0xAB), m_Code(formatCode), m_Pitch(pitchTexels * 4)
    {
        (void)width;
    }
    void DestroySelf() override { delete this; }
    IGpuTextureUpdater* GetTextureUpdater() override { return this; }
    void* GetTextureData(int32_t) override { return texels.data(); }
    int32_t GetRowPitch() const override { return m_Pitch; }
    int32_t GetSlicePitch() const override { return 0; }
    int32_t GetSliceCount() const override { return 1; }
    void EndWrite() override { ++writes; }
    void OnEndWrite() override {}
    void BeginWrite() override {}
    void OnBeginWrite() override {}
    bool IsFormatCompatible(int32_t code) const override { return code == m_Code; }

    uint32_t Texel(int32_t x, int32_t y) const
    {
        uint32_t value;
        std::memcpy(&value, texels.data() + size_t(y) * m_Pitch + size_t(x) * 4, 4);
        return value;
    }
    std::vector<uint8_t> texels;
    int writes = 0;

private:
    int32_t m_Code;
    int32_t m_Pitch;
};

void DecodeRGB9E5(uint32_t packed, float out[3])
{
    const int exponent = int(packed >> 27) - 15 - 9;
    for (int c = 0; c < 3; ++c)
        out[c] = std::ldexp(float((packed >> (9 * c)) & 511u), exponent);
}

Geo::GeoGuid KitGuid(uint64_t a)
{
    Geo::GeoGuid guid;
    guid.A = a;
    guid.B = ~a;
    return guid;
}

// A system's data: the core with its output size and the input workspace with its grid.
struct SolvedSystemData
{
    SolvedSystemData(uint64_t guid, int32_t width, int32_t height)
    {
        core = CreateRecord<RadSystemCore>();
        core->header.systemGuid = KitGuid(guid);
        core->header.outputWidth = width;
        core->header.outputHeight = height;
        input = CreateRecord<InputWorkspace>();
        input->header.systemGuid = KitGuid(guid);
        const InputWorkspaceTexels grid = {width, height};
        SetRecordBlock(*input, 0, 1, kCurrentTarget, &grid, sizeof(grid));
    }
    ~SolvedSystemData()
    {
        DeleteRecord(core);
        DeleteRecord(input);
    }
    RadSystemCore* core;
    InputWorkspace* input;
};

// Six faces of one texel each.
std::vector<float> FlatEnvironment(float r, float g, float b)
{
    std::vector<float> texels;
    for (int i = 0; i < 6; ++i)
        texels.insert(texels.end(), {r, g, b, 1.0f});
    return texels;
}

// Records the order it ran in, and the thread it ran on.
class SequenceCommand : public Command
{
public:
    SequenceCommand(int32_t sequence, std::vector<int32_t>* order, std::vector<std::string>* threads)
        : m_Sequence(sequence), m_Order(order), m_Threads(threads)
    {
    }
    void Execute(UpdateManagerWorker*) override
    {
        m_Order->push_back(m_Sequence);
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        if (m_Threads->empty() || m_Threads->back() != name)
            m_Threads->push_back(name);
    }

private:
    int32_t m_Sequence;
    std::vector<int32_t>* m_Order;
    std::vector<std::string>* m_Threads;
};

template<class C>
void Write(BaseUpdateManager& manager, const C& command)
{
    UpdateManagerWorker* worker = manager.GetWorker();
    void* memory = worker->ReserveCommand(sizeof(C));
    ASSERT_NE(nullptr, memory);
    new (memory) C(command);
    worker->CommitCommand();
    worker->SetCommandEvent(1);
}

// Holds the update thread until released.
class BlockingCommand : public Command
{
public:
    explicit BlockingCommand(std::shared_future<void> release) : m_Release(release) {}
    void Execute(UpdateManagerWorker*) override { m_Release.wait(); }

private:
    std::shared_future<void> m_Release;
};
} // namespace

TEST(EnlightenKitUpdate, CommandsRunInTheOrderWrittenOnTheUpdateThread)
{
    std::vector<int32_t> order;
    std::vector<std::string> threads;
    {
        MultithreadCpuUpdateManager manager(UpdateManagerProperties{});
        ASSERT_TRUE(manager.IsThreaded());
        // More than the queue holds at once: the writer waits for room and the queue wraps.
        for (int32_t i = 0; i < 20000; ++i)
            Write(manager, SequenceCommand(i, &order, &threads));
        manager.Flush();
        ASSERT_EQ(20000u, order.size()) << "Flush returns after every command written before it";
        for (int32_t i = 0; i < 20000; ++i)
            ASSERT_EQ(i, order[i]);
        Write(manager, SequenceCommand(-1, &order, &threads));
    } // the destructor runs what was written before it
    EXPECT_EQ(-1, order.back());
    EXPECT_EQ(std::vector<std::string>{"EnlightenUpdate"}, threads);
}

TEST(EnlightenKitUpdate, AnUnthreadedManagerRunsEveryOperationAtOnce)
{
    CpuUpdateManager manager(UpdateManagerProperties{});
    EXPECT_FALSE(manager.IsThreaded());
    IndirectLightingParameters parameters;
    parameters.m_BounceScale = 0.25f;
    manager.SetParameters(parameters);
    EXPECT_EQ(0.25f, manager.GetParameters().m_BounceScale);
    manager.Update();
    EXPECT_FALSE(manager.IsBusy());
    manager.Flush();
}

TEST(EnlightenKitUpdate, IsBusyWhileAQueuedSolveHasNotRun)
{
    MultithreadCpuUpdateManager manager(UpdateManagerProperties{});
    std::promise<void> release;
    Write(manager, BlockingCommand(release.get_future().share()));
    EXPECT_FALSE(manager.IsBusy());
    manager.Update();
    EXPECT_TRUE(manager.IsBusy());
    release.set_value();
    manager.Flush();
    EXPECT_FALSE(manager.IsBusy());
}

TEST(EnlightenKitUpdate, SolvesWriteTheEnvironmentAndLightsUntilConverged)
{
    struct Case
    {
        int32_t outputFormat;
        int32_t code;
        bool threaded;
    };
    for (const Case& c : {Case{kIrradianceOutputRGB9E5, kGpuTextureFormatRGB9E5, false}, Case{kIrradianceOutputRGB9E5, kGpuTextureFormatRGB9E5, true},
             Case{kIrradianceOutputRGBM, kGpuTextureFormatRGBM, false}})
    {
        SCOPED_TRACE(testing::Message() << "format " << c.outputFormat << (c.threaded ? " threaded" : ""));
        SolvedSystemData data(7, 3, 2);
        UpdateManagerProperties properties;
        properties.m_IrradianceOutputFormat = c.outputFormat;
        BaseUpdateManager* manager = c.threaded ? static_cast<BaseUpdateManager*>(new MultithreadCpuUpdateManager(properties)) : new CpuUpdateManager(properties);
        KitMemoryTexture* texture = new KitMemoryTexture(c.code, 3, 2, 4); // one texel of padding per row
        IGpuTexture* textures[4] = {texture, nullptr, nullptr, nullptr};
        SolutionSpace* space = BaseUpdateManager::AllocateSystemSolutionSpace(data.core, textures, c.outputFormat);
        ASSERT_NE(nullptr, space);
        CpuSystem* system = manager->AllocateSystem(data.input, nullptr, 0);
        ASSERT_NE(nullptr, system);
        ASSERT_TRUE(system->SetSolutionSpaces(&space, 1));
        ASSERT_TRUE(manager->AddSystem(system));
        EXPECT_FALSE(manager->AddSystem(system)) << "a system is added once";
        const std::vector<float> environment = FlatEnvironment(0.25f, 0.5f, 1.0f);
        ASSERT_TRUE(manager->UpdateEnvironment(KitGuid(99), 1, environment.data()));
        SetParameterCommand<BaseSystem, Geo::GeoGuid> environmentOf;
        environmentOf.m_TargetGuid = system->GetGuid();
        environmentOf.m_Value = KitGuid(99);
        environmentOf.m_Setter = &BaseSystem::SetEnvironmentGuid;
        if (c.threaded)
            Write(*manager, environmentOf);
        else
            environmentOf.Execute(manager->GetWorker());

        const float expected[3] = {0.25f, 0.5f, 1.0f};
        for (int solve = 1; solve <= 3; ++solve)
        {
            manager->Update();
            manager->Flush();
            EXPECT_EQ(solve >= 2, manager->IsConverged(space)) << solve;
        }
        EXPECT_EQ(2, texture->writes) << "a converged system is not solved again";
        EXPECT_TRUE(space->IsOutputValid(false));
        EXPECT_FALSE(space->IsOutputValid(true)) << "no directionality in the irradiance solve";
        for (int32_t y = 0; y < 2; ++y)
        {
            for (int32_t x = 0; x < 3; ++x)
            {
                if (c.code == kGpuTextureFormatRGB9E5)
                {
                    float decoded[3];
                    DecodeRGB9E5(texture->Texel(x, y), decoded);
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(expected[k], decoded[k]) << x << "," << y;
                }
                else
                {
                    // RGBM of range 5: m = ceil(255 x max / 5) / 255, channels c / (5 m).
                    const float m = std::ceil(255.0f * 1.0f / 5.0f) / 255.0f;
                    uint8_t bytes[4];
                    const uint32_t texel = texture->Texel(x, y);
                    std::memcpy(bytes, &texel, 4);
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(int(expected[k] / (5.0f * m) * 255.0f + 0.5f), bytes[k]) << x << "," << y;
                    EXPECT_EQ(int(m * 255.0f + 0.5f), bytes[3]);
                }
            }
            EXPECT_EQ(0xABABABABu, texture->Texel(3, y)) << "nothing past the rectangle";
        }

        // A directional light from above adds its colour times the cosine to every texel.
        DirectionalLight light{};
        const float direction[4] = {0.0f, 0.0f, -0.5f, 1.0f}, colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
        std::memcpy(light.m_Direction, direction, sizeof(direction));
        std::memcpy(light.m_Colour, colour, sizeof(colour));
        UpdateLightCommandGeneric<DirectionalLight> lightCommand;
        lightCommand.m_Light = light;
        lightCommand.m_LightKey = KitGuid(5);
        if (c.threaded)
            Write(*manager, lightCommand);
        else
            lightCommand.Execute(manager->GetWorker());
        manager->Flush();
        EXPECT_EQ(1, manager->GetLightCount());
        EXPECT_FALSE(manager->IsConverged(space)) << "a light change starts over";
        manager->Update();
        manager->Flush();
        if (c.code == kGpuTextureFormatRGB9E5)
        {
            float decoded[3];
            DecodeRGB9E5(texture->Texel(2, 1), decoded);
            EXPECT_EQ(0.5f, decoded[0]);
            EXPECT_EQ(0.625f, decoded[1]);
            EXPECT_EQ(1.5f, decoded[2]);
        }
        manager->RemoveLight(KitGuid(5));
        manager->Flush();
        EXPECT_EQ(0, manager->GetLightCount());

        manager->RemoveSystem(system->GetGuid(), 0);
        manager->ReleaseSolutionSpaces(&space, 1);
        manager->Flush();
        EXPECT_EQ(1, Geo::GetLiveAllocationCount("CpuSystem")) << "removals are freed at ReleaseQueuedObjects";
        manager->ReleaseQueuedObjects();
        EXPECT_EQ(0, Geo::GetLiveAllocationCount("CpuSystem"));
        EXPECT_EQ(0, Geo::GetLiveAllocationCount("SolutionSpace"));
        manager->DestroySelf();
    }
}

TEST(EnlightenKitUpdate, TheDirectionalSolveWritesFlatDirectionality)
{
    SolvedSystemData data(8, 2, 2);
    UpdateManagerProperties properties;
    properties.m_SolveType = kSolveDirectional;
    CpuUpdateManager manager(properties);
    KitMemoryTexture* irradiance = new KitMemoryTexture(kGpuTextureFormatRGB9E5, 2, 2, 2);
    KitMemoryTexture* directionality = new KitMemoryTexture(kGpuTextureFormatRGBM, 2, 2, 2);
    IGpuTexture* textures[4] = {irradiance, directionality, nullptr, nullptr};
    SolutionSpace* space = BaseUpdateManager::AllocateSystemSolutionSpace(data.core, textures, kIrradianceOutputRGB9E5);
    ASSERT_NE(nullptr, space);
    CpuSystem* system = manager.AllocateSystem(data.input, nullptr, 0);
    system->SetSolutionSpaces(&space, 1);
    manager.AddSystem(system);
    manager.Update();
    EXPECT_TRUE(space->IsOutputValid(true));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(0xFFFF8080u, directionality->Texel(x, y));
    manager.ReleaseSolutionSpaces(&space, 1);
}

TEST(EnlightenKitUpdate, ProbeSetsTakeTheEnvironmentAndCountTheirOutputVersions)
{
    RadProbeSetCore* core = CreateRecord<RadProbeSetCore>();
    core->header.probeSetGuid = KitGuid(3);
    core->header.probeCount = 2;
    std::vector<float> positions(8, 0.0f);
    std::vector<float> output(54, -1.0f);
    CpuUpdateManager manager(UpdateManagerProperties{});
    BaseProbeSet* probeSet = manager.AllocateProbeSet(core, 0, positions.data(), 2, kProbeOutputFloat27, output.data(), output.size() * sizeof(float));
    ASSERT_NE(nullptr, probeSet);
    ASSERT_TRUE(manager.AddProbeSet(probeSet));
    const std::vector<float> environment = FlatEnvironment(0.25f, 0.5f, 0.75f);
    manager.UpdateEnvironment(KitGuid(40), 1, environment.data());
    probeSet->SetEnvironmentGuid(KitGuid(40));
    for (int solve = 1; solve <= 3; ++solve)
        manager.Update();
    EXPECT_EQ(2, probeSet->GetOutputVersion()) << "converged after two solves";
    for (int probe = 0; probe < 2; ++probe)
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(i == 0 ? 0.25f : i == 9 ? 0.5f : i == 18 ? 0.75f : 0.0f, output[probe * 27 + i]) << probe << " " << i;
    manager.RefreshAll(-1);
    manager.Update();
    EXPECT_EQ(3, probeSet->GetOutputVersion());
    EXPECT_EQ(probeSet, manager.FindProbeSet(KitGuid(3)));
    manager.RemoveProbeSet(KitGuid(3), 0);
    EXPECT_EQ(nullptr, manager.FindProbeSet(KitGuid(3)));
    manager.ReleaseQueuedObjects();
    EXPECT_EQ(0, Geo::GetLiveAllocationCount("ProbeSet"));
    DeleteRecord(core);
}

TEST(EnlightenKitUpdate, RefusesWhatItCannotSolve)
{
    SolvedSystemData data(9, 4, 4);
    RadProbeSetCore* probeCore = CreateRecord<RadProbeSetCore>();
    probeCore->header.probeCount = 2;
    std::vector<float> positions(8), output(54);
    CpuUpdateManager manager(UpdateManagerProperties{});
    struct ProbeCase
    {
        const RadProbeSetCore* core;
        uint32_t positions;
        int32_t format;
        size_t outputBytes;
    };
    for (const ProbeCase& c : {ProbeCase{nullptr, 2, kProbeOutputFloat27, 216}, ProbeCase{probeCore, 1, kProbeOutputFloat27, 216},
             ProbeCase{probeCore, 2, 3, 216}, ProbeCase{probeCore, 2, kProbeOutputFloat27, 215}})
        EXPECT_EQ(nullptr, manager.AllocateProbeSet(c.core, 0, positions.data(), c.positions, c.format, output.data(), c.outputBytes));

    KitMemoryTexture rgb9e5(kGpuTextureFormatRGB9E5, 4, 4, 4), rgbm(kGpuTextureFormatRGBM, 4, 4, 4), narrow(kGpuTextureFormatRGB9E5, 4, 4, 3);
    struct SpaceCase
    {
        const RadSystemCore* core;
        IGpuTexture* irradiance;
        IGpuTexture* directionality;
        int32_t format;
    };
    for (const SpaceCase& c : {SpaceCase{nullptr, &rgb9e5, nullptr, kIrradianceOutputRGB9E5}, SpaceCase{data.core, nullptr, nullptr, kIrradianceOutputRGB9E5},
             SpaceCase{data.core, &rgb9e5, nullptr, 7}, SpaceCase{data.core, &rgbm, nullptr, kIrradianceOutputRGB9E5},
             SpaceCase{data.core, &rgb9e5, nullptr, kIrradianceOutputRGBM}, SpaceCase{data.core, &rgb9e5, &rgb9e5, kIrradianceOutputRGB9E5},
             SpaceCase{data.core, &narrow, nullptr, kIrradianceOutputRGB9E5}})
    {
        IGpuTexture* textures[4] = {c.irradiance, c.directionality, nullptr, nullptr};
        EXPECT_EQ(nullptr, BaseUpdateManager::AllocateSystemSolutionSpace(c.core, textures, c.format));
    }
    EXPECT_EQ(nullptr, manager.AllocateSystem(nullptr, nullptr, 0));
    EXPECT_FALSE(manager.AddSystem(nullptr));
    EXPECT_FALSE(manager.UpdateEnvironment(KitGuid(1), 0, output.data()));
    EXPECT_FALSE(manager.UpdateEnvironment(KitGuid(1), 257, output.data()));
    EXPECT_FALSE(manager.UpdateEnvironment(KitGuid(1), 1, nullptr));
    DeleteRecord(probeCore);
}

TEST(EnlightenKitUpdate, TheManagerFreesWhatItStillHoldsWhenItGoes)
{
    SolvedSystemData data(11, 2, 2);
    RadProbeSetCore* core = CreateRecord<RadProbeSetCore>();
    core->header.probeCount = 1;
    float positions[4] = {}, output[27] = {};
    struct CountedTexture : KitMemoryTexture
    {
        explicit CountedTexture(int* destroyed) : KitMemoryTexture(kGpuTextureFormatRGB9E5, 2, 2, 2), m_Destroyed(destroyed) {}
        void DestroySelf() override
        {
            ++*m_Destroyed;
            KitMemoryTexture::DestroySelf();
        }
        int* m_Destroyed;
    };
    int destroyed = 0;
    for (bool threaded : {false, true})
    {
        UpdateManagerProperties properties;
        BaseUpdateManager* manager = threaded ? static_cast<BaseUpdateManager*>(new MultithreadCpuUpdateManager(properties)) : new CpuUpdateManager(properties);
        IGpuTexture* textures[4] = {new CountedTexture(&destroyed), nullptr, nullptr, nullptr};
        SolutionSpace* space = BaseUpdateManager::AllocateSystemSolutionSpace(data.core, textures, kIrradianceOutputRGB9E5);
        CpuSystem* system = manager->AllocateSystem(data.input, nullptr, 0);
        SolutionSpace* twice[2] = {space, space};
        system->SetSolutionSpaces(twice, 2);
        manager->AddSystem(system);
        manager->AddProbeSet(manager->AllocateProbeSet(core, 0, positions, 1, kProbeOutputFloat27, output, sizeof(output)));
        manager->Update();
        manager->DestroySelf();
        EXPECT_EQ(threaded ? 2 : 1, destroyed) << "the space's texture, once";
        EXPECT_EQ(0, Geo::GetLiveAllocationCount("CpuSystem"));
        EXPECT_EQ(0, Geo::GetLiveAllocationCount("SolutionSpace"));
        EXPECT_EQ(0, Geo::GetLiveAllocationCount("ProbeSet"));
        EXPECT_EQ(0, Geo::GetLiveAllocationCount("UpdateManagerWorker queue"));
    }
    DeleteRecord(core);
}

TEST(EnlightenKitUpdate, ASolveFinishesWhateverTheGroupAndTheLimiterDo)
{
    // A group of two threads that runs its descriptors in turn on the caller, or not at all.
    class TurnGroup : public IThreadGroup
    {
    public:
        explicit TurnGroup(bool runs) : m_Runs(runs) {}
        void DestroySelf() override { delete this; }
        void StartWorkers() override { ++starts; }
        void StopWorkers() override { ++stops; }
        int32_t GetNumThreads() const override { return 2; }
        void RunOnAllWorkers(TaskProcessor* tasks, const char*) override
        {
            ++dispatches;
            if (m_Runs)
                for (int i = 0; i < 2; ++i)
                    RunTaskInline(tasks[i]);
        }
        int starts = 0, stops = 0, dispatches = 0;

    private:
        bool m_Runs;
    };
    class StopEveryStep : public Limiter
    {
    public:
        bool ShouldStop() const override { return true; }
    } stop;
    struct Case
    {
        bool groupRuns;
        const Limiter* limiter;
        int expectedDispatches;
    };
    for (const Case& c : {Case{true, nullptr, 1}, Case{true, &stop, 3}, Case{false, nullptr, 1}})
    {
        SCOPED_TRACE(testing::Message() << (c.groupRuns ? "running group" : "idle group") << (c.limiter ? ", limited" : ""));
        SolvedSystemData data(12, 2, 6);
        TurnGroup* group = new TurnGroup(c.groupRuns);
        UpdateManagerProperties properties;
        properties.m_ThreadGroup = group;
        properties.m_Limiter = c.limiter;
        CpuUpdateManager manager(properties);
        EXPECT_EQ(1, group->starts);
        KitMemoryTexture* texture = new KitMemoryTexture(kGpuTextureFormatRGB9E5, 2, 6, 2);
        IGpuTexture* textures[4] = {texture, nullptr, nullptr, nullptr};
        SolutionSpace* space = BaseUpdateManager::AllocateSystemSolutionSpace(data.core, textures, kIrradianceOutputRGB9E5);
        CpuSystem* system = manager.AllocateSystem(data.input, nullptr, 0);
        system->SetSolutionSpaces(&space, 1);
        manager.AddSystem(system);
        manager.Update();
        EXPECT_EQ(c.expectedDispatches, group->dispatches) << "six rows, one per thread and dispatch when limited";
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 2; ++x)
                EXPECT_EQ(0u, texture->Texel(x, y)) << "every row written (black without light)";
    }
}
