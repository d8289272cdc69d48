#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ModuleInterfaces.h"

namespace
{
template<class T>
T* Fake(int n)
{
    // Any distinct non-null address: the accessors never dereference.
    static char storage[8];
    return reinterpret_cast<T*>(&storage[n]);
}

template<class T>
void ExpectPublishedAndCleared(T* (*get)(), void (*set)(T*), int n)
{
    EXPECT_EQ(nullptr, get()) << "null until the module initialises";
    set(Fake<T>(n));
    EXPECT_EQ(Fake<T>(n), get());
    set(nullptr);
    EXPECT_EQ(nullptr, get());
}
}

TEST(ModuleInterfaces, ModulesPublishAndClearTheirInterfaces)
{
    ExpectPublishedAndCleared(&GetIIMGUI, &SetIIMGUI, 0);
    ExpectPublishedAndCleared(&GetTextRenderingModuleInterface, &SetTextRenderingModuleInterface, 1);
    ExpectPublishedAndCleared(&GetIAnimation, &SetIAnimation, 2);
    // The wind manager publishes itself at runtime initialisation.
    IWind* const wind = GetIWind();
    EXPECT_NE(nullptr, wind);
    SetIWind(nullptr);
    ExpectPublishedAndCleared(&GetIWind, &SetIWind, 3);
    SetIWind(wind);
    ExpectPublishedAndCleared(&GetIParticleSystem, &SetIParticleSystem, 4);
    ExpectPublishedAndCleared(&GetPhysicsManager2D, &SetPhysicsManager2D, 5);
    ExpectPublishedAndCleared(&GetIAudio, &SetIAudio, 6);
    ExpectPublishedAndCleared(&GetGIModule, &SetGIModule, 7);
}

TEST(ModuleInterfaces, ModulesThePlayerLacksAreAlwaysNull)
{
    EXPECT_EQ(nullptr, GetAssetBundleModuleInterface());
    EXPECT_EQ(nullptr, GetVRModule());
    EXPECT_EQ(nullptr, GetPhysicsModuleInterface());
    EXPECT_EQ(nullptr, GetPhysicsQueryInterface());
    EXPECT_EQ(nullptr, GetOptionalRenderModuleInterface());
    EXPECT_EQ(nullptr, GetCullingModuleInterface());
}
