// The compute shaders kestu-content-build --compute writes: loaded by the engine on the software
// Metal, their kernel found by name and dispatched with its buffer and constant buffer bound;
// the descriptions the writer refuses.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ComputeShaderWriter.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

using testfiles::ReadWholeFile;
using testfiles::WriteWholeFile;

namespace
{
const char kFillerSource[] = "#include <metal_stdlib>\nusing namespace metal;\n"
                             "struct Params { float scale; };\n"
                             "kernel void computeMain(constant Params& p [[buffer(0)]], device float* data [[buffer(1)]], uint id [[thread_position_in_grid]])\n"
                             "{ data[id] = p.scale * float(id); }\n";

const char kFillerDescription[] = R"({"name": "Test/Filler",
    "constantBuffers": [{"name": "Params", "byteSize": 16, "params": [{"name": "_Scale", "type": 0, "offset": 0}]}],
    "kernels": [{"name": "CSMain", "metal": "Filler.metal", "threadGroupSize": [8, 1, 1],
                 "cbs": [{"name": "Params", "bindPoint": 0}], "outBuffers": [{"name": "_Data", "bindPoint": 1}]}]})";

// The compute shader class the builder fills.
const TestModules kComputeShaderModules = {.modules = {"Shaders"}};

class ComputeShaderFiles : public metaltest::MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        m_ShaderCaps = GetGraphicsCaps().shaderCaps;
        GetGraphicsCaps().shaderCaps |= 1u << 14;
        SetUpTestModules(kComputeShaderModules);
        CreateGlobalShaderPassContext();
    }
    void TearDown() override
    {
        DestroyGlobalShaderPassContext();
        GetGraphicsCaps().shaderCaps = m_ShaderCaps;
        MetalDeviceTest::TearDown();
    }

    uint32_t m_ShaderCaps = 0;
};
} // namespace

TEST_F(ComputeShaderFiles, ABuiltComputeShaderLoadsWithItsKernelWhichDispatchesOnMetal)
{
    for (const bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type trees" : "no type trees");
        TemporaryFolder folder;
        WriteWholeFile(folder / "Filler.metal", kFillerSource);
        WriteWholeFile(folder / "filler.json", kFillerDescription);
        std::vector<std::string> arguments = {KESTU_CONTENT_BUILD_TOOL, "--compute", folder / "filler.json", "--out", folder.Path()};
        if (!typeTrees)
            arguments.push_back("--no-type-trees");
        ASSERT_EQ(0, RunContentProgram(arguments, folder / "build.txt")) << ReadWholeFile(folder / "build.txt");

        ControllerFiles files;
        LogCollector log(LogCollector::kQuietConsole);
        ComputeShader* shader = dynamic_cast<ComputeShader*>(files.LoadObject(folder / "Test-Filler.compute", 1));
        ASSERT_NE(nullptr, shader);
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
        EXPECT_STREQ("Test/Filler", shader->GetName());
        ASSERT_EQ(1u, shader->GetVariants().size());
        const ComputeShaderVariant& variant = shader->GetVariants()[0];
        EXPECT_EQ(16, variant.targetRenderer);
        EXPECT_TRUE(variant.resourcesResolved);
        ASSERT_EQ(1u, variant.kernels.size());
        const ComputeShaderKernel& kernel = variant.kernels[0];
        // The text, then the group size x, y, z as little-endian words.
        std::vector<uint8_t> code(kFillerSource, kFillerSource + std::strlen(kFillerSource));
        for (uint8_t byte : {8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})
            code.push_back(byte);
        EXPECT_EQ(code, std::vector<uint8_t>(kernel.code.begin(), kernel.code.end()));
        EXPECT_EQ(8u, kernel.threadGroupSize[0]);
        EXPECT_EQ(1u, kernel.threadGroupSize[2]);

        // Loading made the kernel's program on the running device.
        const int32_t index = shader->FindKernel(FastPropertyName("CSMain"));
        ASSERT_EQ(0, index);
        ASSERT_NE(nullptr, shader->GetKernel(index)->program);
        ComputeBuffer buffer(32, 4, 0);
        ASSERT_NE(nullptr, buffer.GetBufferHandle());
        const float scale = 2.5f;
        EXPECT_EQ(1, shader->SetKernelResource(index, FastPropertyName("_Data"), buffer.GetComputeBufferID()));
        shader->SetValueParam(*GetGfxDevice(), FastPropertyName("_Scale"), 4, &scale);
        const char* const kDispatch = "dispatchThreadgroups:threadsPerThreadgroup:";
        const size_t before = Current() != nullptr ? kits::metal::CommandLog(Current(), kDispatch).size() : 0;
        ASSERT_EQ(1, shader->Dispatch(*GetGfxDevice(), index, 4, 1, 1));

        const std::vector<const kits::metal::CommandRecord*> dispatches = kits::metal::CommandLog(Current(), kDispatch);
        ASSERT_EQ(before + 1, dispatches.size());
        EXPECT_EQ((std::vector<NSUInteger>{4, 1, 1, 8, 1, 1}), dispatches.back()->values);
        const auto& bound = dispatches.back()->bound[0].buffers;
        ASSERT_EQ(1u, bound.count(1));
        EXPECT_EQ(static_cast<BufferMetal*>(buffer.GetBufferHandle())->allocation.buffer, static_cast<void*>(bound.at(1).object.get()));
        ASSERT_EQ(1u, bound.count(0));
        MTLBuffer* block = kits::Cast<MTLBuffer>(bound.at(0).object.get());
        ASSERT_NE(nullptr, block);
        float uploaded = 0;
        std::memcpy(&uploaded, static_cast<const uint8_t*>(block->contents()) + bound.at(0).offset, 4);
        EXPECT_EQ(scale, uploaded);
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    }
}

TEST(ComputeShaderWriter, RefusedDescriptions)
{
    SetUpTestModules(kComputeShaderModules);
    TemporaryFolder folder;
    WriteWholeFile(folder / "Filler.metal", kFillerSource);
    const std::string kernel = R"("name": "CSMain", "metal": "Filler.metal", "threadGroupSize": [8, 1, 1])";
    const struct
    {
        std::string text;
        const char* problem;
    } cases[] = {
        {R"({"name": "A", "kernels": []})", "$: a compute shader has at least one kernel"},
        {R"({"name": "A", "kernels": [{)" + kernel + R"(}, {)" + kernel + R"(}]})", "$.kernels[1].name: the kernel \"CSMain\" is described twice"},
        {R"({"name": "A", "kernels": [{"name": "K", "metal": "Filler.metal", "threadGroupSize": [8, 0, 1]}]})",
            "$.kernels[0].threadGroupSize[1]: the number lies outside 1 to 1024"},
        {R"({"name": "A", "kernels": [{"name": "K", "metal": "Filler.metal", "threadGroupSize": [8, 1]}]})",
            "$.kernels[0].threadGroupSize: expected three whole numbers: x, y and z"},
        {R"({"name": "A", "kernels": [{"name": "K", "metal": "Missing.metal", "threadGroupSize": [1, 1, 1]}]})",
            "$.kernels[0].metal: cannot read the program text"},
        {R"({"name": "A", "kernels": [{)" + kernel + R"(, "cbs": [{"name": "Params", "bindPoint": 0}]}]})",
            "$.kernels[0].cbs[0]: the shader has no constant buffer \"Params\""},
        {R"({"name": "A", "constantBuffers": [{"name": "P", "byteSize": 16, "params": [{"name": "_M", "offset": 0, "rowCount": 4, "colCount": 4}]}],
            "kernels": [{)" + kernel + R"(}]})",
            "$.constantBuffers[0].params[0]: the member's 64 bytes at 0 pass the end of the 16 bytes of \"P\""},
        {R"({"name": "A", "constantBuffers": [{"name": "P", "byteSize": 16, "params": [{"name": "_V", "offset": 4, "colCount": 4}]}],
            "kernels": [{)" + kernel + R"(}]})",
            "$.constantBuffers[0].params[0]: the member's 16 bytes at 4 pass the end of the 16 bytes of \"P\""},
        {R"({"name": "A", "kernels": [{)" + kernel + R"(, "outBuffers": [{"name": "_T", "bindPoint": 0, "dim": 9}]}]})",
            "$.kernels[0].outBuffers[0].dim: the number lies outside 1 to 6"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ComputeShader* shader = ProduceObject<ComputeShader>(MemLabelIdentifier::Shader);
        ASSERT_NE(nullptr, shader);
        ComputeShaderWriteOutput output;
        EXPECT_FALSE(BuildComputeShaderFromText("c.json", folder.Path(), c.text, *shader, output));
        ASSERT_FALSE(output.errors.empty());
        EXPECT_NE(std::string::npos, output.errors[0].find(std::string("c.json: ") + c.problem)) << ::testing::PrintToString(output.errors);
        DestroySingleObject(shader);
    }
}
