// The threaded client's readback records, compute programs, immediate mode, pixel reads, native
// queries, null-geometry draws, stereo settings, asynchronous work and shared-data releases.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/RenderThreadHold.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Threads/Thread.h"

namespace gfxoperations
{
GfxDeviceRecorder* s_Recorder = nullptr;
GfxDevice* MakeRecorder()
{
    s_Recorder = KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, kGfxRendererMetal);
    return s_Recorder;
}

// A device made by the engine's creation path in the given mode over a recorder.
struct OperationsDeviceScope
{
    explicit OperationsDeviceScope(GfxThreadingMode mode)
    {
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, &MakeRecorder);
        SetGfxThreadingMode(mode);
        device = CreateGfxDeviceWithThreadingMode(kGfxRendererMetal, false);
        SetGfxDevice(device);
        recorder = s_Recorder;
        client = device->IsThreadedClient() ? static_cast<GfxDeviceClient*>(device) : nullptr;
        device->Finish();
        recorder->ClearLines();
    }
    ~OperationsDeviceScope()
    {
        DestroyGfxDevice();
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    void Sync() { device->Finish(); }
    // The calls without thread hand-overs and Finish.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : recorder->GetLines())
            if (line.rfind("AcquireThreadOwnership", 0) != 0 && line.rfind("ReleaseThreadOwnership", 0) != 0 &&
                line.rfind("OnRealDeviceThreadChanged", 0) != 0 && line != "Finish()" && line.rfind("GetBackBuffer", 0) != 0)
                lines.push_back(line);
        return lines;
    }
    uint32_t Committed() const { return client->GetCurrentStream()->GetCommittedPosition(); }

    GfxDevice* device = nullptr;
    GfxDeviceClient* client = nullptr;
    GfxDeviceRecorder* recorder = nullptr;
};

using OperationsWorkerHold = gfxtest::RenderThreadHold;
}

using namespace gfxoperations;

// ---------------------------------------------------------------------------------------------

TEST(ThreadedReadback, ANewRecordAnswersNoResultAndARequestAnswersInFlightAtOnce)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->readbackSupported = true;
    GfxAsyncReadbackData* record = scope.device->CreateAsyncReadbackData();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0x7FFFFFFF, record->status);
    // The worker records the creation first, so the recorder is read only while it is held.
    scope.Sync();
    {
        OperationsWorkerHold hold(*scope.device);
        const AsyncReadbackParams request;
        scope.device->RequestAsyncReadbackData(record, &request);
        EXPECT_EQ(1, record->status);
        EXPECT_EQ(0u, scope.recorder->CountCalls("RequestAsyncReadbackData"));
    }
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("RequestAsyncReadbackData"));
    scope.device->DeleteAsyncReadbackData(record);
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

namespace gfxoperations
{
// A record whose one request the render thread has run and finished (its result published).
GfxAsyncReadbackData* FinishedReadback(OperationsDeviceScope& scope)
{
    scope.recorder->readbackSupported = true;
    GfxAsyncReadbackData* record = scope.device->CreateAsyncReadbackData();
    const AsyncReadbackParams request;
    scope.device->RequestAsyncReadbackData(record, &request);
    scope.device->UpdateAsyncReadbackData(record, false);
    scope.Sync();
    return record;
}
}

TEST(ThreadedReadback, PollingAFinishedRequestWritesNoCommand)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    GfxAsyncReadbackData* record = FinishedReadback(scope);
    const uint32_t committed = scope.Committed();
    scope.device->UpdateAsyncReadbackData(record, false);
    EXPECT_EQ(0, record->status);
    EXPECT_EQ(committed, scope.Committed()) << "the finished result is taken without a command";
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("UpdateAsyncReadbackData"));
    scope.device->DeleteAsyncReadbackData(record);
}

TEST(ThreadedReadback, AnOlderRequestsResultLeavesTheNewerOneInFlight)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    GfxAsyncReadbackData* record = FinishedReadback(scope);
    const AsyncReadbackParams request;
    // The first request's result (done) is published; the second is not run yet.
    OperationsWorkerHold hold(*scope.device);
    scope.device->RequestAsyncReadbackData(record, &request);
    scope.device->UpdateAsyncReadbackData(record, false);
    EXPECT_EQ(1, record->status);
    hold.Release();
    // A waiting update answers the newest request's status.
    scope.device->UpdateAsyncReadbackData(record, true);
    EXPECT_EQ(0, record->status);
    scope.device->DeleteAsyncReadbackData(record);
    scope.Sync();
}

TEST(ThreadedReadback, DeletingDuringARequestDeletesOnTheRenderThreadAfterIt)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->readbackSupported = true;
    GfxAsyncReadbackData* record = scope.device->CreateAsyncReadbackData();
    {
        OperationsWorkerHold hold(*scope.device);
        const AsyncReadbackParams request;
        scope.device->RequestAsyncReadbackData(record, &request);
        scope.device->DeleteAsyncReadbackData(record);
        EXPECT_EQ(0u, scope.recorder->CountCalls("DeleteAsyncReadbackData"));
    }
    scope.Sync();
    const std::vector<std::string> calls = scope.recorder->GetCallNames();
    std::vector<std::string> seen;
    for (const std::string& name : calls)
        if (name != "Finish" && name != "AcquireThreadOwnership" && name != "ReleaseThreadOwnership")
            seen.push_back(name);
    EXPECT_EQ((std::vector<std::string>{"CreateAsyncReadbackData", "RequestAsyncReadbackData", "DeleteAsyncReadbackData"}), seen);
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(ThreadedReadback, WithoutReadbackSupportTheResultIsNone)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(int(mode));
        OperationsDeviceScope scope(mode);
        LogCollector log(LogCollector::kQuietConsole);
        GfxAsyncReadbackData* record = scope.device->CreateAsyncReadbackData();
        const AsyncReadbackParams request;
        scope.device->RequestAsyncReadbackData(record, &request);
        scope.device->UpdateAsyncReadbackData(record, true);
        EXPECT_EQ(0x7FFFFFFF, record->status);
        EXPECT_EQ(1, log.Count("This GfxDevice does not support asynchronous readback"));
        scope.device->DeleteAsyncReadbackData(record);
        scope.Sync();
    }
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedCompute, CreationAnswersAtOnceAndADispatchRightAfterItRunsTheCreatedProgram)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    ComputeProgram* program = nullptr;
    {
        OperationsWorkerHold hold(*scope.device);
        std::vector<uint8_t> code{1, 2, 3, 4, 5};
        program = scope.device->CreateComputeProgram(code.data(), code.size(), "Skin.Kernel");
        ASSERT_NE(nullptr, program);
        std::fill(code.begin(), code.end(), uint8_t(0));
        scope.device->SetComputeProgram(program);
        scope.device->DispatchComputeProgram(program, 4, 5, 6);
        EXPECT_EQ(0u, scope.recorder->CountCalls("CreateComputeProgram"));
    }
    scope.Sync();
    ASSERT_EQ(1u, scope.recorder->computePrograms.size());
    const std::string real = scope.recorder->HandleOf(scope.recorder->computePrograms[0].get(), 'C');
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(0u, calls[0].rfind("CreateComputeProgram(", 0));
    EXPECT_NE(std::string::npos, calls[0].find(", 5, \"Skin.Kernel\")")) << calls[0];
    EXPECT_EQ("SetComputeProgram(" + real + ")", calls[1]);
    EXPECT_EQ("DispatchComputeProgram(" + real + ", 4, 5, 6)", calls[2]);
    scope.device->DestroyComputeProgram(program);
    EXPECT_EQ(nullptr, program);
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("DestroyComputeProgram"));
}

TEST(ThreadedCompute, DestroyingNoProgramDoesNothingAndTheHandleIsNullAfterwards)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(int(mode));
        OperationsDeviceScope scope(mode);
        ComputeProgram* program = nullptr;
        scope.device->DestroyComputeProgram(program);
        scope.device->DispatchComputeProgram(program, 1, 1, 1);
        scope.Sync();
        EXPECT_TRUE(scope.Calls().empty());
        program = scope.device->CreateComputeProgram(nullptr, 0, nullptr);
        scope.device->DestroyComputeProgram(program);
        EXPECT_EQ(nullptr, program);
        scope.Sync();
        EXPECT_EQ(1u, scope.recorder->CountCalls("DestroyComputeProgram"));
        EXPECT_NE(std::string::npos, scope.Calls()[0].find(", 0, null)")) << "no name arrives as null";
    }
}

TEST(ThreadedCompute, BufferDataIsCopiedAtTheCall)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    std::vector<uint8_t> data{9, 8, 7, 6, 5, 4, 3, 2};
    GfxDeviceRecorder reference;
    reference.AddDataDigest("SetComputeBufferData", data.data(), data.size());
    {
        OperationsWorkerHold hold(*scope.device);
        scope.device->SetComputeBufferData(nullptr, data.data(), data.size(), 16);
        std::fill(data.begin(), data.end(), uint8_t(0xEE));
    }
    scope.Sync();
    ASSERT_EQ(1u, scope.recorder->GetDataDigests().size());
    EXPECT_EQ(reference.GetDataDigests()[0], scope.recorder->GetDataDigests()[0]);
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetComputeBufferData"));
}

TEST(ThreadedCompute, ReadingBufferDataWaitsForTheRenderThreadAndIsRefusedWhileAListRecords)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    uint8_t bytes[4] = {};
    scope.device->GetComputeBufferData(nullptr, bytes, sizeof(bytes), 10);
    EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 13}), std::vector<uint8_t>(bytes, bytes + 4));
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    scope.device->GetComputeBufferData(nullptr, bytes, sizeof(bytes), 20);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, nullptr));
    if (list != nullptr)
        list->Release();
    EXPECT_EQ(1, log.Count("GetComputeBufferData can't be called while a display list is recorded"));
    EXPECT_EQ(10, bytes[0]);
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("GetComputeBufferData"));
}

TEST(ThreadedCompute, ConstantBuffersTakeAtMost16PerCallAndAnUpdateOfNoneWritesNothing)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    LogCollector log(LogCollector::kQuietConsole);
    uint32_t sizes[17] = {16, 32};
    ComputeBufferID ids[17] = {};
    scope.device->CreateComputeConstantBuffers(2, sizes, ids);
    EXPECT_EQ(100u, ids[0]);
    EXPECT_EQ(101u, ids[1]);
    scope.device->CreateComputeConstantBuffers(17, sizes, ids);
    EXPECT_EQ(1, log.Count("CreateComputeConstantBuffers: 17 constant buffers are more than the 16 one call takes"));
    scope.device->DestroyComputeConstantBuffers(17, ids);
    EXPECT_EQ(1, log.Count("DestroyComputeConstantBuffers: 17 constant buffers are more than the 16 one call takes"));

    scope.Sync();
    const uint32_t committed = scope.Committed();
    const uint32_t offsets[2] = {0, 16};
    const int32_t bindPoints[2] = {0, 3};
    std::vector<uint8_t> block(48, 0x5A);
    std::fill(block.begin() + 16, block.end(), uint8_t(0xA5));
    scope.device->UpdateComputeConstantBuffers(0, ids, 1u, 48, block.data(), sizes, offsets, bindPoints);
    EXPECT_EQ(committed, scope.Committed());
    // The block is copied at the call; each buffer reaches the device at its offset.
    GfxDeviceRecorder reference;
    reference.AddDataDigest("UpdateComputeConstantBuffers", block.data(), 16);
    reference.AddDataDigest("UpdateComputeConstantBuffers", block.data() + 16, 32);
    {
        OperationsWorkerHold hold(*scope.device);
        scope.device->UpdateComputeConstantBuffers(2, ids, 1u, 48, block.data(), sizes, offsets, bindPoints);
        std::fill(block.begin(), block.end(), uint8_t(0));
    }
    scope.device->DestroyComputeConstantBuffers(2, ids);
    scope.Sync();
    EXPECT_EQ(reference.GetDataDigests(), scope.recorder->GetDataDigests());
    EXPECT_EQ(1u, scope.recorder->CountCalls("CreateComputeConstantBuffers"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("UpdateComputeConstantBuffers"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("DestroyComputeConstantBuffers"));
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(ThreadedCompute, RandomWriteTargetsAreSetOnlyWithSupportAndUntilCleared)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t saved = caps.maxRandomWriteTargets;
    caps.maxRandomWriteTargets = 8;
    EXPECT_FALSE(scope.device->HasRandomWriteTargets());
    scope.device->SetRandomWriteTargetTexture(1, TextureID(12));
    EXPECT_TRUE(scope.device->HasRandomWriteTargets());
    scope.device->ClearRandomWriteTargets();
    EXPECT_FALSE(scope.device->HasRandomWriteTargets());
    scope.device->SetRandomWriteTargetBuffer(0, nullptr);
    caps.maxRandomWriteTargets = 0;
    EXPECT_FALSE(scope.device->HasRandomWriteTargets()) << "no support, whatever was set";
    caps.maxRandomWriteTargets = saved;
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"SetRandomWriteTargetTexture(1, 12)", "ClearRandomWriteTargets()", "SetRandomWriteTargetBuffer(0, null)"}), scope.Calls());
}

// ---------------------------------------------------------------------------------------------

namespace gfxoperations
{
void ColouredTriangle(GfxDevice& device)
{
    device.ImmediateBegin(kPrimitiveTriangles, 0);
    for (int i = 0; i < 3; ++i)
    {
        device.ImmediateColor(float(i), 0.5f, 0.25f, 1.0f);
        device.ImmediateVertex(float(i), float(i * 2), 0.0f);
    }
    device.ImmediateEnd();
}

}

namespace gfxoperations
{
// A record with every group filled; its buffers are the recorder's own handles.
struct ComputeResourcesFixture
{
    explicit ComputeResourcesFixture(GfxDevice& device)
    {
        GfxBufferDesc desc;
        desc.size = 16;
        first = device.CreateBuffer(desc);
        second = device.CreateBuffer(desc);
        record.textureCount = 2;
        record.textureIds = textureIds;
        record.textureDimensions = textureDimensions;
        record.textureBindPoints = textureBindPoints;
        record.textureSamplerBindPoints = samplerBindPointsOfTextures;
        record.samplerCount = 1;
        record.samplerCodes = samplerCodes;
        record.samplerBindPoints = samplerBindPoints;
        record.bufferCount = 1;
        record.bufferIds = bufferIds;
        record.bufferBindPoints = bufferBindPoints;
        record.bufferValues = bufferValues;
        record.randomWriteCount = 2;
        record.randomWriteBufferIds = randomWriteBufferIds;
        record.randomWriteTextureIds = randomWriteTextureIds;
        record.randomWriteDimensions = randomWriteDimensions;
        record.randomWriteMipLevels = randomWriteMips;
        record.randomWriteBindPoints = randomWriteBindPoints;
        record.randomWriteValues = randomWriteValues;
    }
    TextureID textureIds[2] = {7, 8};
    int32_t textureDimensions[2] = {2, 4};
    int32_t textureBindPoints[2] = {0, 3};
    int32_t samplerBindPointsOfTextures[2] = {1, -1};
    uint32_t samplerCodes[1] = {0x55};
    int32_t samplerBindPoints[1] = {5};
    ComputeBufferID bufferIds[1] = {41};
    int32_t bufferBindPoints[1] = {2};
    uint64_t bufferValues[1] = {0x0000000400000003ull};
    ComputeBufferID randomWriteBufferIds[2] = {0, 42};
    TextureID randomWriteTextureIds[2] = {9, 0};
    int32_t randomWriteDimensions[2] = {2, 0};
    uint8_t randomWriteMips[2] = {3, 0};
    int32_t randomWriteBindPoints[2] = {int32_t(0x80000001u), 6};
    uint64_t randomWriteValues[2] = {ComputeShaderResource::kNoValue, 7};
    GfxBuffer* first = nullptr;
    GfxBuffer* second = nullptr;
    ComputeResources record;
};

const char* const kComputeResourcesLine =
    "UpdateComputeResources({tex [7 8][2 4][0 3][1 -1] samplers [85][5] buffers [41][2][17179869187] rw [0 42][9 0][2 0][3 0][-2147483647 6][-1 7]})";

// A worker without a thread over a recorder, for streams laid out by hand.
struct OperationsLocalWorker
{
    OperationsLocalWorker() : worker(nullptr)
    {
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        worker.SetRealDevice(&recorder);
        stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    }
    ~OperationsLocalWorker() { worker.SetRealDevice(nullptr); }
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

void WriteWordsByHand(ThreadedStreamBuffer& stream, std::initializer_list<uint32_t> words)
{
    for (uint32_t word : words)
        WriteGfxItem(stream, word);
}

void WriteValueByHand(ThreadedStreamBuffer& stream, uint64_t value)
{
    uint32_t halves[2];
    std::memcpy(halves, &value, sizeof(halves));
    WriteWordsByHand(stream, {halves[0], halves[1]});
}
}

TEST(ThreadedCompute, ResourcesTravelWithTheNextDispatchAndArriveAsDirectly)
{
    std::vector<std::string> calls[2];
    const GfxThreadingMode modes[2] = {kGfxThreadingModeDirect, kGfxThreadingModeThreaded};
    for (int m = 0; m < 2; ++m)
    {
        OperationsDeviceScope scope(modes[m]);
        ComputeResourcesFixture fixture(*scope.device);
        ComputeProgram* program = scope.device->CreateComputeProgram(nullptr, 0, nullptr);
        scope.device->SetComputeProgram(program);
        scope.Sync();
        scope.recorder->ClearLines();
        if (scope.client != nullptr)
        {
            const uint32_t committed = scope.Committed();
            scope.device->UpdateComputeResources(&fixture.record);
            EXPECT_EQ(committed, scope.Committed()) << "the resources wait for the dispatch";
            // The caller's arrays may change at once: the stream holds a copy.
            fixture.textureIds[0] = 99;
            fixture.randomWriteValues[0] = 0;
            scope.device->DispatchComputeProgram(program, 1, 1, 1);
            EXPECT_NE(committed, scope.Committed());
        }
        else
        {
            scope.device->UpdateComputeResources(&fixture.record);
            scope.device->DispatchComputeProgram(program, 1, 1, 1);
        }
        scope.Sync();
        calls[m] = scope.Calls();
        scope.device->DestroyComputeProgram(program);
        scope.device->DeleteBuffer(fixture.first);
        scope.device->DeleteBuffer(fixture.second);
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    ASSERT_EQ(2u, calls[0].size());
    EXPECT_EQ(kComputeResourcesLine, calls[0][0]);
    EXPECT_EQ(calls[0], calls[1]);
}

TEST(ThreadedCompute, TheWorkerReadsAResourceRecordLaidOutByHandWithValuesOnFourByteBoundaries)
{
    OperationsLocalWorker local;
    // A command of one word first, so the record's 64-bit arrays fall on odd words.
    WriteGfxCommand(local.stream, GfxCommand::InvalidateState);
    WriteGfxCommand(local.stream, GfxCommand::UpdateComputeResources);
    // Group 1: two textures (ids, dimensions, bind points, sampler bind points).
    WriteWordsByHand(local.stream, {2, 7, 8, 2, 4, 0, 3, 1, 0xFFFFFFFFu});
    // Group 2: one sampler (code, bind point).
    WriteWordsByHand(local.stream, {1, 0x55, 5});
    // Group 3: one buffer (id, bind point), then its value at an offset that is 4 mod 8.
    WriteWordsByHand(local.stream, {1, 41, 2});
    ASSERT_EQ(4u, local.stream.GetWriteOffset() % 8);
    WriteValueByHand(local.stream, 0x0000000400000003ull);
    // Group 4: two targets (buffer ids, texture ids, dimensions, mips as bytes padded to 4,
    // bind points), then their values.
    WriteWordsByHand(local.stream, {2, 0, 42, 9, 0, 2, 0, 0x00000003u, 0x80000001u, 6});
    WriteValueByHand(local.stream, ComputeShaderResource::kNoValue);
    WriteValueByHand(local.stream, 7);
    WriteGfxDefaultCommand<&GfxDevice::SetWireframe>(local.stream, GfxCommand::SetWireframe, true);
    local.recorder.ClearLines();
    local.Run();
    EXPECT_EQ((std::vector<std::string>{"InvalidateState()", kComputeResourcesLine, "SetWireframe(true)"}), local.recorder.GetLines());
}

TEST(ThreadedCompute, ARecordThatCannotTravelIsRefusedAndWritesNothing)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    ComputeResourcesFixture fixture(*scope.device);
    ComputeResources tooMany = fixture.record;
    tooMany.samplerCount = 1025;
    ComputeResources missing = fixture.record;
    missing.randomWriteMipLevels = nullptr;
    struct Case
    {
        const ComputeResources* record;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "UpdateComputeResources needs a resource record"},
        {&tooMany, "UpdateComputeResources can't carry 1025 bindings in one group (at most 1024)"},
        {&missing, "UpdateComputeResources: a group with bindings is missing one of its arrays"},
    };
    scope.Sync();
    scope.recorder->ClearLines();
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        const uint32_t written = scope.client->GetCurrentStream()->GetWriteOffset();
        scope.device->UpdateComputeResources(c.record);
        EXPECT_EQ(written, scope.client->GetCurrentStream()->GetWriteOffset()) << c.message;
        EXPECT_EQ(std::vector<std::string>{c.message}, log.MessagesOf({LogTypeError}));
    }
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->CountCalls("UpdateComputeResources"));
    scope.device->DeleteBuffer(fixture.first);
    scope.device->DeleteBuffer(fixture.second);
}

TEST(ThreadedImmediateAndPixels, AttributesArePublishedOnlyWithTheirVertexAndArriveAsDirectly)
{
    std::vector<std::string> direct;
    {
        OperationsDeviceScope scope(kGfxThreadingModeDirect);
        scope.recorder->shaderActive = true;
        ColouredTriangle(*scope.device);
        direct = scope.Calls();
    }
    ASSERT_GT(direct.size(), 8u);
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->shaderActive = true;
    ColouredTriangle(*scope.device);
    scope.Sync();
    EXPECT_EQ(direct, scope.Calls());
    {
        OperationsWorkerHold hold(*scope.device);
        scope.device->ImmediateBegin(kPrimitiveTriangles, 0);
        const uint32_t begun = scope.Committed();
        scope.device->ImmediateColor(1.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(begun, scope.Committed()) << "a colour is not published on its own";
        scope.device->ImmediateVertex(0.0f, 0.0f, 0.0f);
        EXPECT_NE(begun, scope.Committed());
        scope.device->ImmediateEnd();
    }
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(ThreadedImmediateAndPixels, AFailedScreenshotAnswersFalseWithThePixelsTheDeviceLeft)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->screenshotResult = false;
    std::vector<uint8_t> pixels(2 * 3 * 4, 0);
    EXPECT_FALSE(scope.device->CaptureScreenshot(0, 0, 2, 3, pixels.data()));
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(uint8_t(i % 251u), pixels[i]);
    scope.recorder->screenshotResult = true;
    EXPECT_TRUE(scope.device->CaptureScreenshot(0, 0, 2, 3, pixels.data()));
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(ThreadedImmediateAndPixels, TheDepthBiasAnswersBeforeTheRenderThreadRanTheSetter)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    OperationsWorkerHold hold(*scope.device);
    scope.device->SetGlobalDepthBias(1.5f, -2.0f);
    float bias = 0.0f;
    float slope = 0.0f;
    scope.device->GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(1.5f, bias);
    EXPECT_EQ(-2.0f, slope);
    EXPECT_EQ(0u, scope.recorder->CountCalls("SetGlobalDepthBias"));
    hold.Release();
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetGlobalDepthBias"));
}

TEST(ThreadedImmediateAndPixels, ANativeBufferQueryOfNoBufferMovesNothingAndOfABufferHandsTheDeviceOverOnce)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    EXPECT_EQ(nullptr, scope.device->GetNativeBufferPointer(nullptr));
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->CountCalls("AcquireThreadOwnership"));
    EXPECT_EQ(0u, scope.recorder->CountCalls("GetNativeBufferPointer"));
    GfxBufferDesc desc;
    desc.size = 16;
    GfxBuffer* buffer = scope.device->CreateBuffer(desc);
    scope.Sync();
    scope.recorder->ClearLines();
    scope.device->GetNativeBufferPointer(buffer);
    EXPECT_EQ(1u, scope.recorder->CountCalls("GetNativeBufferPointer"));
    // The worker lets go and the caller takes it; the caller lets go and the worker takes it back.
    EXPECT_EQ(2u, scope.recorder->CountCalls("AcquireThreadOwnership"));
    EXPECT_EQ(2u, scope.recorder->CountCalls("ReleaseThreadOwnership"));
    scope.device->DeleteBuffer(buffer);
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

// ---------------------------------------------------------------------------------------------

namespace gfxoperations
{
// A mesh payload that notes where and after how many device calls it was destroyed.
std::atomic<int> s_DestroyedAfterCalls{-1};
std::atomic<bool> s_DestroyedOnMainThread{false};
ThreadId s_MainThread;
class NotingMeshData : public SharedMeshDataBase
{
public:
    explicit NotingMeshData(GfxDeviceRecorder& recorder) : SharedMeshDataBase(MemLabelIdentifier::GfxDevice), m_Recorder(recorder) {}
    ~NotingMeshData() override
    {
        s_DestroyedAfterCalls = int(m_Recorder.CountCalls("SetWireframe"));
        s_DestroyedOnMainThread = Thread::GetCurrentThreadID() == s_MainThread;
    }

private:
    GfxDeviceRecorder& m_Recorder;
};
}

TEST(ThreadedGeometryJobs, WithoutARenderThreadEveryOperationCallsTheDeviceAlsoWhileAListRecords)
{
    OperationsDeviceScope scope(kGfxThreadingModeNonThreadedClient);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    scope.device->AddSetPassCallStat();
    scope.device->EndGeometryJobFrame();
    EXPECT_EQ(1u, scope.recorder->CountCalls("AddSetPassCallStat"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("EndGeometryJobFrame"));
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, nullptr));
    if (list != nullptr)
        list->Release();
}

TEST(ThreadedGeometryJobs, AReleasedFenceWritesNothing)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    for (GeometryJobFence fence : {kGeometryJobNoFence, kGeometryJobInvalidFence})
    {
        const uint32_t written = scope.client->GetCurrentStream()->GetWriteOffset();
        scope.device->PutGeometryJobGroupHandle(fence);
        EXPECT_EQ(written, scope.client->GetCurrentStream()->GetWriteOffset());
    }
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->CountCalls("PutGeometryJobGroupHandle"));
}

namespace gfxoperations
{
void NoEntry(void*, uint32_t)
{
}
}

TEST(ThreadedGeometryJobs, DynamicBufferJobsGoDirectWithoutReferencesAndAreRecordedWhenOneIsUnmapped)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    DynamicVBOGeometryJobHeader header;
    const GeometryBufferReference absent;
    GeometryBufferReference unmapped;
    unmapped.sharedKind = kSharedGeometryVertex;
    {
        OperationsWorkerHold hold(*scope.device);
        EXPECT_FALSE(scope.device->ScheduleDynamicVBOGeometryJobs(kGeometryJobNoFence, &NoEntry, nullptr, nullptr, &header, 0, absent, absent));
        EXPECT_EQ(1u, scope.recorder->CountCalls("ScheduleDynamicVBOGeometryJobs")) << "called on the calling thread";
        EXPECT_TRUE(scope.device->ScheduleDynamicVBOGeometryJobs(kGeometryJobNoFence, &NoEntry, nullptr, nullptr, &header, 0, unmapped, absent))
            << "deferred: the caller fences what the jobs read";
        EXPECT_EQ(1u, scope.recorder->CountCalls("ScheduleDynamicVBOGeometryJobs"));
    }
    scope.Sync();
    EXPECT_EQ(2u, scope.recorder->CountCalls("ScheduleDynamicVBOGeometryJobs"));
}

TEST(ThreadedGeometryJobs, ADrawRecordedBeforeAReservationThatGrowsTheBufferDrawsFromTheBufferCurrentThen)
{
    std::vector<std::string> calls[2];
    std::vector<GfxBuffer*> drawn[2];
    const GfxThreadingMode modes[2] = {kGfxThreadingModeDirect, kGfxThreadingModeThreaded};
    for (int m = 0; m < 2; ++m)
    {
        OperationsDeviceScope scope(modes[m]);
        DrawBuffersRange range;
        range.vertexCount = 3;
        const GeometryBufferReference small = scope.device->ReserveSharedGeometryBuffer(kSharedGeometryVertex, 100, 16);
        const GeometryBufferReference noIndices;
        scope.device->DrawBuffersFromGeometryJob(small, 16, noIndices, 0, kGeometryJobNoFence, &range, 1, nullptr);
        const GeometryBufferReference large = scope.device->ReserveSharedGeometryBuffer(kSharedGeometryVertex, 200000, 16);
        scope.device->DrawBuffersFromGeometryJob(large, 16, noIndices, 0, kGeometryJobNoFence, &range, 1, nullptr);
        scope.Sync();
        // The range array is the caller's or the stream's copy: data pointers read "P".
        static const std::regex pointer("P[0-9]+");
        for (const std::string& line : scope.Calls())
            calls[m].push_back(std::regex_replace(line, pointer, "P"));
        for (const GfxDeviceRecorder::RecordedDraw& draw : scope.recorder->draws)
            drawn[m].push_back(draw.streams.empty() ? nullptr : draw.streams[0].buffer);
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    ASSERT_EQ(2u, drawn[1].size());
    EXPECT_NE(nullptr, drawn[1][0]);
    EXPECT_NE(nullptr, drawn[1][1]);
    EXPECT_NE(drawn[1][0], drawn[1][1]) << "the first draw keeps the buffer it was recorded with";
    EXPECT_EQ(calls[0], calls[1]);
}

TEST(ThreadedGeometryJobs, TheLastReleaseOfSharedMeshDataDestroysItOnTheRenderThreadAfterEarlierCommands)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    s_MainThread = Thread::GetCurrentThreadID();
    s_DestroyedAfterCalls = -1;
    NotingMeshData* data = KESTU_NEW(NotingMeshData, MemLabelIdentifier::GfxDevice, *scope.recorder);
    {
        OperationsWorkerHold hold(*scope.device);
        scope.device->SetWireframe(true);
        scope.device->ReleaseSharedMeshData(data);
        EXPECT_EQ(-1, s_DestroyedAfterCalls.load()) << "nothing is released on the main thread";
    }
    scope.Sync();
    EXPECT_EQ(1, s_DestroyedAfterCalls.load());
    EXPECT_FALSE(s_DestroyedOnMainThread.load());
}

TEST(ThreadedGeometryJobs, SkinningCopiesItsDescriptionAndEntriesAndRunsOnTheRenderThreadInOrder)
{
    std::vector<std::string> calls[3];
    std::vector<std::string> digests[3];
    const GfxThreadingMode modes[3] = {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded};
    for (int m = 0; m < 3; ++m)
    {
        OperationsDeviceScope scope(modes[m]);
        GfxBufferDesc desc;
        desc.size = 64;
        GfxBuffer* source = scope.device->CreateBuffer(desc);
        GfxBuffer* target = scope.device->CreateBuffer(desc);
        GPUSkinningDescription description;
        description.sourceBuffer = source;
        description.sourceOffset = 48;
        description.vertexCount = 300;
        description.vertexStride = 52;
        description.destinationBuffer = target;
        description.channelFlags = 7;
        description.lastOfFrame = true;
        GPUSkinningEntry entries[3];
        for (uint32_t i = 0; i < 3; ++i)
        {
            entries[i].firstVertex = 100 * i;
            entries[i].vertexCount = 100;
        }
        scope.Sync();
        scope.recorder->ClearLines();
        {
            // Only a render thread can be held; elsewhere the calls run at once.
            std::optional<OperationsWorkerHold> hold;
            if (modes[m] == kGfxThreadingModeThreaded)
                hold.emplace(*scope.device);
            scope.device->SetWireframe(true);
            scope.device->SkinOnGPU(&description, entries, 3);
            // The caller reuses both at once; the render thread has not run yet.
            description.vertexCount = 1;
            entries[0].vertexCount = 1;
            scope.device->SetWireframe(false);
        }
        scope.Sync();
        calls[m] = scope.Calls();
        digests[m] = scope.recorder->GetDataDigests();
        scope.device->DeleteBuffer(source);
        scope.device->DeleteBuffer(target);
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    EXPECT_EQ((std::vector<std::string>{"SetWireframe(true)", "SkinOnGPU({source B1 +48 vertices 300 stride 52 to B2 channels 7 last}, entries, 3)", "SetWireframe(false)"}),
              calls[2]);
    EXPECT_EQ(calls[0], calls[2]);
    EXPECT_EQ(digests[0], digests[2]);
    EXPECT_EQ(calls[0], calls[1]);
}

TEST(ThreadedGeometryJobs, BatchedMeshDataIsReadByTheTimeItsCommandRanAndNeverAfter)
{
    // The caller keeps a mesh's data only until the render thread ran its command: each mesh is
    // poisoned right after a fence that follows it, so any later read would change the batch.
    std::vector<std::string> calls[2];
    std::vector<std::string> digests[2];
    const GfxThreadingMode modes[2] = {kGfxThreadingModeDirect, kGfxThreadingModeThreaded};
    for (int m = 0; m < 2; ++m)
    {
        OperationsDeviceScope scope(modes[m]);
        scope.recorder->EnableDynamicVBO();
        scope.Sync();
        scope.recorder->ClearLines();
        const uint64_t info = MakeDynamicBatchStreamInfo(0, 0, 0, 12);
        Matrix4x4f moved = Matrix4x4f::identity;
        moved.m_Data[12] = 10.0f;
        scope.device->BeginDynamicBatching(0, 1, 12, nullptr, 6, 6, kPrimitiveTriangles);
        for (int mesh = 0; mesh < 2; ++mesh)
        {
            std::vector<float> positions = {0.0f, 0.0f, 1.0f, 1.0f + float(mesh), 0.0f, 1.0f, 0.0f, 2.0f, 1.0f};
            std::vector<uint16_t> indices = {0, 1, 2};
            scope.device->DynamicBatchMesh(mesh == 0 ? Matrix4x4f::identity : moved, positions.data(), 0, 3, indices.data(), 3, info, 0);
            scope.device->WaitOnCPUFence(scope.device->InsertCPUFence());
            std::memset(positions.data(), 0xCD, positions.size() * sizeof(float));
            std::memset(indices.data(), 0xCD, indices.size() * sizeof(uint16_t));
        }
        scope.device->EndDynamicBatching(0);
        scope.Sync();
        static const std::regex pointer("P[0-9]+");
        for (const std::string& line : scope.Calls())
            if (line.rfind("InsertCPUFence", 0) != 0 && line.rfind("WaitOnCPUFence", 0) != 0)
                calls[m].push_back(std::regex_replace(line, pointer, "P"));
        digests[m] = scope.recorder->GetDataDigests();
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    // Both meshes as the maths moves them (the second by 10 in x), then their rebased indices.
    const float vertices[18] = {0, 0, 1, 1, 0, 1, 0, 2, 1, 10, 0, 1, 12, 0, 1, 10, 2, 1};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    GfxDeviceRecorder scratch;
    scratch.AddDataDigest("DynamicVBO.Vertices", vertices, sizeof(vertices));
    scratch.AddDataDigest("DynamicVBO.Indices", indices, sizeof(indices));
    EXPECT_EQ(scratch.GetDataDigests(), digests[1]);
    EXPECT_EQ(digests[0], digests[1]);
    EXPECT_EQ(calls[0], calls[1]);
}

TEST(ThreadedGeometryJobs, SkinningWithoutADescriptionIsRefusedWithARenderThread)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    LogCollector log(LogCollector::kQuietConsole);
    const uint32_t written = scope.client->GetCurrentStream()->GetWriteOffset();
    GPUSkinningEntry entry;
    scope.device->SkinOnGPU(nullptr, &entry, 1);
    EXPECT_EQ(written, scope.client->GetCurrentStream()->GetWriteOffset());
    EXPECT_EQ(std::vector<std::string>{"SkinOnGPU needs a skinning description"}, log.MessagesOf({LogTypeError}));
}

// ---------------------------------------------------------------------------------------------

TEST(GfxClientModes, OperationsThatNeedNoCommandAnswerOnTheClientAlsoWhileAListRecords)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    LogCollector log(LogCollector::kQuietConsole);
    const int32_t tier = GetGraphicsCaps().activeTier;
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    scope.device->SetActiveGraphicsTier(1);
    EXPECT_EQ(1, GetGraphicsCaps().activeTier);
    scope.device->BeforePluginRender();
    scope.device->AfterPluginRender();
    EXPECT_EQ(scope.client->GfxDevice::GetBackBufferColorSurface(0), scope.device->GetBackBufferColorSurface(0));
    EXPECT_EQ(scope.client->GfxDevice::GetBackBufferDepthSurface(), scope.device->GetBackBufferDepthSurface());
    scope.device->AssignTextureIDToRenderSurface(nullptr);
    GfxBufferDesc desc;
    desc.size = 32;
    GfxBuffer* buffer = scope.device->CreateBuffer(desc);
    EXPECT_NE(nullptr, buffer) << "buffers are made at once, also during a recording";
    scope.device->SetFrameTimingUserData(buffer);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, nullptr));
    if (list != nullptr)
        list->Release();
    scope.Sync();
    EXPECT_TRUE(log.MessagesOf({LogTypeError}).empty());
    EXPECT_EQ(1u, scope.recorder->CountCalls("CreateBuffer"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetFrameTimingUserData"));
    for (const char* name : {"SetActiveGraphicsTier", "BeforePluginRender", "AfterPluginRender", "InvalidateState", "AssignTextureIDToRenderSurface"})
        EXPECT_EQ(0u, scope.recorder->CountCalls(name)) << name;
    scope.device->DeleteBuffer(buffer);
    scope.device->SetActiveGraphicsTier(tier);
}

TEST(ThreadedNullGeometryAndAsync, SinglePassStereoWithTheCurrentModeWritesNothing)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    scope.device->SetSinglePassStereo(0);
    scope.device->SetSinglePassStereo(2);
    scope.device->SetSinglePassStereo(2);
    EXPECT_EQ(2, scope.device->GetSinglePassStereo());
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"SetSinglePassStereo(2)"}), scope.Calls());
}

TEST(ThreadedNullGeometryAndAsync, ACompletedEntryLivesUntilTheRenderThreadRanItsBrackets)
{
    CreateAsyncCommandQueue();
    {
        OperationsDeviceScope scope(kGfxThreadingModeThreaded);
        AsyncCommandQueue& queue = *GetAsyncCommandQueue();
        AsyncCommandEntry* entry = queue.Acquire();
        const int32_t pooled = queue.GetPooledEntryCount();
        {
            OperationsWorkerHold hold(*scope.device);
            scope.device->BeginAsyncCommand(entry, true);
            scope.device->SetAsyncCommandValue(3);
            scope.device->EndAsyncCommand(entry, false);
            ReleaseAsyncCommandEntry(entry);
            const uint32_t offThread = scope.recorder->GetOffThreadCalls();
            queue.Drain();
            EXPECT_EQ(offThread + 1, scope.recorder->GetOffThreadCalls()) << "the drain asked the real device directly";
            EXPECT_EQ(2, entry->generation.load()) << "the drain saw the work complete";
            EXPECT_EQ(2, entry->referenceCount.load()) << "the two recorded brackets still hold it";
            EXPECT_EQ(pooled, queue.GetPooledEntryCount());
        }
        scope.Sync();
        EXPECT_EQ(pooled + 1, queue.GetPooledEntryCount());
        EXPECT_EQ((std::vector<std::string>{"BeginAsyncCommand(P1, true)", "SetAsyncCommandValue(3)", "EndAsyncCommand(P1, false)"}), scope.Calls());
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    DestroyAsyncCommandQueue();
}

TEST(ThreadedNullGeometryAndAsync, UploadSettingsAreCopiedAtTheCall)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    {
        OperationsWorkerHold hold(*scope.device);
        AsyncUploadBufferSettings settings;
        settings.bufferSizeMB = 7;
        scope.device->ExecuteAsyncUploads(3, settings);
        settings.bufferSizeMB = 9;
        settings.persistentBuffer = 1;
    }
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"ExecuteAsyncUploads(3, {size 7 persistent 0})"}), scope.Calls());
}

TEST(ThreadedNullGeometryAndAsync, StereoBackBufferCommandsBecomeVisibleWithTheNextPublishedOne)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    scope.Sync();
    const uint32_t committed = scope.Committed();
    scope.device->SetStereoBackBuffer(1);
    scope.device->RestoreBackBufferTarget(0);
    EXPECT_EQ(committed, scope.Committed());
    scope.device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_NE(committed, scope.Committed());
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"SetStereoBackBuffer(1)", "RestoreBackBufferTarget(0)", "DrawNullGeometry(0, 3, 1)"}), scope.Calls());
}

// ---------------------------------------------------------------------------------------------

// Every operation of the table now has a client body; a synchronous one is the remaining kind a
// display list cannot hold.
TEST(GfxClientModes, AnOperationRefusedWhileADisplayListRecordsLeavesTheListIntact)
{
    OperationsDeviceScope scope(kGfxThreadingModeThreaded);
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    scope.device->SetWireframe(true);
    scope.device->Finish();
    scope.device->SetGlobalDepthBias(0.5f, 0.0f);
    scope.device->SetWireframe(false);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, nullptr));
    ASSERT_NE(nullptr, list);
    list->Call(nullptr);
    list->Release();
    scope.Sync();
    EXPECT_EQ(1, log.Count("Finish can't be called while a display list is recorded: it would wait for the render thread forever"));
    // The list runs once as it ends and once more when called: the same calls in the same order.
    const std::vector<std::string> once{"SetWireframe(true)", "SetGlobalDepthBias(0x3f000000, 0x00000000)", "SetWireframe(false)"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, scope.Calls());
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

namespace gfxoperations
{
struct ClientFenceJob
{
    std::atomic<bool> done{false};
};

void FinishClientFenceJobLate(void* user)
{
    // Late enough that a wait that skipped the fence would see it unfinished.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    static_cast<ClientFenceJob*>(user)->done.store(true);
}
}

TEST(GfxClientModes, SyncAsyncJobsWaitsForTheClientsFencesWithoutARoundTripAlsoWhileAListRecords)
{
    const bool ownQueue = !IsJobQueueCreated();
    if (ownQueue)
        CreateJobQueue("Job", "Worker", 1);
    {
        OperationsDeviceScope scope(kGfxThreadingModeThreaded);
        ASSERT_TRUE(scope.client->IsThreaded());
        RenderSurfaceHandle surface = scope.device->CreateRenderColorSurface(31, 8, 8, 1, 1, kTexDim2D, GraphicsFormat(4), 0);
        ASSERT_NE(nullptr, surface.object);
        scope.Sync();
        scope.recorder->ClearLines();
        LogCollector log(LogCollector::kQuietConsole);
        for (bool recording : {false, true})
        {
            SCOPED_TRACE(recording);
            if (recording)
                ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
            ClientFenceJob job;
            JobGroupHandle fence;
            ScheduleJob(fence, &FinishClientFenceJobLate, &job);
            scope.device->AddPendingJobFence(fence);
            scope.device->SetWireframe(recording);
            const uint32_t committed = scope.Committed();
            scope.device->SyncAsyncJobs();
            EXPECT_TRUE(job.done.load()) << "the client's fence was waited for";
            EXPECT_EQ(committed, scope.Committed()) << "nothing was sent to the render thread";
            EXPECT_EQ(0, scope.client->GetThreadOwnershipCount());
            SyncJobGroupHandle(fence);
            if (!recording)
                continue;
            scope.device->DestroyRenderSurface(surface);
            EXPECT_EQ(nullptr, surface.object);
            // The destruction makes the list run once, as it ends.
            GfxDisplayList* list = nullptr;
            EXPECT_FALSE(scope.client->EndRecordingDisplayList(list, nullptr));
            EXPECT_EQ(nullptr, list);
        }
        scope.Sync();
        EXPECT_EQ(std::vector<std::string>{}, log.Messages());
        EXPECT_EQ((std::vector<std::string>{"SetWireframe(false)", "SetWireframe(true)", "DestroyRenderSurfacePlatform(S1)", "DeallocRenderSurface(S1)"}), scope.Calls());
        EXPECT_EQ(0u, scope.recorder->CountCalls("AcquireThreadOwnership")) << "the device never left the render thread";
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    if (ownQueue)
        DestroyJobQueue();
}
