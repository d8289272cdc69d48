// Parts of the stream format the client does not write itself (the CPU fence sequence across its
// wrap, the asynchronous-command record read from bytes laid out by hand), and property sheets
// carried to the render thread copied or shared.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxExecuteAsyncRecord.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct FormatWorker
{
    FormatWorker() : worker(nullptr)
    {
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        worker.SetRealDevice(&recorder);
    }
    ~FormatWorker() { worker.SetRealDevice(nullptr); }
    GfxDeviceRecorder recorder{kGfxRendererMetal};
    GfxDeviceWorker worker;
};

struct AsyncCall
{
    GfxAsyncCommandArgs* argument;
    GfxDevice* device;
    void* userData;
};
std::vector<AsyncCall> s_AsyncCalls;
int s_Completions = 0;
bool s_SharedDestroyed = false;

class CountingArgs : public GfxAsyncCommandArgs
{
public:
    CountingArgs() : GfxAsyncCommandArgs(MemLabelIdentifier::TempJobAlloc) {}
    void OnComplete() override { ++s_Completions; }
};

class FlaggedShared : public GfxThreadSharedObject
{
public:
    FlaggedShared() : GfxThreadSharedObject(MemLabelIdentifier::TempJobAlloc) {}
    ~FlaggedShared() override { s_SharedDestroyed = true; }
};

void RecordAsyncCall(GfxAsyncCommandArgs* argument, void* userData)
{
    s_AsyncCalls.push_back({argument, argument->device, userData});
}

// What the real device saw of each sheet it was given.
struct SeenSheet
{
    const void* sheet;
    Vector4f firstVector;
    int32_t references;
    std::vector<uint8_t> flat; // the sheet as the device saw it, written flat again
};

class SheetRecorder : public GfxDeviceRecorder
{
public:
    SheetRecorder() : GfxDeviceRecorder(kGfxRendererMetal) {}
    // The shared form reaches this too (the base body applies the sheet as copied).
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        GfxDeviceRecorder::SetShaderPropertiesCopied(sheet);
        std::vector<uint8_t> flat(sheet.GetFlatSize());
        sheet.WriteFlat(flat.data());
        seen.push_back({&sheet, sheet.GetPropertyCount(kShaderPropertyVector) > 0 ? sheet.GetVector(sheet.GetKindBegin(kShaderPropertyVector)) : Vector4f(),
                        sheet.GetRefCount(), std::move(flat)});
    }
    std::vector<SeenSheet> seen;
};

SheetRecorder* s_SheetRecorder = nullptr;
GfxDevice* MakeSheetRecorder()
{
    s_SheetRecorder = KESTU_NEW(SheetRecorder, MemLabelIdentifier::GfxDevice);
    return s_SheetRecorder;
}

struct SheetDeviceScope
{
    explicit SheetDeviceScope(GfxThreadingMode mode)
    {
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, &MakeSheetRecorder);
        SetGfxThreadingMode(mode);
        device = CreateGfxDeviceWithThreadingMode(kGfxRendererMetal, false);
        SetGfxDevice(device);
        recorder = s_SheetRecorder;
        device->Finish();
    }
    ~SheetDeviceScope()
    {
        DestroyGfxDevice();
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    GfxDevice* device = nullptr;
    SheetRecorder* recorder = nullptr;
};

std::atomic<bool> s_HoldRenderThread{false};
void HoldRenderThread(GfxDevice&, int32_t onRenderThread)
{
    if (onRenderThread == 1)
        while (s_HoldRenderThread.load())
            Thread::Sleep(0.0005);
}

bool s_SheetDestroyed = false;
class FlaggedSheet : public ShaderPropertySheet
{
public:
    FlaggedSheet() : ShaderPropertySheet(MemLabelIdentifier::Shader) {}
    ~FlaggedSheet() override { s_SheetDestroyed = true; }
};

const FastPropertyName& SheetVectorName()
{
    static const FastPropertyName name("_ThreadedSheetVector");
    return name;
}

// The record as raw bytes of its size and alignment.
struct alignas(8) RawExecuteAsyncRecord
{
    uint8_t bytes[4192];
};
}

TEST(GfxClientModes, FencesWrapFromTheLastValueToOneAndCompareAcrossTheWrap)
{
    struct NextCase
    {
        uint32_t last, next;
    };
    for (const NextCase& c : {NextCase{0u, 1u}, NextCase{1u, 2u}, NextCase{0xFFFFFFFEu, 0xFFFFFFFFu}, NextCase{0xFFFFFFFFu, 1u}})
        EXPECT_EQ(c.next, NextGfxCPUFence(c.last)) << c.last;

    struct AheadCase
    {
        uint32_t fence, reference;
        bool ahead;
    };
    const AheadCase cases[] = {
        {1u, 0xFFFFFFFFu, true},          // issued after the wrap, not yet passed
        {0xFFFFFFFFu, 1u, false},         // issued before the wrap: passed once 1 has
        {0xFFFFFFF0u, 0xFFFFFFF0u, false},
        {2u, 1u, true},
        {0x80000000u, 0u, false},         // half the range away counts as old
        {0x7FFFFFFFu, 0u, true},
    };
    for (const AheadCase& c : cases)
        EXPECT_EQ(c.ahead, IsGfxCPUFenceAhead(c.fence, c.reference)) << std::hex << c.fence << " " << c.reference;
}

TEST(GfxCommandTable, AnExecuteAsyncRecordLaidOutByHandRunsOnTheRealDeviceAndDropsItsReferences)
{
    FormatWorker local;
    s_AsyncCalls.clear();
    s_Completions = 0;
    s_SharedDestroyed = false;
    CountingArgs* first = KESTU_NEW(CountingArgs, MemLabelIdentifier::TempJobAlloc);
    CountingArgs* second = KESTU_NEW(CountingArgs, MemLabelIdentifier::TempJobAlloc);
    first->AddRef();
    second->AddRef();
    FlaggedShared* shared = KESTU_NEW(FlaggedShared, MemLabelIdentifier::TempJobAlloc);

    GfxDeviceState state;
    state.worldMatrix.m_Data[12] = 5.0f;
    state.cubeFace = 3;
    RawExecuteAsyncRecord raw = {};
    const int32_t count = 2;
    const GfxAsyncCommandFunction function = &RecordAsyncCall;
    GfxThreadSharedObject* sharedPointer = shared;
    std::memcpy(raw.bytes + 0, &count, 4);
    std::memcpy(raw.bytes + 8, &function, 8);
    std::memcpy(raw.bytes + 16, &sharedPointer, 8);
    // Bytes 24 to 39: an empty job group handle (nothing to wait for).
    std::memcpy(raw.bytes + 40, &state, sizeof(state));
    raw.bytes[4184] = 1;

    ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    WriteGfxItem(stream, int32_t(10202));
    WriteGfxItem(stream, raw);
    WriteGfxItem(stream, static_cast<GfxAsyncCommandArgs*>(first));
    WriteGfxItem(stream, static_cast<GfxAsyncCommandArgs*>(second));
    WriteGfxItem(stream, int32_t(GfxCommand::DisableScissor));
    WriteGfxItem(stream, int32_t(GfxCommand::CommandStreamEnd));
    PublishGfxStream(stream);
    local.worker.RunCommandLoop(stream);

    ASSERT_EQ(2u, s_AsyncCalls.size());
    EXPECT_EQ(first, s_AsyncCalls[0].argument);
    EXPECT_EQ(second, s_AsyncCalls[1].argument);
    for (const AsyncCall& call : s_AsyncCalls)
    {
        EXPECT_EQ(&local.recorder, call.device);
        EXPECT_EQ(static_cast<void*>(sharedPointer), call.userData);
    }
    EXPECT_EQ(2, s_Completions);
    EXPECT_TRUE(local.recorder.stored.sRGBWrite);
    EXPECT_EQ(5.0f, local.recorder.State().worldMatrix.m_Data[12]);
    EXPECT_EQ(3, local.recorder.State().cubeFace);
    // The stream stayed in step: the command after the pointers ran.
    EXPECT_EQ("DisableScissor()", local.recorder.GetLines().back());
    EXPECT_TRUE(s_SharedDestroyed);
    EXPECT_EQ(1, first->GetRefCount());
    EXPECT_EQ(1, second->GetRefCount());
    first->Release();
    second->Release();
}

TEST(ThreadedPrograms, ACopiedSheetIsTakenAtTheCallAndASharedOneLivesUntilTheRenderThreadUsedIt)
{
    SheetDeviceScope scope(kGfxThreadingModeThreaded);
    s_SheetDestroyed = false;
    s_HoldRenderThread.store(true);
    scope.device->InvokeOnMainAndRenderThread(&HoldRenderThread);

    ShaderPropertySheet local;
    local.SetVector(SheetVectorName(), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    scope.device->SetShaderPropertiesCopied(local);
    local.SetVector(SheetVectorName(), Vector4f(9.0f, 9.0f, 9.0f, 9.0f));

    FlaggedSheet* shared = KESTU_NEW(FlaggedSheet, MemLabelIdentifier::Shader);
    shared->SetVector(SheetVectorName(), Vector4f(5.0f, 6.0f, 7.0f, 8.0f));
    scope.device->SetShaderPropertiesShared(*shared);
    const void* sharedAddress = shared;
    shared->Release(); // the caller's own reference
    EXPECT_FALSE(s_SheetDestroyed);

    s_HoldRenderThread.store(false);
    scope.device->Finish();
    ASSERT_EQ(2u, scope.recorder->seen.size());
    EXPECT_NE(static_cast<const void*>(&local), scope.recorder->seen[0].sheet);
    EXPECT_EQ(1.0f, scope.recorder->seen[0].firstVector.x);
    EXPECT_EQ(4.0f, scope.recorder->seen[0].firstVector.w);
    EXPECT_EQ(sharedAddress, scope.recorder->seen[1].sheet);
    EXPECT_EQ(5.0f, scope.recorder->seen[1].firstVector.x);
    EXPECT_EQ(1, scope.recorder->seen[1].references); // the render thread's alone
    EXPECT_TRUE(s_SheetDestroyed);
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetShaderPropertiesShared"));
}

TEST(GfxThreadedClient, PropertySheetWithATextureCrossesWithItsCompanionsAndHashes)
{
    SheetDeviceScope scope(kGfxThreadingModeThreaded);
    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_ThreadedSheetFloat"), 0.75f);
    sheet.SetTextureWithTexelSize(TexturePropertyName(FastPropertyName("_ThreadedSheetTex")), 23, 32, 16, 1.0f / 32, 1.0f / 16);
    sheet.SetTextureScaleOffset(TexturePropertyName(FastPropertyName("_ThreadedSheetTex")), Vector2f(2, 2), Vector2f(0.5f, 0));
    sheet.ComputeHash();
    std::vector<uint8_t> sent(sheet.GetFlatSize());
    sheet.WriteFlat(sent.data());

    scope.device->SetShaderPropertiesCopied(sheet);
    scope.device->Finish();
    ASSERT_EQ(1u, scope.recorder->seen.size());
    const SeenSheet& seen = scope.recorder->seen[0];
    EXPECT_NE(static_cast<const void*>(&sheet), seen.sheet) << "the render thread reads its own copy";
    EXPECT_EQ(sent, seen.flat) << "names, descriptors, values and both hashes arrive as they were";
    // The companions came along: the texture's scale and offset and its texel size.
    ShaderPropertySheet arrived;
    ASSERT_TRUE(arrived.AttachFlat(seen.flat.data(), seen.flat.size()));
    EXPECT_EQ(sheet.GetHash(), arrived.GetHash());
    EXPECT_EQ(23u, arrived.FindTextureID(FastPropertyName("_ThreadedSheetTex")));
    EXPECT_EQ(0.5f, arrived.GetVector(arrived.FindVectorProperty(FastPropertyName("_ThreadedSheetTex_ST"))).z);
    EXPECT_EQ(32.0f, arrived.GetVector(arrived.FindVectorProperty(FastPropertyName("_ThreadedSheetTex_TexelSize"))).z);
}

TEST(ThreadedPrograms, EmptySheetsDoNothingWithOrWithoutARenderThread)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SheetDeviceScope scope(mode);
        ShaderPropertySheet empty;
        scope.device->SetShaderPropertiesCopied(empty);
        scope.device->SetShaderPropertiesShared(empty);
        scope.device->Finish();
        EXPECT_EQ(0u, scope.recorder->CountCalls("SetShaderPropertiesCopied")) << mode;
        EXPECT_EQ(0u, scope.recorder->CountCalls("SetShaderPropertiesShared")) << mode;
        EXPECT_EQ(1, empty.GetRefCount()) << mode;
    }
}

TEST(ThreadedPrograms, ACopiedSheetLargerThanARingItemTravelsInPieces)
{
    // A 64 KB ring takes items up to 32 KB; the sheet holds 64 KB of matrices.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    SheetRecorder* recorder = KESTU_NEW(SheetRecorder, MemLabelIdentifier::GfxDevice);
    GfxDeviceClient* client = KESTU_NEW(GfxDeviceClient, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice, false, 65536, nullptr);
    client->GetWorker()->SetRealDevice(recorder);
    client->SetRealDevice(recorder);
    SetRealGfxDevice(recorder);
    client->GetWorker()->StartThread();

    ShaderPropertySheet large;
    large.SetVector(SheetVectorName(), Vector4f(3.0f, 0.0f, 0.0f, 0.5f));
    std::vector<Matrix4x4f> matrices(1000, Matrix4x4f::identity);
    matrices[999].m_Data[15] = 7.0f;
    const FastPropertyName matrixName("_ThreadedLargeMatrices");
    large.SetArrayProperty(matrixName, kShaderPropertyMatrix, matrices.data(), 1000);
    ASSERT_GT(large.GetFlatSize(), client->GetCurrentStream()->GetMaxChunkSize());
    recorder->seen.clear();
    client->SetShaderPropertiesCopied(large);
    client->InvalidateState();
    client->Finish();
    ASSERT_EQ(1u, recorder->seen.size());
    EXPECT_EQ(3.0f, recorder->seen[0].firstVector.x);
    EXPECT_EQ(0.5f, recorder->seen[0].firstVector.w);
    // The stream stayed in step after the pieces.
    EXPECT_EQ(1u, recorder->CountCalls("InvalidateState"));
    KESTU_DELETE(client, MemLabelIdentifier::GfxDevice);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(ThreadedPrograms, ASharedSheetMakesARecordingOneShot)
{
    SheetDeviceScope scope(kGfxThreadingModeThreaded);
    GfxDeviceClient& client = static_cast<GfxDeviceClient&>(*scope.device);
    // Each run of a recorded shared-sheet command drops a reference: the list runs once only.
    FlaggedSheet* shared = KESTU_NEW(FlaggedSheet, MemLabelIdentifier::Shader);
    shared->SetVector(SheetVectorName(), Vector4f(2.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(client.BeginRecordingDisplayList());
    scope.device->SetShaderPropertiesShared(*shared);
    GfxDisplayList* list = nullptr;
    EXPECT_FALSE(client.EndRecordingDisplayList(list, nullptr));
    EXPECT_EQ(nullptr, list);
    scope.device->Finish();

    ASSERT_EQ(1u, scope.recorder->seen.size());
    EXPECT_EQ(2.0f, scope.recorder->seen[0].firstVector.x);
    EXPECT_EQ(1, shared->GetRefCount());
    shared->Release();
}

TEST(DisplayLists, ACopiedSheetIsKeptInTheListAndAppliedOnEveryCall)
{
    SheetDeviceScope scope(kGfxThreadingModeThreaded);
    GfxDeviceClient& client = static_cast<GfxDeviceClient&>(*scope.device);
    ShaderPropertySheet sheet;
    sheet.SetVector(SheetVectorName(), Vector4f(6.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(client.BeginRecordingDisplayList());
    scope.device->SetShaderPropertiesCopied(sheet);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecordingDisplayList(list, nullptr));
    ASSERT_NE(nullptr, list);
    sheet.SetVector(SheetVectorName(), Vector4f(8.0f, 0.0f, 0.0f, 0.0f));
    list->Call(nullptr);
    list->Call(nullptr);
    list->Release();
    scope.device->Finish();

    ASSERT_EQ(3u, scope.recorder->seen.size()); // the run at the end of the recording, then two calls
    for (const SeenSheet& seen : scope.recorder->seen)
        EXPECT_EQ(6.0f, seen.firstVector.x);
}
