// The engine's by-name calls into the managed rendering hooks, made the way their native callers
// make them (the invokers and their argument lists), against the real core module: the lighting
// query, the reflection system's install, read and tick, the mouse-event pass and the sprite
// atlas request.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Testing/LogCollector.h"

TEST(RenderingHooks, TheLightingQueryAnswersFromTheDefaultFeatures)
{
    LogCollector log(LogCollector::kQuietConsole);
    // Bake type bits: 1 mixed, 2 baked, 4 real-time; the defaults support all three.
    for (int32_t bakeType : {1, 2, 4, 7})
    {
        uint8_t supported = 0xAA;
        ScriptingExceptionPtr exception = nullptr;
        InvokeIsLightmapBakeTypeSupported(bakeType, &supported, &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_EQ(1, supported) << bakeType;
    }
    uint8_t supported = 0xAA;
    InvokeIsLightmapBakeTypeSupported(8, &supported);
    EXPECT_EQ(0, supported);
    GISettings settings;
    EXPECT_TRUE(IsRealtimeGIEnabled(settings)) << "real-time lightmaps on, and the pipeline supports them";
    struct Case
    {
        bool realtime;
        uint32_t environmentMode;
        bool baked;
        bool enabled;
    };
    for (const Case& c : {Case{false, 0, true, false}, Case{true, 1, true, false}, Case{true, 1, false, true}, Case{true, 0, false, true}})
    {
        settings.m_EnableRealtimeLightmaps = c.realtime;
        settings.m_EnvironmentLightingMode = c.environmentMode;
        settings.m_EnableBakedLightmaps = c.baked;
        EXPECT_EQ(c.enabled, IsRealtimeGIEnabled(settings)) << c.realtime << c.environmentMode << c.baked;
    }
    EXPECT_TRUE(log.Messages().empty());
}

TEST(RenderingHooks, TheReflectionSystemIsInstalledReadAndTicked)
{
    LogCollector log(LogCollector::kQuietConsole);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr builtin = InvokeBuiltinRuntimeReflectionSystemNew(&exception);
    ASSERT_NE(nullptr, builtin);
    EXPECT_STREQ("BuiltinRuntimeReflectionSystem", ScriptingClassGetName(ScriptingObjectGetClass(builtin)));
    InvokeSetScriptableRuntimeReflectionSystem(builtin, &exception);
    EXPECT_EQ(nullptr, exception);
    ScriptingObjectPtr wrapper = InvokeGetScriptableRuntimeReflectionSystemInstance(&exception);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_STREQ("ScriptableRuntimeReflectionSystemWrapper", ScriptingClassGetName(ScriptingObjectGetClass(wrapper)));
    // The built-in system updates no probe here: the tick answers false, written as one byte.
    uint8_t result = 0xAA;
    InvokeTickRealtimeProbes(wrapper, &result, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(0, result);
    InvokeSetScriptableRuntimeReflectionSystem(nullptr, &exception);
    result = 0xAA;
    InvokeTickRealtimeProbes(wrapper, &result, &exception);
    EXPECT_EQ(0, result);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(RenderingHooks, TheMouseEventPassAndTheAtlasRequestTakeTheirNativeArguments)
{
    LogCollector log(LogCollector::kQuietConsole);
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    ScriptingExceptionPtr exception = nullptr;
    InvokeSetMouseMoved(&exception);
    EXPECT_EQ(nullptr, exception);
    ScriptingInvocation pass(classes.sendMouseEventsDoSendMouseEvents);
    pass.Arguments().AddInt(1);
    pass.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);

    // Nobody listens to the requests here.
    ScriptingInvocation request(classes.spriteAtlasManagerRequestAtlas);
    request.Arguments().AddString("ui");
    EXPECT_FALSE(request.InvokeReturningBool(&exception));
    EXPECT_EQ(nullptr, exception);
    ScriptingInvocation registered(classes.spriteAtlasManagerPostRegisteredAtlas);
    registered.Arguments().AddObject(nullptr);
    registered.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_TRUE(log.Messages().empty());
}
