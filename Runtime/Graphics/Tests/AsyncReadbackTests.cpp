// Asynchronous readback requests and their manager on the recording device, whose readback
// record stays in progress until a scripted number of updates and then writes a byte pattern:
// the destination memory, the argument checks with their texts and order, the parameters handed
// to the device, disposal, and the manager's lists, versions and recycling.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
using texturetest::LinesOf;

class AsyncReadback : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void SetUp() override { m_Scope.device.readbackSupported = true; }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        for (GfxBuffer* buffer : m_Buffers)
            m_Scope.device.DeleteBuffer(buffer);
    }
    Texture2D* Make2D(int32_t side, TextureFormat format = kTexFormatRGBA32, int32_t mipCount = -1)
    {
        Texture2D* texture = CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject);
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(side, side, format, mipCount < 0 ? Texture2D::kMipmapsRequested : 0u, 1, mipCount));
        return texture;
    }
    Texture2DArray* MakeArray(int32_t side, int32_t slices)
    {
        Texture2DArray* texture = CreateTexture2DArrayFromCode(4, MemLabelIdentifier::BaseObject);
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(side, side, slices, kTexFormatRGBA32, false));
        return texture;
    }
    GfxBuffer* MakeBuffer(uint64_t size, ComputeBufferID id = 7)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.stride = 4;
        desc.target = 0x10;
        desc.computeBufferID = id;
        m_Buffers.push_back(m_Scope.device.CreateBuffer(desc));
        return m_Buffers.back();
    }

    texturetest::TextureDeviceScope m_Scope;
    std::vector<Object*> m_Objects;
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(AsyncReadback, SmallRequestsUseTheInlineBufferLargerOnesAHeapBlockThatResetFrees)
{
    AsyncReadbackRequestData request;
    request.Init(48, true);
    EXPECT_TRUE(request.UsesInlineBuffer());
    EXPECT_EQ(48u, request.GetCapacity());
    EXPECT_EQ(1u, AsyncReadbackRequestData::GetLiveCount());
    request.Init(64, false);
    EXPECT_TRUE(request.UsesInlineBuffer());
    EXPECT_EQ(1u, AsyncReadbackRequestData::GetLiveCount()) << "Init disposes of the previous record first";
    request.Init(65, true);
    EXPECT_FALSE(request.UsesInlineBuffer());
    EXPECT_EQ(MemLabelIdentifier::TempJobAlloc, request.GetMemoryLabel());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(request.GetData()) % 16u);
    request.Reset();
    EXPECT_EQ(nullptr, request.GetData());
    EXPECT_EQ(0u, request.GetCapacity());
    EXPECT_EQ(0u, AsyncReadbackRequestData::GetLiveCount());
    EXPECT_EQ(AsyncReadbackRequestData::kStatusDisposed, request.GetStatus());
    EXPECT_EQ(AsyncReadbackRequestData::kStatusDisposed, request.Update(false));
}

TEST_F(AsyncReadback, TextureRegionsAreCheckedAgainstTheMipAndTheSliceCount)
{
    Texture2D* texture = Make2D(256);
    Texture2DArray* array = MakeArray(16, 4);
    struct Case
    {
        Texture* texture;
        int32_t mip, x, width, y, height, z, depth;
        uint32_t bytes;
        const char* error;
    };
    const Case cases[] = {
        {texture, 4, 0, 16, 0, 16, 0, 1, 16 * 16 * 4, nullptr},
        {texture, 5, 0, 16, 0, 16, 0, 1, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:(0,0,0) dst dim:(16,16,1) src dim:(8,8,1)"},
        {texture, 0, 0, 4, 0, 4, 0, 2, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:(0,0,0) dst dim:(4,4,2) src dim:(256,256,1)"},
        {array, 0, 0, 16, 0, 16, 2, 2, 16 * 16 * 4 * 2, nullptr},
        {array, 0, 0, 16, 0, 16, 3, 2, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:(0,0,3) dst dim:(16,16,2) src dim:(16,16,4)"},
        {texture, 9, 0, 1, 0, 1, 0, 1, 0, "AsyncGPUReadback - Invalid mipIndex: 9"},
        {texture, -1, 0, 1, 0, 1, 0, 1, 0, "AsyncGPUReadback - Invalid mipIndex: 4294967295"},
        {texture, 0, 0, 0, 0, 1, 0, 1, 0, "AsyncGPUReadback - width, height and depth cannot be 0"},
        // An offset that would wrap in 32 bits still lies outside.
        {texture, 0, -1, 2, 0, 1, 0, 1, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:(4294967295,0,0) dst dim:(2,1,1) src dim:(256,256,1)"},
        {nullptr, 0, 0, 1, 0, 1, 0, 1, 0, "AsyncGPUReadback - Texture is NULL"},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(c.bytes, ValidateTextureReadbackArgs(c.texture, c.mip, c.x, c.width, c.y, c.height, c.z, c.depth, kTexFormatRGBA32)) << c.mip << " " << c.z;
        if (c.error != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.error}, log.Messages());
        else
            EXPECT_TRUE(log.Messages().empty()) << testing::PrintToString(log.Messages());
    }
}

TEST_F(AsyncReadback, ACompressedTextureIsRefusedBeforeAnySizeCheck)
{
    Texture2D* compressed = Make2D(8, kTexFormatDXT1, 1);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(0u, ValidateTextureReadbackArgs(compressed, 7, 0, 0, 0, 99, 0, 0, kTexFormatRGBA32));
    EXPECT_EQ(std::vector<std::string>{"AsyncGPUReadback - Compressed texture format is not supported"}, log.Messages());
}

TEST_F(AsyncReadback, BufferRangesAreChecked)
{
    GfxBuffer* buffer = MakeBuffer(64);
    GfxBuffer* unnumbered = MakeBuffer(64, 0);
    struct Case
    {
        GfxBuffer* buffer;
        uint32_t size, offset, bytes;
        const char* error;
    };
    const Case cases[] = {
        {buffer, 16, 48, 16, nullptr},
        {buffer, 0, 0, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:0 dst size:0 src size:64"},
        {buffer, 16, 49, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:49 dst size:16 src size:64"},
        {buffer, 8, 0xFFFFFFFCu, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:4294967292 dst size:8 src size:64"},
        {unnumbered, 4, 0, 0, "AsyncGPUReadback - ComputeBufferID is invalid"},
        {nullptr, 4, 0, 0, "AsyncGPUReadback - ComputeBuffer is NULL"},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(c.bytes, ValidateBufferReadbackArgs(c.buffer, c.size, c.offset)) << c.size << " " << c.offset;
        if (c.error != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.error}, log.Messages());
        else
            EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(AsyncReadback, RequestsHandTheDeviceTheirParametersAndFinishAtTheDevicesWord)
{
    Texture2DArray* array = MakeArray(16, 4);
    GfxBuffer* buffer = MakeBuffer(64);
    m_Scope.device.readbackUpdatesToFinish = 2;
    AsyncReadbackRequestData texels;
    texels.Init(ValidateTextureReadbackArgs(array, 0, 1, 4, 2, 3, 2, 2, kTexFormatRGBA32), true);
    EXPECT_EQ(1, texels.RequestTexture(array, 0, 1, 4, 2, 3, 2, 2, kTexFormatRGBA32));
    ASSERT_EQ(1u, m_Scope.device.readbackRequests.size());
    const AsyncReadbackParams params = m_Scope.device.readbackRequests[0];
    EXPECT_EQ(array->GetTextureID(), params.source);
    EXPECT_EQ(texels.GetData(), params.destination);
    EXPECT_EQ(uint32_t(kFormatRGBA8_UNorm), params.graphicsFormat);
    EXPECT_EQ(4u, params.resourceKind) << "a 2D array";
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 2, 4, 3, 2, 0}), (std::vector<uint32_t>{params.x, params.y, params.z, params.width, params.height, params.depth, params.mip}));
    EXPECT_EQ(4u * 3u * 4u, texels.GetLayerSize());
    EXPECT_EQ(1, texels.Update(false));
    EXPECT_EQ(0, texels.Update(false));
    EXPECT_EQ(5, static_cast<const uint8_t*>(texels.GetData())[5]);

    AsyncReadbackRequestData bytes;
    bytes.Init(16, true);
    EXPECT_EQ(1, bytes.RequestBuffer(buffer, 16, 8));
    const AsyncReadbackParams range = m_Scope.device.readbackRequests.back();
    EXPECT_EQ(7u, range.source);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 8, 16, 1, 1, 0}), (std::vector<uint32_t>{range.graphicsFormat, range.resourceKind, range.x, range.width, range.height, range.depth, range.mip}));
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(AsyncReadbackRequestData::kStatusDisposed, bytes.RequestBuffer(buffer, 32, 0));
    EXPECT_EQ(std::vector<std::string>{"AsyncGPUReadback - Not enough space in the destination buffer: 32/16"}, log.Messages());
    bytes.Reset();
    EXPECT_EQ(AsyncReadbackRequestData::kStatusDisposed, bytes.RequestBuffer(buffer, 4, 0));
    EXPECT_EQ("AsyncGPUReadback - Buffer has been disposed", log.Messages().back());
}

TEST_F(AsyncReadback, DisposingARequestInProgressWaitsForItFirst)
{
    Texture2D* texture = Make2D(8, kTexFormatRGBA32, 1);
    m_Scope.device.readbackUpdatesToFinish = 100;
    AsyncReadbackRequestData request;
    request.Init(256, true);
    ASSERT_EQ(1, request.RequestTexture(texture, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32));
    m_Scope.device.ClearLines();
    request.Reset();
    const std::vector<std::string> names = m_Scope.device.GetCallNames();
    ASSERT_EQ((std::vector<std::string>{"UpdateAsyncReadbackData", "DeleteAsyncReadbackData"}), names);
    EXPECT_NE(std::string::npos, LinesOf(m_Scope.device, "UpdateAsyncReadbackData")[0].find("true"));
    // A finished request is deleted without waiting.
    request.Init(256, true);
    ASSERT_EQ(1, request.RequestTexture(texture, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32));
    ASSERT_EQ(0, request.Update(true));
    m_Scope.device.ClearLines();
    request.Reset();
    EXPECT_EQ(std::vector<std::string>{"DeleteAsyncReadbackData"}, m_Scope.device.GetCallNames());
}

TEST_F(AsyncReadback, TheManagerFinishesInOneUpdateAndRecyclesInTheNext)
{
    Texture2D* texture = Make2D(8, kTexFormatRGBA32, 1);
    GfxBuffer* buffer = MakeBuffer(64);
    AsyncReadbackManager manager;
    LogCollector log(LogCollector::kQuietConsole);
    // Refused by validation: nothing enters the lists.
    const AsyncReadbackManager::Request refused = manager.RequestBuffer(buffer, 0, 0);
    EXPECT_EQ(nullptr, refused.record);
    EXPECT_EQ(0u, manager.GetPendingCount());
    EXPECT_EQ(1u, log.Messages().size());

    const AsyncReadbackManager::Request first = manager.RequestTexture(texture, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32);
    ASSERT_NE(nullptr, first.record);
    EXPECT_EQ(1u, manager.GetPendingCount());
    ASSERT_NE(nullptr, AsyncReadbackManager::Resolve(first));
    EXPECT_EQ(1, AsyncReadbackManager::Resolve(first)->GetStatus());
    EXPECT_EQ(MemLabelIdentifier::TempJobAlloc, AsyncReadbackManager::Resolve(first)->GetMemoryLabel());

    manager.Update(); // frame N: finished, still readable
    EXPECT_EQ(0u, manager.GetPendingCount());
    EXPECT_EQ(1u, manager.GetFinishedCount());
    ASSERT_NE(nullptr, AsyncReadbackManager::Resolve(first));
    EXPECT_EQ(0, AsyncReadbackManager::Resolve(first)->GetStatus());
    EXPECT_EQ(9, static_cast<const uint8_t*>(AsyncReadbackManager::Resolve(first)->GetData())[9]);

    manager.Update(); // frame N + 1: recycled, the pair is stale
    EXPECT_EQ(nullptr, AsyncReadbackManager::Resolve(first));
    EXPECT_EQ(1u, manager.GetFreeCount());
    EXPECT_EQ(0u, AsyncReadbackRequestData::GetLiveCount());

    // The free record is reused under a new version.
    const AsyncReadbackManager::Request second = manager.RequestBuffer(buffer, 16, 0);
    EXPECT_EQ(first.record, second.record);
    EXPECT_EQ(first.version + 1, second.version);
    EXPECT_EQ(0u, manager.GetFreeCount());
    EXPECT_TRUE(log.Messages().size() == 1u) << testing::PrintToString(log.Messages());
}

TEST_F(AsyncReadback, ADeviceRefusalFinishesAtTheNextUpdateAndReleaseAllMakesEveryPairStale)
{
    Texture2D* texture = Make2D(8, kTexFormatRGBA32, 1);
    AsyncReadbackManager manager;
    m_Scope.device.readbackSupported = false;
    LogCollector log(LogCollector::kQuietConsole);
    const AsyncReadbackManager::Request refused = manager.RequestTexture(texture, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32);
    EXPECT_EQ(1, log.Count("This GfxDevice does not support asynchronous readback"));
    EXPECT_EQ(1u, manager.GetPendingCount()) << "kept whatever the device answered";
    m_Scope.device.readbackSupported = true;
    m_Scope.device.readbackUpdatesToFinish = 100;
    const AsyncReadbackManager::Request pending = manager.RequestTexture(texture, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32);
    manager.Update();
    EXPECT_EQ(1u, manager.GetFinishedCount());
    EXPECT_EQ(1u, manager.GetPendingCount());
    manager.ReleaseAll();
    EXPECT_EQ(nullptr, AsyncReadbackManager::Resolve(refused));
    EXPECT_EQ(nullptr, AsyncReadbackManager::Resolve(pending));
    EXPECT_EQ(2u, manager.GetFreeCount());
    EXPECT_EQ(0u, AsyncReadbackRequestData::GetLiveCount());
}

TEST_F(AsyncReadback, TheProcessManagerInstallsItsFrameStepAndItsDomainUnloadRelease)
{
    if (GetAsyncReadbackManager() != nullptr)
        DestroyAsyncReadbackManager();
    PlayerLoopCallback& slot = g_PlayerLoopCallbacks[PlayerLoopSystem::EarlyUpdate_UpdateAsyncReadbackManager];
    ASSERT_EQ(nullptr, slot);
    CreateAsyncReadbackManager();
    ASSERT_NE(nullptr, GetAsyncReadbackManager());
    ASSERT_NE(nullptr, slot);
    Texture2D* texture = Make2D(8, kTexFormatRGBA32, 1);
    const AsyncReadbackManager::Request request = GetAsyncReadbackManager()->RequestTexture(texture, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32);
    slot();
    EXPECT_EQ(0, AsyncReadbackManager::Resolve(request)->GetStatus());
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    EXPECT_EQ(nullptr, AsyncReadbackManager::Resolve(request));
    DestroyAsyncReadbackManager();
    EXPECT_EQ(nullptr, GetAsyncReadbackManager());
    EXPECT_EQ(nullptr, slot);
}
}
