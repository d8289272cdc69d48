#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Misc/ParticleSystemInterface.h"
#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/CallbackArray.h"

namespace
{
using particletest::ParticleComponentTest;

class ParticleModuleLifetime : public ParticleComponentTest
{
};

class StandInParticles : public IParticleSystem
{
public:
    void CompleteAllUpdates() override {}
};

TEST_F(ParticleModuleLifetime, TheLoadHookPublishesOneInterfaceAndOnlyALoadIsUndone)
{
    ASSERT_EQ(nullptr, GetIParticleSystem()) << "this binary does not load the modules";
    StandInParticles standIn;
    SetIParticleSystem(&standIn);
    UnloadParticleSystemModule();
    EXPECT_EQ(&standIn, GetIParticleSystem()) << "an unload without a load does nothing";
    SetIParticleSystem(nullptr);

    LoadParticleSystemModule();
    IParticleSystem* loaded = GetIParticleSystem();
    ASSERT_NE(nullptr, loaded);
    LoadParticleSystemModule();
    EXPECT_EQ(loaded, GetIParticleSystem());
    UnloadParticleSystemModule();
    EXPECT_EQ(nullptr, GetIParticleSystem());
    UnloadParticleSystemModule();
    EXPECT_EQ(nullptr, GetIParticleSystem());
}

std::vector<const ParticleSystem*> s_ModuleCompleted;
std::vector<bool> s_ModuleWaits;

void RecordModuleCompletion(const ParticleSystem& system, bool waitForRenderJobs)
{
    s_ModuleCompleted.push_back(&system);
    s_ModuleWaits.push_back(waitForRenderJobs);
}

TEST_F(ParticleModuleLifetime, CompletingAllUpdatesWalksThePlayingListInOrder)
{
    ParticleSystem& first = MakeSystem("First");
    ParticleSystem& second = MakeSystem("Second");
    ParticlesModule module;
    s_ModuleCompleted.clear();
    s_ModuleWaits.clear();
    ParticleSystem::SetCompletePendingUpdateObserverForTesting(&RecordModuleCompletion);
    module.CompleteAllUpdates();
    ParticleSystem::SetCompletePendingUpdateObserverForTesting(nullptr);
    std::vector<const ParticleSystem*> listed(Manager().GetPlayingList().begin(), Manager().GetPlayingList().end());
    EXPECT_EQ(listed, s_ModuleCompleted);
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), &first));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), &second));
    EXPECT_EQ(std::vector<bool>(listed.size(), false), s_ModuleWaits) << "render jobs are not waited for";
}

TEST_F(ParticleModuleLifetime, CompletingAllUpdatesBeforeTheManagerExistsReturns)
{
    ParticleSystem* system = ProduceObject<ParticleSystem>();
    DestroyParticleSystemManager();
    ParticlesModule module;
    s_ModuleCompleted.clear();
    ParticleSystem::SetCompletePendingUpdateObserverForTesting(&RecordModuleCompletion);
    module.CompleteAllUpdates();
    system->AddToPlayingList();
    ParticleSystem::SetCompletePendingUpdateObserverForTesting(nullptr);
    EXPECT_TRUE(s_ModuleCompleted.empty());
    EXPECT_EQ(-1, system->GetPlayingIndex()) << "nothing to list it in";
    CreateParticleSystemManager();
    DestroySingleObject(system);
}

void CountCall()
{
}

TEST_F(ParticleModuleLifetime, The129thCallbackIsRefusedWithItsMessage)
{
    CallbackArray<> callbacks;
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(callbacks.Register(&CountCall));
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(callbacks.Register(&CountCall));
    EXPECT_EQ(128u, callbacks.GetNumRegistered());
    EXPECT_EQ(std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."}, log.Messages());
}

TEST_F(ParticleModuleLifetime, AForceFieldBlockIsCopiedOnlyWhenShared)
{
    ForceFieldParameters* only = ForceFieldParameters::Create(MemLabelIdentifier::Particles);
    EXPECT_EQ(only, ForceFieldParameters::MakeUnique(only));
    EXPECT_EQ(1, only->GetRefCount());

    only->forceX.Initialize(kMinMaxCurveCurve, 2.0f);
    only->voxels.push_back(Vector4f(1, 2, 3, 0));
    ForceFieldParameters* shared = only;
    shared->AddRef();
    ForceFieldParameters* mine = ForceFieldParameters::MakeUnique(shared);
    ASSERT_NE(only, mine);
    EXPECT_EQ(1, mine->GetRefCount());
    EXPECT_EQ(1, only->GetRefCount());
    EXPECT_EQ(2.0f, mine->forceX.scalar);
    ASSERT_EQ(1u, mine->voxels.size());
    mine->forceX.GetOrCreateMaxCurve().m_Curve[0].value = 5.0f;
    mine->forceX.scalar = 7.0f;
    mine->voxels[0] = Vector4f(9, 9, 9, 9);
    EXPECT_EQ(2.0f, only->forceX.scalar) << "the first holder's block is unchanged";
    EXPECT_EQ(0.0f, only->forceX.FindMaxCurve()->GetKey(0).value);
    EXPECT_EQ(1.0f, only->voxels[0].x);
    mine->Release();
    only->Release();
}
} // namespace
