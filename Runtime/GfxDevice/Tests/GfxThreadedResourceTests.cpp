#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
GfxDeviceRecorder* s_ResourceRecorder = nullptr;
GfxDevice* MakeResourceRecorder()
{
    s_ResourceRecorder = KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, kGfxRendererMetal);
    s_ResourceRecorder->EnableDynamicVBO();
    return s_ResourceRecorder;
}

// A device made by the engine's creation path in the given mode over a recorder with a dynamic
// vertex buffer of its own.
class ResourceDeviceScope
{
public:
    explicit ResourceDeviceScope(GfxThreadingMode mode)
    {
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, &MakeResourceRecorder);
        SetGfxThreadingMode(mode);
        device = CreateGfxDeviceWithThreadingMode(kGfxRendererMetal, false);
        SetGfxDevice(device);
        recorder = s_ResourceRecorder;
        client = device->IsThreadedClient() ? static_cast<GfxDeviceClient*>(device) : nullptr;
        Sync();
        recorder->ClearLines();
    }
    ~ResourceDeviceScope()
    {
        DestroyGfxDevice();
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    void Sync() { device->Finish(); }
    // The calls without thread hand-overs, Finish and validity queries. Data pointers differ
    // between modes, so they read "P" (their bytes are in the recorder's digests); buffers are
    // numbered in the order this log names them.
    std::vector<std::string> Calls()
    {
        static const std::regex pointer("P[0-9]+");
        static const std::regex buffer("B[0-9]+");
        std::vector<std::string> numbered;
        std::vector<std::string> lines;
        for (const std::string& line : recorder->GetLines())
        {
            if (line.rfind("AcquireThreadOwnership", 0) == 0 || line.rfind("ReleaseThreadOwnership", 0) == 0 ||
                line.rfind("OnRealDeviceThreadChanged", 0) == 0 || line == "Finish()" || line.rfind("IsValidState", 0) == 0)
                continue;
            std::string text = std::regex_replace(line, pointer, "P");
            std::string renumbered;
            auto last = text.cbegin();
            for (auto it = std::sregex_iterator(text.begin(), text.end(), buffer); it != std::sregex_iterator(); ++it)
            {
                const auto found = std::find(numbered.begin(), numbered.end(), it->str());
                const size_t index = size_t(found - numbered.begin());
                if (found == numbered.end())
                    numbered.push_back(it->str());
                renumbered.append(last, text.cbegin() + it->position());
                renumbered += "B" + std::to_string(index);
                last = text.cbegin() + it->position() + it->length();
            }
            renumbered.append(last, text.cend());
            lines.push_back(renumbered);
        }
        return lines;
    }
    GfxDeviceRecorder::StoredState& Stored() { return recorder->stored; }

    GfxDevice* device = nullptr;
    GfxDeviceClient* client = nullptr;
    GfxDeviceRecorder* recorder = nullptr;
};

// Keeps the render thread inside one command until released.
std::atomic<bool> s_ResourceWorkerHeld{false};
struct ResourceWorkerHold
{
    explicit ResourceWorkerHold(GfxDevice& device)
    {
        s_ResourceWorkerHeld = true;
        device.InvokeOnMainAndRenderThread([](GfxDevice&, int32_t flag) {
            if (flag == 1)
                while (s_ResourceWorkerHeld.load())
                    std::this_thread::yield();
        });
    }
    ~ResourceWorkerHold() { s_ResourceWorkerHeld = false; }
};

// A worker without a thread over a recorder, for streams laid out by hand.
struct ResourceLocalWorker
{
    ResourceLocalWorker() : worker(nullptr)
    {
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        worker.SetRealDevice(&recorder);
        stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    }
    ~ResourceLocalWorker() { worker.SetRealDevice(nullptr); }
    void Run()
    {
        WriteGfxCommand(stream, GfxCommand::CommandStreamEnd);
        PublishGfxStream(stream);
        worker.RunCommandLoop(stream);
    }
    GfxDeviceRecorder recorder{kGfxRendererMetal};
    GfxDeviceWorker worker;
    ThreadedStreamBuffer stream{MemLabelIdentifier::GfxThread};
};

std::string Digest(const char* name, const void* data, size_t size)
{
    GfxDeviceRecorder scratch;
    scratch.AddDataDigest(name, data, size);
    return scratch.GetDataDigests()[0];
}

GfxBufferDesc BufferDesc(uint64_t size)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    return desc;
}
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedTextures, CopiedDataIsTakenAtTheCallPointerDataWhenTheUploadRuns)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    std::vector<uint8_t> copied(4096, 0x11);
    std::vector<uint8_t> pointed(4096, 0x22);
    {
        ResourceWorkerHold hold(*scope.device);
        scope.device->UploadTexture2D(7, kTexDim2D, copied.data(), int32_t(copied.size()), 32, 32, GraphicsFormat(4), 1, 0, 0);
        scope.device->UploadTexture2D(8, kTexDim2D, pointed.data(), int32_t(pointed.size()), 32, 32, GraphicsFormat(4), 1, kGfxUploadDataByPointer, 0);
        // Neither upload has run yet: the copy keeps the old bytes, the pointer sees the new ones.
        std::fill(copied.begin(), copied.end(), uint8_t(0x33));
        std::fill(pointed.begin(), pointed.end(), uint8_t(0x44));
    }
    scope.Sync();
    const std::vector<std::string> expected = {Digest("UploadTexture2D", std::vector<uint8_t>(4096, 0x11).data(), 4096),
                                               Digest("UploadTexture2D", std::vector<uint8_t>(4096, 0x44).data(), 4096)};
    EXPECT_EQ(expected, scope.recorder->GetDataDigests());
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(ThreadedTextures, ArrayBlocksAreElementSizeTimesElementsOrSixFacesPerCube)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    std::vector<uint8_t> bytes(8192);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    scope.device->UploadTexture2DArray(3, bytes.data(), 1024, 16, 16, 3, GraphicsFormat(4), 1, 0);
    scope.device->UploadTextureCubeArray(4, bytes.data(), 0, 512, 8, 2, GraphicsFormat(4), 1, 0);
    scope.Sync();
    const std::vector<std::string> expected = {Digest("UploadTexture2DArray", bytes.data(), 3072), Digest("UploadTextureCubeArray", bytes.data(), 6144)};
    EXPECT_EQ(expected, scope.recorder->GetDataDigests());

    // Sizes that do not fit one block are refused on both sides.
    GfxUploadTexture2DArrayPayload huge = {};
    huge.elementSize = 0x80000000u;
    huge.depth = 2;
    huge.hasData = 1;
    EXPECT_EQ(0u, GfxTextureArrayBlockSize(huge));
    GfxUploadTextureCubeArrayPayload cubes = {};
    cubes.elementSize = 0x40000000u;
    cubes.count = 1;
    cubes.hasData = 1;
    EXPECT_EQ(0u, GfxTextureArrayBlockSize(cubes));
    LogCollector log(LogCollector::kQuietConsole);
    scope.device->UploadTexture2DArray(5, bytes.data(), 0x40000000, 16, 16, 8, GraphicsFormat(4), 1, 0);
    scope.Sync();
    EXPECT_EQ(1, log.Count("too large for one upload"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("UploadTexture2DArray"));
}

TEST(ThreadedTextures, SparseTilesWithoutDataSendNoBlockAndCreationAnswersSynchronously)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    const SparseTextureTileSize tile = scope.device->CreateSparseTexture(9, 256, 256, GraphicsFormat(4), 1);
    EXPECT_EQ(1, tile.width);
    EXPECT_EQ(1, tile.height);
    const uint8_t data[16] = {1, 2, 3};
    scope.device->UploadSparseTextureTile(9, 0, 0, 0, data, 0, 64);
    scope.device->UploadSparseTextureTile(9, 1, 0, 0, data, 16, 64);
    scope.Sync();
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("CreateSparseTexture(9, 256, 256, 4, 1)", calls[0]);
    EXPECT_EQ("UploadSparseTextureTile(9, 0, 0, 0, null, 0, 64)", calls[1]);
    EXPECT_EQ("UploadSparseTextureTile(9, 1, 0, 0, P, 16, 64)", calls[2]);
    EXPECT_EQ(Digest("UploadSparseTextureTile", data, 16), scope.recorder->GetDataDigests().back());
}

TEST(ThreadedTextures, WhileTheMainThreadOwnsTheDeviceUploadsAndCopiesWaitInTheStream)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    const uint8_t pixels[64] = {};
    const TextureID doomed = scope.device->CreateTextureID();
    const uint32_t ownershipViolations = scope.recorder->GetOwnershipViolations();
    scope.device->AcquireThreadOwnership();
    scope.device->UploadTexture2D(11, kTexDim2D, pixels, 64, 4, 4, GraphicsFormat(4), 1, 0, 0);
    scope.device->CopyTexture(11, 12);
    GfxTextureParams params;
    scope.device->SetTextureParams(11, params);
    scope.device->RegisterNativeTexture(13, 0x1234, kTexDim2D);
    scope.device->DeleteTexture(doomed);
    // The direct calls ran (deletion after waiting for graphics jobs); the streamed ones wait
    // for the device.
    const std::vector<std::string> direct = {"RegisterNativeTexture(13, 4660, 2)", "SyncAsyncJobs()", "DeleteTexture(" + std::to_string(doomed) + ")"};
    EXPECT_EQ(direct, scope.Calls());
    scope.device->ReleaseThreadOwnership();
    scope.Sync();
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ(0u, calls[3].rfind("UploadTexture2D(11,", 0));
    EXPECT_EQ("CopyTexture(11, 12)", calls[4]);
    EXPECT_EQ(0u, calls[5].rfind("SetTextureParams(11,", 0));
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    EXPECT_EQ(ownershipViolations, scope.recorder->GetOwnershipViolations());
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedBuffers, StagedWritesReachTheBufferAndAnEmptyWriteSendsNothing)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxBuffer* buffer = scope.device->CreateBuffer(BufferDesc(64));
    uint8_t* whole = static_cast<uint8_t*>(scope.device->BeginBufferWrite(buffer, 0, 0));
    ASSERT_NE(nullptr, whole);
    ASSERT_NE(nullptr, buffer->clientStaging);
    EXPECT_EQ(64u, buffer->clientStaging->size) << "offset and size 0 stage the whole buffer";
    scope.device->EndBufferWrite(buffer, 0);
    EXPECT_EQ(nullptr, buffer->clientStaging->block);

    uint8_t* part = static_cast<uint8_t*>(scope.device->BeginBufferWrite(buffer, 16, 8));
    for (int i = 0; i < 8; ++i)
        part[i] = uint8_t(0xA0 + i);
    scope.device->EndBufferWrite(buffer, 8);
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("EndBufferWrite")) << "only the non-empty write reached the device";
    const std::vector<uint8_t>& bytes = static_cast<GfxRecorderBuffer*>(buffer)->bytes;
    EXPECT_EQ(0xA0, bytes[16]);
    EXPECT_EQ(0xA7, bytes[23]);
    EXPECT_EQ(0, bytes[24]);
    scope.device->DeleteBuffer(buffer);
}

TEST(ThreadedBuffers, DeletingDuringAWriteDropsTheWrite)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxBuffer* buffer = scope.device->CreateBuffer(BufferDesc(32));
    ASSERT_NE(nullptr, scope.device->BeginBufferWrite(buffer, 0, 32));
    scope.device->DeleteBuffer(buffer);
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->CountCalls("EndBufferWrite"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("DeleteBuffer"));
}

TEST(ThreadedBuffers, RangesArePackedAndRebuiltInOrder)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxBuffer* buffer = scope.device->CreateBuffer(BufferDesc(64));
    const uint8_t first[4] = {1, 2, 3, 4};
    uint8_t third[12];
    for (int i = 0; i < 12; ++i)
        third[i] = uint8_t(20 + i);
    const GfxBufferUpdateRange ranges[3] = {{0, 4, first}, {8, 0, first}, {16, 12, third}};
    scope.device->UpdateBufferRanges(buffer, ranges, 3, 0, 28);
    scope.device->UpdateBufferRanges(buffer, nullptr, 0, 0, 0);
    scope.Sync();
    const std::vector<std::string> expected = {Digest("UpdateBufferRanges", first, 4), Digest("UpdateBufferRanges", nullptr, 0), Digest("UpdateBufferRanges", third, 12)};
    const std::vector<std::string>& digests = scope.recorder->GetDataDigests();
    ASSERT_LE(3u, digests.size());
    EXPECT_EQ(expected, std::vector<std::string>(digests.begin(), digests.begin() + 3));
    EXPECT_EQ(1u, scope.recorder->CountCalls("UpdateBufferRanges")) << "no ranges: the worker calls nothing";
    const std::vector<uint8_t>& bytes = static_cast<GfxRecorderBuffer*>(buffer)->bytes;
    EXPECT_EQ(4, bytes[3]);
    EXPECT_EQ(31, bytes[27]);
    scope.device->DeleteBuffer(buffer);
}

TEST(ThreadedBuffers, TheWorkerReadsRangesLaidOutByHand)
{
    ResourceLocalWorker local;
    GfxBuffer* buffer = local.recorder.CreateBuffer(BufferDesc(32));
    // Ranges of 4, 0 and 12 bytes: three 8-byte entries, then 16 bytes of data.
    WriteGfxCommand(local.stream, GfxCommand::UpdateBufferRanges);
    const GfxUpdateBufferRangesPayload record = {buffer, 0, 3, 0, 28};
    WriteGfxItem(local.stream, record);
    WriteGfxItem(local.stream, uint64_t(40));
    const uint32_t packed[10] = {0, 4, 8, 0, 16, 12, 0x04030201, 0x14131211, 0x18171615, 0x1C1B1A19};
    WriteGfxBufferData(local.stream, packed, sizeof(packed), false);
    // An end of a write beyond the buffer is refused; the stream stays in step.
    WriteGfxCommand(local.stream, GfxCommand::EndBufferWrite);
    const GfxEndBufferWritePayload outside = {buffer, 24, 16};
    WriteGfxItem(local.stream, outside);
    const uint8_t sixteen[16] = {};
    WriteGfxBufferData(local.stream, sixteen, sizeof(sixteen), false);
    WriteGfxDefaultCommand<&GfxDevice::SetWireframe>(local.stream, GfxCommand::SetWireframe, true);
    local.recorder.ClearLines();
    LogCollector log(LogCollector::kQuietConsole);
    local.Run();

    const std::vector<std::string> digests = local.recorder.GetDataDigests();
    ASSERT_LE(3u, digests.size());
    const uint8_t second[12] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C};
    EXPECT_EQ(Digest("UpdateBufferRanges", packed + 6, 4), digests[0]);
    EXPECT_EQ(Digest("UpdateBufferRanges", nullptr, 0), digests[1]);
    EXPECT_EQ(Digest("UpdateBufferRanges", second, 12), digests[2]);
    EXPECT_EQ(std::vector<std::string>{"Illegal offset/size in BeginBufferWrite()"}, log.MessagesOf({LogTypeError}));
    EXPECT_EQ(1u, local.recorder.CountCalls("EndBufferWrite")) << "only the range update's own mapping";
    EXPECT_EQ(1u, local.recorder.CountCalls("SetWireframe"));
    local.recorder.DeleteBuffer(buffer);
}

TEST(ThreadedBuffers, ConstantBufferWithoutDataSendsSizeZero)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    scope.device->UpdateConstantBuffer(5, nullptr, 64);
    scope.device->UpdateConstantBuffer(6, values, 16);
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"UpdateConstantBuffer(5, null, 0)", "UpdateConstantBuffer(6, P, 16)"}), scope.Calls());
}

TEST(ThreadedBuffers, DrawsCopyTheirArraysAndRunAfterTheDeviceIsBack)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    VertexStreamSource streams[2];
    streams[0].stride = 12;
    DrawBuffersRange ranges[1];
    ranges[0].vertexCount = 3;
    scope.device->AcquireThreadOwnership();
    scope.device->DrawBuffers(nullptr, 2, streams, 2, ranges, 1, nullptr);
    EXPECT_TRUE(scope.Calls().empty());
    scope.device->ReleaseThreadOwnership();
    scope.device->BeforeDrawCall();
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("DrawBuffers"));
    EXPECT_EQ(0u, scope.recorder->CountCalls("BeforeDrawCall"));
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedDynamicVBO, ACommitCarriesOnlyTheCommittedVertices)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    DynamicVBO& vbo = *scope.device->GetExistingDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunkWithIndexStride(20, 100, 2, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(nullptr, chunk.indices);
    for (int i = 0; i < 20 * 100; ++i)
        static_cast<uint8_t*>(chunk.vertices)[i] = uint8_t(i);
    std::vector<uint8_t> expected(static_cast<uint8_t*>(chunk.vertices), static_cast<uint8_t*>(chunk.vertices) + 20 * 40);
    vbo.ReleaseChunk(40, 0);
    vbo.DrawChunk(nullptr, 0, 40, 0, 0);
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"DynamicVBO.GetChunk(20, 40, 2, 0, 0)", "DynamicVBO.ReleaseChunk(40, 0)", "DynamicVBO.DrawChunk(null, 0, 40, 0, 0)"}),
              scope.Calls());
    ASSERT_FALSE(scope.recorder->GetDataDigests().empty());
    EXPECT_EQ(Digest("DynamicVBO.Vertices", expected.data(), expected.size()), scope.recorder->GetDataDigests()[0]);
}

TEST(ThreadedDynamicVBO, ZeroIndicesAreSentOnlyWhenNoneWereRequested)
{
    struct Case
    {
        uint32_t requestedIndices;
        size_t expectedCalls;
    };
    for (const Case& c : {Case{0, 3}, Case{6, 0}})
    {
        SCOPED_TRACE(c.requestedIndices);
        ResourceDeviceScope scope(kGfxThreadingModeThreaded);
        DynamicVBO& vbo = *scope.device->GetExistingDynamicVBO();
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunkWithIndexStride(16, 4, 2, c.requestedIndices, kPrimitiveTriangles, chunk));
        vbo.ReleaseChunk(4, 0);
        vbo.DrawChunk(nullptr, 0, 4, 0, 0);
        scope.Sync();
        EXPECT_EQ(c.expectedCalls, scope.Calls().size());
    }
}

TEST(ThreadedDynamicVBO, ALostDeviceStillConsumesTheChunk)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->SetValidState(false);
    DynamicVBO& vbo = *scope.device->GetExistingDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunkWithIndexStride(32, 300, 2, 600, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertices, 0x5A, 32 * 300);
    std::memset(chunk.indices, 0, 2 * 600);
    vbo.ReleaseChunk(300, 600);
    vbo.DrawChunk(nullptr, 0, 300, 0, 600);
    scope.device->SetWireframe(true);
    scope.Sync();
    EXPECT_EQ(std::vector<std::string>{"SetWireframe(true)"}, scope.Calls());
}

TEST(ThreadedDynamicVBO, CommittingMoreThanRequestedIsRefused)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    DynamicVBO& vbo = *scope.device->GetExistingDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunkWithIndexStride(16, 10, 2, 12, kPrimitiveTriangles, chunk));
    LogCollector log(LogCollector::kQuietConsole);
    vbo.ReleaseChunk(11, 12);
    vbo.DrawChunk(nullptr, 0, 11, 0, 12);
    scope.Sync();
    EXPECT_EQ(1, log.Count("only 10 and 12 were requested"));
    EXPECT_TRUE(scope.Calls().empty());
}

// ---------------------------------------------------------------------------------------------

namespace
{
// One seeded call of the texture, buffer and dynamic vertex buffer operations.
void RandomResourceCall(GfxDevice& device, GfxBuffer* const buffers[2], std::mt19937& random)
{
    static const uint8_t kStatic[512] = {9, 8, 7, 6};
    uint8_t bytes[512];
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    const TextureID texture = TextureID(random() % 8 + 1);
    GfxBuffer* buffer = buffers[random() % 2];
    switch (random() % 15)
    {
        case 0: device.UploadTexture2D(texture, kTexDim2D, bytes, int32_t(random() % 512 + 1), 8, 8, GraphicsFormat(4), 1, 0, 0); break;
        case 1: device.UploadTexture2D(texture, kTexDim2D, kStatic, 512, 8, 8, GraphicsFormat(4), 1, kGfxUploadDataByPointer, 0); break;
        case 2: device.UploadTextureSubData2D(texture, bytes, 256, 0, 1, 2, 8, 8, GraphicsFormat(4), 0); break;
        case 3: device.UploadTexture2DArray(texture, bytes, 128, 4, 4, int32_t(random() % 3 + 1), GraphicsFormat(4), 1, 0); break;
        case 4: device.UploadTextureCubeArray(texture, bytes, 0, 32, 4, int32_t(random() % 2 + 1), GraphicsFormat(4), 1, 0); break;
        case 5: device.CopyTextureRegion(texture, 0, 0, 1, 2, 3, 4, texture + 1, 0, 0, 5, 6); break;
        case 6: device.UpdateBuffer(buffer, bytes, 0); break;
        case 7:
        {
            const GfxBufferUpdateRange ranges[2] = {{uint32_t(random() % 64), uint32_t(random() % 64), bytes}, {128, 16, bytes + 64}};
            device.UpdateBufferRanges(buffer, ranges, int32_t(random() % 2 + 1), 0, 256);
            break;
        }
        case 8:
        {
            const uint64_t offset = random() % 128;
            const uint64_t size = random() % 64 + 1;
            if (uint8_t* target = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, offset, size)))
            {
                std::memcpy(target, bytes, size_t(size));
                device.EndBufferWrite(buffer, size);
            }
            break;
        }
        case 9: device.UpdateConstantBuffer(int32_t(random() % 4), bytes, int32_t(random() % 128 + 1)); break;
        case 10:
        {
            VertexStreamSource streams[1];
            streams[0].buffer = buffer;
            streams[0].stride = 16;
            DrawBuffersRange range;
            range.vertexCount = uint32_t(random() % 100);
            device.DrawBuffers(nullptr, 2, streams, 1, &range, 1, nullptr);
            break;
        }
        case 11:
        case 12:
        {
            DynamicVBO& vbo = *device.GetExistingDynamicVBO();
            DynamicVBOChunk chunk;
            const uint32_t vertices = uint32_t(random() % 64 + 1);
            const uint32_t indices = (random() & 1) != 0 ? vertices : 0;
            if (vbo.GetChunkWithIndexStride(8, vertices, 2, indices, kPrimitiveTriangles, chunk))
            {
                std::memset(chunk.vertices, int(random() & 0xFF), 8 * vertices);
                if (chunk.indices != nullptr)
                    std::memset(chunk.indices, 1, 2 * indices);
                vbo.ReleaseChunk(vertices, indices);
                vbo.DrawChunk(nullptr, 0, vertices, 0, indices);
            }
            break;
        }
        case 13:
        {
            const uint64_t previous[3] = {random(), random(), random()};
            const uint64_t keys[3] = {random(), random(), random()};
            device.SetConstantBuffers(previous, keys, int32_t(random() % 3 + 1), int32_t(random() % 4));
            break;
        }
        case 14: device.SetWireframe((random() & 1) != 0); break;
    }
}
}

TEST(GfxThreadedDifferential, SurfacesTexturesBuffers)
{
    std::vector<std::string> logs[3];
    std::vector<std::string> digests[3];
    std::vector<uint8_t> contents[3];
    const GfxThreadingMode modes[3] = {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded};
    for (int m = 0; m < 3; ++m)
    {
        SCOPED_TRACE(m);
        ResourceDeviceScope scope(modes[m]);
        GfxBuffer* buffers[2] = {scope.device->CreateBuffer(BufferDesc(256)), scope.device->CreateBuffer(BufferDesc(256))};
        std::mt19937 random(118);
        for (int i = 0; i < 3000; ++i)
            RandomResourceCall(*scope.device, buffers, random);
        scope.Sync();
        logs[m] = scope.Calls();
        digests[m] = scope.recorder->GetDataDigests();
        for (GfxBuffer* buffer : buffers)
        {
            const std::vector<uint8_t>& bytes = static_cast<GfxRecorderBuffer*>(buffer)->bytes;
            contents[m].insert(contents[m].end(), bytes.begin(), bytes.end());
            scope.device->DeleteBuffer(buffer);
        }
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    ASSERT_GT(logs[0].size(), 2000u);
    for (int m = 1; m < 3; ++m)
    {
        EXPECT_EQ(logs[0], logs[m]) << "mode " << m;
        EXPECT_EQ(digests[0], digests[m]) << "mode " << m;
        EXPECT_EQ(contents[0], contents[m]) << "mode " << m;
    }
}
