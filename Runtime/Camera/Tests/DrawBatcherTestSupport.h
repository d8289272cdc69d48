// Shared by the batcher suites: a one-pass shader built from a parsed form (its vertex variant
// holding the whole program text and the channels it reads), a material's built data drawing
// with it, and render nodes whose draw and run callbacks log what they were asked to draw.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Testing/TestModules.h"

// A test of the suite on the fixture: the suites are named after what they test (DrawBatcher,
// PerDrawBuiltins, LightmapBindings), which the fixtures' own names cannot be.
#define BATCHER_TEST_F(suite, name, fixture) GTEST_TEST_(suite, name, fixture, ::testing::internal::GetTypeId<fixture>())

namespace batchertest
{
// What the callbacks were asked to draw, oldest first: "draw <node id> <material>" and
// "run <node id>:<material> ... mask <hex> dynamic <0|1>". Node ids are the nodes' instance IDs.
inline std::vector<std::string>& DrawLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

inline void LogDraw(const RenderNode& node, int32_t materialIndex)
{
    DrawLog().push_back("draw " + std::to_string(node.instanceID) + " " + std::to_string(materialIndex));
}

// A second draw callback of another renderer kind's.
inline void LogOtherDraw(const RenderNode& node, int32_t materialIndex)
{
    DrawLog().push_back("other " + std::to_string(node.instanceID) + " " + std::to_string(materialIndex));
}

inline void LogRun(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t mask, bool dynamicBatching)
{
    std::string line = "run";
    for (int32_t i = 0; i < count; ++i)
        line += " " + std::to_string(nodes[items[i].nodeIndex].instanceID) + ":" + std::to_string(items[i].materialIndex);
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%x", mask);
    DrawLog().push_back(line + " mask " + hex + " dynamic " + (dynamicBatching ? "1" : "0"));
}

// The parsed form of a one-pass shader; withGrabPass adds a grab pass, which draws nothing of its
// own, as pass 1. With a keyword the vertex program has a second variant for it, which also reads
// the normal (channel 1).
inline SerializedShader OnePassShader(const std::string& glsl, uint32_t channels, bool withGrabPass = false, ShaderKeyword keyword = -1)
{
    SerializedShader shader;
    shader.m_Name.assign("Test/Batched");
    SerializedProperty color;
    color.m_Name.assign("_Color");
    color.m_Type = kSerializedPropertyColor;
    for (float& value : color.m_DefValue)
        value = 1.0f;
    shader.m_PropInfo.m_Props.push_back(color);
    SerializedSubShader subShader;
    SerializedPass pass;
    SerializedShaderState& state = pass.m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    state.zWrite = SerializedShaderFloatValue(0.0f);
    state.zTest = SerializedShaderFloatValue(8.0f);
    state.zClip = SerializedShaderFloatValue(1.0f);
    state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(1.0f);
    state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(0.0f);
    state.stencilReadMask = SerializedShaderFloatValue(255.0f);
    state.stencilWriteMask = SerializedShaderFloatValue(255.0f);
    for (SerializedStencilOp* ops : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        ops->comp = SerializedShaderFloatValue(8.0f);
    auto variant = [](const std::string& code, uint32_t sourceMap) {
        SerializedSubProgram program;
        program.m_GpuProgramType = 4;
        program.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
        for (int32_t channel = 0; channel < 32; ++channel)
            if ((sourceMap >> channel) & 1)
            {
                ShaderBindChannel binding;
                binding.source = channel;
                binding.target = channel;
                program.m_Channels.m_Channels.push_back(binding);
            }
        program.m_Channels.m_SourceMap = sourceMap;
        return program;
    };
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.push_back(variant(glsl, channels));
    if (keyword >= 0)
    {
        pass.m_Programs[1].m_SubPrograms.push_back(variant(glsl, channels | 0x2));
        pass.m_Programs[1].m_SubPrograms.back().m_KeywordSet.Enable(keyword);
    }
    pass.m_Programs[2].m_SubPrograms.push_back(variant(std::string(), 0));
    subShader.m_Passes.push_back(pass);
    if (withGrabPass)
    {
        SerializedPass grab;
        grab.m_Type = kSerializedPassGrab;
        subShader.m_Passes.push_back(grab);
    }
    shader.m_SubShaders.push_back(subShader);
    return shader;
}

// A shader object built from the parsed form; destroyed by the caller.
inline Shader* BuildShader(const SerializedShader& parsed)
{
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    if (shader == nullptr)
        return nullptr;
    *shader->GetParsedForm() = parsed;
    shader->ParseAndBuild();
    shader->PostParse();
    return shader;
}

inline ShaderLab::Pass* PassOf(Shader* shader, int32_t index)
{
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || runtime == Shader::GetSharedErrorRuntimeShader() || runtime->GetActiveSubShader() == nullptr ||
        index >= runtime->GetActiveSubShader()->GetPassCount())
        return nullptr;
    return runtime->GetActiveSubShader()->GetPass(index);
}

inline ShaderLab::Pass* FirstPass(Shader* shader)
{
    return PassOf(shader, 0);
}

// A node that logs its draws: id (its instance ID), renderer kind 3, run flags 1 (dynamic
// batching), identity world matrix.
inline void MakeLoggingNode(RenderNode& node, int32_t id)
{
    node = RenderNode();
    node.rendererData.Init(RendererType(3));
    node.instanceID = id;
    node.drawCallback = &LogDraw;
    node.runCallback = &LogRun;
    node.runFlags = kNodeDynamicBatching;
}

inline const TestModules kBatcherTestModules = {.modules = {"Shaders", "Camera"}};

// The recorder as the device, the test shader (reading channels 0x19) as a material's, and
// nodeCount logging nodes with ids 1, 2, ...
class RecorderBatcherTest : public testing::Test
{
protected:
    explicit RecorderBatcherTest(int32_t nodeCount) : m_NodeCount(nodeCount) {}
    void SetUp() override
    {
        SetUpTestModules(kBatcherTestModules);
        SetGfxDevice(&m_Device);
        DrawLog().clear();
        m_Shader = BuildShader(OnePassShader(std::string(), 0x19));
        ASSERT_NE(nullptr, FirstPass(m_Shader));
        m_Material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
        m_Material->shader = m_Shader;
        m_Queue.GetNodes().resize_initialized(size_t(m_NodeCount), RenderNode());
        for (int32_t i = 0; i < m_NodeCount; ++i)
            MakeLoggingNode(m_Queue.GetNodes()[size_t(i)], i + 1);
    }
    void TearDown() override
    {
        m_Queue.Clear(false);
        if (m_Material != nullptr)
            m_Material->Release();
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
        SetGfxDevice(nullptr);
    }

    RenderNode& Node(int32_t index) { return m_Queue.GetNodes()[size_t(index)]; }
    void Apply(DrawBatcher& batcher, uint32_t nodeFlags = kNodeDynamicBatching, bool severalPasses = false)
    {
        batcher.ApplyShaderPass(m_Context, *m_Material, m_Shader, FirstPass(m_Shader), 0, nodeFlags, severalPasses, false);
    }

    int32_t m_NodeCount;
    GfxDeviceRecorder m_Device;
    ShaderPassContext m_Context;
    RenderNodeQueue m_Queue{MemLabelIdentifier::Renderer};
    Shader* m_Shader = nullptr;
    SharedMaterialData* m_Material = nullptr;
};
} // namespace batchertest
