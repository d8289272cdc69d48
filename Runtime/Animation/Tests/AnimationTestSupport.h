// Shared pieces of the animation module's tests.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include <string>
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/ModuleInterface.h"

// The binary's fixture assembly, built from Tests/Managed.
constexpr const char* kAnimationTestAssembly = "KestuTests.Animation.dll";

inline ScriptingClassPtr FixtureClass(const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass(kAnimationTestAssembly, "KestuTests.Animation", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

// The fixture journal's lines since the last call, joined by "|".
inline std::string TakeJournal()
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(FixtureClass("Journal"), "Take", 0));
    ScriptingExceptionPtr exception = nullptr;
    const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
    EXPECT_EQ(nullptr, exception);
    return text.c_str();
}

// zlib's CRC-32: the tests' independent hash.
inline uint32_t ZlibCRC(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// Loads the module for the test and leaves it as it found it.
struct LoadedAnimationModule
{
    LoadedAnimationModule() : wasLoaded(GetIAnimation() != nullptr) { LoadAnimationModule(); }
    ~LoadedAnimationModule()
    {
        if (!wasLoaded)
            UnloadAnimationModule();
    }
    bool wasLoaded;
};
