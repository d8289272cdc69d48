// Executing command buffers on the recording device: streams written record by record as they
// are laid out, what the commands leave in the pass context, what the execution puts back, the
// stop at an unknown kind or a truncated record, the asynchronous-queue check, shadow sampling,
// temporaries and readback requests. The drawing commands are checked on the real device (the GLES suite).
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandStreamTestWriter.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"

namespace commandbufferexecutetest
{
using commandstreamtest::CommandStreamWriter;

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

class CommandBufferExecute : public texturetest::RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        ClearLogMessageOnceSet();
        CreateRenderBufferManager();
        m_Buffer = KESTU_NEW(RenderingCommandBuffer, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer, "Test");
    }
    void TearDown() override
    {
        m_Buffer->Release();
        RenderTexture::SetActive(nullptr);
        DestroyRenderBufferManager();
        RenderTextureTest::TearDown();
    }
    CommandStreamWriter Writer() { return CommandStreamWriter(*m_Buffer); }
    void Execute(int32_t queueType = kCommandQueueGraphics, dynamic_array<TempRTPair>* outside = nullptr)
    {
        m_Buffer->Execute(m_Context, m_Queue, 0, outside, queueType, nullptr);
    }
    float FloatOf(const char* name) const
    {
        const int index = m_Context.properties.FindFloatProperty(FastPropertyName(name));
        return index < 0 ? -1.0f : m_Context.properties.GetFloat(index);
    }
    RenderTexture* NewTarget(int32_t side, int32_t colorFormat = 0)
    {
        RenderTextureDesc desc;
        desc.width = side;
        desc.height = side;
        desc.colorFormat = colorFormat;
        desc.depthFormat = colorFormat == 1 || colorFormat == 3 ? 2 : 0;
        RenderTexture* texture = NewRenderTexture(desc);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    GfxDeviceRecorder& Device() { return m_Device.device; }

    texturetest::TextureDeviceScope m_Device;
    ShaderPassContext m_Context;
    RenderNodeQueue m_Queue{MemLabelIdentifier::Renderer};
    RenderingCommandBuffer* m_Buffer = nullptr;
};

TEST_F(CommandBufferExecute, AnEmptyBufferTouchesNothing)
{
    Device().ClearLines();
    m_Context.applyStencil = 0;
    Execute();
    EXPECT_TRUE(Device().GetLines().empty());
    EXPECT_EQ(0, m_Context.applyStencil) << "nothing saved, set or restored";
}

// The values stay in the context; matrices, scissor, depth bias and target are put back.
TEST_F(CommandBufferExecute, GlobalFloatsStayAndTheDeviceIsPutBack)
{
    RenderTexture* target = NewTarget(8);
    m_Buffer->GetRenderTextureIDs().push_back(target->GetInstanceID());
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 3) = 5.0f;
    Matrix4x4f projection = Matrix4x4f::identity;
    projection.Get(1, 1) = 3.0f;
    Device().SetViewMatrix(view);
    Device().SetProjectionMatrix(projection);
    Device().DisableScissor();
    Device().SetGlobalDepthBias(1.0f, 2.0f);
    RenderTexture::SetActive(nullptr);

    const float other[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
    CommandStreamWriter writer = Writer();
    writer.SetGlobalFloat(FastPropertyName("_First").index, 0.25f);
    writer.Kind(34).Floats(other, 16).Floats(other, 16).U8(1).U8(1).Pad(2);
    writer.Kind(17).I32(1).I32(2).I32(3).I32(4);
    writer.Kind(35).F32(7.0f).F32(8.0f);
    writer.SetRenderTarget(0, 0, -1);
    writer.SetGlobalFloat(FastPropertyName("_Second").index, 4.0f);
    LogCollector log(LogCollector::kQuietConsole);
    Execute();

    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FLOAT_EQ(0.25f, FloatOf("_First"));
    EXPECT_FLOAT_EQ(4.0f, FloatOf("_Second"));
    EXPECT_TRUE(SameMatrix(view, Device().GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(projection, Device().GetProjectionMatrix()));
    EXPECT_FALSE(Device().IsScissorEnabled());
    float bias = 0.0f, slope = 0.0f;
    Device().GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(1.0f, bias);
    EXPECT_EQ(2.0f, slope);
    EXPECT_EQ(nullptr, RenderTexture::GetActive()) << "the back buffer is active again";
}

TEST_F(CommandBufferExecute, ShaderKeywordIndexSelectsWordAndBit)
{
    Writer().Kind(33).I32(70).U8(1).Pad(3);
    Execute();
    EXPECT_EQ(uint64_t(1) << 6, m_Context.keywords.words[1]);
    EXPECT_EQ(0u, m_Context.keywords.words[0]);
    m_Buffer->Clear();
    Writer().Kind(33).I32(70).U8(0).Pad(3);
    Execute();
    EXPECT_EQ(0u, m_Context.keywords.words[1]);
}

TEST_F(CommandBufferExecute, AnUnknownKindLogsAndNothingAfterItRuns)
{
    Writer().SetGlobalFloat(FastPropertyName("_Before").index, 1.0f).Kind(50).SetGlobalFloat(FastPropertyName("_After").index, 2.0f);
    LogCollector log(LogCollector::kQuietConsole);
    Execute();
    EXPECT_EQ(std::vector<std::string>{"Unknown RenderingCommandBuffer command: 50 (previous command: 25) in Test"}, log.Messages());
    EXPECT_FLOAT_EQ(1.0f, FloatOf("_Before"));
    EXPECT_EQ(-1.0f, FloatOf("_After"));
}

// Counts and records running past the stream's end stop the execution; nothing is read beyond it.
TEST_F(CommandBufferExecute, ARecordPastTheStreamEndStopsTheExecution)
{
    const struct
    {
        const char* what;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"a float array longer than the stream", {30, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"a negative array count", {31, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a compute value longer than the stream", {6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 64, 0, 0, 0, 1, 2}},
        {"a cut matrix", {27, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3F}},
        {"a cut kind", {25, 0}},
    };
    for (const auto& c : cases)
    {
        m_Buffer->Clear();
        ClearLogMessageOnceSet();
        Writer().SetGlobalFloat(FastPropertyName("_Kept").index, 3.0f).Bytes(c.tail.data(), c.tail.size());
        LogCollector log(LogCollector::kQuietConsole);
        Execute();
        EXPECT_EQ(std::vector<std::string>{"RenderingCommandBuffer: the command stream of Test ends inside a command"}, log.Messages()) << c.what;
        EXPECT_FLOAT_EQ(3.0f, FloatOf("_Kept")) << c.what;
    }
}

TEST_F(CommandBufferExecute, AnAsyncQueueLogsTheCommandsItCannotRun)
{
    RenderTexture* target = NewTarget(8);
    m_Buffer->GetRenderTextureIDs().push_back(target->GetInstanceID());
    Writer().Kind(9).I32(0).I32(0).U32(1).U32(1).U32(1).U32(0).U32(0).SetRenderTarget(0, 0, -1).Kind(9).I32(0).I32(0).U32(1).U32(1).U32(1).U32(0).U32(0);
    LogCollector log(LogCollector::kQuietConsole);
    Execute(0);
    EXPECT_EQ(std::vector<std::string>{"Command buffer Test contains at least one command (command type: 11) that is not suitable to be executed in async "
                                       "compute: (previous command: 9)"},
        log.Messages());
}

// Only the last depth texture whose sampling mode changed is put back.
TEST_F(CommandBufferExecute, TwoShadowSamplingModesResetOnlyTheSecond)
{
    RenderTexture* first = NewTarget(8, 3);
    RenderTexture* second = NewTarget(8, 3);
    first->SetFilterMode(1);
    second->SetFilterMode(2);
    m_Buffer->GetRenderTextureIDs().push_back(first->GetInstanceID());
    m_Buffer->GetRenderTextureIDs().push_back(second->GetInstanceID());
    Writer().Kind(36).Target(0, 0, -1).I32(1).Kind(36).Target(1, 0, -1).I32(1);
    Execute();
    EXPECT_EQ(1, first->GetSamplerUsage());
    EXPECT_EQ(0, first->GetFilterMode());
    EXPECT_EQ(0, second->GetSamplerUsage());
    EXPECT_EQ(2, second->GetFilterMode());
}

TEST_F(CommandBufferExecute, AnUnreleasedTemporaryReturnsToThePoolAtTheEnd)
{
    RenderTextureDesc desc;
    desc.width = 16;
    desc.height = 16;
    desc.depthFormat = 0;
    const int32_t name = FastPropertyName("_Temp").index;
    Writer().Kind(23).I32(name).Bytes(&desc, sizeof(desc)).I32(1).U8(0).Pad(3);
    Execute();
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
    EXPECT_EQ(1u, GetRenderBufferManager().GetIdleTextureCount());
    const int textureOffset = m_Context.properties.FindTextureValueOffset(FastPropertyName("_Temp"));
    EXPECT_GE(textureOffset, 0) << "the context got the temporary under its name";
}

// A blit whose source name is unknown is told once and still draws into its destination.
TEST_F(CommandBufferExecute, ABlitFromAnUnknownTemporaryLogsAndStillBlits)
{
    RenderTexture* destination = NewTarget(8);
    m_Buffer->GetRenderTextureIDs().push_back(destination->GetInstanceID());
    const float scale[2] = {1, 1}, offset[2] = {0, 0};
    Writer().Kind(21).Target(-1, 0, FastPropertyName("_Missing").index).Target(0, 0, -1).I32(-1).I32(-1).Floats(scale, 2).Floats(offset, 2);
    LogCollector log(LogCollector::kQuietConsole);
    Execute();
    Execute();
    EXPECT_EQ(std::vector<std::string>{"CommandBuffer: temporary render texture _Missing not found while executing Test (Blit source)"},
        log.MessagesOf({LogTypeWarning}));
}

// The process's readback manager for one test, gone at its end even when the test stops early.
struct ReadbackManagerScope
{
    ReadbackManagerScope() { CreateAsyncReadbackManager(); }
    ~ReadbackManagerScope() { DestroyAsyncReadbackManager(); }
};

// Readback commands reach the process's readback manager with the record's region in the
// manager's argument order; the recording device finishes them at the next update. (Callbacks
// into scripts are heard in the managed suite.)
TEST_F(CommandBufferExecute, ReadbackCommandsRequestThroughTheManager)
{
    ReadbackManagerScope scope;
    AsyncReadbackManager& manager = *GetAsyncReadbackManager();
    Device().readbackSupported = true;
    RenderTexture* texture = NewTarget(8);
    GfxBufferDesc desc;
    desc.size = 64;
    desc.stride = 4;
    desc.target = 0x10;
    desc.computeBufferID = 9;
    GfxBuffer* buffer = Device().CreateBuffer(desc);
    m_Buffer->GetNativePointers().push_back(texture);
    m_Buffer->GetNativePointers().push_back(buffer);
    // mip, x, y, z, width, height, depth, format, callback: the callback falls 8-byte aligned.
    Writer().Kind(49).Pointer(texture).I32(0).I32(1).I32(2).I32(0).I32(3).I32(2).I32(1).I32(kTexFormatRGBA32).Pointer(nullptr);
    Writer().Kind(48).Pointer(buffer).U32(16).U32(8).Pointer(nullptr);
    LogCollector log(LogCollector::kQuietConsole);
    Execute();
    EXPECT_TRUE(log.Messages().empty()) << testing::PrintToString(log.Messages());
    ASSERT_EQ(2u, Device().readbackRequests.size());
    const AsyncReadbackParams& region = Device().readbackRequests[0];
    EXPECT_EQ(texture->GetTextureID(), region.source);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 3, 2, 1, 0}),
        (std::vector<uint32_t>{region.x, region.y, region.z, region.width, region.height, region.depth, region.mip}));
    const AsyncReadbackParams& range = Device().readbackRequests[1];
    EXPECT_EQ(9u, range.source);
    EXPECT_EQ((std::vector<uint32_t>{8, 16}), (std::vector<uint32_t>{range.x, range.width}));
    EXPECT_EQ(2u, manager.GetPendingCount());
    manager.Update();
    EXPECT_EQ(2u, manager.GetFinishedCount());
    manager.ReleaseAll();
    Device().DeleteBuffer(buffer);
}

// A pointer the buffer does not list is refused before any request; arguments the manager refuses
// are reported by it, and the command after them still runs.
TEST_F(CommandBufferExecute, ReadbackCommandsRefuseUnlistedPointersAndBadArguments)
{
    auto scope = std::make_unique<ReadbackManagerScope>();
    AsyncReadbackManager& manager = *GetAsyncReadbackManager();
    Device().readbackSupported = true;
    RenderTexture* texture = NewTarget(8);
    int unlisted = 0;
    m_Buffer->GetNativePointers().push_back(texture);
    CommandStreamWriter writer = Writer();
    writer.Kind(49).Pointer(&unlisted).I32(0).I32(0).I32(0).I32(0).I32(8).I32(8).I32(1).I32(kTexFormatRGBA32).Pointer(nullptr);
    writer.Kind(49).Pointer(texture).I32(0).I32(0).I32(0).I32(0).I32(8).I32(8).I32(1).I32(kTexFormatRGBA32).Pointer(&unlisted);
    writer.Kind(48).Pointer(nullptr).U32(16).U32(0).Pointer(nullptr);
    writer.Kind(49).Pointer(texture).I32(0).I32(0).I32(0).I32(0).I32(9).I32(8).I32(1).I32(kTexFormatRGBA32).Pointer(nullptr);
    writer.SetGlobalFloat(FastPropertyName("_After").index, 2.0f);
    LogCollector log(LogCollector::kQuietConsole);
    Execute();
    EXPECT_EQ((std::vector<std::string>{"RenderingCommandBuffer: command 49 in Test names a pointer the buffer does not hold", "AsyncGPUReadback - ComputeBuffer is NULL",
                  "AsyncGPUReadback - Out of bounds arguments - src offset:(0,0,0) dst dim:(9,8,1) src dim:(8,8,1)"}),
        log.Messages());
    EXPECT_TRUE(Device().readbackRequests.empty());
    EXPECT_EQ(0u, manager.GetPendingCount());
    EXPECT_FLOAT_EQ(2.0f, FloatOf("_After"));
    scope.reset();
    // Without a manager nothing is requested.
    Execute();
    EXPECT_TRUE(Device().readbackRequests.empty());
}
} // namespace commandbufferexecutetest
