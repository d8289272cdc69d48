#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
class UpdateContext : public ParticleUpdateTest
{
protected:
    static void Name(ParticleSystem& parent, ParticleSystem* sub, int32_t type, int32_t properties = 0, float probability = 1.0f)
    {
        SubEmitterData entry;
        entry.emitter = sub;
        entry.type = type;
        entry.properties = properties;
        entry.emitProbability = probability;
        parent.GetModules().sub.subEmitters.push_back(entry);
    }
};

TEST_F(UpdateContext, SubEmittersAreGatheredByType)
{
    ParticleSystem& parent = MakeSystem("Parent");
    ParticleSystem& death = MakeSystem("Death");
    ParticleSystem& birthA = MakeSystem("BirthA");
    ParticleSystem& birthB = MakeSystem("BirthB");
    parent.GetModules().sub.enabled = true;
    Name(parent, &death, kSubEmitterDeath, kSubEmitterInheritColor, 0.5f);
    Name(parent, &birthA, kSubEmitterBirth);
    Name(parent, nullptr, kSubEmitterCollision); // no emitter: left out
    Name(parent, &birthB, kSubEmitterBirth);
    ParticleSystemUpdateData data(parent, parent.GetReadOnlyState(), parent.GetState(), 0.1f);
    data.Prepare();
    ASSERT_EQ(3u, data.subEmitterCount);
    const uint64_t byType[] = {2, 0, 1, 0, 0};
    for (int type = 0; type < ParticleSystemUpdateData::kSubEmitterTypes; ++type)
        EXPECT_EQ(byType[type], data.subEmitterCountByType[type]) << type;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data.subEmitters) % 16);
    // Within a type by instance ID.
    const bool aIsLower = birthA.GetInstanceID() < birthB.GetInstanceID();
    EXPECT_EQ(aIsLower ? &birthA : &birthB, data.subEmittersByType[kSubEmitterBirth][0].system);
    EXPECT_EQ(aIsLower ? &birthB : &birthA, data.subEmittersByType[kSubEmitterBirth][1].system);
    const SubEmitterEntry& deathEntry = data.subEmittersByType[kSubEmitterDeath][0];
    EXPECT_EQ(&death, deathEntry.system);
    EXPECT_EQ(kSubEmitterInheritColor, deathEntry.properties);
    EXPECT_FLOAT_EQ(0.5f, deathEntry.emitProbability);
    EXPECT_EQ(0u, deathEntry.reserved);
    // Gathered sub-emitters emit only what their parent triggers.
    EXPECT_TRUE(death.GetState().isSubEmitter);
    EXPECT_TRUE(death.GetState().stopEmitting);
}

TEST_F(UpdateContext, ADisabledModuleGathersNothing)
{
    ParticleSystem& parent = MakeSystem("Parent");
    ParticleSystem& sub = MakeSystem("Sub");
    Name(parent, &sub, kSubEmitterBirth);
    ParticleSystemUpdateData data(parent, parent.GetReadOnlyState(), parent.GetState(), 0.1f);
    data.Prepare();
    EXPECT_EQ(0u, data.subEmitterCount);
    EXPECT_EQ(nullptr, data.subEmitters);
    for (uint64_t count : data.subEmitterCountByType)
        EXPECT_EQ(0u, count);
    EXPECT_EQ(MemLabelIdentifier::TempJobAlloc, data.forceFields.get_label());
    EXPECT_FALSE(sub.GetState().isSubEmitter);
}
} // namespace
} // namespace particletest
