#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include <vector>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"

namespace
{
using particletest::ParticleComponentTest;

uint32_t ZlibCrc(const char* text)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

int s_BindingCompletions = 0;
void CountBindingCompletion(const ParticleSystem&, bool)
{
    ++s_BindingCompletions;
}

class ParticleAnimationBinding : public ParticleComponentTest
{
};

TEST_F(ParticleAnimationBinding, RegisteredAsType27OnlyWithTheAnimationModule)
{
    ASSERT_EQ(nullptr, GetIAnimation()) << "this binary starts without the animation module";
    ParticleSystemPropertyBinding::CleanupBinding();
    ParticleSystemPropertyBinding::InitializeBinding();
    EXPECT_EQ(nullptr, ParticleSystemPropertyBinding::Get());
    ParticleSystemPropertyBinding::CleanupBinding();

    LoadAnimationModule();
    ParticleSystemPropertyBinding::InitializeBinding();
    ParticleSystemPropertyBinding* binding = ParticleSystemPropertyBinding::Get();
    ASSERT_NE(nullptr, binding);
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(binding, registry->customBindings[27]);
    bool forParticleSystems = false;
    for (const AnimationBindingRegistry::Registration& registration : registry->registrations)
        forParticleSystems |= registration.bindingType == 27 && registration.type == TypeOf<ParticleSystem>();
    EXPECT_TRUE(forParticleSystems);

    // Sorted by signed key: every path bisects to its own entry.
    const ParticlePropertyBindingList& properties = binding->GetProperties();
    ASSERT_EQ(339u, properties.size());
    for (size_t i = 1; i < properties.size(); ++i)
        EXPECT_LE(properties[i - 1].key, properties[i].key);
    for (const ParticlePropertyBindingEntry& entry : properties)
        EXPECT_EQ(entry.key, binding->Find(entry.key)->key);

    ParticleSystemPropertyBinding::CleanupBinding();
    EXPECT_EQ(nullptr, registry->customBindings[27]);
    UnloadAnimationModule();
}

TEST_F(ParticleAnimationBinding, PathsBindByTheirCrcAndWritesGoThroughTheModulesClamp)
{
    ParticleSystemPropertyBinding binding;
    ParticleSystem& system = MakeSystem();
    GenericBinding generic{};
    const char* path = "ColorBySpeedModule.range.x";
    ASSERT_TRUE(binding.MatchAttribute(path, false, generic));
    EXPECT_EQ(ZlibCrc(path), generic.attribute);
    CurveTarget target;
    target.targetObject = &system;
    EXPECT_EQ(&NonObjectTypes::Float, binding.BindTarget(system, generic, target));
    EXPECT_EQ(ZlibCrc(path), target.GetPropertyIndex()) << "the key is what the curve keeps";

    binding.WriteFloat(target, 2.5f);
    EXPECT_EQ(2.5f, system.GetModules().colorBySpeed.range.x);
    EXPECT_EQ(2.5f, binding.ReadFloat(target));
    binding.WriteFloat(target, -3.0f);
    EXPECT_EQ(0.0f, system.GetModules().colorBySpeed.range.x) << "clamped to at least 0";

    GenericBinding looping{};
    ASSERT_TRUE(binding.MatchAttribute("looping", false, looping));
    CurveTarget loopTarget;
    loopTarget.targetObject = &system;
    EXPECT_EQ(&NonObjectTypes::Bool, binding.BindTarget(system, looping, loopTarget));
    binding.WriteFloat(loopTarget, 0.0005f);
    EXPECT_FALSE(system.GetLooping());
}

TEST_F(ParticleAnimationBinding, UnknownPathsAndObjectReferencesNeverBind)
{
    ParticleSystemPropertyBinding binding;
    ParticleSystem& system = MakeSystem();
    const char* unknown = "ColorBySpeedModule.range.w";
    GenericBinding generic{};
    EXPECT_FALSE(binding.MatchAttribute(unknown, false, generic));
    EXPECT_EQ(ZlibCrc(unknown), generic.attribute) << "the key is written whether or not it binds";
    CurveTarget target;
    target.targetObject = &system;
    EXPECT_EQ(nullptr, binding.BindTarget(system, generic, target));

    // A key not in the list reads 0 and writes nothing, completing no update.
    s_BindingCompletions = 0;
    ParticleSystem::SetCompletePendingUpdateObserverForTesting(&CountBindingCompletion);
    EXPECT_EQ(0.0f, binding.ReadFloat(target));
    binding.WriteFloat(target, 5.0f);
    ParticleSystem::SetCompletePendingUpdateObserverForTesting(nullptr);
    EXPECT_EQ(0, s_BindingCompletions);

    GenericBinding reference{};
    ASSERT_TRUE(binding.MatchAttribute("TrailModule.dieWithParticles", true, reference)) << "the reference flag is not looked at";
    reference.isPPtrCurve = 1;
    EXPECT_EQ(nullptr, binding.BindTarget(system, reference, target));
    EXPECT_EQ(0, binding.ReadObjectReference(target));
    binding.WriteObjectReference(target, system.GetInstanceID());
}
} // namespace
