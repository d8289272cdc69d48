// Compute shader assets on the recording device: the variant chosen for the running renderer,
// the constant-buffer block and its dirty bits, values pulled from a sheet, the kernel tables'
// limits and slots, and what reaches the device for a dispatch. The drawing checks on Mesa are
// in Tests/Gles.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class ComputeShaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().shaderCaps |= 1u << 14;
        m_Shader = ProduceObject<ComputeShader>(MemLabelIdentifier::Shader);
        m_Shader->SetName("Test");
    }
    void TearDown() override
    {
        m_Shader->ReleaseKernels(m_Device);
        DestroySingleObject(m_Shader);
        GetGraphicsCaps() = m_SavedCaps;
    }
    ComputeShaderVariant& AddVariant(int32_t renderer, int32_t level)
    {
        ComputeShaderVariant& variant = m_Shader->GetVariants().push_back();
        variant.targetRenderer = renderer;
        variant.targetLevel = level;
        variant.resourcesResolved = true;
        return variant;
    }
    static ComputeShaderKernel& AddKernel(ComputeShaderVariant& variant, const char* name)
    {
        ComputeShaderKernel& kernel = variant.kernels.push_back();
        kernel.name = FastPropertyName(name);
        return kernel;
    }
    static ComputeShaderResource& AddResource(dynamic_array<ComputeShaderResource>& table, const char* name, int32_t bindPoint)
    {
        ComputeShaderResource& resource = table.push_back();
        resource.name = FastPropertyName(name);
        resource.bindPoint = bindPoint;
        return resource;
    }
    static void AddParam(ComputeShaderCB& block, const char* name, int32_t type, int32_t offset, int32_t arraySize = 0, int32_t rows = 1, int32_t columns = 1)
    {
        ComputeShaderParam& param = block.params.push_back();
        param.name = FastPropertyName(name);
        param.type = type;
        param.offset = offset;
        param.arraySize = arraySize;
        param.rowCount = rows;
        param.colCount = columns;
    }
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Device.GetLines())
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    GfxDeviceRecorder m_Device{kGfxRendererMetal};
    ComputeShader* m_Shader = nullptr;
    GraphicsCaps m_SavedCaps;
};
}

TEST_F(ComputeShaderTest, TheRunningRendererTakesItsVariantOrTheBestLowerLevelOfItsFamily)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int32_t deviceLevel;
        std::vector<std::pair<int32_t, int32_t>> variants; // renderer, level
        int32_t chosen;                                    // -1: a new empty variant
    };
    const Case cases[] = {
        {kGfxRendererMetal, 0, {{11, 3}, {16, 0}}, 1},
        {kGfxRendererMetal, 0, {{11, 3}}, -1},
        {kGfxRendererOpenGLES3x, 3, {{11, 1}, {11, 2}, {11, 4}}, 1},
        {kGfxRendererOpenGLES3x, 3, {{11, 3}, {11, 1}}, 0},
        {kGfxRendererOpenGLES3x, 6, {{11, 2}, {11, 5}}, 1},
        {kGfxRendererOpenGLES3x, 3, {{17, 2}, {11, 6}}, -1},
    };
    for (const Case& c : cases)
    {
        ComputeShader* shader = ProduceObject<ComputeShader>(MemLabelIdentifier::Shader);
        for (size_t i = 0; i < c.variants.size(); ++i)
        {
            ComputeShaderVariant& variant = shader->GetVariants().push_back();
            variant.targetRenderer = c.variants[i].first;
            variant.targetLevel = c.variants[i].second;
            variant.kernels.push_back().name = FastPropertyName(("V" + std::to_string(i)).c_str());
        }
        GfxDeviceRecorder device(c.renderer);
        GetGraphicsCaps().gles.level = c.deviceLevel;
        shader->CreateKernels(device);
        const std::string where = std::to_string(int(c.renderer)) + " at level " + std::to_string(c.deviceLevel);
        if (c.chosen < 0)
        {
            EXPECT_EQ(c.variants.size() + 1, shader->GetVariants().size()) << where;
            EXPECT_EQ(0, shader->GetKernelCount()) << where;
        }
        else
            EXPECT_EQ(0, shader->FindKernel(FastPropertyName(("V" + std::to_string(c.chosen)).c_str()))) << where;
        shader->ReleaseKernels(device);
        DestroySingleObject(shader);
    }
}

TEST_F(ComputeShaderTest, ValuesDirtyOnlyTheBufferWhoseBytesChangeAndADispatchCleansItsKernelsBuffers)
{
    ComputeShaderVariant& variant = AddVariant(kGfxRendererMetal, 0);
    for (const char* name : {"First", "Second"})
    {
        ComputeShaderCB& block = variant.constantBuffers.push_back();
        block.name = FastPropertyName(name);
        block.byteSize = 16;
    }
    AddParam(variant.constantBuffers[0], "a", 0, 0);
    AddParam(variant.constantBuffers[1], "b", 0, 4);
    AddResource(AddKernel(variant, "UsesFirst").cbs, "First", 3);
    m_Shader->CreateKernels(m_Device);
    EXPECT_EQ(3u, m_Shader->GetConstantBufferDirtyMask()) << "all dirty after creation";
    EXPECT_EQ(3, m_Shader->GetKernel(0)->constantBufferBindPoints[0]);
    EXPECT_EQ(-1, m_Shader->GetKernel(0)->constantBufferBindPoints[1]);

    const float one = 1.0f, two = 2.0f;
    m_Shader->SetValueParam(m_Device, FastPropertyName("a"), 4, &one);
    ASSERT_EQ(1, m_Shader->Dispatch(m_Device, 0, 1, 1, 1));
    EXPECT_EQ(2u, m_Shader->GetConstantBufferDirtyMask()) << "the other kernels' buffer stays dirty";
    m_Shader->SetValueParam(m_Device, FastPropertyName("a"), 4, &one);
    EXPECT_EQ(2u, m_Shader->GetConstantBufferDirtyMask()) << "the same bytes";
    m_Shader->SetValueParam(m_Device, FastPropertyName("a"), 4, &two);
    EXPECT_EQ(3u, m_Shader->GetConstantBufferDirtyMask());
    // The device got the whole block, the kernel's bind points and the dirty bits.
    const std::vector<std::string> updates = Lines("UpdateComputeConstantBuffers(");
    ASSERT_EQ(1u, updates.size());
    EXPECT_NE(std::string::npos, updates[0].find("(2, ")) << updates[0];
    EXPECT_NE(std::string::npos, updates[0].find(", 3, 32, ")) << "dirty mask 3, 32 bytes: " << updates[0];
}

TEST_F(ComputeShaderTest, ValuesFromASheetConvertForIntegersAndStrideFloatArrays)
{
    ComputeShaderVariant& variant = AddVariant(kGfxRendererMetal, 0);
    ComputeShaderCB& block = variant.constantBuffers.push_back();
    block.name = FastPropertyName("Values");
    block.byteSize = 112;
    AddParam(block, "up", 1, 0);
    AddParam(block, "down", 1, 4);
    AddParam(block, "unsigned", 5, 8);
    AddParam(block, "array", 0, 16, 4);
    AddParam(block, "kept", 1, 80);
    AddResource(AddKernel(variant, "Main").cbs, "Values", 0);
    m_Shader->CreateKernels(m_Device);
    const int32_t explicitValue = 42;
    m_Shader->SetValueParam(m_Device, FastPropertyName("kept"), 4, &explicitValue);

    ShaderPassContext context;
    context.properties.SetFloat(FastPropertyName("up"), 2.9f);
    context.properties.SetFloat(FastPropertyName("down"), -2.9f);
    context.properties.SetFloat(FastPropertyName("unsigned"), -1.0f);
    context.properties.SetFloat(FastPropertyName("kept"), 7.0f);
    const float two[2] = {0.25f, 0.5f};
    context.properties.SetArrayProperty(FastPropertyName("array"), kShaderPropertyFloat, two, 2);
    ASSERT_EQ(1, m_Shader->Dispatch(m_Device, 0, 1, 1, 1, &context));

    const auto word = [&](const char* name) {
        int32_t value = 0;
        std::memcpy(&value, m_Shader->GetValueParam(FastPropertyName(name)), 4);
        return value;
    };
    EXPECT_EQ(2, word("up"));
    EXPECT_EQ(-2, word("down"));
    EXPECT_EQ(0, word("unsigned"));
    EXPECT_EQ(42, word("kept")) << "an explicit value is never pulled";
    // Two of the four elements, each at the start of its 16-byte slot; the rest untouched.
    float slots[16] = {};
    std::memcpy(slots, m_Shader->GetValueParam(FastPropertyName("array")), sizeof(slots));
    const float expected[16] = {0.25f, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, slots, sizeof(slots)));
}

TEST_F(ComputeShaderTest, SlotsTakeBuffersAndTexturesByNameAndADispatchNeedsThemAll)
{
    ComputeShaderVariant& variant = AddVariant(kGfxRendererMetal, 0);
    ComputeShaderKernel& kernel = AddKernel(variant, "Main");
    AddResource(kernel.inBuffers, "shared", 1);
    AddResource(kernel.outBuffers, "shared", 2);
    AddResource(kernel.outBuffers, "image", 4).texDimension = kTexDim2D;
    AddResource(kernel.outBuffers, "items_counterBuf", 5);
    // Nine random-write targets: one more than a kernel takes.
    for (int i = 0; i < 6; ++i)
        AddResource(kernel.outBuffers, ("extra" + std::to_string(i)).c_str(), 6 + i);
    {
        LogCollector log(LogCollector::kQuietConsole);
        m_Shader->CreateKernels(m_Device);
        EXPECT_EQ((std::vector<std::string>{"There are more uavs (9) than the maximum supported (8) in ComputeShader 'Test' kernel 'Main'."}), log.MessagesOf({LogTypeError}));
    }
    const ComputeKernelRuntime& runtime = *m_Shader->GetKernel(0);
    EXPECT_EQ(8, runtime.outBufferCount);
    EXPECT_EQ(1, m_Shader->SetKernelResource(0, FastPropertyName("shared"), 41));
    EXPECT_EQ(41u, runtime.inBufferIds[0]);
    EXPECT_EQ(41u, runtime.outBufferIds[0]) << "both slots of the name";
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(0, m_Shader->SetTextureParam(0, FastPropertyName("image"), 9, kTexDim2D, 0, 0, true));
        EXPECT_TRUE(log.Contains("Attempting to bind Texture ID 9 as UAV, the texture wasn't created with the UAV usage flag set!"));
        EXPECT_EQ(0u, runtime.outTextureIds[1]);
        EXPECT_EQ(0, m_Shader->SetKernelResource(3, FastPropertyName("shared"), 41));
        EXPECT_TRUE(log.Contains("Kernel index (3) out of range"));
        EXPECT_EQ(0, m_Shader->SetTextureParam(3, FastPropertyName("image"), 9, kTexDim2D, 0, 0, false)) << "silently";
    }
    EXPECT_EQ(1, m_Shader->SetTextureParam(0, FastPropertyName("image"), 9, kTexDim3D, 2, 0, false));
    EXPECT_EQ(int32_t(0x80000004u), runtime.outBindPoints[1]);
    EXPECT_EQ(2, runtime.outMips[1]);
    for (int i = 0; i < 5; ++i)
        m_Shader->SetKernelResource(0, FastPropertyName(("extra" + std::to_string(i)).c_str()), ComputeBufferID(50 + i));
    // The counter buffer may stay unbound; the texture's dimension must match.
    {
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        EXPECT_EQ(0, m_Shader->Dispatch(m_Device, 0, 1, 1, 1));
        EXPECT_EQ((std::vector<std::string>{"Compute shader (Test): Property (image) at kernel index (0) has mismatching output texture dimension (expected 2, got 3)"}),
                  log.MessagesOf({LogTypeError}));
    }
    m_Shader->SetTextureParam(0, FastPropertyName("image"), 9, kTexDim2D, 0, 0, false);
    m_Device.ClearLines();
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(0, m_Shader->Dispatch(m_Device, 0, 1, 1, 0));
        EXPECT_TRUE(log.Contains("Thread group size must be above zero"));
    }
    EXPECT_EQ(1u, Lines("UpdateComputeResources(").size()) << "the bindings reached the device first";
    EXPECT_TRUE(Lines("DispatchComputeProgram(").empty());
    // A buffer in the image's slot makes it a buffer slot again.
    m_Shader->SetKernelResource(0, FastPropertyName("image"), 60);
    EXPECT_EQ(4, runtime.outBindPoints[1]);
    EXPECT_EQ(1, m_Shader->Dispatch(m_Device, 0, 2, 1, 1));
    EXPECT_EQ(1u, Lines("DispatchComputeProgram(").size());
}

// ---------------------------------------------------------------------------------------------
// Compute buffers on the recording device.

TEST(ComputeBuffer, TypeFlagsGiveTheDeviceUsagesAndCountersOnlyWhereTheTypeHasOne)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    const uint32_t savedCaps = GetGraphicsCaps().shaderCaps;
    GetGraphicsCaps().shaderCaps |= 1u << 14;
    struct Case
    {
        uint32_t type;
        uint32_t usage;
        bool counter;
    };
    const Case cases[] = {{0, 0x10, false}, {2, 0x50, true}, {1, 0x20, false}, {0x100, 0x100, false}, {3, 0x60, true}, {4, 0x90, true}};
    for (const Case& c : cases)
    {
        const ComputeBufferID next = AllocateComputeBufferID() + 1;
        ComputeBuffer buffer(100, 16, c.type);
        ASSERT_NE(nullptr, buffer.GetBufferHandle()) << c.type;
        EXPECT_EQ(1600u, buffer.GetBufferHandle()->GetDesc().size);
        EXPECT_EQ(c.usage, buffer.GetBufferHandle()->GetDesc().target) << c.type;
        EXPECT_EQ(16u, buffer.GetBufferHandle()->GetDesc().stride);
        EXPECT_EQ(next, buffer.GetComputeBufferID());
        EXPECT_EQ(next, buffer.GetBufferHandle()->GetComputeBufferID());
        const size_t before = device.CountCalls("SetComputeBufferCounterValue");
        buffer.SetCounterValue(5);
        EXPECT_EQ(before + (c.counter ? 1 : 0), device.CountCalls("SetComputeBufferCounterValue")) << c.type;
    }

    {
        ComputeBuffer counted(4, 4, 4), plain(4, 4, 0), destination(4, 4, 0);
        LogCollector log(LogCollector::kQuietConsole);
        ComputeBuffer::CopyCount(&counted, &destination, 6);
        EXPECT_TRUE(log.Contains("dstOffsetBytes must be a multiple of 4"));
        EXPECT_EQ(1u, device.CountCalls("CopyComputeBufferCount")) << "copied all the same";
        ComputeBuffer::CopyCount(&plain, &destination, 4);
        EXPECT_EQ(1u, log.Messages().size());
        EXPECT_EQ(1u, device.CountCalls("CopyComputeBufferCount")) << "no counter to copy";
    }

    // Without compute support no device buffer is made, and nothing reaches the device.
    GetGraphicsCaps().shaderCaps &= ~(1u << 14);
    {
        const size_t counters = device.CountCalls("SetComputeBufferCounterValue");
        ComputeBuffer none(100, 16, 4);
        EXPECT_EQ(nullptr, none.GetBufferHandle());
        EXPECT_EQ(0u, none.GetComputeBufferID());
        none.SetCounterValue(1);
        EXPECT_EQ(counters, device.CountCalls("SetComputeBufferCounterValue"));
    }
    GetGraphicsCaps().shaderCaps = savedCaps;
    SetGfxDevice(nullptr);
}

TEST(ComputeBuffer, LiveBuffersHoldEveryBufferNewestFirstUntilItIsReleased)
{
    // Without a device too: the buffer is live though it has no device buffer.
    const auto live = []() {
        std::vector<const ComputeBuffer*> buffers;
        const List<ComputeBuffer>& list = ComputeBuffer::GetLiveBuffers();
        for (const ListNode<ComputeBuffer>* node = list.First(); node != list.End(); node = node->GetNext())
            buffers.push_back(node->GetData());
        return buffers;
    };
    const std::vector<const ComputeBuffer*> before = live();
    ComputeBuffer* first = KESTU_NEW(ComputeBuffer, MemLabelIdentifier::Shader, 4, 4, 0);
    {
        ComputeBuffer second(4, 4, 2);
        std::vector<const ComputeBuffer*> expected = {&second, first};
        expected.insert(expected.end(), before.begin(), before.end());
        EXPECT_EQ(expected, live());
        first->Release();
        first->Release();
        expected.erase(expected.begin() + 1);
        EXPECT_EQ(expected, live()) << "a released buffer leaves once, however often it is released";
    }
    EXPECT_EQ(before, live()) << "destroying a buffer unlinks it";
    KESTU_DELETE(first, MemLabelIdentifier::Shader);
    EXPECT_EQ(before, live());
}

// ---------------------------------------------------------------------------------------------
// The stored form of a variant, from bytes laid out by hand (little-endian, 4-byte alignment).

namespace
{
struct ComputeLayout
{
    transfertest::Bytes bytes;
    ComputeLayout& Int(int32_t value)
    {
        for (int32_t shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(uint32_t(value) >> shift));
        return *this;
    }
    ComputeLayout& Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    ComputeLayout& Text(const std::string& text)
    {
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Pad();
    }
    // name, generated name, bind point, sampler bind point, dimension.
    ComputeLayout& Resource(const std::string& name, int32_t bindPoint, int32_t samplerBindPoint, int32_t dimension)
    {
        return Text(name).Text("").Int(bindPoint).Int(samplerBindPoint).Int(dimension);
    }
};
}

TEST(ComputeShaderVariantForm, AVariantReadsFromItsStoredBytesKeepsThreeGroupSizesAndWritesBackTheSameBytes)
{
    ComputeLayout layout;
    layout.Int(16).Int(0);
    layout.Int(1);  // one kernel
    layout.Text("CSMain");
    layout.Int(1).Resource("Params", 0, -1, -1);                      // cbs
    layout.Int(1).Resource("_Source", 2, 3, 2);                       // textures
    layout.Int(1).Int(0x11).Int(4);                                   // builtinSamplers
    layout.Int(0);                                                    // inBuffers
    layout.Int(1).Resource("_Data", 1, -1, -1);                       // outBuffers
    layout.Int(5);                                                    // code: 5 bytes, padded
    layout.bytes.insert(layout.bytes.end(), {'a', 'b', 'c', 'd', 'e'});
    layout.Pad();
    const size_t sizesAt = layout.bytes.size();
    layout.Int(3).Int(64).Int(2).Int(1);                              // threadGroupSize
    layout.Int(1).Text("Params").Int(32);                            // constantBuffers
    layout.Int(2).Text("scale").Int(5).Int(0).Int(0).Int(1).Int(1).Text("offsets").Int(0).Int(16).Int(4).Int(1).Int(1);
    layout.bytes.push_back(1);                                        // resourcesResolved
    layout.Pad();

    ComputeShaderVariant variant;
    EXPECT_EQ(layout.bytes.size(), transfertest::ReadLayout(layout.bytes, variant));
    EXPECT_EQ(16, variant.targetRenderer);
    ASSERT_EQ(1u, variant.kernels.size());
    const ComputeShaderKernel& kernel = variant.kernels[0];
    EXPECT_STREQ("CSMain", kernel.name.GetName());
    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(3, kernel.textures[0].samplerBindPoint);
    EXPECT_EQ(2, kernel.textures[0].texDimension);
    EXPECT_EQ(ComputeShaderResource::kNoValue, kernel.textures[0].value) << "not in files";
    ASSERT_EQ(1u, kernel.builtinSamplers.size());
    EXPECT_EQ(0x11u, kernel.builtinSamplers[0].sampler);
    ASSERT_EQ(1u, kernel.outBuffers.size());
    EXPECT_EQ(1, kernel.outBuffers[0].bindPoint);
    EXPECT_EQ(std::string("abcde"), std::string(kernel.code.begin(), kernel.code.end()));
    EXPECT_EQ(64u, kernel.threadGroupSize[0]);
    EXPECT_EQ(2u, kernel.threadGroupSize[1]);
    EXPECT_EQ(1u, kernel.threadGroupSize[2]);
    ASSERT_EQ(1u, variant.constantBuffers.size());
    EXPECT_EQ(32, variant.constantBuffers[0].byteSize);
    ASSERT_EQ(2u, variant.constantBuffers[0].params.size());
    EXPECT_EQ(5, variant.constantBuffers[0].params[0].type);
    EXPECT_EQ(4, variant.constantBuffers[0].params[1].arraySize);
    EXPECT_TRUE(variant.resourcesResolved);
    EXPECT_EQ(layout.bytes, transfertest::Write(variant));

    // Five stored sizes: the first three are kept and the stream stays in step.
    ComputeLayout five;
    five.bytes.assign(layout.bytes.begin(), layout.bytes.begin() + sizesAt);
    five.Int(5).Int(8).Int(4).Int(2).Int(9).Int(9);
    five.bytes.insert(five.bytes.end(), layout.bytes.begin() + sizesAt + 16, layout.bytes.end());
    ComputeShaderVariant longer;
    EXPECT_EQ(five.bytes.size(), transfertest::ReadLayout(five.bytes, longer));
    ASSERT_EQ(1u, longer.kernels.size());
    EXPECT_EQ(8u, longer.kernels[0].threadGroupSize[0]);
    EXPECT_EQ(2u, longer.kernels[0].threadGroupSize[2]);
    EXPECT_EQ(2u, longer.constantBuffers[0].params.size());
    EXPECT_TRUE(longer.resourcesResolved);
}
