#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/RenderThreadHold.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxClientRenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Jobs/JobSystem.h"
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
    // The calls without thread hand-overs, Finish, validity and back-buffer queries, and the
    // surface creation, destruction and texture-id assignment a client runs itself, and the
    // wrappers of constant-buffer updates from jobs (the updates themselves are listed), and the
    // graphics-job wait (a client waits for its own fences). Data
    // pointers differ between modes, so they read "P" (their bytes are in the recorder's
    // digests); buffers and surfaces are numbered in the order this log names them.
    std::vector<std::string> Calls()
    {
        static const std::regex pointer("P[0-9]+");
        static const std::regex buffer("[BS][0-9]+");
        std::vector<std::string> numbered;
        std::vector<std::string> lines;
        for (const std::string& line : recorder->GetLines())
        {
            if (line.rfind("AcquireThreadOwnership", 0) == 0 || line.rfind("ReleaseThreadOwnership", 0) == 0 ||
                line.rfind("OnRealDeviceThreadChanged", 0) == 0 || line == "Finish()" || line.rfind("IsValidState", 0) == 0 ||
                line.rfind("GetBackBuffer", 0) == 0 || line.rfind("AssignTextureIDToRenderSurface", 0) == 0 || line.rfind("CreateRender", 0) == 0 || line.rfind("DestroyRenderSurface(", 0) == 0 ||
                line.rfind("AllocateConstantBufferUpdateMemory", 0) == 0 || line.rfind("UpdateConstantBuffersFromJob", 0) == 0 ||
                line.rfind("SyncAsyncJobs(", 0) == 0)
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
                renumbered += it->str()[0] + std::to_string(index);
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

using ResourceWorkerHold = gfxtest::RenderThreadHold;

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
    // The direct calls ran (the graphics-job wait is the client's own); the streamed ones wait
    // for the device.
    const std::vector<std::string> direct = {"RegisterNativeTexture(13, 4660, 2)", "DeleteTexture(" + std::to_string(doomed) + ")"};
    EXPECT_EQ(direct, scope.Calls());
    scope.device->ReleaseThreadOwnership();
    scope.Sync();
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ(0u, calls[2].rfind("UploadTexture2D(11,", 0));
    EXPECT_EQ("CopyTexture(11, 12)", calls[3]);
    EXPECT_EQ(0u, calls[4].rfind("SetTextureParams(11,", 0));
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    EXPECT_EQ(ownershipViolations, scope.recorder->GetOwnershipViolations());
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedTextures, AnUploadOrCopyInsideARecordingMakesTheListOneShot)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    const uint8_t bytes[64] = {};
    const std::vector<std::pair<const char*, std::function<void(GfxDevice&)>>> cases = {
        {"UploadTexture2D", [&](GfxDevice& device) { device.UploadTexture2D(7, kTexDim2D, bytes, 64, 4, 4, GraphicsFormat(4), 1, 0, 0); }},
        {"UploadTextureSubData2D", [&](GfxDevice& device) { device.UploadTextureSubData2D(7, bytes, 64, 0, 0, 0, 4, 4, GraphicsFormat(4), 0); }},
        {"UploadTextureCube", [&](GfxDevice& device) { device.UploadTextureCube(7, bytes, 60, 10, 1, GraphicsFormat(4), 1, 0); }},
        {"UploadTexture3D", [&](GfxDevice& device) { device.UploadTexture3D(7, bytes, 64, 2, 2, 4, GraphicsFormat(4), 1, 0); }},
        {"UploadTexture2DArray", [&](GfxDevice& device) { device.UploadTexture2DArray(7, bytes, 16, 2, 2, 4, GraphicsFormat(4), 1, 0); }},
        {"UploadTextureCubeArray", [&](GfxDevice& device) { device.UploadTextureCubeArray(7, bytes, 48, 4, 1, 2, GraphicsFormat(4), 1, 0); }},
        {"UploadSparseTextureTile", [&](GfxDevice& device) { device.UploadSparseTextureTile(7, 0, 0, 0, bytes, 64, 16); }},
        {"CopyTexture", [&](GfxDevice& device) { device.CopyTexture(7, 8); }},
        {"CopyTextureElement", [&](GfxDevice& device) { device.CopyTextureElement(7, 0, 0, 1, 8, 0, 0, 1); }},
        {"CopyTextureRegion", [&](GfxDevice& device) { device.CopyTextureRegion(7, 0, 0, 1, 0, 0, 0, 4, 4, 1, 8, 0, 0, 1, 0, 0, 0); }},
    };
    for (const auto& [name, call] : cases)
    {
        scope.recorder->ClearLines();
        ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
        call(*scope.device);
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(scope.client->EndRecordingDisplayList(list, nullptr)) << name << ": a replay would run it again";
        EXPECT_EQ(nullptr, list) << name;
        scope.Sync();
        EXPECT_EQ(1u, scope.recorder->CountCalls(name)) << name << ": the recording ran once";
    }
}

TEST(ThreadedTextures, CreatingASparseTextureInsideARecordingIsRefused)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    LogCollector log(LogCollector::kQuietConsole);
    // The render thread would never answer: the command would wait in the list.
    const SparseTextureTileSize size = scope.device->CreateSparseTexture(7, 256, 256, GraphicsFormat(4), 1);
    EXPECT_EQ(1, size.width);
    EXPECT_EQ(1, size.height);
    EXPECT_EQ(1, log.Count("CreateSparseTexture can't be called while a display list is recorded"));
    GfxDisplayList* list = nullptr;
    scope.client->EndRecordingDisplayList(list, nullptr);
    if (list != nullptr)
        list->Release();
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->CountCalls("CreateSparseTexture"));
}

TEST(ThreadedTextures, GenerateMipsReachesTheRealSurface)
{
    const GfxThreadingMode modes[2] = {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded};
    for (GfxThreadingMode mode : modes)
    {
        ResourceDeviceScope scope(mode);
        RenderSurfaceBase* record = scope.device->AllocRenderSurface(true);
        scope.Sync();
        {
            std::optional<ResourceWorkerHold> hold;
            if (mode == kGfxThreadingModeThreaded)
                hold.emplace(*scope.device);
            scope.device->GenerateMips(record);
            if (hold)
                EXPECT_EQ(0u, scope.recorder->CountCalls("GenerateMips")) << "carried in the stream";
        }
        scope.Sync();
        EXPECT_EQ(1u, scope.recorder->CountCalls("GenerateMips"));
        EXPECT_EQ(0u, scope.recorder->GetClientSurfaceLeaks());
        scope.device->DeallocRenderSurface(record);
    }
}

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

namespace
{
// Bytes of a record laid out by hand, at the record's alignment.
template<size_t N>
struct alignas(8) HandRecord
{
    uint8_t bytes[N] = {};
    template<typename T>
    void Put(size_t offset, T value) { std::memcpy(bytes + offset, &value, sizeof(T)); }
};

template<typename T>
T ReadAt(const dynamic_array<uint8_t>& data, size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= data.size())
        std::memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}
}

// The client lays the two payloads out as their records: SetBindingIds as {three ids, a free
// slot, a pointer} on 8 bytes, DrawBuffers as {index buffer, topology, stream count, range count,
// a free slot, declaration}, then the stream and range records. The free slots carry the tag and
// the index stride, which the replay hands to the device.
TEST(ThreadedPayloads, BindingIdsAndBufferDrawsAreWrittenAsTheirRecords)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxBufferDesc indexDesc = BufferDesc(64);
    indexDesc.target = GfxBufferDesc::kGfxBufferTargetIndex;
    indexDesc.stride = 2;
    GfxBuffer* indices = scope.device->CreateBuffer(indexDesc);
    GfxBuffer* vertices = scope.device->CreateBuffer(BufferDesc(256));
    static int s_BindingData = 0;
    VertexDeclaration declaration{VertexChannelsInfo{}};
    VertexStreamSource streams[2];
    streams[0] = {vertices, 12};
    streams[1] = {vertices, 20};
    DrawBuffersRange range;
    range.topology = kPrimitiveLines;
    range.firstIndexByte = 8;
    range.indexCount = 6;
    range.baseVertex = 1;
    range.vertexCount = 5;

    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    scope.device->SetBindingIds(7, 8, 9, 3, &s_BindingData);
    scope.device->DrawBuffers(indices, 4, streams, 2, &range, 1, &declaration);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, nullptr));
    const dynamic_array<uint8_t>& data = static_cast<ThreadedDisplayList*>(list)->GetData();

    ASSERT_EQ(32u + 8 + 32 + 32 + 32 + 4, data.size());
    EXPECT_EQ(10042, ReadAt<int32_t>(data, 0));
    EXPECT_EQ(7, ReadAt<int32_t>(data, 8));
    EXPECT_EQ(8, ReadAt<int32_t>(data, 12));
    EXPECT_EQ(9, ReadAt<int32_t>(data, 16));
    EXPECT_EQ(3, ReadAt<int32_t>(data, 20)) << "the tag, in the record's free slot";
    EXPECT_EQ(static_cast<const void*>(&s_BindingData), ReadAt<const void*>(data, 24));

    EXPECT_EQ(10131, ReadAt<int32_t>(data, 32));
    EXPECT_EQ(indices, ReadAt<GfxBuffer*>(data, 40));
    EXPECT_EQ(int32_t(kPrimitiveLines), ReadAt<int32_t>(data, 48)) << "the topology";
    EXPECT_EQ(2, ReadAt<int32_t>(data, 52));
    EXPECT_EQ(1, ReadAt<int32_t>(data, 56));
    EXPECT_EQ(4u, ReadAt<uint32_t>(data, 60)) << "the index stride, in the record's free slot";
    EXPECT_EQ(&declaration, ReadAt<VertexDeclaration*>(data, 64));
    EXPECT_EQ(vertices, ReadAt<GfxBuffer*>(data, 72));
    EXPECT_EQ(12u, ReadAt<uint32_t>(data, 80));
    EXPECT_EQ(vertices, ReadAt<GfxBuffer*>(data, 88));
    EXPECT_EQ(20u, ReadAt<uint32_t>(data, 96));
    const uint32_t rangeWords[8] = {uint32_t(kPrimitiveLines), 8, 6, 1, 0, 5, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(rangeWords[i], ReadAt<uint32_t>(data, 104 + 4 * i)) << i;
    EXPECT_EQ(int32_t(GfxCommand::DisplayListEnd), ReadAt<int32_t>(data, 136));

    // Ending the recording ran it once.
    scope.Sync();
    const std::vector<std::string>& lines = scope.recorder->GetLines();
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("SetBindingIds(7, 8, 9, 3, ", 0) == 0; }));
    ASSERT_EQ(1u, scope.recorder->draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = scope.recorder->draws[0];
    EXPECT_EQ(indices, draw.indexBuffer);
    EXPECT_EQ(4u, draw.indexStride);
    ASSERT_EQ(2u, draw.streams.size());
    EXPECT_EQ(20u, draw.streams[1].stride);
    ASSERT_EQ(1u, draw.ranges.size());
    EXPECT_EQ(6u, draw.ranges[0].indexCount);
    EXPECT_EQ(&declaration, draw.declaration);
    list->Release();
    scope.device->DeleteBuffer(indices);
    scope.device->DeleteBuffer(vertices);
}

// Records laid out by hand with their free slots clear: the ids and the pointer reach the device
// with tag 0, an indexed draw takes its index buffer's own stride and one without an index buffer
// stride 0.
TEST(ThreadedPayloads, TheWorkerReadsRecordsLaidOutByHand)
{
    ResourceLocalWorker local;
    GfxBufferDesc indexDesc = BufferDesc(64);
    indexDesc.target = GfxBufferDesc::kGfxBufferTargetIndex;
    indexDesc.stride = 4;
    GfxBuffer* indices = local.recorder.CreateBuffer(indexDesc);
    local.recorder.ClearLines();
    static int s_BindingData = 0;

    WriteGfxCommand(local.stream, GfxCommand::SetBindingIds);
    HandRecord<24> ids;
    ids.Put(0, int32_t(21));
    ids.Put(4, int32_t(-1));
    ids.Put(8, int32_t(23));
    ids.Put(16, static_cast<const void*>(&s_BindingData));
    WriteGfxItem(local.stream, ids);
    for (GfxBuffer* indexBuffer : {indices, static_cast<GfxBuffer*>(nullptr)})
    {
        WriteGfxCommand(local.stream, GfxCommand::DrawBuffers);
        HandRecord<32> draw;
        draw.Put(0, indexBuffer);
        draw.Put(8, int32_t(kPrimitiveTriangles));
        draw.Put(12, int32_t(0));
        draw.Put(16, int32_t(1));
        WriteGfxItem(local.stream, draw);
        HandRecord<32> range;
        range.Put(8, uint32_t(3));
        WriteGfxItem(local.stream, range);
    }
    local.Run();

    const std::vector<std::string>& lines = local.recorder.GetLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].rfind("SetBindingIds(21, -1, 23, 0, ", 0)) << lines[0];
    ASSERT_EQ(2u, local.recorder.draws.size());
    EXPECT_EQ(4u, local.recorder.draws[0].indexStride);
    EXPECT_EQ(3u, local.recorder.draws[0].ranges.at(0).indexCount);
    EXPECT_EQ(nullptr, local.recorder.draws[1].indexBuffer);
    EXPECT_EQ(0u, local.recorder.draws[1].indexStride);
    local.recorder.DeleteBuffer(indices);
}

namespace
{
struct ConstantBufferJob
{
    std::vector<void*>* blocks;
    std::vector<int32_t>* sizes;
};

void FillConstantBufferBlocks(void* user)
{
    ConstantBufferJob& job = *static_cast<ConstantBufferJob*>(user);
    // Late enough that a render thread not waiting for the fence would read unfilled blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (size_t i = 0; i < job.blocks->size(); ++i)
        std::memset((*job.blocks)[i], int(i & 0xFF), size_t((*job.sizes)[i]));
}
}

TEST(ThreadedBuffers, ConstantBuffersFromAJobWaitForItsFenceAndArriveInOrder)
{
    const bool ownQueue = !IsJobQueueCreated();
    if (ownQueue)
        CreateJobQueue("Job", "Worker", 1);
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    // More entries than one command carries: the updates still arrive in order, after the job.
    constexpr int32_t kCount = 300;
    std::vector<void*> blocks(kCount);
    std::vector<int32_t> sizes(kCount);
    std::vector<int32_t> ids(kCount);
    for (int32_t i = 0; i < kCount; ++i)
    {
        sizes[size_t(i)] = 16 * (1 + i % 3);
        ids[size_t(i)] = 1000 + i;
    }
    scope.device->AllocateConstantBufferUpdateMemory(blocks.data(), sizes.data(), kCount);
    ConstantBufferJob job = {&blocks, &sizes};
    JobGroupHandle fence;
    ScheduleJob(fence, &FillConstantBufferBlocks, &job);
    scope.device->UpdateConstantBuffersFromJob(fence, blocks.data(), ids.data(), sizes.data(), kCount);
    EXPECT_FALSE(fence.IsValid()) << "the command owns the fence";
    scope.Sync();

    std::vector<std::string> calls;
    std::vector<std::string> digests;
    for (int32_t i = 0; i < kCount; ++i)
    {
        calls.push_back("UpdateConstantBuffer(" + std::to_string(ids[size_t(i)]) + ", P, " + std::to_string(sizes[size_t(i)]) + ")");
        const std::vector<uint8_t> filled(size_t(sizes[size_t(i)]), uint8_t(i & 0xFF));
        digests.push_back(Digest("UpdateConstantBuffer", filled.data(), filled.size()));
    }
    EXPECT_EQ(calls, scope.Calls());
    EXPECT_EQ(digests, scope.recorder->GetDataDigests());
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    if (ownQueue)
        DestroyJobQueue();
}

TEST(ThreadedBuffers, ADrawItemBatchTravelsAsACopy)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxDrawItemBatch batch;
    for (size_t i = 0; i < 8; ++i)
        batch.words[i] = 0x0101010101010101ull * (i + 1);
    const GfxDrawItemBatch sent = batch;
    {
        ResourceWorkerHold hold(*scope.device);
        scope.device->DrawItemBatch(&batch);
        scope.device->DrawItemBatch(nullptr);
        batch.words[3] = 0;
    }
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{Digest("DrawItemBatch", &sent, sizeof(sent))}), scope.recorder->GetDataDigests()) << "a null batch sends nothing";
    EXPECT_EQ(1u, scope.recorder->CountCalls("DrawItemBatch"));
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedDynamicVBO, ACommitCarriesOnlyTheCommittedVertices)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    DynamicVBO& vbo = *GetDynamicVBO(*scope.device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunkWithIndexStride(20, 100, 2, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(nullptr, chunk.indices);
    for (int i = 0; i < 20 * 100; ++i)
        static_cast<uint8_t*>(chunk.vertices)[i] = uint8_t(i);
    std::vector<uint8_t> expected(static_cast<uint8_t*>(chunk.vertices), static_cast<uint8_t*>(chunk.vertices) + 20 * 40);
    vbo.ReleaseChunk(40, 0);
    vbo.DrawChunk(nullptr);
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"DynamicVBO.GetChunk(20, 40, 2, 0, 0)", "DynamicVBO.ReleaseChunk(40, 0)", "DynamicVBO.DrawChunk(null)"}),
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
        DynamicVBO& vbo = *GetDynamicVBO(*scope.device);
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunkWithIndexStride(16, 4, 2, c.requestedIndices, kPrimitiveTriangles, chunk));
        vbo.ReleaseChunk(4, 0);
        vbo.DrawChunk(nullptr);
        scope.Sync();
        EXPECT_EQ(c.expectedCalls, scope.Calls().size());
    }
}

TEST(ThreadedDynamicVBO, ALostDeviceStillConsumesTheChunk)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->SetValidState(false);
    DynamicVBO& vbo = *GetDynamicVBO(*scope.device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunkWithIndexStride(32, 300, 2, 600, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertices, 0x5A, 32 * 300);
    std::memset(chunk.indices, 0, 2 * 600);
    vbo.ReleaseChunk(300, 600);
    vbo.DrawChunk(nullptr);
    scope.device->SetWireframe(true);
    scope.Sync();
    EXPECT_EQ(std::vector<std::string>{"SetWireframe(true)"}, scope.Calls());
}

TEST(ThreadedDynamicVBO, CommittingMoreThanRequestedIsRefused)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    DynamicVBO& vbo = *GetDynamicVBO(*scope.device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunkWithIndexStride(16, 10, 2, 12, kPrimitiveTriangles, chunk));
    LogCollector log(LogCollector::kQuietConsole);
    vbo.ReleaseChunk(11, 12);
    vbo.DrawChunk(nullptr);
    scope.Sync();
    EXPECT_EQ(1, log.Count("only 10 and 12 were requested"));
    EXPECT_TRUE(scope.Calls().empty());
}

// ---------------------------------------------------------------------------------------------

namespace
{
GfxClientRenderSurface* AllocRecord(GfxDevice& device, bool color, uint16_t width, uint16_t height)
{
    GfxClientRenderSurface* record = AsGfxClientSurface(device.AllocRenderSurface(color));
    if (record != nullptr)
    {
        record->width = record->scaledWidth = width;
        record->height = record->scaledHeight = height;
    }
    return record;
}

// Native render passes on for the scope.
struct NativeRenderPassesScope
{
    NativeRenderPassesScope() : previous(GetGraphicsCaps().hasNativeRenderPasses) { GetGraphicsCaps().hasNativeRenderPasses = true; }
    ~NativeRenderPassesScope() { GetGraphicsCaps().hasNativeRenderPasses = previous; }
    bool previous;
};

// One sub-pass writing the given colour attachments, depth at depthIndex.
RenderPassSetup OneSubPass(std::initializer_list<RenderSurfaceBase*> surfaces, std::initializer_list<int32_t> colors, int32_t depthIndex)
{
    RenderPassSetup pass;
    for (RenderSurfaceBase* surface : surfaces)
    {
        RenderPassAttachment attachment;
        attachment.surface = surface;
        pass.attachments.push_back(attachment);
    }
    RenderSubPass subPass;
    for (int32_t index : colors)
        subPass.colorAttachments.push_back(index);
    pass.subPasses.push_back(subPass);
    pass.depthAttachment = depthIndex;
    return pass;
}
}

TEST(ThreadedSurfaces, ARecordGetsItsRealSurfaceWhenTheWorkerAllocatesIt)
{
    {
        ResourceDeviceScope scope(kGfxThreadingModeThreaded);
        EXPECT_EQ(sizeof(GfxClientRenderSurface), scope.device->GetRenderSurfaceStructSize(true));
        GfxClientRenderSurface* record = nullptr;
        {
            ResourceWorkerHold hold(*scope.device);
            record = AsGfxClientSurface(scope.device->AllocRenderSurface(true));
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(nullptr, record->GetReal());
        }
        EXPECT_EQ(1, record->samples);
        EXPECT_EQ(1, record->mipCount);
        EXPECT_EQ(kTexDim2D, record->dimension);
        EXPECT_TRUE(record->colorSurface);
        EXPECT_FALSE(record->backBuffer);
        scope.Sync();
        RenderSurfaceBase* real = record->GetReal();
        ASSERT_NE(nullptr, real);
        EXPECT_FALSE(real->clientSurface);
        EXPECT_EQ(real, GetRealRenderSurface(record));
        scope.device->DeallocRenderSurface(record);
        scope.Sync();
        const std::vector<std::string> expected = {"AllocRenderSurface(true)", "GetRenderSurfaceStructSize(true)", "DeallocRenderSurface(S)"};
        std::vector<std::string> calls = scope.Calls();
        for (std::string& call : calls)
            call = std::regex_replace(call, std::regex("S[0-9]+"), "S");
        EXPECT_EQ(expected, calls);
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    ResourceDeviceScope scope(kGfxThreadingModeNonThreadedClient);
    GfxClientRenderSurface* record = AsGfxClientSurface(scope.device->AllocRenderSurface(false));
    ASSERT_NE(nullptr, record);
    EXPECT_NE(nullptr, record->GetReal()) << "without recording the real surface is there at once";
    scope.device->DeallocRenderSurface(record);
}

TEST(ThreadedSurfaces, AllocatingInsideARecordingMakesTheListOneShot)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    GfxClientRenderSurface* record = AsGfxClientSurface(scope.device->AllocRenderSurface(true));
    GfxDisplayList* list = nullptr;
    EXPECT_FALSE(scope.client->EndRecordingDisplayList(list, nullptr)) << "a replay would allocate again";
    EXPECT_EQ(nullptr, list);
    scope.Sync();
    ASSERT_NE(nullptr, record);
    EXPECT_NE(nullptr, record->GetReal()) << "the recording ran once";
    scope.device->DeallocRenderSurface(record);
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("AllocRenderSurface"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("DeallocRenderSurface"));
}

TEST(ThreadedSurfaces, CreationOnTheRenderThreadCopiesTheFieldsAndMarksAFailure)
{
    const bool failures[2] = {false, true};
    for (bool fail : failures)
    {
        SCOPED_TRACE(fail);
        ResourceDeviceScope scope(kGfxThreadingModeThreaded);
        scope.recorder->SetFailPlatformSurfaceCreation(fail);
        RenderSurfaceHandle color = scope.device->CreateRenderColorSurface(21, 96, 48, 1, 1, kTexDim2D, GraphicsFormat(4), 0);
        RenderSurfaceHandle depth = scope.device->CreateRenderDepthSurface(22, 96, 48, 1, 1, kTexDim2D, GraphicsFormat(4), 0);
        ASSERT_NE(nullptr, AsGfxClientSurface(color.object)) << "the caller got a record at once";
        scope.Sync();
        for (RenderSurfaceBase* surface : {color.object, depth.object})
        {
            const RenderSurfaceBase* real = GetRealRenderSurface(surface);
            ASSERT_NE(nullptr, real);
            EXPECT_EQ(fail, (LoadRenderSurfaceFlags(*surface) & RenderSurfaceBase::kDisplaySurface) != 0);
            EXPECT_EQ(fail, (LoadRenderSurfaceFlags(*real) & RenderSurfaceBase::kDisplaySurface) != 0);
            EXPECT_EQ(96, real->width);
            EXPECT_EQ(48, real->height);
            EXPECT_EQ(surface->textureID, real->textureID);
            EXPECT_FALSE(real->clientSurface);
        }
        scope.device->DestroyRenderSurface(color);
        scope.device->DestroyRenderSurface(depth);
        scope.Sync();
        EXPECT_EQ(2u, scope.recorder->CountCalls("DeallocRenderSurface"));
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
}

TEST(ThreadedSurfaces, ActiveTargetWidthFollowsTheDynamicScale)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxClientRenderSurface* color = AllocRecord(*scope.device, true, 101, 33);
    GfxClientRenderSurface* depth = AllocRecord(*scope.device, false, 101, 33);
    scope.device->SetRenderTargets(color, depth);
    GetScalableBufferManager().SetScaleFactorsForTesting(0.5f, 0.5f);
    EXPECT_EQ(101, scope.device->GetActiveRenderTargetWidth());
    color->flags = RenderSurfaceBase::kDynamicallyScalable;
    EXPECT_EQ(51, scope.device->GetActiveRenderTargetWidth());
    EXPECT_EQ(17, scope.device->GetActiveRenderTargetHeight());
    GetScalableBufferManager().SetScaleFactorsForTesting(1.0f, 1.0f);
    // A record without its own width answers with its real surface's.
    color->flags = 0;
    color->width = 0;
    scope.Sync();
    color->GetReal()->width = 77;
    EXPECT_EQ(77, scope.device->GetActiveRenderTargetWidth());
    EXPECT_FALSE(scope.device->IsActiveRenderTargetBackBuffer());
    scope.device->DeallocRenderSurface(color);
    scope.device->DeallocRenderSurface(depth);
    EXPECT_EQ(0, scope.device->GetActiveRenderTargetWidth()) << "a freed surface leaves the mirror";
}

TEST(ThreadedSurfaces, InsideAPassTheSubPassAnswersAndAnIndexBeyondItsColoursIsNull)
{
    NativeRenderPassesScope native;
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxClientRenderSurface* targets[3] = {AllocRecord(*scope.device, true, 8, 8), AllocRecord(*scope.device, true, 8, 8), AllocRecord(*scope.device, false, 8, 8)};
    RenderTargetSetup setup;
    setup.colorCount = 2;
    setup.color[0] = targets[0];
    setup.color[1] = targets[1];
    setup.depth = targets[2];
    scope.device->SetRenderTargets(setup);
    GfxClientRenderSurface* attachment = AllocRecord(*scope.device, true, 8, 8);
    ASSERT_TRUE(scope.device->BeginRenderPassCommon(OneSubPass({targets[2], attachment}, {1}, 0)));
    EXPECT_EQ(1, scope.device->GetActiveRenderTargetCount());
    EXPECT_EQ(attachment, scope.device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(nullptr, scope.device->GetActiveRenderColorSurface(1)) << "the mirror's second surface is not the pass's";
    EXPECT_EQ(targets[2], scope.device->GetActiveRenderDepthSurface());
    EXPECT_EQ(8, scope.device->GetActiveRenderTargetWidth());
    scope.device->EndRenderPassCommon();
    EXPECT_EQ(2, scope.device->GetActiveRenderTargetCount());
    EXPECT_EQ(targets[1], scope.device->GetActiveRenderColorSurface(1));
    scope.Sync();
    // The pass reached the real device with the real surfaces.
    const RenderPassSetup& pass = scope.recorder->GetRenderPass();
    ASSERT_EQ(2u, pass.attachments.size());
    EXPECT_EQ(targets[2]->GetReal(), pass.attachments[0].surface);
    EXPECT_EQ(attachment->GetReal(), pass.attachments[1].surface);
    EXPECT_EQ(1u, scope.recorder->CountCalls("BeginRenderPass"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("EndRenderPass"));
    for (GfxClientRenderSurface* surface : {targets[0], targets[1], targets[2], attachment})
        scope.device->DeallocRenderSurface(surface);
}

TEST(ThreadedSurfaces, DiscardingANullSurfaceDoesNothing)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    RenderSurfaceHandle none;
    scope.device->DiscardContents(none);
    GfxClientRenderSurface* record = AllocRecord(*scope.device, true, 4, 4);
    record->usage = GfxClientRenderSurface::kUsageDrawn;
    RenderSurfaceHandle handle;
    handle.object = record;
    scope.device->DiscardContents(handle);
    EXPECT_EQ(0u, record->usage);
    EXPECT_EQ(kRenderBufferLoadDontCare, record->loadAction);
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("DiscardContents")) << "only the real surface was discarded";
    scope.device->DeallocRenderSurface(record);
}

TEST(ThreadedSurfaces, AliasingCopiesTheFieldsOnTheMainThreadBeforeTheWorkerRuns)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxClientRenderSurface* source = AllocRecord(*scope.device, true, 33, 17);
    source->textureID = 5;
    source->value = 9;
    scope.Sync();
    GfxClientRenderSurface* target = nullptr;
    {
        ResourceWorkerHold hold(*scope.device);
        target = AsGfxClientSurface(scope.device->AllocRenderSurface(true));
        ASSERT_NE(nullptr, target);
        scope.device->AliasRenderSurfacePlatform(target, source);
        EXPECT_EQ(33, target->width);
        EXPECT_EQ(5u, target->textureID);
        EXPECT_EQ(9u, target->value);
        EXPECT_TRUE(target->clientSurface);
        EXPECT_EQ(nullptr, target->GetReal()) << "the real surface pointer is not copied";
    }
    scope.Sync();
    ASSERT_NE(nullptr, target->GetReal());
    EXPECT_NE(source->GetReal(), target->GetReal());
    EXPECT_EQ(1u, scope.recorder->CountCalls("AliasRenderSurfacePlatform"));
    scope.device->DeallocRenderSurface(target);
    scope.device->DeallocRenderSurface(source);
}

TEST(ThreadedSurfaces, AProxyWrapsARealSurfaceAndSendsNoCommand)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxClientRenderSurface* wrapped = AllocRecord(*scope.device, true, 24, 12);
    GfxClientRenderSurface* depth = AllocRecord(*scope.device, false, 24, 12);
    scope.Sync();
    RenderSurfaceBase* real = wrapped->GetReal();
    real->width = 24;
    real->height = 12;
    RenderSurfaceBase* proxy = scope.device->CreateProxyRenderSurface();
    ASSERT_NE(nullptr, AsGfxClientSurface(proxy));
    EXPECT_EQ(nullptr, GetRealRenderSurface(proxy));
    AsGfxClientSurface(proxy)->usage = GfxClientRenderSurface::kUsageDrawn;
    scope.recorder->ClearLines();
    scope.device->AssignProxyRenderSurface(&proxy, real);
    EXPECT_EQ(real, GetRealRenderSurface(proxy));
    EXPECT_EQ(24, proxy->width);
    EXPECT_TRUE(proxy->clientSurface);
    EXPECT_EQ(0u, AsGfxClientSurface(proxy)->usage);
    scope.device->SetRenderTargets(proxy, depth);
    scope.Sync();
    EXPECT_EQ(real, scope.recorder->ActiveSetup().color[0]);
    EXPECT_EQ((std::vector<std::string>{"SetRenderTargets({S0 depth S1 mip 0 face -1 slice 0})"}), scope.Calls());
    scope.device->SetRenderTargets(wrapped, depth);
    scope.device->ReleaseProxyRenderSurface(&proxy);
    EXPECT_EQ(nullptr, proxy);
    scope.device->DeallocRenderSurface(wrapped);
    scope.device->DeallocRenderSurface(depth);
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedTargets, MismatchedColourAndDepthSizesAreReportedAndBothBound)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxClientRenderSurface* color = AllocRecord(*scope.device, true, 256, 256);
    GfxClientRenderSurface* depth = AllocRecord(*scope.device, false, 512, 512);
    {
        LogCollector log(LogCollector::kQuietConsole);
        scope.device->SetRenderTargets(color, depth);
        EXPECT_EQ(1, log.Count("Dimensions of color surface does not match dimensions of depth surface"));
        scope.Sync();
    }
    EXPECT_EQ(color->GetReal(), scope.recorder->ActiveSetup().color[0]);
    EXPECT_EQ(depth->GetReal(), scope.recorder->ActiveSetup().depth);
    LogCollector log(LogCollector::kQuietConsole);
    scope.device->SetRenderTargets(scope.device->GetBackBufferColorSurface(), depth);
    EXPECT_EQ(0, log.Count("Dimensions of color surface"));
    scope.device->DeallocRenderSurface(color);
    scope.device->DeallocRenderSurface(depth);
}

TEST(ThreadedTargets, UsageMarksFollowClearsDrawsAndUnbindingWhileGathering)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxClientRenderSurface* first = AllocRecord(*scope.device, true, 16, 16);
    GfxClientRenderSurface* second = AllocRecord(*scope.device, true, 16, 16);
    GfxClientRenderSurface* depth = AllocRecord(*scope.device, false, 16, 16);
    RenderTargetSetup two;
    two.colorCount = 2;
    two.color[0] = first;
    two.color[1] = second;
    two.depth = depth;
    const float black[4] = {};
    scope.device->BeginFrameStats();
    scope.device->SetRenderTargets(two);
    scope.device->Clear(kGfxClearStencil, black, 1.0f, 0);
    EXPECT_EQ(0u, first->usage) << "a stencil clear touches only the depth surface";
    EXPECT_EQ(1u, depth->usage);
    scope.device->BeforeDrawCall();
    EXPECT_EQ(2u, first->usage);
    EXPECT_EQ(2u, second->usage);
    // From two colour targets to one: the second was drawn into, so it is left after use.
    scope.device->SetRenderTargets(first, depth);
    EXPECT_EQ(3u, second->usage);
    EXPECT_EQ(2u, first->usage);
    // An untouched second surface stays untouched.
    scope.device->SetRenderTargets(two);
    scope.device->MarkActiveSurfacesNotCleared();
    EXPECT_EQ(0u, second->usage);
    scope.device->SetRenderTargets(first, depth);
    EXPECT_EQ(0u, second->usage);
    scope.device->EndFrameStats();
    scope.device->BeforeDrawCall();
    scope.device->Clear(kGfxClearColor, black, 1.0f, 0);
    EXPECT_EQ(0u, first->usage) << "nothing is marked once gathering ended";
    for (GfxClientRenderSurface* surface : {first, second, depth})
        scope.device->DeallocRenderSurface(surface);
}

TEST(ThreadedImmediateAndPixels, ImmediateEndMarksTheActiveSurfacesDrawnBeforeItRecords)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->shaderActive = true;
    GfxClientRenderSurface* color = AllocRecord(*scope.device, true, 8, 8);
    GfxClientRenderSurface* depth = AllocRecord(*scope.device, false, 8, 8);
    scope.device->BeginFrameStats();
    scope.device->SetRenderTargets(color, depth);
    {
        ResourceWorkerHold hold(*scope.device);
        scope.device->ImmediateBegin(kPrimitiveTriangles, 0);
        EXPECT_EQ(0u, color->usage);
        scope.device->ImmediateEnd();
        EXPECT_EQ(2u, color->usage) << "marked on the main thread, before the render thread ran the end";
        EXPECT_EQ(2u, depth->usage);
        EXPECT_EQ(0u, scope.recorder->CountCalls("ImmediateEnd"));
    }
    scope.device->EndFrameStats();
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("ImmediateEnd"));
    for (GfxClientRenderSurface* surface : {color, depth})
        scope.device->DeallocRenderSurface(surface);
}

TEST(ThreadedImmediateAndPixels, GrabbingWithoutADepthSurfacePassesNoneAndTheRealColourSurface)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    GfxClientRenderSurface* color = AllocRecord(*scope.device, true, 8, 8);
    scope.Sync();
    scope.recorder->ClearLines();
    RenderSurfaceHandle colorHandle;
    colorHandle.object = color;
    scope.device->GrabIntoRenderTexture(colorHandle, RenderSurfaceHandle(), 1, 2, 3, 4);
    scope.Sync();
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("GrabIntoRenderTexture(S0, null, 1, 2, 3, 4)", calls[0]);
    EXPECT_EQ(0u, scope.recorder->GetClientSurfaceLeaks());
    scope.device->DeallocRenderSurface(color);
}

TEST(ThreadedTargets, WithoutNativePassesARenderPassIsRecordedAsTargetsAndClears)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    ASSERT_FALSE(GetGraphicsCaps().hasNativeRenderPasses);
    GfxClientRenderSurface* color = AllocRecord(*scope.device, true, 8, 8);
    RenderPassSetup pass = OneSubPass({color}, {0}, -1);
    pass.attachments[0].loadAction = kRenderBufferLoadClear;
    scope.Sync();
    scope.recorder->ClearLines();
    ASSERT_TRUE(scope.device->BeginRenderPassCommon(pass));
    scope.device->EndRenderPassCommon();
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->CountCalls("BeginRenderPass"));
    EXPECT_EQ(0u, scope.recorder->CountCalls("EndRenderPass"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetRenderTargets"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("Clear"));
    EXPECT_EQ(color->GetReal(), scope.recorder->ActiveSetup().color[0]);
    scope.device->DeallocRenderSurface(color);
}

TEST(ThreadedTargets, APassWithoutAttachmentsCarriesCountZeroAndTheStreamStaysInStep)
{
    // Laid out by hand: one sub-pass (no inputs, colour index 0, read-only depth), then no
    // attachments, then depth index -1; the real device refuses the pass and the next command
    // still runs.
    {
        ResourceLocalWorker local;
        WriteGfxCommand(local.stream, GfxCommand::BeginRenderPass);
        WriteGfxItem(local.stream, uint64_t(1));
        WriteGfxItem(local.stream, uint64_t(0));
        WriteGfxItem(local.stream, uint64_t(1));
        WriteGfxItem(local.stream, int32_t(0));
        WriteGfxItem(local.stream, uint8_t(1));
        WriteGfxItem(local.stream, uint64_t(0));
        WriteGfxItem(local.stream, int32_t(-1));
        WriteGfxDefaultCommand<&GfxDevice::SetWireframe>(local.stream, GfxCommand::SetWireframe, true);
        local.recorder.ClearLines();
        LogCollector log(LogCollector::kQuietConsole);
        local.Run();
        EXPECT_EQ(1, log.Count("BeginRenderPass: No attachments specified"));
        EXPECT_EQ(1u, local.recorder.CountCalls("SetWireframe"));
    }
    // One attachment: its 48-byte record travels as a block; the worker passes it on.
    {
        ResourceLocalWorker local;
        RenderSurfaceBase* surface = local.recorder.AllocRenderSurface(true);
        RenderPassAttachment attachment;
        attachment.surface = surface;
        attachment.loadAction = kRenderBufferLoadClear;
        static_assert(sizeof(RenderPassAttachment) == 48, "the attachment record is 48 bytes");
        WriteGfxCommand(local.stream, GfxCommand::BeginRenderPass);
        WriteGfxItem(local.stream, uint64_t(1));
        WriteGfxItem(local.stream, uint64_t(0));
        WriteGfxItem(local.stream, uint64_t(1));
        WriteGfxItem(local.stream, int32_t(0));
        WriteGfxItem(local.stream, uint8_t(0));
        WriteGfxItem(local.stream, uint64_t(1));
        WriteGfxBufferData(local.stream, &attachment, sizeof(attachment), false);
        WriteGfxItem(local.stream, int32_t(-1));
        local.Run();
        const RenderPassSetup& pass = local.recorder.GetRenderPass();
        ASSERT_EQ(1u, pass.attachments.size());
        EXPECT_EQ(surface, pass.attachments[0].surface);
        EXPECT_EQ(kRenderBufferLoadClear, pass.attachments[0].loadAction);
        ASSERT_EQ(1u, pass.subPasses.size());
        EXPECT_EQ(1u, pass.subPasses[0].colorAttachments.size());
        local.recorder.DeallocRenderSurface(surface);
    }
    // The client writes the same form: a pass without attachments reaches the device refused.
    NativeRenderPassesScope native;
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    LogCollector log(LogCollector::kQuietConsole);
    const RenderPassSetup empty = OneSubPass({}, {}, -1);
    scope.device->BeginRenderPass(&empty);
    scope.device->SetWireframe(true);
    scope.Sync();
    EXPECT_EQ(1, log.Count("BeginRenderPass: No attachments specified"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetWireframe"));
}

TEST(ThreadedTargets, WithoutRecordingANullColourEntryBindsTheRealBackBuffer)
{
    ResourceDeviceScope scope(kGfxThreadingModeNonThreadedClient);
    GfxClientRenderSurface* depth = AllocRecord(*scope.device, false, 0, 0);
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.depth = depth;
    scope.device->SetRenderTargets(setup);
    EXPECT_EQ(scope.recorder->GfxDevice::GetBackBufferColorSurface(0), scope.recorder->ActiveSetup().color[0]);
    EXPECT_EQ(depth->GetReal(), scope.recorder->ActiveSetup().depth);
    EXPECT_EQ(nullptr, scope.device->GetActiveRenderColorSurface(0)) << "the mirror keeps what the caller bound";
    scope.device->DeallocRenderSurface(depth);
}

TEST(ThreadedTargets, ABackBufferSwitchOnTheRealDeviceIsSeenOnceTheDeviceIsHandedBack)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    RenderSurfaceBase* color = scope.recorder->AllocRenderSurface(true);
    RenderSurfaceBase* depth = scope.recorder->AllocRenderSurface(false);
    // As the display code does it: the real device's back buffer, set while holding the device.
    scope.device->AcquireThreadOwnership();
    scope.recorder->SetBackBufferColorDepthSurface(color, depth);
    scope.device->ReleaseThreadOwnership();
    EXPECT_EQ(color, scope.device->GetBackBufferColorSurface(0));
    EXPECT_EQ(depth, scope.device->GetBackBufferDepthSurface());
    scope.device->AcquireThreadOwnership();
    scope.recorder->SetBackBufferColorDepthSurface(nullptr, nullptr);
    scope.device->ReleaseThreadOwnership();
    EXPECT_NE(color, scope.device->GetBackBufferColorSurface(0));
    scope.recorder->DeallocRenderSurface(color);
    scope.recorder->DeallocRenderSurface(depth);
}

TEST(ThreadedTargets, BeforeDrawCallWritesNothing)
{
    ResourceDeviceScope scope(kGfxThreadingModeThreaded);
    ThreadedStreamBuffer& stream = *scope.client->GetCurrentStream();
    scope.device->BeginFrameStats();
    const uint32_t before = stream.GetWriteBase() + stream.GetWriteOffset();
    scope.device->BeforeDrawCall();
    EXPECT_EQ(before, stream.GetWriteBase() + stream.GetWriteOffset());
    scope.device->EndFrameStats();
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->CountCalls("BeforeDrawCall"));
}

// ---------------------------------------------------------------------------------------------

using gfxtest::DifferentialSurfaces;
using gfxtest::RandomResourceCall;
using gfxtest::RandomSurfaceCall;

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
        {
            DifferentialSurfaces surfaces(*scope.device);
            std::mt19937 random(118);
            for (int i = 0; i < 4000; ++i)
            {
                if (random() % 4 == 0)
                    RandomSurfaceCall(*scope.device, surfaces, random);
                else
                    RandomResourceCall(*scope.device, buffers, random);
            }
        }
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
        EXPECT_EQ(0u, scope.recorder->GetClientSurfaceLeaks());
    }
    ASSERT_GT(logs[0].size(), 2000u);
    for (int m = 1; m < 3; ++m)
    {
        EXPECT_EQ(logs[0], logs[m]) << "mode " << m;
        EXPECT_EQ(digests[0], digests[m]) << "mode " << m;
        EXPECT_EQ(contents[0], contents[m]) << "mode " << m;
    }
}
