// The Shader object's life: the built-in error and clear shaders from the built-in resources,
// the shared error run-time form new and unusable shaders take, marking on reading and parsing,
// the two error queues of the frame's error step, and the compiler platform of each renderer.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderCompilerPlatform.h"
#include "Runtime/Testing/FakePersistentManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
const TestModules kShaderAssetTestModules = {.modules = {"Shaders"}};

// The built-in resource file with the shaders stored at the given local IDs; the error shader's
// state reset before and after.
class BuiltinShaders
{
public:
    explicit BuiltinShaders(std::vector<int64_t> stored)
    {
        SetUpTestModules(kShaderAssetTestModules);
        Shader::ReleaseDefaultErrorShader();
        for (int64_t localID : stored)
            m_Files.Store(kBuiltinResourceFile, localID, TypeOf<Shader>());
        GetBuiltinResourceManager().RegisterBuiltinResources();
    }
    ~BuiltinShaders()
    {
        Shader::ReleaseDefaultErrorShader();
        GetBuiltinResourceManager().DestroyAllResources();
    }
    BuiltinShaders(const BuiltinShaders&) = delete;
    BuiltinShaders& operator=(const BuiltinShaders&) = delete;

private:
    FakePersistentManager m_Files;
};

// Made and destroyed with the test.
class OwnedShader
{
public:
    OwnedShader() : m_Shader(ProduceObject<Shader>(MemLabelIdentifier::Shader)) {}
    ~OwnedShader()
    {
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
    }
    OwnedShader(const OwnedShader&) = delete;
    OwnedShader& operator=(const OwnedShader&) = delete;
    Shader* operator->() const { return m_Shader; }
    Shader* get() const { return m_Shader; }

private:
    Shader* m_Shader;
};

ShaderLab::RuntimeShader* NewRuntimeShader(int32_t subShaders)
{
    ShaderLab::RuntimeShader* runtime = KESTU_NEW(ShaderLab::RuntimeShader, MemLabelIdentifier::Shader);
    for (int32_t i = 0; i < subShaders; ++i)
        runtime->AddSubShader(KESTU_NEW(ShaderLab::SubShader, MemLabelIdentifier::Shader, 1));
    return runtime;
}

// One sub-shader of one pass with vertex and fragment programs (without variants); the pass
// counts as failed when incomplete.
ShaderLab::RuntimeShader* NewUsableRuntimeShader(bool incomplete)
{
    ShaderLab::RuntimeShader* runtime = NewRuntimeShader(1);
    ShaderLab::ShaderState& state = runtime->GetSubShader(0)->GetPass(0)->GetState();
    state.programs[1] = KESTU_NEW(ShaderLab::Program, MemLabelIdentifier::Shader, 1, -1);
    state.programs[2] = KESTU_NEW(ShaderLab::Program, MemLabelIdentifier::Shader, 2, -1);
    state.incomplete = incomplete;
    return runtime;
}
} // namespace

TEST(ShaderAsset, TheErrorShaderComesFromTheBuiltinResourcesOnce)
{
    {
        BuiltinShaders builtins({17, 68});
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(nullptr, Shader::GetDefaultErrorShaderIfLoaded());
        Shader* error = Shader::GetDefaultErrorShader();
        ASSERT_NE(nullptr, error);
        EXPECT_EQ(error, Shader::GetDefaultErrorShader());
        EXPECT_EQ(error, Shader::GetDefaultErrorShaderIfLoaded());
        Shader* clear = Shader::GetInternalClearShader();
        ASSERT_NE(nullptr, clear);
        EXPECT_NE(error, clear);
        EXPECT_EQ(clear, Shader::GetInternalClearShader());
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    }
    BuiltinShaders none({});
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, Shader::GetDefaultErrorShader());
    EXPECT_EQ(nullptr, Shader::GetDefaultErrorShader());
    EXPECT_EQ(std::vector<std::string>{"The resource Internal-ErrorShader.shader could not be loaded from the resource file!"}, log.Messages());
}

TEST(ShaderAsset, NewAndUnusableShadersShareTheErrorShadersForm)
{
    BuiltinShaders builtins({17});
    Shader* error = Shader::GetDefaultErrorShader();
    ASSERT_NE(nullptr, error);
    ShaderLab::RuntimeShader* shared = NewRuntimeShader(1);
    error->SetShaderLabShader(shared);
    EXPECT_EQ(shared, Shader::GetSharedErrorRuntimeShader());

    OwnedShader made;
    EXPECT_EQ(shared, made->GetShaderLabShader());
    EXPECT_FALSE(made->IsSupported());
    EXPECT_FALSE(made->NeedsParsing());

    // Read: marked and without a form until the main thread parses it.
    OwnedShader loaded;
    loaded->GetParsedForm()->m_Name = "Parsed/Name";
    loaded->PostLoadThreaded();
    EXPECT_TRUE(loaded->NeedsParsing());
    EXPECT_EQ(nullptr, loaded->GetShaderLabShader());
    loaded->PostLoad(kPostLoadModeLoadedFromFile);
    EXPECT_FALSE(loaded->NeedsParsing());
    // Nothing of it is usable yet: the error shader's form, the parsed form freed, its name kept.
    EXPECT_EQ(shared, loaded->GetShaderLabShader());
    EXPECT_EQ(nullptr, loaded->GetParsedForm());
    EXPECT_STREQ("Parsed/Name", loaded->GetName());
    // A second post-load changes nothing.
    loaded->PostLoad(kPostLoadModeLoadedFromFile);
    EXPECT_EQ(shared, loaded->GetShaderLabShader());

    // Destroying a shader frees its own form, never the shared one.
    {
        OwnedShader own;
        own->SetShaderLabShader(NewRuntimeShader(2));
        EXPECT_TRUE(own->IsSupported());
    }
    EXPECT_EQ(shared, Shader::GetSharedErrorRuntimeShader());
    EXPECT_EQ(1, shared->GetSubShaderCount());

    // The error shader going first leaves the shared form to the shaders still using it, until
    // the engine releases it.
    GetBuiltinResourceManager().UnloadResource(TypeOf<Shader>(), basic_string("Internal-ErrorShader.shader"));
    EXPECT_EQ(nullptr, Shader::GetDefaultErrorShaderIfLoaded());
    EXPECT_EQ(shared, Shader::GetSharedErrorRuntimeShader());
    EXPECT_EQ(shared, made->GetShaderLabShader());
    EXPECT_EQ(1, shared->GetSubShaderCount());
}

TEST(ShaderAsset, TheErrorStepSwitchesQueuedShadersToTheErrorShader)
{
    BuiltinShaders builtins({17});
    Shader* error = Shader::GetDefaultErrorShader();
    ASSERT_NE(nullptr, error);
    ShaderLab::RuntimeShader* shared = NewRuntimeShader(1);
    error->SetShaderLabShader(shared);

    OwnedShader failed, rechecked, emptied, exhausted, untouched;
    failed->SetShaderLabShader(NewRuntimeShader(1));
    rechecked->SetShaderLabShader(NewUsableRuntimeShader(false));
    emptied->SetShaderLabShader(NewRuntimeShader(0));
    exhausted->SetShaderLabShader(NewUsableRuntimeShader(true));
    ShaderLab::RuntimeShader* kept = NewRuntimeShader(1);
    untouched->SetShaderLabShader(kept);

    QueueShaderForErrorShader(failed.get());
    QueueShaderForErrorShader(nullptr);
    QueueShaderForErrorShader(error);
    QueueShaderForRecheck(rechecked.get());
    QueueShaderForRecheck(emptied.get());
    QueueShaderForRecheck(exhausted.get());
    ShaderHandleErrors();
    EXPECT_EQ(shared, failed->GetShaderLabShader());
    // A rechecked shader that still has usable sub-shaders keeps its form; one left with none
    // (none at all, or its only pass out of variants) goes.
    EXPECT_NE(shared, rechecked->GetShaderLabShader());
    EXPECT_EQ(1, rechecked->GetShaderLabShader()->GetSubShaderCount());
    EXPECT_EQ(shared, emptied->GetShaderLabShader());
    EXPECT_EQ(shared, exhausted->GetShaderLabShader());
    EXPECT_EQ(kept, untouched->GetShaderLabShader());
    EXPECT_EQ(shared, error->GetShaderLabShader());

    // The queues were emptied: a second step changes nothing.
    ShaderHandleErrors();
    EXPECT_NE(shared, rechecked->GetShaderLabShader());
}

TEST(ShaderAsset, CompilerPlatformOfEachRenderer)
{
    const int32_t expected[24] = {21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 21, 11, 12, 21, 14, 15, 4, 21, 21, 18, 19, 20};
    for (int32_t renderer = 0; renderer < 24; ++renderer)
        EXPECT_EQ(expected[renderer], GetShaderCompilerPlatform(renderer)) << renderer;
    EXPECT_EQ(21, GetShaderCompilerPlatform(24));
    EXPECT_EQ(21, GetShaderCompilerPlatform(-1));
}
