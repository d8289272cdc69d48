// The run-time shader's rules that need no drawing: variant scoring, queue texts, state
// conversion (shadow-caster bias, stencil faces, clamps) and the state key, on the recording
// device.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <xxhash.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Serialized/SerializedPass.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Scripting/PluginExtensions.h"
#include "Runtime/Shaders/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/SubProgram.h"

namespace
{
ShaderKeywordSet Keywords(std::initializer_list<ShaderKeyword> keywords)
{
    ShaderKeywordSet set;
    for (ShaderKeyword keyword : keywords)
        set.Enable(keyword);
    return set;
}
} // namespace

TEST(VariantSelection, BestVariantScoresMatchesAgainstSixteenTimesTheExtras)
{
    constexpr ShaderKeyword A = 40, B = 41, C = 42;
    struct Case
    {
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> variants;
        std::vector<ShaderKeywordSet> excluded;
        int32_t expected;
    };
    const Case cases[] = {
        {Keywords({A, B}), {Keywords({A}), Keywords({A, B}), Keywords({A, B, C})}, {}, 1}, // scores 1, 2, -14
        {Keywords({}), {Keywords({A}), Keywords({})}, {}, 1},                             // -16, 0
        {Keywords({A}), {Keywords({B}), Keywords({C})}, {}, 0},                           // ties keep the first
        {Keywords({A, B}), {Keywords({A}), Keywords({A, B})}, {Keywords({A, B})}, 0},     // the best one excluded
        {Keywords({A}), {Keywords({A})}, {Keywords({A})}, -1},                            // everything excluded
        {Keywords({A}), {}, {}, -1},
        {Keywords({200}), {Keywords({}), Keywords({200})}, {}, 1},                        // the last word counts too
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ShaderLab::FindBestVariant(c.requested, c.variants.data(), int32_t(c.variants.size()), c.excluded.data(),
                                  int32_t(c.excluded.size())));
}

class PassRenderState : public testing::Test
{
protected:
    PassRenderState() : m_Device(kGfxRendererOpenGLES3x) { SetGfxDevice(&m_Device); }
    ~PassRenderState() override { SetGfxDevice(nullptr); }
    GfxDeviceRecorder& Device() { return m_Device; }

    GfxDeviceRecorder m_Device;
};

TEST_F(PassRenderState, ShadowCasterBiasOfOneIsDroppedOnlyInShadowCasterPasses)
{
    const BuiltinShaderTags& tags = GetBuiltinShaderTags();
    for (const bool shadowCaster : {true, false})
    {
        SerializedShaderState serialized;
        serialized.offsetFactor = SerializedShaderFloatValue(1.0f);
        serialized.offsetUnits = SerializedShaderFloatValue(1.0f);
        if (shadowCaster)
            serialized.m_Tags.Set(tags.lightMode, tags.shadowCaster);
        ShaderLab::ShaderState state;
        dynamic_array<FastPropertyName> names(MemLabelIdentifier::TempAlloc);
        ShaderLab::ConvertShaderState(serialized, state, names);
        EXPECT_EQ(shadowCaster ? 0.0f : 1.0f, state.offsetFactor.value);
        EXPECT_EQ(shadowCaster ? 0.0f : 1.0f, state.offsetUnits.value);
        // The global values' objects exist from the start.
        EXPECT_EQ(1, state.GetStateObjectCount());
    }
}

TEST_F(PassRenderState, StencilFacesFollowTheCullModeAndValuesAreClamped)
{
    ShaderLab::ShaderState state;
    state.cull = ShaderLab::FloatValue(2.0f);
    state.stencilOp.compare = ShaderLab::FloatValue(3.0f); // general: equal, replace
    state.stencilOp.pass = ShaderLab::FloatValue(2.0f);
    state.stencilOpBack.compare = ShaderLab::FloatValue(5.0f);
    state.stencilOpBack.pass = ShaderLab::FloatValue(1.0f);
    state.depthTest = ShaderLab::FloatValue(12.0f);
    state.blend[0].colorMask.name = FastPropertyName("_TestMask");
    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_TestMask"), std::numeric_limits<float>::quiet_NaN());
    const PassStateObjects objects = state.CreateStateObjects(Device(), &sheet, nullptr);
    ASSERT_NE(nullptr, objects.stencilState);
    const GfxStencilState& stencil = objects.stencilState->sourceState;
    EXPECT_TRUE(stencil.stencilEnabled);
    EXPECT_EQ(CompareFunction(3), stencil.stencilFunction[0]);
    EXPECT_EQ(2, stencil.stencilPassOperation[0]);
    EXPECT_EQ(CompareFunction(5), stencil.stencilFunction[1]);
    EXPECT_EQ(1, stencil.stencilPassOperation[1]);
    EXPECT_EQ(CompareFunction(8), objects.depthState->sourceState.depthFunction);
    EXPECT_EQ(0, objects.blendState->sourceState.renderTarget[0].renderTargetWriteMask);
    EXPECT_EQ(kCullBack, objects.rasterState->sourceState.cullMode);
}

TEST_F(PassRenderState, StateKeyHashesTheUsedFloatsBitPatterns)
{
    dynamic_array<FastPropertyName> names(MemLabelIdentifier::TempAlloc);
    EXPECT_EQ(0, ShaderLab::ComputeStateKey(names, nullptr, nullptr));
    names.push_back(FastPropertyName("_TestSrc"));
    names.push_back(FastPropertyName("_TestDst"));
    ShaderPropertySheet sheet;
    sheet.SetFloat(names[0], 5.0f);
    sheet.SetFloat(names[1], 10.0f);
    const float values[2] = {5.0f, 10.0f};
    EXPECT_EQ(int32_t(XXH32(values, sizeof(values), 0x8F37154Bu)), ShaderLab::ComputeStateKey(names, &sheet, nullptr));
}

namespace runtimeshadertest
{
std::string& ConsoleText()
{
    static std::string text;
    return text;
}

bool CaptureConsole(int, const char* format, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof(line), format, args);
    ConsoleText() += line;
    return true;
}

// The console lines printed while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        ConsoleText().clear();
        SetConsoleHook(&CaptureConsole);
    }
    ~ConsoleCapture() { SetConsoleHook(nullptr); }
    const std::string& Text() const { return ConsoleText(); }
};

class RuntimeShaderBuild : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
    }
    Shader* MakeShader(const char* name)
    {
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        shader->GetParsedForm()->m_Name.assign(name);
        m_Shaders.push_back(shader);
        return shader;
    }
    // Built as a baked shader, whose names are looked up among the dependencies.
    ShaderLab::RuntimeShader* BuildBaked(const SerializedShader& serialized, std::initializer_list<Shader*> dependencies)
    {
        dynamic_array<PPtr<Shader>> list(MemLabelIdentifier::Shader);
        for (Shader* shader : dependencies)
            list.push_back(PPtr<Shader>(shader));
        return ShaderLab::BuildRuntimeShader(serialized, list, true, *MakeShader(serialized.m_Name.c_str()));
    }

    std::vector<Shader*> m_Shaders;
};

SerializedShader Named(const char* name, const char* fallback)
{
    SerializedShader shader;
    shader.m_Name.assign(name);
    shader.m_FallbackName.assign(fallback);
    return shader;
}
} // namespace runtimeshadertest

using runtimeshadertest::RuntimeShaderBuild;

TEST_F(RuntimeShaderBuild, AFoundFallbackLendsItsSubShadersAfterTheOwnOnes)
{
    // The fallback's run-time form: one sub-shader of two grab passes (which it keeps).
    Shader* fallback = MakeShader("B");
    ShaderLab::RuntimeShader* fallbackRuntime = KESTU_NEW(ShaderLab::RuntimeShader, MemLabelIdentifier::Shader);
    ShaderLab::SubShader* lent = KESTU_NEW(ShaderLab::SubShader, MemLabelIdentifier::Shader);
    lent->AddPass(KESTU_NEW(ShaderLab::Pass, MemLabelIdentifier::Shader, ShaderLab::kPassGrab));
    lent->AddPass(KESTU_NEW(ShaderLab::Pass, MemLabelIdentifier::Shader, ShaderLab::kPassGrab));
    fallbackRuntime->AddSubShader(lent);
    fallback->SetShaderLabShader(fallbackRuntime);

    runtimeshadertest::ConsoleCapture console;
    ShaderLab::RuntimeShader* built = BuildBaked(runtimeshadertest::Named("A", "B"), {fallback});
    ASSERT_NE(nullptr, built);
    EXPECT_EQ("", console.Text());
    ASSERT_EQ(1, built->GetSubShaderCount());
    EXPECT_TRUE(built->GetSubShader(0)->IsFromFallback());
    // The passes are shared, not copied.
    EXPECT_EQ(lent->GetPass(0), built->GetSubShader(0)->GetPass(0));
    EXPECT_EQ(0, built->GetActiveSubShaderIndex());
    KESTU_DELETE(built, MemLabelIdentifier::Shader);
    EXPECT_EQ(2, lent->GetPassCount());
}

TEST(RuntimeShaderPass, AGrabPassIsSupportedWhereTheDeviceGrabs)
{
    ShaderLab::Pass grab(ShaderLab::kPassGrab);
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t saved = caps.grabPassCount;
    caps.grabPassCount = 0;
    EXPECT_FALSE(grab.IsSupported());
    caps.grabPassCount = 2;
    EXPECT_TRUE(grab.IsSupported());
    caps.grabPassCount = saved;
}

TEST_F(RuntimeShaderBuild, ConsoleLinesOfMissingFallbacksAndShadersWithNothingUsable)
{
    struct Case
    {
        const char* fallback;
        bool quiet;
        const char* console;
    };
    const Case cases[] = {
        {"B", false,
            "Shader 'A': fallback shader 'B' not found\n"
            "ERROR: Shader A shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n"},
        {"A", false, "ERROR: Shader A shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n"},
        {"", true, ""},
    };
    for (const Case& c : cases)
    {
        SerializedShader serialized = runtimeshadertest::Named("A", c.fallback);
        serialized.m_DisableNoSubshadersMessage = c.quiet;
        runtimeshadertest::ConsoleCapture console;
        EXPECT_EQ(nullptr, BuildBaked(serialized, {}));
        EXPECT_EQ(c.console, console.Text()) << c.fallback;
    }
}

TEST_F(RuntimeShaderBuild, ASubShaderLeftWithALoneGrabPassIsRemovedWithAWarning)
{
    SerializedShader serialized = runtimeshadertest::Named("A", "");
    serialized.m_DisableNoSubshadersMessage = true;
    SerializedSubShader subShader;
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    subShader.m_Passes.push_back(grab);
    serialized.m_SubShaders.push_back(subShader);
    runtimeshadertest::ConsoleCapture console;
    EXPECT_EQ(nullptr, BuildBaked(serialized, {}));
    EXPECT_EQ("WARNING: Shader Unsupported: 'A' - All passes removed\n", console.Text());
}

TEST_F(RuntimeShaderBuild, LightModeTableHoldsTheFirstPassOfEachValue)
{
    const BuiltinShaderTags& tags = GetBuiltinShaderTags();
    ShaderLab::SubShader subShader;
    const char* modes[] = {"FORWARDBASE", "FORWARDADD", "FORWARDBASE", nullptr};
    for (const char* mode : modes)
    {
        ShaderLab::Pass* pass = KESTU_NEW(ShaderLab::Pass, MemLabelIdentifier::Shader, ShaderLab::kPassNormal);
        if (mode != nullptr)
            pass->SetTag(tags.lightMode, GetShaderTagID(mode));
        subShader.AddPass(pass);
    }
    subShader.BuildLightModeTable();
    const dynamic_array<int16_t>& table = subShader.GetLightModeTable();
    ASSERT_EQ(27u, table.size());
    EXPECT_EQ(0, table[18]);
    EXPECT_EQ(1, table[19]);
    EXPECT_EQ(3, table[26]);
    EXPECT_EQ(-1, table[0]);
}

TEST_F(RuntimeShaderBuild, QueueTextsNameABaseAndAnOffset)
{
    struct Case
    {
        const char* text;
        bool defined;
        int32_t queue;
    };
    const Case cases[] = {
        {"Transparent+10", true, 3010}, {"geometry-20", true, 1980}, {"Overlay", true, 4000}, {"AlphaTest 5", true, 2455},
        {"Background", true, 1000},     {"Overlay+", false, 0},      {"Opaque", false, 0},    {"Geometry+x", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        int32_t queue = -7;
        EXPECT_EQ(c.defined, ShaderLab::ParseRenderQueue(c.text, queue)) << c.text;
        if (c.defined)
            EXPECT_EQ(c.queue, queue) << c.text;
    }
}

namespace variantselectiontest
{
constexpr ShaderKeyword A = 40, B = 41, C = 42;

// A device whose programs are refused when their code says "refuse"; "kind6" makes one linked
// program of every stage. The state binds are recorded in order.
class RefusingDevice : public GfxDeviceRecorder
{
public:
    explicit RefusingDevice(GfxDeviceRenderer renderer) : GfxDeviceRecorder(renderer) {}
    GpuProgram* CreateGpuProgram(int32_t, const uint8_t* blob, size_t size, CreateGpuProgramOutput*) override
    {
        const std::string code(reinterpret_cast<const char*>(blob), size);
        GpuProgram* program = KESTU_NEW(GpuProgram, MemLabelIdentifier::GfxDevice);
        program->m_NotSupported = code.find("refuse") != std::string::npos ? 1 : 0;
        if (code.find("kind6") != std::string::npos)
            program->m_Kind = 6;
        ++created;
        return program;
    }
    void SetBlendState(const DeviceBlendState* s) override
    {
        binds.push_back("blend");
        GfxDeviceRecorder::SetBlendState(s);
    }
    void SetDepthState(const DeviceDepthState* s) override
    {
        binds.push_back("depth");
        GfxDeviceRecorder::SetDepthState(s);
    }
    void SetRasterState(const DeviceRasterState* s) override
    {
        binds.push_back("raster");
        GfxDeviceRecorder::SetRasterState(s);
    }
    void SetStencilState(const DeviceStencilState* s, int32_t ref) override
    {
        binds.push_back("stencil " + std::to_string(ref));
        GfxDeviceRecorder::SetStencilState(s, ref);
    }
    void SetStencilRef(int32_t ref) override
    {
        binds.push_back("ref " + std::to_string(ref));
        GfxDeviceRecorder::SetStencilRef(ref);
    }

    int created = 0;
    std::vector<std::string> binds;
};

// A program of the stage with one variant per keyword set, its code "refuse" for the refused.
ShaderLab::Program* MakeProgram(int32_t stage, const std::vector<ShaderKeywordSet>& variants, const std::vector<bool>& refused, const char* code = "")
{
    ShaderLab::Program* program = KESTU_NEW(ShaderLab::Program, MemLabelIdentifier::Shader, stage, -1);
    for (size_t i = 0; i < variants.size(); ++i)
    {
        ShaderLab::SubProgram* variant = KESTU_NEW(ShaderLab::SubProgram, MemLabelIdentifier::Shader, "Test", 4, variants[i], nullptr);
        const std::string text = i < refused.size() && refused[i] ? "refuse" : code;
        variant->GetCode().assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
        program->AddSubProgram(variant);
    }
    return program;
}

class VariantSelectionDevice : public testing::Test
{
protected:
    void Use(GfxDeviceRenderer renderer)
    {
        m_Device.emplace(renderer);
        SetGfxDevice(&*m_Device);
    }
    void TearDown() override
    {
        if (m_Pass != nullptr)
            m_Pass->Release();
        ClearShaderErrorQueues();
        SetGfxDevice(nullptr);
    }
    // A normal pass whose vertex and fragment programs have these variants.
    ShaderLab::ShaderState& State(const std::vector<ShaderKeywordSet>& variants, const std::vector<bool>& refusedVertex)
    {
        m_Pass = KESTU_NEW(ShaderLab::Pass, MemLabelIdentifier::Shader, ShaderLab::kPassNormal);
        ShaderLab::ShaderState& state = m_Pass->GetState();
        state.programs[1] = MakeProgram(1, variants, refusedVertex);
        state.programs[2] = MakeProgram(2, variants, {});
        return state;
    }

    std::optional<RefusingDevice> m_Device;
    ShaderLab::Pass* m_Pass = nullptr;
    ShaderPassContext m_Context;
};
} // namespace variantselectiontest

using variantselectiontest::VariantSelectionDevice;

TEST_F(VariantSelectionDevice, ARefusedVariantGivesTheNextBestForEveryStageInTheSameApplication)
{
    using namespace variantselectiontest;
    Use(kGfxRendererOpenGLES3x);
    // Scores for {A, B}: 1, 2, -14; the best ({A, B}) is refused, so {A} follows for both stages.
    ShaderLab::ShaderState& state = State({Keywords({A}), Keywords({A, B}), Keywords({A, B, C})}, {false, true, false});
    m_Context.keywords = Keywords({A, B});
    ShaderLab::SubProgramSet chosen;
    EXPECT_EQ(0, ShaderLab::SelectSubPrograms(state, nullptr, chosen, m_Context));
    ASSERT_NE(nullptr, chosen.stages[1]);
    ASSERT_NE(nullptr, chosen.stages[2]);
    EXPECT_TRUE(Keywords({A}) == chosen.stages[1]->GetKeywords());
    EXPECT_TRUE(Keywords({A}) == chosen.stages[2]->GetKeywords());
    // The refused keyword set went from both programs.
    EXPECT_EQ(2, state.programs[1]->GetSubProgramCount());
    EXPECT_EQ(2, state.programs[2]->GetSubProgramCount());
    EXPECT_FALSE(state.incomplete);
}

TEST_F(VariantSelectionDevice, TenRefusalsAbandonTheApplicationAndTheNullDeviceNeverRefuses)
{
    using namespace variantselectiontest;
    // Twelve variants of one keyword each, all tying for the empty request, the first ten refused.
    std::vector<ShaderKeywordSet> variants;
    std::vector<bool> refused;
    for (ShaderKeyword k = 0; k < 12; ++k)
    {
        variants.push_back(Keywords({ShaderKeyword(60 + k)}));
        refused.push_back(k < 10);
    }
    struct Case
    {
        GfxDeviceRenderer renderer;
        int32_t result;
        int created;
    };
    // GLES: ten vertex refusals give up the vertex stage, the fragment stage still makes its
    // program (11 made), then the error path (no error shader here: no programs). The null
    // device takes the first variant of each stage as it is.
    const Case cases[] = {{kGfxRendererOpenGLES3x, 2, 11}, {kGfxRendererNull, 0, 2}};
    for (const Case& c : cases)
    {
        Use(c.renderer);
        ShaderLab::ShaderState& state = State(variants, refused);
        ShaderLab::SubProgramSet chosen;
        EXPECT_EQ(c.result, ShaderLab::SelectSubPrograms(state, nullptr, chosen, m_Context)) << c.renderer;
        EXPECT_EQ(c.created, m_Device->created) << c.renderer;
        if (c.result == 0)
            EXPECT_TRUE(variants[0] == chosen.stages[1]->GetKeywords());
        else
            EXPECT_EQ(ShaderLab::kNoDrawChannels, m_Pass->ApplyPass(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr));
        m_Pass->Release();
        m_Pass = nullptr;
        SetGfxDevice(nullptr);
    }
}

TEST_F(VariantSelectionDevice, ALoneLinkedFragmentProgramChoosesTheErrorShadersPrograms)
{
    using namespace variantselectiontest;
    Use(kGfxRendererOpenGLES3x);
    m_Pass = KESTU_NEW(ShaderLab::Pass, MemLabelIdentifier::Shader, ShaderLab::kPassNormal);
    m_Pass->GetState().programs[2] = MakeProgram(2, {Keywords({})}, {}, "kind6");
    ShaderLab::SubProgramSet chosen;
    EXPECT_EQ(1, ShaderLab::SelectSubPrograms(m_Pass->GetState(), nullptr, chosen, m_Context));
    // Without an error shader there are no programs to draw with.
    EXPECT_EQ(nullptr, chosen.stages[2]);
}

TEST_F(VariantSelectionDevice, StatesBindInOrderWithTheStencilReferenceTruncated)
{
    using namespace variantselectiontest;
    Use(kGfxRendererOpenGLES3x);
    ShaderLab::ShaderState& state = State({Keywords({})}, {});
    state.stencilRef.name = FastPropertyName("_TestStencilRef");
    state.dependsOnOtherProperties = true;
    ShaderPropertySheet material;
    material.SetFloat(FastPropertyName("_TestStencilRef"), 3.7f);
    struct Case
    {
        uint8_t applyStencil;
        std::vector<std::string> binds;
    };
    const Case cases[] = {{1, {"blend", "depth", "raster", "stencil 3"}}, {0, {"blend", "depth", "raster", "ref 3"}}};
    for (const Case& c : cases)
    {
        m_Device->binds.clear();
        m_Context.applyStencil = c.applyStencil;
        m_Pass->ApplyPass(0, &material, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(c.binds, m_Device->binds) << int(c.applyStencil);
    }
    // An override of blend and stencil (mask 9) brings its own reference.
    RenderStateOverride override;
    override.stencilRef = 9;
    override.mask = 9;
    m_Context.applyStencil = 1;
    m_Device->binds.clear();
    m_Pass->ApplyPass(0, &material, m_Context, nullptr, 0, nullptr, nullptr, &override);
    EXPECT_EQ((std::vector<std::string>{"blend", "depth", "raster", "stencil 9"}), m_Device->binds);
}

namespace runtimeshadertest
{
// A sub-shader of passes with vertex and fragment programs (no code), lit as named; a pass
// named with a leading '-' lacks its fragment program (unsupported).
SerializedSubShader LitSubShader(std::initializer_list<const char*> lightModes, int32_t lod = 0)
{
    SerializedSubShader subShader = passapplytest::OnePassShader("S", std::string(), {}, passapplytest::PassRecord()).m_SubShaders[0];
    const SerializedPass model = subShader.m_Passes[0];
    subShader.m_Passes.clear();
    for (const char* mode : lightModes)
    {
        SerializedPass pass = model;
        if (mode[0] == '-')
        {
            pass.m_ProgramMask = 1u << 1;
            pass.m_Programs[2].m_SubPrograms.clear();
            ++mode;
        }
        pass.m_State.m_Tags.Set(GetBuiltinShaderTags().lightMode, GetShaderTagID(mode));
        subShader.m_Passes.push_back(pass);
    }
    subShader.m_LOD = lod;
    return subShader;
}

SerializedShader WithSubShaders(std::initializer_list<SerializedSubShader> subShaders)
{
    SerializedShader shader = Named("S", "");
    for (const SerializedSubShader& subShader : subShaders)
        shader.m_SubShaders.push_back(subShader);
    return shader;
}
} // namespace runtimeshadertest

TEST_F(RuntimeShaderBuild, AUsePassTakesTheNamedPassesOfTheShadersFirstSubShader)
{
    // "Legacy/Diffuse": one sub-shader of two grab passes named "forward" and "other".
    Shader* legacy = MakeShader("Legacy/Diffuse");
    legacy->GetParsedForm()->m_Name.assign("Legacy/Diffuse");
    ShaderLab::RuntimeShader* legacyRuntime = KESTU_NEW(ShaderLab::RuntimeShader, MemLabelIdentifier::Shader);
    ShaderLab::SubShader* lent = KESTU_NEW(ShaderLab::SubShader, MemLabelIdentifier::Shader);
    for (const char* name : {"forward", "other"})
    {
        SerializedPass grab;
        grab.m_Type = kSerializedPassGrab;
        grab.m_Name.assign(name);
        lent->AddPass(ShaderLab::BuildGrabPass(grab));
    }
    legacyRuntime->AddSubShader(lent);
    legacy->SetShaderLabShader(legacyRuntime);

    struct Case
    {
        const char* useName;
        bool found;
    };
    const Case cases[] = {{"Legacy/Diffuse/FORWARD", true}, {"Legacy/Diffuse/Forward", true}, {"/FORWARD", false}, {"FORWARD", false},
        {"Legacy/Diffuse/NONE", false}, {"Legacy/Other/FORWARD", false}};
    for (const Case& c : cases)
    {
        // The using sub-shader: the use-pass and a grab pass of its own.
        SerializedShader serialized = runtimeshadertest::Named("A", "");
        serialized.m_DisableNoSubshadersMessage = true;
        SerializedSubShader subShader;
        SerializedPass use;
        use.m_Type = kSerializedPassUse;
        use.m_UseName.assign(c.useName);
        SerializedPass grab;
        grab.m_Type = kSerializedPassGrab;
        subShader.m_Passes.push_back(use);
        subShader.m_Passes.push_back(grab);
        serialized.m_SubShaders.push_back(subShader);
        runtimeshadertest::ConsoleCapture console;
        ShaderLab::RuntimeShader* built = BuildBaked(serialized, {legacy});
        EXPECT_EQ("", console.Text()) << c.useName;
        ASSERT_EQ(c.found, built != nullptr) << c.useName;
        if (built == nullptr)
            continue;
        ASSERT_EQ(2, built->GetSubShader(0)->GetPassCount());
        // Shared, not copied.
        EXPECT_EQ(lent->GetPass(0), built->GetSubShader(0)->GetPass(0));
        KESTU_DELETE(built, MemLabelIdentifier::Shader);
    }
    EXPECT_EQ(2, lent->GetPassCount());
}

TEST_F(RuntimeShaderBuild, AnUnsupportedPassTakesItsFamilyAlongAndDeferredPassesNeedTheCaps)
{
    using runtimeshadertest::LitSubShader;
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadDeferred = caps.hasDeferredShading;
    caps.hasDeferredShading = false;
    {
        // The unsupported "FORWARDADD" removes "FORWARDBASE" (the forward family); "ALWAYS" stays.
        runtimeshadertest::ConsoleCapture console;
        ShaderLab::RuntimeShader* built = BuildBaked(runtimeshadertest::WithSubShaders({LitSubShader({"FORWARDBASE", "-FORWARDADD", "ALWAYS"})}), {});
        ASSERT_NE(nullptr, built);
        ASSERT_EQ(1, built->GetSubShader(0)->GetPassCount());
        EXPECT_EQ(0, built->GetSubShader(0)->GetPass(0)->GetLightMode());
        EXPECT_EQ("", console.Text());
        KESTU_DELETE(built, MemLabelIdentifier::Shader);
    }
    {
        // Without deferred shading a deferred-only sub-shader has nothing left.
        runtimeshadertest::ConsoleCapture console;
        ShaderLab::RuntimeShader* built =
            BuildBaked(runtimeshadertest::WithSubShaders({LitSubShader({"DEFERRED"}), LitSubShader({"FORWARDBASE"})}), {});
        ASSERT_NE(nullptr, built);
        EXPECT_EQ(1, built->GetSubShaderCount());
        EXPECT_EQ("WARNING: Shader Unsupported: 'S' - All passes removed\n", console.Text());
        KESTU_DELETE(built, MemLabelIdentifier::Shader);
    }
    caps.hasDeferredShading = hadDeferred;
}

TEST_F(RuntimeShaderBuild, FamiliesLevelsOfDetailAndThePipelineTagChooseTheSubShaders)
{
    using runtimeshadertest::LitSubShader;
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadDeferred = caps.hasDeferredShading;
    caps.hasDeferredShading = true;
    {
        // Vertex-lit and forward first, deferred second: the deferred entry would follow a
        // smaller earlier one, so it is dropped.
        ShaderLab::RuntimeShader* built =
            BuildBaked(runtimeshadertest::WithSubShaders({LitSubShader({"VERTEX", "FORWARDBASE"}), LitSubShader({"DEFERRED"})}), {});
        ASSERT_NE(nullptr, built);
        EXPECT_EQ(0, built->GetFamilySubShader(0));
        EXPECT_EQ(0, built->GetFamilySubShader(2));
        EXPECT_EQ(-1, built->GetFamilySubShader(4));
        KESTU_DELETE(built, MemLabelIdentifier::Shader);
        ShaderLab::RuntimeShader* deferred = BuildBaked(runtimeshadertest::WithSubShaders({LitSubShader({"DEFERRED"})}), {});
        ASSERT_NE(nullptr, deferred);
        EXPECT_EQ(0, deferred->GetFamilySubShader(4));
        KESTU_DELETE(deferred, MemLabelIdentifier::Shader);
    }
    {
        const int32_t globalLOD = GetGlobalMaximumShaderLOD();
        Shader* owner = MakeShader("S");
        ShaderLab::RuntimeShader* built =
            BuildBaked(runtimeshadertest::WithSubShaders({LitSubShader({"ALWAYS"}, 300), LitSubShader({"ALWAYS"}, 100)}), {});
        ASSERT_NE(nullptr, built);
        struct Case
        {
            int32_t shaderLOD, globalLOD, active;
        };
        const Case cases[] = {{200, 2147483647, 1}, {-1, 200, 1}, {-1, 2147483647, 0}, {300, 0, 0}};
        for (const Case& c : cases)
        {
            built->SetMaximumLOD(c.shaderLOD);
            SetGlobalMaximumShaderLOD(c.globalLOD);
            built->ResolveActiveSubShader(owner);
            EXPECT_EQ(c.active, built->GetActiveSubShaderIndex()) << c.shaderLOD << " " << c.globalLOD;
        }
        SetGlobalMaximumShaderLOD(globalLOD);
        KESTU_DELETE(built, MemLabelIdentifier::Shader);
    }
    {
        // A sub-shader for a named render pipeline is skipped until that pipeline's tag is set.
        SerializedSubShader tagged = LitSubShader({"ALWAYS"});
        tagged.m_Tags.Set(GetBuiltinShaderTags().renderPipeline, GetShaderTagID("TestPipeline"));
        Shader* owner = MakeShader("S");
        ShaderLab::RuntimeShader* built = BuildBaked(runtimeshadertest::WithSubShaders({tagged, LitSubShader({"ALWAYS"})}), {});
        ASSERT_NE(nullptr, built);
        EXPECT_EQ(1, built->GetActiveSubShaderIndex());
        ShaderLab::SetRenderPipelineTag("TestPipeline");
        built->ResolveActiveSubShader(owner);
        EXPECT_EQ(0, built->GetActiveSubShaderIndex());
        ShaderLab::SetRenderPipelineTag("");
        KESTU_DELETE(built, MemLabelIdentifier::Shader);
    }
    caps.hasDeferredShading = hadDeferred;
}

// Before any extension exists: no configuration, so no keyword set selects, and a cached variant
// is always taken.
TEST(ShaderCompilerExtensions, WithoutAConfigurationNoKeywordSetSelects)
{
    DestroyKestuShaderCompilerExtPluginConfigure();
    ShaderKeywordSet all;
    for (uint64_t& word : all.words)
        word = ~uint64_t(0);
    EXPECT_FALSE(ShaderExtensionsSelectKeywords(all));
    EXPECT_FALSE(ShaderExtensionsSelectKeywords(ShaderKeywordSet()));
}

TEST(ShaderCompilerExtensions, ReservedKeywordsAndMasksAccumulate)
{
    KestuShaderCompilerExtPluginConfigure configure;
    EXPECT_EQ(-1, configure.ReserveKeyword(nullptr));
    EXPECT_TRUE(configure.GetKeywordMask() == ShaderKeywordSet());
    const int32_t spot = configure.ReserveKeyword("SPOT");
    EXPECT_EQ(0, spot) << "a built-in keyword keeps its index";
    const int32_t own = configure.ReserveKeyword("PLUGIN_EXT_KEYWORD_A");
    EXPECT_EQ(own, GetOrCreateShaderKeyword("PLUGIN_EXT_KEYWORD_A", kShaderKeywordTypeKeep));
    EXPECT_TRUE(configure.GetKeywordMask() == Keywords({spot, own}));
    configure.OrFirstMask(0x5u);
    configure.OrFirstMask(0x100u);
    configure.OrSecondMask(0x80000000u);
    EXPECT_EQ(0x105u, configure.GetFirstMask());
    EXPECT_EQ(0x80000000u, configure.GetSecondMask());
}

TEST(ShaderCompilerExtensions, AnExtensionKeywordAtAHandledStageSkipsCachedVariantsWithoutIt)
{
    using namespace variantselectiontest;
    // Both by name: an index taken as it stands could be the next one the table hands X.
    const ShaderKeyword A = GetOrCreateShaderKeyword("PLUGIN_EXT_TEST_KEYWORD_A", kShaderKeywordTypeKeep);
    const ShaderKeyword X = GetKestuShaderCompilerExtPluginConfigure().ReserveKeyword("PLUGIN_EXT_KEYWORD_X");
    ASSERT_NE(A, X);
    EXPECT_TRUE(ShaderExtensionsSelectKeywords(Keywords({A, X})));
    EXPECT_FALSE(ShaderExtensionsSelectKeywords(Keywords({A})));

    ShaderLab::Program* program = MakeProgram(1, {Keywords({A})}, {});
    int32_t status = 0;
    const ShaderKeywordSet requested = Keywords({A, X});
    ShaderLab::SubProgram* first = program->FindSubProgram(requested, nullptr, status);
    ASSERT_NE(nullptr, first);
    program->AddSubProgram(KESTU_NEW(ShaderLab::SubProgram, MemLabelIdentifier::Shader, "Test", 4, requested, nullptr));
    // No shader extension handles a stage yet: the cached {A} is taken.
    EXPECT_EQ(first, program->FindSubProgram(requested, nullptr, status));

    // An extension of stage 2 leaves stage 1 alone; one of stage 1 refuses the cached {A}.
    GetShaderExtensions().push_back(ShaderExtensionEntry{0, 1u << 2, 0});
    EXPECT_EQ(first, program->FindSubProgram(requested, nullptr, status));
    GetShaderExtensions().push_back(ShaderExtensionEntry{0, 1u << 1, 0});
    ShaderLab::SubProgram* chosen = program->FindSubProgram(requested, nullptr, status);
    ASSERT_NE(nullptr, chosen);
    EXPECT_TRUE(requested == chosen->GetKeywords());
    EXPECT_EQ(chosen, program->FindSubProgram(requested, nullptr, status)) << "a cached variant with the keyword is taken";
    EXPECT_EQ(0, status);
    GetShaderExtensions().clear();
    program->Release();
    // As a process starts: no extension configured.
    DestroyKestuShaderCompilerExtPluginConfigure();
}
