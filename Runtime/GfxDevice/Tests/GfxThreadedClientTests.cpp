#include <gtest/gtest.h>
#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDifferentialCalls.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
// The command list as the stream's format fixes it.
const char* const kCommandList = R"(10001 `GfxCommand::InvalidateState`, 10002 `GfxCommand::SetMaxBufferedFrames`, 10003 `GfxCommand::Clear`, 10004 `GfxCommand::SetUserBackfaceMode`, 10005 `GfxCommand::SetForceCullMode`, 10006 `GfxCommand::SetInvertProjectionMatrix`, 10007 `GfxCommand::BlendBarrier`, 10008 `GfxCommand::CreateBlendState`, 10009 `GfxCommand::CreateDepthState`, 10010 `GfxCommand::CreateStencilState`, 10011 `GfxCommand::CreateRasterState`, 10012 `GfxCommand::SetBlendState`, 10013 `GfxCommand::SetDepthState`, 10014 `GfxCommand::SetStencilState`, 10015 `GfxCommand::SetRasterState`, 10016 `GfxCommand::SetSRGBWrite`, 10017 `GfxCommand::SetWorldMatrix`, 10018 `GfxCommand::SetViewMatrix`, 10019 `GfxCommand::SetProjectionMatrix`, 10020 `GfxCommand::UpdateViewProjectionMatrix`, 10021 `GfxCommand::SetStereoMatrix`, 10022 `GfxCommand::UpdateStereoViewProjection`, 10023 `GfxCommand::SetStereoActiveEye`, 10024 `GfxCommand::SaveStereoConstants`, 10025 `GfxCommand::RestoreStereoConstants`, 10026 `GfxCommand::SetNormalizationBackface`, 10027 `GfxCommand::SetViewport`, 10028 `GfxCommand::SetStereoEyeVector`, 10029 `GfxCommand::SetStereoEyeVectors`, 10030 `GfxCommand::SetScissorRect`, 10031 `GfxCommand::DisableScissor`, 10032 `GfxCommand::SetTextures`, 10033 `GfxCommand::SetStageBuffers`, 10034 `GfxCommand::SetTextureParams`, 10035 `GfxCommand::SetShaderPropertiesCopied`, 10036 `GfxCommand::SetShaderPropertiesShared`, 10037 `GfxCommand::SetShadersMainThread`, 10038 `GfxCommand::DestroySubProgram`, 10039 `GfxCommand::UpdateConstantBuffer`, 10040 `GfxCommand::SetConstantBuffers`, 10041 `GfxCommand::UpdateConstantBuffersFromJob`, 10042 `GfxCommand::SetBindingIds`, 10043 `GfxCommand::EndGeometryJobFrame`, 10044 `GfxCommand::SyncAsyncJobs`, 10045 `GfxCommand::PutGeometryJobGroupHandle`, 10046 `GfxCommand::ReserveSharedGeometryBuffer`, 10047 `GfxCommand::DrawBuffersFromGeometryJob`, 10048 `GfxCommand::ScheduleGeometryJobs`, 10049 `GfxCommand::ScheduleDynamicVBOGeometryJobs`, 10051 `GfxCommand::BeginDynamicBatching`, 10052 `GfxCommand::DynamicBatchMesh`, 10053 `GfxCommand::EndDynamicBatching`, 10054 `GfxCommand::AddSetPassCallStat`, 10055 `GfxCommand::ReleaseSharedMeshData`, 10056 `GfxCommand::ReleaseSharedArrayData`, 10057 `GfxCommand::ReleaseThreadSharedObject`, 10058 `GfxCommand::InitGPUSkinningPoseBuffer`, 10059 `GfxCommand::DeleteGPUSkinningPoseBuffer`, 10060 `GfxCommand::UpdateGPUSkinningPoseBuffer`, 10061 `GfxCommand::SkinOnGPU`, 10062 `GfxCommand::UpdateSkinPoseComputeBuffer`, 10063 `GfxCommand::CreateColorRenderSurfacePlatform`, 10064 `GfxCommand::CreateDepthRenderSurfacePlatform`, 10065 `GfxCommand::SetColorSurfaceOption`, 10066 `GfxCommand::SetDepthSurfaceOption`, 10067 `GfxCommand::ReconfigureColorSurface`, 10068 `GfxCommand::ReconfigureDepthSurface`, 10069 `GfxCommand::SetRenderSurfaceDynamicScale`, 10070 `GfxCommand::RegisterRenderSurfaceTexture`, 10071 `GfxCommand::DestroyRenderSurfacePlatform`, 10072 `GfxCommand::SetFrameTimingUserData`, 10073 `GfxCommand::DiscardContents`, 10074 `GfxCommand::SetRenderTargets`, 10075 `GfxCommand::ResolveColorSurface`, 10076 `GfxCommand::ResolveDepthIntoTexture`, 10077 `GfxCommand::SetBackBufferColorDepthSurface`, 10078 `GfxCommand::SetRenderSurfaceFlags`, 10079 `GfxCommand::GenerateMips`, 10080 `GfxCommand::RegisterNativeTexture`, 10081 `GfxCommand::UnregisterNativeTexture`, 10082 `GfxCommand::UploadTexture2D`, 10083 `GfxCommand::UploadTextureSubData2D`, 10084 `GfxCommand::UploadTextureCube`, 10085 `GfxCommand::UploadTexture3D`, 10086 `GfxCommand::UploadTexture2DArray`, 10087 `GfxCommand::UploadTextureCubeArray`, 10088 `GfxCommand::DeleteTexture`, 10089 `GfxCommand::CreateSparseTexture`, 10090 `GfxCommand::UploadSparseTextureTile`, 10091 `GfxCommand::CopyTexture`, 10092 `GfxCommand::CopyTextureElement`, 10093 `GfxCommand::CopyTextureRegion`, 10094 `GfxCommand::FinishFrameWork`, 10095 `GfxCommand::BeginFrame`, 10096 `GfxCommand::EndFrame`, 10097 `GfxCommand::InvokeOnMainAndRenderThread`, 10098 `GfxCommand::PresentFrame`, 10099 `GfxCommand::InvokeDeviceEventCallbacks`, 10100 `GfxCommand::HandleInvalidState`, 10101 `GfxCommand::Flush`, 10102 `GfxCommand::Finish`, 10103 `GfxCommand::InsertCPUFence`, 10104 `GfxCommand::ImmediateVertex`, 10105 `GfxCommand::ImmediateNormal`, 10106 `GfxCommand::ImmediateColor`, 10107 `GfxCommand::ImmediateTexCoordAll`, 10108 `GfxCommand::ImmediateTexCoord`, 10109 `GfxCommand::ImmediateBegin`, 10110 `GfxCommand::ImmediateEnd`, 10111 `GfxCommand::CaptureScreenshot`, 10112 `GfxCommand::ReadbackImage`, 10113 `GfxCommand::GrabIntoRenderTexture`, 10114 `GfxCommand::SetActiveContext`, 10115 `GfxCommand::ResetFrameStats`, 10116 `GfxCommand::BeginFrameStats`, 10117 `GfxCommand::EndFrameStats`, 10118 `GfxCommand::SaveFrameStats`, 10119 `GfxCommand::RestoreFrameStats`, 10120 `GfxCommand::SyncFrameStats`, 10121 `GfxCommand::SetGlobalDepthBias`, 10122 `GfxCommand::SetWireframe`, 10123 `GfxCommand::Quit`, 10124 `GfxCommand::UpdateBuffer`, 10125 `GfxCommand::DeleteBuffer`, 10126 `GfxCommand::UpdateBufferDiscard`, 10127 `GfxCommand::EndBufferWrite`, 10128 `GfxCommand::UpdateBufferRanges`, 10129 `GfxCommand::DrawItemBatch`, 10131 `GfxCommand::DrawBuffers`, 10132 `GfxCommand::DrawBuffersIndirect`, 10133 `GfxCommand::ReleaseDynamicVBOChunk`, 10134 `GfxCommand::DrawDynamicVBOChunk`, 10135 `GfxCommand::ReleaseDynamicVBOBuffers`, 10136 `GfxCommand::CallDisplayList`, 10137 `GfxCommand::DisplayListEnd`, 10147 `GfxCommand::AllocRenderSurface`, 10148 `GfxCommand::AliasRenderSurfacePlatform`, 10149 `GfxCommand::DeallocRenderSurface`, 10150 `GfxCommand::WorkerAcquireDevice`, 10151 `GfxCommand::WorkerReleaseDevice`, 10162 `GfxCommand::InvokeNativePluginRenderCallbacks`, 10163 `GfxCommand::IssuePluginCustomTextureUpdate`, 10164 `GfxCommand::IssuePluginEvent`, 10165 `GfxCommand::IssuePluginEventAndData`, 10166 `GfxCommand::IssuePluginRenderCallback`, 10167 `GfxCommand::SetComputeBufferData`, 10168 `GfxCommand::GetComputeBufferData`, 10169 `GfxCommand::SetComputeBufferCounterValue`, 10170 `GfxCommand::CopyComputeBufferCount`, 10171 `GfxCommand::CopyBuffer`, 10172 `GfxCommand::CreateAsyncReadbackData`, 10173 `GfxCommand::DeleteAsyncReadbackData`, 10174 `GfxCommand::RequestAsyncReadbackData`, 10175 `GfxCommand::UpdateAsyncReadbackData`, 10176 `GfxCommand::SetRandomWriteTargetTexture`, 10177 `GfxCommand::SetRandomWriteTargetBuffer`, 10178 `GfxCommand::ClearRandomWriteTargets`, 10179 `GfxCommand::CreateComputeProgram`, 10180 `GfxCommand::DestroyComputeProgram`, 10181 `GfxCommand::UpdateComputeBindings`, 10182 `GfxCommand::CreateComputeConstantBuffers`, 10183 `GfxCommand::DestroyComputeConstantBuffers`, 10184 `GfxCommand::UpdateComputeConstantBuffers`, 10185 `GfxCommand::SetComputeProgram`, 10186 `GfxCommand::UpdateComputeResources`, 10187 `GfxCommand::DispatchComputeProgram`, 10188 `GfxCommand::DispatchComputeProgramIndirect`, 10189 `GfxCommand::DrawNullGeometry`, 10190 `GfxCommand::DrawNullGeometryIndirect`, 10191 `GfxCommand::DrawIndexedNullGeometry`, 10192 `GfxCommand::DrawIndexedNullGeometryIndirect`, 10194 `GfxCommand::DestroyGpuProgram`, 10195 `GfxCommand::SetStereoBackBuffer`, 10196 `GfxCommand::RestoreBackBufferTarget`, 10197 `GfxCommand::SetSinglePassStereo`, 10198 `GfxCommand::NotifyVRModule`, 10199 `GfxCommand::BeginRenderPass`, 10200 `GfxCommand::NextSubPass`, 10201 `GfxCommand::EndRenderPass`, 10202 `GfxCommand::ExecuteAsync`, 10203 `GfxCommand::ExecuteCommandStream`, 10204 `GfxCommand::CommandStreamEnd`, 10205 `GfxCommand::CreateGpuProgram`, 10206 `GfxCommand::SetTextureName`, 10207 `GfxCommand::SetRenderSurfaceName`, 10208 `GfxCommand::SetBufferName`, 10209 `GfxCommand::SetGpuProgramName`, 10210 `GfxCommand::SetBackBufferForDisplay`, 10211 `GfxCommand::ExecuteAsyncUploads`, 10212 `GfxCommand::WaitForAsyncUpload`, 10213 `GfxCommand::SetAsyncCommandValue`, 10214 `GfxCommand::BeginAsyncCommand`, 10215 `GfxCommand::EndAsyncCommand`.)";

GfxDeviceRecorder* s_Recorder = nullptr;
bool s_RecorderWithDynamicVBO = false;
GfxDevice* MakeMetalRecorder()
{
    s_Recorder = KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, kGfxRendererMetal);
    if (s_RecorderWithDynamicVBO)
        s_Recorder->EnableDynamicVBO();
    return s_Recorder;
}

// A device made by the engine's creation path in the given mode, over a recorder standing in
// for the Metal back end.
class ThreadedDeviceScope
{
public:
    explicit ThreadedDeviceScope(GfxThreadingMode mode, bool dynamicVBO = false)
    {
        s_RecorderWithDynamicVBO = dynamicVBO;
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, &MakeMetalRecorder);
        SetGfxThreadingMode(mode);
        device = CreateGfxDeviceWithThreadingMode(kGfxRendererMetal, false);
        SetGfxDevice(device);
        recorder = s_Recorder;
        client = device != nullptr && device->IsThreadedClient() ? static_cast<GfxDeviceClient*>(device) : nullptr;
        Sync();
        recorder->ClearLines();
    }
    ~ThreadedDeviceScope()
    {
        DestroyGfxDevice();
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    // After it, everything written so far has run on the real device.
    void Sync() { device->Finish(); }
    // The recorder's calls without the thread-ownership hand-overs and Finish; a forwarded
    // present with no argument is the plain present it calls; the begin-frame answer and the
    // back-buffer reads are queries.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> lines;
        for (const std::string& line : recorder->GetLines())
            if (line.rfind("AcquireThreadOwnership", 0) != 0 && line.rfind("ReleaseThreadOwnership", 0) != 0 &&
                line.rfind("OnRealDeviceThreadChanged", 0) != 0 && line != "Finish()" && line != "PresentFrameForwarded(-1)" && line != "GetBeginFrameResult()" &&
                line.rfind("GetBackBuffer", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    GfxDevice* device = nullptr;
    GfxDeviceClient* client = nullptr;
    GfxDeviceRecorder* recorder = nullptr;
};

int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        std::getline(comm, text);
        if (text == name)
            ++count;
    }
    closedir(tasks);
    return count;
}

// The count once it reached the expected one, or after five seconds. A joined thread stays in
// the task list for a moment (the join returns when the thread released its memory, before the
// system removed the task), and a started one takes its name only once it runs.
int CountThreadsNamedOnceSettled(const std::string& name, int expected)
{
    int count = CountThreadsNamed(name);
    for (int i = 0; i < 5000 && count != expected; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = CountThreadsNamed(name);
    }
    return count;
}

Matrix4x4f RandomMatrix(std::mt19937& random)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(int32_t(random() % 2001) - 1000) / 8.0f;
    return matrix;
}

RectInt RandomRect(std::mt19937& random)
{
    return RectInt(int32_t(random() % 100), int32_t(random() % 100), int32_t(random() % 1000), int32_t(random() % 1000));
}

// One seeded call of the operations the stream carries.
void RandomCall(GfxDevice& device, std::mt19937& random)
{
    switch (random() % 11)
    {
        case 0: device.SetWorldMatrix(RandomMatrix(random)); break;
        case 1: device.SetViewport(RandomRect(random)); break;
        case 2: device.SetScissorRect(RandomRect(random)); break;
        case 3: device.DisableScissor(); break;
        case 4: device.SetSRGBWrite((random() & 1) != 0); break;
        case 5: device.SetWireframe((random() & 1) != 0); break;
        case 6: device.SetNormalizationBackface((random() & 1) != 0); break;
        case 7: device.InvalidateState(); break;
        case 8:
            if (device.IsInsideFrame())
                device.EndFrame();
            else
                device.BeginFrame();
            break;
        case 9: device.Flush(); break;
        case 10: device.PresentFrame(); break;
    }
}

// Holds the render thread inside one command until released, so that the main thread's
// answers are seen to come from the client alone.
std::atomic<bool> s_WorkerHeld{false};
void HoldWorker(GfxDevice&, int32_t flag)
{
    if (flag == 1)
        while (s_WorkerHeld.load())
            std::this_thread::yield();
}
struct WorkerHold
{
    explicit WorkerHold(GfxDevice& device)
    {
        s_WorkerHeld = true;
        device.InvokeOnMainAndRenderThread(&HoldWorker);
    }
    ~WorkerHold() { s_WorkerHeld = false; }
};

// A few descriptions of each kind, made once per device before the seeded calls bind them.
struct DifferentialStates
{
    explicit DifferentialStates(GfxDevice& device)
    {
        for (int i = 0; i < 3; ++i)
        {
            GfxBlendState blend;
            blend.renderTarget[0].destinationColor = uint8_t(i != 0 ? 10 : 0);
            blend.renderTarget[0].sourceColor = uint8_t(i + 1);
            blends[i] = device.CreateBlendState(blend);
            GfxDepthState depth;
            depth.depthWrite = i == 1;
            depth.depthFunction = i == 2 ? kFuncAlways : kFuncLEqual;
            depths[i] = device.CreateDepthState(depth);
            GfxStencilState stencil;
            stencil.stencilEnabled = i != 2;
            stencil.readMask = uint8_t(0x10 * i);
            stencils[i] = device.CreateStencilState(stencil);
            GfxRasterState raster;
            raster.depthBias = i;
            rasters[i] = device.CreateRasterState(raster);
        }
    }
    DeviceBlendState* blends[3];
    DeviceDepthState* depths[3];
    DeviceStencilState* stencils[3];
    DeviceRasterState* rasters[3];
};

Vector4f RandomVector(std::mt19937& random)
{
    return Vector4f(float(random() % 64), float(random() % 64), float(random() % 64), float(random() % 64));
}

// One seeded call of the render state and transform operations.
void RandomStateCall(GfxDevice& device, const DifferentialStates& states, std::mt19937& random)
{
    switch (random() % 20)
    {
        case 0: device.SetViewMatrix(RandomMatrix(random)); break;
        case 1: device.UpdateViewProjectionMatrix(); break;
        case 2: device.SetStereoMatrix(int32_t(random() % 2), int32_t(random() % 2), RandomMatrix(random)); break;
        case 3: device.SetStereoEyeVector(int32_t(random() % 2), RandomVector(random)); break;
        case 4: device.SetStereoEyeVectors(RandomVector(random), RandomVector(random)); break;
        case 5: device.SetBindingIds(int32_t(random() % 9), int32_t(random() % 9), int32_t(random() % 9), 0, nullptr); break;
        case 6: (random() & 1) != 0 ? device.SaveStereoConstants() : device.RestoreStereoConstants(); break;
        case 7: device.SetUserBackfaceMode((random() & 1) != 0); break;
        case 8: device.SetForceCullMode(int32_t(random() % 4) - 1); break;
        case 9: device.SetMaxBufferedFrames(int32_t(random() % 4) + 1); break;
        case 10: device.BlendBarrier(); break;
        case 11:
        {
            const float color[4] = {float(random() % 8), 0.25f, 0.5f, 1.0f};
            device.Clear(random() % 8, color, float(random() % 4) / 4.0f, int32_t(random() % 256));
            break;
        }
        case 12: device.SetInvertProjectionMatrix(!device.GetInvertProjectionMatrix()); break;
        case 13: device.SetStereoActiveEye(device.GetStereoActiveEye() == 3 ? int32_t(random() % 2) + 1 : 3); break;
        case 14: device.SetBlendState(states.blends[random() % 3]); break;
        case 15: device.SetDepthState(states.depths[random() % 3]); break;
        case 16: device.SetStencilState(states.stencils[random() % 3], int32_t(random() % 256)); break;
        case 17: device.SetRasterState(states.rasters[random() % 3]); break;
        case 18: device.SetWorldMatrixAndType(RandomMatrix(random), int32_t(random() % 8)); break;
        case 19: device.UpdateStereoViewProjection(int32_t(random() % 2)); break;
    }
}

// One seeded call of the statistics, naming, plugin-event and program families (and the
// projection, which the client converts itself).
void RandomFamilyCall(GfxDevice& device, std::mt19937& random)
{
    switch (random() % 9)
    {
        case 0: device.ResetFrameStats(); break;
        case 1: device.SaveFrameStats(); break;
        case 2: device.RestoreFrameStats(); break;
        case 3: device.SetTextureName(TextureID(random() % 16), (random() & 1) != 0 ? "diffuse" : nullptr); break;
        case 4: device.SetGpuProgramName(nullptr, "program"); break;
        case 5: device.InvokeNativePluginRenderCallbacks(int32_t(random() % 4)); break;
        case 6: device.IssuePluginEventAndData(nullptr, int32_t(random() % 8), nullptr, 0); break;
        case 7: device.DestroySubProgram(nullptr); break;
        case 8: device.SetProjectionMatrix(RandomMatrix(random)); break;
    }
}

// The state calls whose arguments do not depend on the device's current state, so that a
// recorded list and the same calls made again agree (a clear's colour is left out: the log names
// its address, which is the list's copy when replayed).
void RandomReplayableStateCall(GfxDevice& device, const DifferentialStates& states, std::mt19937& random)
{
    for (;;)
    {
        std::mt19937 probe = random;
        const uint32_t kind = probe() % 20;
        if (kind != 11 && kind != 12 && kind != 13)
            return RandomStateCall(device, states, random);
        random.discard(1);
    }
}

struct InvokeRecord
{
    GfxDevice* device;
    int32_t flag;
};
std::mutex s_InvokeMutex;
std::vector<InvokeRecord> s_Invokes;
void RecordInvoke(GfxDevice& device, int32_t flag)
{
    std::lock_guard<std::mutex> lock(s_InvokeMutex);
    s_Invokes.push_back({&device, flag});
}

// A worker without a thread, over a recorder, to run streams on the calling thread.
struct LocalWorker
{
    LocalWorker() : worker(nullptr)
    {
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        worker.SetRealDevice(&recorder);
    }
    ~LocalWorker() { worker.SetRealDevice(nullptr); }
    GfxDeviceRecorder recorder{kGfxRendererMetal};
    GfxDeviceWorker worker;
};

uint32_t s_ConsumedSeen = 0;
ThreadedStreamBuffer* s_ObservedStream = nullptr;
void ObserveConsumed(GfxDevice&, int32_t)
{
    s_ConsumedSeen = s_ObservedStream->GetConsumedPosition();
}
}

// ---------------------------------------------------------------------------------------------

TEST(GfxCommandTable, IdsAndNamesAreTheFormatsList)
{
    const std::string list = kCommandList;
    const std::regex entry("(\\d+) `GfxCommand::(\\w+)`");
    int rows = 0;
    std::vector<bool> listed(kGfxCommandCount, false);
    for (auto it = std::sregex_iterator(list.begin(), list.end(), entry); it != std::sregex_iterator(); ++it)
    {
        const int32_t id = std::stoi((*it)[1]);
        ASSERT_NE(nullptr, GetGfxCommandName(id)) << id;
        EXPECT_EQ((*it)[2].str(), GetGfxCommandName(id));
        listed[id - kGfxCommandFirst] = true;
        ++rows;
    }
    EXPECT_EQ(193, rows);
    std::vector<int32_t> reserved;
    for (int32_t id = kGfxCommandFirst; id <= kGfxCommandLast; ++id)
        if (!listed[id - kGfxCommandFirst])
        {
            EXPECT_EQ(nullptr, GetGfxCommandName(id)) << id;
            reserved.push_back(id);
        }
    const std::vector<int32_t> expected = {10050, 10130, 10138, 10139, 10140, 10141, 10142, 10143, 10144, 10145, 10146,
                                           10152, 10153, 10154, 10155, 10156, 10157, 10158, 10159, 10160, 10161, 10193};
    EXPECT_EQ(expected, reserved);
    EXPECT_EQ(nullptr, GetGfxCommandName(10000));
    EXPECT_EQ(nullptr, GetGfxCommandName(10216));
    EXPECT_EQ(10122, int32_t(GfxCommand::SetWireframe));
    EXPECT_EQ(10205, int32_t(GfxCommand::CreateGpuProgram));
}

TEST(GfxCommandTable, AnIdWithoutAHandlerIsLoggedWithThePreviousOneAndTheLoopGoesOn)
{
    LocalWorker local;
    ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    s_Invokes.clear();
    WriteGfxDefaultCommand<&GfxDevice::SetWireframe>(stream, GfxCommand::SetWireframe, true);
    WriteGfxItem(stream, int32_t(10050));
    WriteGfxCommand(stream, GfxCommand::InvokeOnMainAndRenderThread);
    WriteGfxItem(stream, &RecordInvoke);
    WriteGfxItem(stream, int32_t(10300));
    WriteGfxCommand(stream, GfxCommand::DisableScissor);
    WriteGfxCommand(stream, GfxCommand::CommandStreamEnd);

    PublishGfxStream(stream);
    LogCollector log(LogCollector::kQuietConsole);
    // With assertions compiled in each unknown id is fatal: observed here, so the loop goes on.
    static int s_Breaks, s_Exits;
    s_Breaks = s_Exits = 0;
    SetDebugBreakHook([](int32_t mode) { s_Breaks += (mode & kLogModeFatal) != 0 ? 1 : 0; });
    SetProcessExitHook([](int code) { s_Exits += code == 1 ? 1 : 0; });
    local.worker.RunCommandLoop(stream);
    SetProcessExitHook(nullptr);
    SetDebugBreakHook(nullptr);
    EXPECT_EQ(KESTU_ASSERTS_ENABLED ? 2 : 0, s_Breaks);
    EXPECT_EQ(KESTU_ASSERTS_ENABLED ? 2 : 0, s_Exits);
    EXPECT_EQ((std::vector<std::string>{"Gfx command not handled: 10050 (Last command: 10122)",
                                        "Gfx command not handled: 10300 (Last command: 10097)"}),
              log.MessagesOf({LogTypeError}));
    EXPECT_EQ((std::vector<std::string>{"SetWireframe(true)", "DisableScissor()"}), local.recorder.GetLines());
    ASSERT_EQ(1u, s_Invokes.size());
    EXPECT_EQ(&local.recorder, s_Invokes[0].device);
    EXPECT_EQ(1, s_Invokes[0].flag);
    EXPECT_EQ(int32_t(GfxCommand::CommandStreamEnd), local.worker.GetLastCommand());
}

TEST(GfxCommandTable, QuitLeavesWhatFollowsAndNestedStreamsRunToTheirEnd)
{
    LocalWorker local;
    ThreadedStreamBuffer nested(MemLabelIdentifier::GfxThread);
    nested.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    WriteGfxDefaultCommand<&GfxDevice::SetWireframe>(nested, GfxCommand::SetWireframe, true);
    WriteGfxCommand(nested, GfxCommand::CommandStreamEnd);
    WriteGfxCommand(nested, GfxCommand::InvalidateState);
    PublishGfxStream(nested);

    ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    WriteGfxCommand(stream, GfxCommand::ExecuteCommandStream);
    WriteGfxItem(stream, static_cast<ThreadedStreamBuffer*>(nullptr));
    WriteGfxCommand(stream, GfxCommand::ExecuteCommandStream);
    WriteGfxItem(stream, &nested);
    WriteGfxCommand(stream, GfxCommand::DisableScissor);
    WriteGfxCommand(stream, GfxCommand::Quit);
    WriteGfxDefaultCommand<&GfxDevice::SetWireframe>(stream, GfxCommand::SetWireframe, false);
    PublishGfxStream(stream);
    local.worker.RunCommandLoop(stream);
    local.worker.WaitForCommandDone(); // Quit's reply
    EXPECT_EQ((std::vector<std::string>{"SetWireframe(true)", "DisableScissor()"}), local.recorder.GetLines());
}

// ---------------------------------------------------------------------------------------------

TEST(GfxStreamFraming, ItemsTakeWholeWordsAndPointersStartOnEightBytes)
{
    ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    WriteGfxItem(stream, true);
    EXPECT_EQ(4u, stream.GetWriteOffset());
    WriteGfxItem(stream, int32_t(7));
    EXPECT_EQ(8u, stream.GetWriteOffset());
    WriteGfxItem(stream, int32_t(8));
    WriteGfxItem(stream, static_cast<void*>(&stream));
    EXPECT_EQ(24u, stream.GetWriteOffset()) << "the pointer after the 32-bit item at 8 starts at 16";
    WriteGfxItem(stream, uint8_t(3));
    EXPECT_EQ(28u, stream.GetWriteOffset());
    GfxPresentPayload present;
    WriteGfxItem(stream, present);
    EXPECT_EQ(40u, stream.GetWriteOffset());
    PublishGfxStream(stream);

    EXPECT_TRUE(ReadGfxItem<bool>(stream));
    EXPECT_EQ(7, ReadGfxItem<int32_t>(stream));
    EXPECT_EQ(8, ReadGfxItem<int32_t>(stream));
    EXPECT_EQ(&stream, ReadGfxItem<void*>(stream));
    EXPECT_EQ(3, ReadGfxItem<uint8_t>(stream));
    EXPECT_EQ(-1, ReadGfxItem<GfxPresentPayload>(stream).argument);
    EXPECT_EQ(stream.GetWriteOffset(), stream.GetReadOffset());
}

TEST(GfxStreamFraming, HalfTheRingIsCopiedInlineOneByteMoreIsStreamed)
{
    constexpr uint32_t kRing = 65536;
    for (const uint32_t size : {kRing / 2, kRing / 2 + 1})
    {
        SCOPED_TRACE(size);
        ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
        stream.Create(ThreadedStreamBuffer::kModeThreaded, kRing);
        std::vector<uint8_t> block(size);
        for (uint32_t i = 0; i < size; ++i)
            block[i] = uint8_t(i * 7 + 1);
        WriteGfxBufferData(stream, block.data(), size, false);
        // Inline: exactly the block; streamed: its size word, then 4096-byte pieces.
        EXPECT_EQ(size == kRing / 2 ? kRing / 2 : 4 + ((size + 3) & ~3u), stream.GetWriteOffset());

        LocalWorker local;
        const uint8_t* read = static_cast<const uint8_t*>(local.worker.ReadBufferData(stream, size, false));
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(0, std::memcmp(block.data(), read, size));
        local.worker.ReleaseBufferData(stream);
        EXPECT_EQ(stream.GetWriteOffset(), stream.GetReadOffset());
        EXPECT_EQ(stream.GetCommittedPosition(), stream.GetConsumedPosition());
    }
}

TEST(GfxStreamFraming, RandomPayloadsRoundTripThroughAWrappingRing)
{
    // The writer runs ahead on its own thread and waits for room; every value reaches the real
    // device as the direct calls give it.
    constexpr int kCalls = 20000;
    GfxDeviceRecorder direct(kGfxRendererMetal);
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    {
        std::mt19937 random(7);
        for (int i = 0; i < kCalls; ++i)
            RandomCall(direct, random);
    }

    ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 65536);
    std::thread writer([&stream] {
        std::mt19937 random(7);
        bool inside = false;
        for (int i = 0; i < kCalls; ++i)
        {
            switch (random() % 11)
            {
                case 0: WriteGfxDefaultCommand<&GfxDevice::SetWorldMatrix>(stream, GfxCommand::SetWorldMatrix, RandomMatrix(random)); break;
                case 1: WriteGfxDefaultCommand<&GfxDevice::SetViewport>(stream, GfxCommand::SetViewport, RandomRect(random)); break;
                case 2: WriteGfxDefaultCommand<&GfxDevice::SetScissorRect>(stream, GfxCommand::SetScissorRect, RandomRect(random)); break;
                case 3: WriteGfxCommand(stream, GfxCommand::DisableScissor); break;
                case 4: WriteGfxDefaultCommand<&GfxDevice::SetSRGBWrite>(stream, GfxCommand::SetSRGBWrite, (random() & 1) != 0); break;
                case 5: WriteGfxDefaultCommand<&GfxDevice::SetWireframe>(stream, GfxCommand::SetWireframe, (random() & 1) != 0); break;
                case 6: WriteGfxDefaultCommand<&GfxDevice::SetNormalizationBackface>(stream, GfxCommand::SetNormalizationBackface, (random() & 1) != 0); break;
                case 7: WriteGfxCommand(stream, GfxCommand::InvalidateState); break;
                case 8:
                    WriteGfxCommand(stream, inside ? GfxCommand::EndFrame : GfxCommand::BeginFrame);
                    inside = !inside;
                    break;
                case 9: WriteGfxCommand(stream, GfxCommand::Flush); break;
                case 10:
                {
                    GfxPresentPayload payload;
                    WriteGfxCommand(stream, GfxCommand::PresentFrame);
                    WriteGfxItem(stream, payload);
                    break;
                }
            }
            if (i % 16 == 0)
                PublishGfxStream(stream);
        }
        WriteGfxCommand(stream, GfxCommand::CommandStreamEnd);
        PublishGfxStream(stream);
    });
    LocalWorker local;
    stream.SetReaderHook([](ThreadedStreamBuffer* s) { s->ReadReleaseData(); });
    local.worker.RunCommandLoop(stream);
    writer.join();
    EXPECT_EQ(direct.GetLines(), local.recorder.GetLines());
    EXPECT_GE(stream.GetWriteBase(), 65536u * 4) << "the ring wrapped";
}

TEST(GfxStreamFraming, TheLoopPublishesItsReadPositionEvery64Commands)
{
    for (const int before : {63, 64, 130})
    {
        SCOPED_TRACE(before);
        LocalWorker local;
        ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
        stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
        for (int i = 0; i < before; ++i)
            WriteGfxCommand(stream, GfxCommand::InvalidateState);
        WriteGfxCommand(stream, GfxCommand::InvokeOnMainAndRenderThread);
        WriteGfxItem(stream, &ObserveConsumed);
        WriteGfxCommand(stream, GfxCommand::CommandStreamEnd);
        PublishGfxStream(stream);
        s_ObservedStream = &stream;
        s_ConsumedSeen = 12345;
        local.worker.RunCommandLoop(stream);
        // The position after the last whole group of 64 commands (4 bytes each).
        EXPECT_EQ(uint32_t(before / 64 * 64 * 4), s_ConsumedSeen);
    }

    // Commands of a nested stream do not count.
    LocalWorker local;
    ThreadedStreamBuffer nested(MemLabelIdentifier::GfxThread);
    nested.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    for (int i = 0; i < 100; ++i)
        WriteGfxCommand(nested, GfxCommand::InvalidateState);
    PublishGfxStream(nested);
    WriteGfxCommand(nested, GfxCommand::InvokeOnMainAndRenderThread);
    WriteGfxItem(nested, &ObserveConsumed);
    WriteGfxCommand(nested, GfxCommand::CommandStreamEnd);
    PublishGfxStream(nested);
    ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    WriteGfxCommand(stream, GfxCommand::ExecuteCommandStream);
    WriteGfxItem(stream, &nested);
    WriteGfxCommand(stream, GfxCommand::CommandStreamEnd);
    PublishGfxStream(stream);
    s_ObservedStream = &nested;
    local.worker.RunCommandLoop(stream);
    EXPECT_EQ(0u, s_ConsumedSeen);
}

// ---------------------------------------------------------------------------------------------

TEST(GfxClientModes, DirectModeReturnsTheRealDevice)
{
    ThreadedDeviceScope scope(kGfxThreadingModeDirect);
    EXPECT_EQ(nullptr, scope.client);
    EXPECT_EQ(scope.device, GetRealGfxDevice());
}

TEST(GfxClientModes, WithoutARenderThreadEveryOperationCallsTheRealDevice)
{
    ThreadedDeviceScope scope(kGfxThreadingModeNonThreadedClient);
    ASSERT_NE(nullptr, scope.client);
    EXPECT_FALSE(scope.client->IsThreaded());
    EXPECT_EQ(nullptr, scope.client->GetCurrentStream());
    EXPECT_EQ(0, CountThreadsNamedOnceSettled("KestuGfxDeviceW", 0));
    scope.device->SetWireframe(true);
    EXPECT_EQ(std::vector<std::string>{"SetWireframe(true)"}, scope.recorder->GetLines());
    EXPECT_EQ(0u, scope.device->InsertCPUFence());
    EXPECT_TRUE(scope.device->HasCPUFencePassed(12345));
    scope.device->WaitOnCPUFence(12345);
    EXPECT_EQ(nullptr, scope.device->CreateGpuProgram(0, nullptr, 0, nullptr));
}

TEST(GfxClientModes, TheRenderThreadRunsTheStreamAndAnswersFences)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    ASSERT_NE(nullptr, scope.client);
    EXPECT_TRUE(scope.client->IsThreaded());
    EXPECT_TRUE(scope.device->IsThreadable());
    EXPECT_EQ(1, CountThreadsNamedOnceSettled("KestuGfxDeviceW", 1));
    EXPECT_FALSE(IsRealGfxDeviceThread());

    scope.device->SetWireframe(true);
    EXPECT_TRUE(scope.device->GetWireframe()) << "getters answer from the client's copy";
    const uint32_t first = scope.device->InsertCPUFence();
    const uint32_t second = scope.device->InsertCPUFence();
    EXPECT_EQ(first + 1, second);
    scope.device->WaitOnCPUFence(second);
    EXPECT_TRUE(scope.device->HasCPUFencePassed(first));
    EXPECT_TRUE(scope.device->HasCPUFencePassed(second));
    EXPECT_EQ(std::vector<std::string>{"SetWireframe(true)"}, scope.Calls());

    LogCollector log(LogCollector::kQuietConsole);
    scope.device->WaitOnCPUFence(second + 1);
    EXPECT_EQ(std::vector<std::string>{"CPU fence is invalid or very old!"}, log.MessagesOf({LogTypeError}));

    // A program is made on the render thread; the caller waits for it.
    EXPECT_EQ(nullptr, scope.device->CreateGpuProgram(0, nullptr, 0, nullptr));
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(GfxClientModes, NestedOwnershipHandsTheDeviceOverOnce)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.device->AcquireThreadOwnership();
    scope.device->AcquireThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_FALSE(scope.client->IsRecording());
    scope.device->SetWireframe(true);
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetWireframe")) << "a direct call while the main thread owns the device";
    scope.device->ReleaseThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    scope.device->ReleaseThreadOwnership();
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_TRUE(scope.client->IsRecording());
    scope.Sync();
    // The worker released once, the main thread acquired and released once, the worker took it back.
    EXPECT_EQ(2u, scope.recorder->CountCalls("AcquireThreadOwnership"));
    EXPECT_EQ(2u, scope.recorder->CountCalls("ReleaseThreadOwnership"));
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(GfxClientModes, AnOperationWithoutACommandRunsWhileTheMainThreadOwnsTheDevice)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    // A native query has no command: the real device answers it on this thread.
    scope.device->SetWireframe(true);
    scope.device->GetNativeTexturePointer(7);
    scope.device->SetWireframe(false);
    scope.Sync();
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("SetWireframe(true)", calls[0]);
    EXPECT_EQ("GetNativeTexturePointer(7)", calls[1]);
    EXPECT_EQ("SetWireframe(false)", calls[2]);
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(GfxClientModes, StoppingTheWorkerLeavesNoThreadAndDirectCalls)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.client->StopWorkerAndAcquireDevice();
    EXPECT_FALSE(scope.client->GetWorker()->HasThread());
    EXPECT_EQ(0, CountThreadsNamedOnceSettled("KestuGfxDeviceW", 0));
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_EQ(GetRealGfxDevice(), scope.recorder);
    scope.device->SetWireframe(true);
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetWireframe"));
    EXPECT_EQ(0u, scope.device->InsertCPUFence());
}

TEST(GfxClientModes, DestroyingTheDeviceEndsTheRenderThread)
{
    {
        ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
        EXPECT_EQ(1, CountThreadsNamedOnceSettled("KestuGfxDeviceW", 1));
    }
    EXPECT_EQ(0, CountThreadsNamedOnceSettled("KestuGfxDeviceW", 0));
    EXPECT_FALSE(IsRealGfxDeviceCreated());
}

// ---------------------------------------------------------------------------------------------

TEST(GfxPresentPacing, TwoPresentsSignalOnceAndTheNextFrameWaitsOnce)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.device->PresentFrame();
    scope.device->PresentFrame();
    scope.device->BeginFrame(); // waits for the first signal
    scope.device->EndFrame();
    scope.device->BeginFrame(); // nothing presented since: no wait (a wait here would hang)
    scope.device->EndFrame();
    scope.device->PresentFrame();
    scope.device->BeginFrame();
    EXPECT_EQ(3u, scope.recorder->GetPresentCount()) << "the frame began only after the last present";
    scope.Sync();
}

TEST(GfxPresentPacing, TheMainThreadStaysOneFrameAheadOfThePresent)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->SetPresentDelayMicroseconds(5000);
    for (uint32_t frame = 0; frame < 8; ++frame)
    {
        scope.device->BeginFrame();
        // Frames 0 .. frame-1 are presented before this one is recorded.
        EXPECT_GE(scope.recorder->GetPresentCount(), frame);
        scope.device->SetWireframe((frame & 1) != 0);
        scope.device->EndFrame();
        scope.device->PresentFrame();
    }
    scope.Sync();
    EXPECT_EQ(8u, scope.recorder->GetPresentCount());
}

TEST(GfxPresentPacing, AnEndWithoutAFrameWritesNothing)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.device->EndFrame();
    scope.device->BeginFrame();
    scope.device->EndFrame();
    scope.device->EndFrame();
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"BeginFrame()", "EndFrame()"}), scope.Calls());
}

TEST(GfxPresentPacing, CallbacksForBothThreads)
{
    {
        ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
        s_Invokes.clear();
        scope.device->InvokeOnMainAndRenderThread(&RecordInvoke);
        {
            std::lock_guard<std::mutex> lock(s_InvokeMutex);
            ASSERT_GE(s_Invokes.size(), 1u);
            EXPECT_EQ(scope.device, s_Invokes[0].device);
            EXPECT_EQ(0, s_Invokes[0].flag);
        }
        scope.Sync();
        ASSERT_EQ(2u, s_Invokes.size());
        EXPECT_EQ(scope.recorder, s_Invokes[1].device);
        EXPECT_EQ(1, s_Invokes[1].flag);

        // Device events: each callback with (client, 0) now and (real, 1) on the render thread.
        s_Invokes.clear();
        AddDeviceEventCallback(*scope.device, &RecordInvoke);
        scope.device->InvokeDeviceEventCallbacks();
        scope.Sync();
        ASSERT_EQ(2u, s_Invokes.size());
        EXPECT_EQ(scope.device, s_Invokes[0].device);
        EXPECT_EQ(scope.recorder, s_Invokes[1].device);
        EXPECT_EQ(1, s_Invokes[1].flag);
    }
    {
        ThreadedDeviceScope scope(kGfxThreadingModeNonThreadedClient);
        s_Invokes.clear();
        scope.device->InvokeOnMainAndRenderThread(&RecordInvoke);
        ASSERT_EQ(1u, s_Invokes.size());
        EXPECT_EQ(scope.device, s_Invokes[0].device);
        EXPECT_EQ(1, s_Invokes[0].flag);
    }
}

TEST(GfxPresentPacing, BackBufferSwitchAnswersTrueAndCopyingFromItselfChangesNothing)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    EXPECT_TRUE(scope.device->SetBackBufferForDisplay(3));
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.m_Data[12] = 5.0f;
    scope.device->SetWorldMatrix(matrix);
    scope.device->SetSRGBWrite(true);
    scope.device->CopyStateFrom(*scope.device);
    EXPECT_EQ(5.0f, scope.device->GetWorldMatrix().m_Data[12]);
    EXPECT_TRUE(scope.device->GetSRGBWrite());
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetBackBufferForDisplay"));
    // The switch's payload is read whole: the commands behind it run as written.
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetWorldMatrix"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetSRGBWrite"));
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

// ---------------------------------------------------------------------------------------------

namespace
{
// The same seeded calls in modes 0, 1 and 2 must reach the real device as the same calls, all on
// the thread that owns it.
// Handles numbered by first appearance within one log, and data pointers as plain "P" (the
// client copies arrays, so their addresses say nothing): the same objects in the same roles
// compare equal however many handles lines left out of the comparison took.
std::vector<std::string> CanonicalHandles(const std::vector<std::string>& lines)
{
    static const std::regex handle("([BSGCRP])([0-9]+)");
    std::map<std::string, int> numbers;
    std::vector<std::string> result;
    for (const std::string& line : lines)
    {
        std::string out;
        auto begin = std::sregex_iterator(line.begin(), line.end(), handle);
        size_t at = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it)
        {
            out += line.substr(at, size_t(it->position()) - at);
            const std::string token = it->str();
            if (token[0] == 'P')
                out += "P";
            else
            {
                const auto found = numbers.emplace(token, int(numbers.size()) + 1).first;
                out += token[0] + std::to_string(found->second);
            }
            at = size_t(it->position() + it->length());
        }
        result.push_back(out + line.substr(at));
    }
    return result;
}

// answeredByClient: operations the direct device logs but a client answers itself (left out of
// the comparison, handles then compared canonically); direct: receives the direct device's
// whole log; seed: the generator's seed in every mode.
template<typename Calls>
void ExpectSameCallsInEveryMode(int count, Calls calls, const std::set<std::string>& answeredByClient = {}, std::vector<std::string>* direct = nullptr,
                                bool dynamicVBO = false, uint32_t seed = 20261218)
{
    std::vector<std::string> logs[3];
    const GfxThreadingMode modes[3] = {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded};
    for (int m = 0; m < 3; ++m)
    {
        SCOPED_TRACE(m);
        ThreadedDeviceScope scope(modes[m], dynamicVBO);
        // A readback request stays in flight until an update: one the device failed at once would
        // let the threaded client's poll find the result already published by the render thread,
        // and skip the update that the direct device always receives.
        scope.recorder->readbackSupported = true;
        std::mt19937 random(seed);
        calls(*scope.device, random, count);
        scope.Sync();
        // The direct device logs this base operation besides the two calls it makes; the
        // client writes only those two.
        if (m == 0 && direct != nullptr)
            *direct = scope.recorder->GetLines();
        for (const std::string& line : scope.Calls())
            if (line.rfind("SetWorldMatrixAndType(", 0) != 0 && answeredByClient.count(line.substr(0, line.find('('))) == 0)
                logs[m].push_back(line);
        if (!answeredByClient.empty())
            logs[m] = CanonicalHandles(logs[m]);
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
    ASSERT_GT(logs[0].size(), size_t(count / 2));
    for (int m = 1; m < 3; ++m)
    {
        const size_t common = std::min(logs[0].size(), logs[m].size());
        for (size_t i = 0; i < common; ++i)
            if (logs[0][i] != logs[m][i])
            {
                ADD_FAILURE() << "mode " << m << " differs at call " << i << ": " << logs[0][i] << " / " << logs[m][i];
                break;
            }
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(logs[0], logs[2]);
}
}

TEST(GfxThreadedDifferential, CoreOperationsGiveTheSameCallsInEveryMode)
{
    ExpectSameCallsInEveryMode(10000, [](GfxDevice& device, std::mt19937& random, int count) {
        for (int i = 0; i < count; ++i)
            RandomCall(device, random);
    });
}

TEST(GfxThreadedDifferential, StateAndPrograms)
{
    ExpectSameCallsInEveryMode(10000, [](GfxDevice& device, std::mt19937& random, int count) {
        const DifferentialStates states(device);
        for (int i = 0; i < count; ++i)
            (random() % 4) == 0 ? RandomCall(device, random) : RandomStateCall(device, states, random);
    });
}

TEST(GfxThreadedDifferential, StatisticsNamesPluginsAndProjection)
{
    ExpectSameCallsInEveryMode(10000, [](GfxDevice& device, std::mt19937& random, int count) {
        const DifferentialStates states(device);
        for (int i = 0; i < count; ++i)
        {
            switch (random() % 3)
            {
                case 0: RandomCall(device, random); break;
                case 1: RandomStateCall(device, states, random); break;
                default: RandomFamilyCall(device, random); break;
            }
        }
    });
}

TEST(GfxThreadedDifferential, ProgramCreationKeepsItsPlaceInTheStream)
{
    // Programs asked for soon after one another, with streamed commands between: each is made
    // after the commands written before it, however soon the next request follows.
    ExpectSameCallsInEveryMode(3000, [](GfxDevice& device, std::mt19937& random, int count) {
        const DifferentialStates states(device);
        std::vector<GpuProgram*> programs;
        for (int i = 0; i < count; ++i)
        {
            CreateGpuProgramOutput output;
            programs.push_back(device.CreateGpuProgram(kShaderGpuProgramMetalVS, nullptr, 0, &output));
            for (uint32_t call = 0, calls = random() % 24; call < calls; ++call)
                RandomStateCall(device, states, random);
        }
        for (GpuProgram* program : programs)
            device.DestroyGpuProgram(program);
    });
}

TEST(GfxThreadedDifferential, DisplayListReplay)
{
    // A client records 40 seeded calls once and calls the list 25 times; the direct device makes
    // the same calls 26 times.
    ExpectSameCallsInEveryMode(1000, [](GfxDevice& device, std::mt19937& random, int) {
        const DifferentialStates states(device);
        const uint32_t seed = random();
        const auto run = [&device, &states](uint32_t runSeed) {
            std::mt19937 calls(runSeed);
            for (int i = 0; i < 40; ++i)
                RandomReplayableStateCall(device, states, calls);
        };
        for (int list = 0; list < 20; ++list)
        {
            const uint32_t listSeed = seed + uint32_t(list);
            if (!device.IsThreadedClient())
            {
                for (int call = 0; call < 26; ++call)
                    run(listSeed);
                continue;
            }
            GfxDeviceClient& client = static_cast<GfxDeviceClient&>(device);
            ASSERT_TRUE(client.BeginRecordingDisplayList());
            run(listSeed);
            GfxDisplayList* recorded = nullptr;
            ASSERT_TRUE(client.EndRecordingDisplayList(recorded, nullptr));
            for (int call = 0; call < 25; ++call)
                recorded->Call(nullptr);
            recorded->Release();
        }
    });
}

namespace
{
// One seeded call of the operations a list may replay: immediate mode, depth bias, null-geometry
// draws, stereo back buffers, random-write targets, compute buffer copies, VR notices and
// asynchronous uploads.
void RandomReplayableOperationCall(GfxDevice& device, std::mt19937& random)
{
    switch (random() % 16)
    {
        case 0:
            device.ImmediateBegin(GfxPrimitiveType(random() % 3), 0);
            for (uint32_t i = 0, count = random() % 5; i < count; ++i)
            {
                device.ImmediateColor(float(random() % 4), 0.5f, 0.25f, 1.0f);
                device.ImmediateTexCoord(int32_t(random() % 2), 0.5f, float(i), 0.0f);
                device.ImmediateNormal(0.0f, 1.0f, float(i));
                device.ImmediateVertex(float(i), float(random() % 8), 0.0f);
            }
            device.ImmediateEnd();
            break;
        case 1: device.SetGlobalDepthBias(float(random() % 4), float(random() % 4) / 2.0f); break;
        case 2: device.DrawNullGeometry(GfxPrimitiveType(random() % 3), int32_t(random() % 100), int32_t(random() % 3)); break;
        case 3: device.DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(random() % 9), random() % 64); break;
        case 4: device.DrawIndexedNullGeometry(kPrimitiveTriangles, nullptr, int32_t(random() % 100), 1, int32_t(random() % 5)); break;
        case 5: device.DrawIndexedNullGeometryIndirect(kPrimitiveTriangleStrip, nullptr, ComputeBufferID(random() % 9), random() % 64); break;
        case 6: device.SetStereoBackBuffer(int32_t(random() % 2)); break;
        case 7: device.RestoreBackBufferTarget(int32_t(random() % 3)); break;
        case 8: device.ImmediateTexCoordAll(float(random() % 4), 0.0f, 1.0f); break;
        case 9: device.NotifyVRModule(int32_t(random() % 4), intptr_t(random() % 100)); break;
        case 10: device.SetRandomWriteTargetTexture(int32_t(random() % 8), TextureID(random() % 30)); break;
        case 11: device.ClearRandomWriteTargets(); break;
        case 12: device.SetComputeBufferCounterValue(nullptr, random() % 1000); break;
        case 13: device.CopyComputeBufferCount(nullptr, nullptr, random() % 64); break;
        case 14:
        {
            AsyncUploadBufferSettings settings;
            settings.bufferSizeMB = random() % 16;
            device.ExecuteAsyncUploads(int32_t(random() % 4), settings);
            break;
        }
        case 15: device.SetAsyncCommandValue(int32_t(random() % 50)); break;
    }
}

// Compute programs made, bound, dispatched and destroyed.
void ComputeProgramCalls(GfxDevice& device, std::mt19937& random)
{
    ComputeProgram* program = device.CreateComputeProgram(nullptr, 0, "Shader.Kernel");
    device.SetComputeProgram(program);
    device.DispatchComputeProgram(program, random() % 4, 1, 1);
    device.DispatchComputeProgramIndirect(program, ComputeBufferID(random() % 9), 0);
    device.DestroyComputeProgram(program);
}
}

TEST(GfxThreadedDifferential, ComputeImmediateStereoAndAsyncWork)
{
    LogCollector log(LogCollector::kQuietConsole);
    ExpectSameCallsInEveryMode(3000, [](GfxDevice& device, std::mt19937& random, int count) {
        for (int i = 0; i < count; ++i)
        {
            switch (random() % 8)
            {
                case 0: RandomCall(device, random); break;
                case 1: ComputeProgramCalls(device, random); break;
                default: RandomReplayableOperationCall(device, random); break;
            }
        }
    });
}

TEST(GfxThreadedDifferential, DisplayListReplayOfImmediateModeAndTheRemainingCommands)
{
    LogCollector log(LogCollector::kQuietConsole);
    // A client records 30 seeded calls once and calls the list 9 times; the direct device makes
    // the same calls 10 times.
    ExpectSameCallsInEveryMode(0, [](GfxDevice& device, std::mt19937& random, int) {
        for (int list = 0; list < 20; ++list)
        {
            const uint32_t seed = random();
            const auto run = [&device](uint32_t runSeed) {
                std::mt19937 calls(runSeed);
                for (int i = 0; i < 30; ++i)
                    RandomReplayableOperationCall(device, calls);
            };
            if (!device.IsThreadedClient())
            {
                for (int call = 0; call < 10; ++call)
                    run(seed);
                continue;
            }
            GfxDeviceClient& client = static_cast<GfxDeviceClient&>(device);
            ASSERT_TRUE(client.BeginRecordingDisplayList());
            run(seed);
            GfxDisplayList* recorded = nullptr;
            ASSERT_TRUE(client.EndRecordingDisplayList(recorded, nullptr));
            ASSERT_NE(nullptr, recorded);
            for (int call = 0; call < 9; ++call)
                recorded->Call(nullptr);
            recorded->Release();
        }
    });
}

namespace
{
// What the remaining operations take: buffers, a skinning pass, a resource record, a mesh.
struct FullDifferentialFixture
{
    explicit FullDifferentialFixture(GfxDevice& device)
    {
        GfxBufferDesc desc;
        desc.size = 64;
        for (GfxBuffer*& buffer : buffers)
            buffer = device.CreateBuffer(desc);
        skinning.sourceBuffer = buffers[0];
        skinning.destinationBuffer = buffers[1];
        skinning.vertexCount = 3;
        skinning.vertexStride = 12;
        skinning.channelFlags = 1;
        for (uint32_t i = 0; i < 3; ++i)
            entries[i] = GPUSkinningEntry{nullptr, i, 1};
        resources.bufferCount = 2;
        resources.bufferIds = bufferIds;
        resources.bufferBindPoints = bindPoints;
        resources.bufferValues = values;
        resources.randomWriteCount = 1;
        resources.randomWriteBufferIds = bufferIds;
        resources.randomWriteTextureIds = textureIds;
        resources.randomWriteDimensions = bindPoints;
        resources.randomWriteMipLevels = mips;
        resources.randomWriteBindPoints = bindPoints;
        resources.randomWriteValues = values + 1;
    }
    void Release(GfxDevice& device)
    {
        for (GfxBuffer* buffer : buffers)
            device.DeleteBuffer(buffer);
    }
    GfxBuffer* buffers[2] = {};
    GPUSkinningDescription skinning;
    GPUSkinningEntry entries[3];
    ComputeBufferID bufferIds[2] = {5, 6};
    int32_t bindPoints[2] = {1, 2};
    TextureID textureIds[1] = {3};
    uint8_t mips[1] = {1};
    uint64_t values[2] = {ComputeShaderResource::kNoValue, 0x0000000800000002ull};
    ComputeResources resources;
    const float positions[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    const uint16_t indices[3] = {0, 1, 2};
    uint8_t bytes[16] = {1, 2, 3, 4};
};

// One seeded call of the recorded operations that the other generators leave out: a display
// list may replay them.
void RandomReplayableRemainingCall(GfxDevice& device, FullDifferentialFixture& f, std::mt19937& random)
{
    if ((random() & 1) != 0)
        device.UpdateComputeResources(&f.resources);
    else
        device.SetFrameTimingUserData((random() & 1) != 0 ? f.bytes : nullptr);
}

// One seeded call of the operations written whenever a render thread exists (without one they
// run at once, also during a recording, so lists leave them out): skinning and batching.
void RandomStreamedRemainingCall(GfxDevice& device, FullDifferentialFixture& f, std::mt19937& random)
{
    switch (random() % 4)
    {
        case 0: device.SkinOnGPU(&f.skinning, f.entries, int32_t(random() % 4)); break;
        case 1: device.AddSetPassCallStat(); break;
        case 2:
            device.BeginDynamicBatching(0, 1, 12, nullptr, 3, 3, kPrimitiveTriangles);
            device.DynamicBatchMesh(Matrix4x4f::identity, f.positions, 0, 3, f.indices, 3, MakeDynamicBatchStreamInfo(0, 0, 0, 12), 0);
            device.EndDynamicBatching(int32_t(random() % 2));
            break;
        case 3: device.EndGeometryJobFrame(); break;
    }
}

// One seeded call of the rest: answers the client gives itself, pose buffers, readback records,
// compute buffers and constant buffers, and the forwarded buffer operations.
void RandomRemainingCall(GfxDevice& device, FullDifferentialFixture& f, std::mt19937& random)
{
    switch (random() % 20)
    {
        case 0: device.SetActiveGraphicsTier(int32_t(random() % 3)); break;
        case 1:
        {
            float bias = 0.0f;
            float slope = 0.0f;
            device.GetGlobalDepthBias(bias, slope);
            device.AssignTextureIDToRenderSurface(nullptr);
            break;
        }
        case 2:
            device.InitGPUSkinningPoseBuffer(device.CreateGPUSkinningPoseBuffer());
            device.UpdateGPUSkinningPoseBuffer(nullptr, nullptr);
            device.DeleteGPUSkinningPoseBuffer(nullptr);
            break;
        case 3:
        {
            GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
            AsyncReadbackParams request{};
            device.RequestAsyncReadbackData(data, &request);
            device.DeleteAsyncReadbackData(data);
            break;
        }
        case 4: device.SetComputeBufferData(f.buffers[random() % 2], f.bytes, 1 + random() % 16, 0); break;
        case 5:
        {
            const uint32_t sizes[2] = {8, 8};
            const uint32_t offsets[2] = {0, 8};
            const int32_t bindPoints[2] = {0, -1};
            ComputeBufferID ids[2] = {};
            device.CreateComputeConstantBuffers(2, sizes, ids);
            device.UpdateComputeConstantBuffers(2, ids, 1u, sizeof(f.bytes), f.bytes, sizes, offsets, bindPoints);
            device.DestroyComputeConstantBuffers(2, ids);
            break;
        }
        case 6: device.SkinOnGPUCompute(f.buffers[0], f.buffers[0], f.buffers[1], f.buffers[1], 3, 2, 1); break;
        case 7: device.ApplyBlendShapesCompute(f.buffers[0], f.buffers[1], 0, 3, 1, 0.5f); break;
        case 8:
        {
            uint32_t elementSize = 0;
            device.GetChunkBuffer(int32_t(random() % 2), 4, elementSize);
            break;
        }
        case 9: device.UpdateBuffer(f.buffers[random() % 2], nullptr, 0); break;
        case 10: device.SyncAsyncJobs(); break;
        case 11: device.SetRandomWriteTargetBuffer(int32_t(random() % 4), f.buffers[0]); break;
        case 12:
        {
            Matrix4x4f eye;
            device.GetStereoMatrix(int32_t(random() % 2), 0, eye);
            const float sum = device.GetWorldViewMatrix().m_Data[0] + device.GetWorldMatrix().m_Data[0] + device.GetViewMatrix().m_Data[0] +
                              device.GetProjectionMatrix().m_Data[0] + device.GetDeviceProjectionMatrix().m_Data[0];
            const bool flags = device.GetSRGBWrite() && device.GetWireframe() && device.IsScissorEnabled();
            const int32_t area = device.GetViewport().width + device.GetCurrentViewport().height + device.GetScissorRect().x;
            (void)sum;
            (void)flags;
            (void)area;
            break;
        }
        case 13:
            device.GetBackEndFlag();
            device.GetRenderJobCount(int32_t(random() % 100));
            device.GetRenderJobMinItemCount();
            break;
        case 14: device.SetStencilRef(int32_t(random() % 256)); break;
        case 15:
            if (void* target = device.BeginBufferWrite(f.buffers[1], 0, 16))
                std::memcpy(target, f.bytes, 16);
            device.EndBufferWrite(f.buffers[1], 16);
            device.UpdateBufferDiscard(f.buffers[0], nullptr, 0);
            break;
        case 16: device.DrawBuffersIndirect(nullptr, nullptr, 0, nullptr, kPrimitiveTriangles, ComputeBufferID(random() % 9), 0); break;
        case 17:
            device.BeginProfileEvent("pass");
            device.EndProfileEvent();
            device.ProfileControl(0, 0);
            device.BeginTimerQueries();
            device.EndTimerQueries(false);
            device.BeginGpuRecorder();
            device.EndGpuRecorder();
            device.SetGpuRecorderEnabled(false);
            device.GetGpuRecorderSampleCount();
            device.BeforeDrawCall();
            device.AfterDrawCall();
            break;
        case 18:
        {
            device.FreeComputeBufferID(device.AllocateComputeBufferID());
            device.HasRandomWriteTargets();
            device.SetComputeUniform(nullptr, nullptr, 0, nullptr);
            device.PollAsyncCommand(nullptr);
            device.ReleaseAsyncCommand(nullptr);
            device.IsThreadable();
            device.GetBeginFrameResult();
            device.QueryBackEndValue();
            GfxDeviceState state;
            device.SaveDeviceState(state);
            device.RestoreDeviceState(state);
            break;
        }
        case 19:
            device.GetDefaultRenderTextureFormat();
            device.GetDefaultHDRRenderTextureFormat();
            device.SetBufferName(f.buffers[random() % 2], "vertices");
            device.IssuePluginEvent(nullptr, nullptr);
            device.IssuePluginRenderCallback(nullptr, nullptr);
            device.CopyBuffer(f.buffers[0], f.buffers[1]);
            break;
    }
}

// The operations the direct device logs that a client answers from its own state (or that only
// the direct device's base bodies call): they reach no real device behind a client.
const std::set<std::string> kFullAnsweredByClient = {
    "SetActiveGraphicsTier", "GetGlobalDepthBias", "AssignTextureIDToRenderSurface", "GetChunkBuffer", "SkinOnGPUCompute", "ApplyBlendShapesCompute",
    "CreateAndInitGPUSkinningPoseBuffer", "GetInvertProjectionMatrix", "GetStereoActiveEye", "IsInsideFrame", "GetStereoMatrix", "GetWorldViewMatrix",
    "GetWorldMatrix", "GetViewMatrix", "GetProjectionMatrix", "GetDeviceProjectionMatrix", "GetSRGBWrite", "GetWireframe", "IsScissorEnabled",
    "GetViewport", "GetCurrentViewport", "GetScissorRect", "SetStencilRef", "BeginProfileEvent", "EndProfileEvent", "ProfileControl", "BeginTimerQueries",
    "EndTimerQueries", "BeginGpuRecorder", "EndGpuRecorder", "SetGpuRecorderEnabled", "GetGpuRecorderSampleCount", "BeforeDrawCall", "AfterDrawCall",
    "AllocateComputeBufferID", "FreeComputeBufferID", "HasRandomWriteTargets", "SetComputeUniform", "PollAsyncCommand", "ReleaseAsyncCommand", "IsThreadable",
    "GetBeginFrameResult", "QueryBackEndValue", "SaveDeviceState", "RestoreDeviceState",
    // A client makes and frees its surface records itself, and hands a job's constant-buffer
    // blocks over as the updates they hold.
    "CreateRenderColorSurface", "CreateRenderDepthSurface", "DestroyRenderSurface", "AllocateConstantBufferUpdateMemory", "UpdateConstantBuffersFromJob",
    "IsValidState", "CopyStateFrom",
    // Surface usage marks, the active targets, record sizes, texture ids and fences live on the
    // client.
    "MarkActiveSurfacesNotCleared", "MarkSurfaceNotCleared", "GetActiveRenderTargetCount", "GetActiveRenderColorSurface", "GetActiveRenderDepthSurface",
    "GetActiveRenderSurfaces", "GetActiveRenderTargetWidth", "GetActiveRenderTargetHeight", "IsActiveRenderTargetBackBuffer", "GetRenderSurfaceStructSize",
    "CreateTextureID", "FreeTextureID", "InsertCPUFence", "HasCPUFencePassed", "WaitOnCPUFence",
    // A client calls these callbacks itself, on each thread with that thread's device.
    "InvokeOnMainAndRenderThread", "InvokeDeviceEventCallbacks",
    // A client runs these itself: proxies, asynchronous work, frame-statistics sync, and programs
    // bound from the main thread (it hands them on as SetShadersThreadable).
    "CreateProxyRenderSurface", "AssignProxyRenderSurface", "ReleaseProxyRenderSurface", "ExecuteAsync", "SyncFrameStats", "SetShadersMainThread",
    "SetShadersThreadable",
    // Without native render passes a client records a pass as targets and clears.
    "BeginRenderPass", "NextSubPass", "EndRenderPass",
    // A client's texture deletion first waits for the device's jobs.
    "SyncAsyncJobs",
    // The render thread keeps the device's statistics itself; a client writes nothing for a
    // released fence (the sequence has no live geometry-job fence).
    "BeginFrameStats", "EndFrameStats", "PutGeometryJobGroupHandle",
    // With a valid device a client answers at once; a thread change is a client no-op.
    "HandleInvalidState", "OnRealDeviceThreadChanged",
};

// Every row of the operation table with the number of times the direct device saw it.
std::map<std::string, size_t> CountOperationRows(const std::vector<std::string>& lines)
{
    std::map<std::string, size_t> counts;
    for (size_t row = 0; row < GetGfxDeviceOperationCount(); ++row)
        counts[GetGfxDeviceOperationNames()[row]] = 0;
    for (const std::string& line : lines)
    {
        const auto found = counts.find(line.substr(0, line.find('(')));
        if (found != counts.end())
            ++found->second;
    }
    return counts;
}
}

TEST(GfxThreadedDifferential, Full)
{
    LogCollector log(LogCollector::kQuietConsole);
    std::vector<std::string> direct;
    // Every generator mixed in one seeded sequence, in modes 0, 1 and 2; several seeds, since an
    // ordering fault may show only where two calls happen to come close.
    const auto mixed = [](GfxDevice& device, std::mt19937& random, int count) {
        const DifferentialStates states(device);
        FullDifferentialFixture fixture(device);
        GfxBufferDesc desc;
        desc.size = 256;
        desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
        GfxBuffer* const buffers[2] = {device.CreateBuffer(desc), device.CreateBuffer(desc)};
        gfxtest::DifferentialSurfaces surfaces(device);
        // The asynchronous brackets take entries of the queue (destroying a device drops it).
        if (GetAsyncCommandQueue() == nullptr)
            CreateAsyncCommandQueue();
        for (int i = 0; i < count; ++i)
        {
            switch (random() % 11)
            {
                case 8: gfxtest::RandomSurfaceCall(device, surfaces, random); break;
                case 9: gfxtest::RandomResourceCall(device, buffers, random); break;
                case 10: gfxtest::RandomRemainingRowCall(device, surfaces, buffers, random); break;
                case 0: RandomCall(device, random); break;
                case 1: RandomStateCall(device, states, random); break;
                case 2: RandomFamilyCall(device, random); break;
                case 3: RandomReplayableOperationCall(device, random); break;
                case 4: ComputeProgramCalls(device, random); break;
                case 5: RandomReplayableRemainingCall(device, fixture, random); break;
                case 6: RandomStreamedRemainingCall(device, fixture, random); break;
                default: RandomRemainingCall(device, fixture, random); break;
            }
        }
        for (GfxBuffer* buffer : buffers)
            device.DeleteBuffer(buffer);
        fixture.Release(device);
    };
    std::vector<std::string> other;
    for (const uint32_t seed : {20261218u, 1u, 2u})
    {
        SCOPED_TRACE(seed);
        ExpectSameCallsInEveryMode(6000, mixed, kFullAnsweredByClient, direct.empty() ? &direct : &other, true, seed);
    }
    std::vector<std::string> listed;
    // The replayable ones recorded into lists: 25 lists of 30 calls, each called 5 times.
    ExpectSameCallsInEveryMode(
        0,
        [](GfxDevice& device, std::mt19937& random, int) {
            const DifferentialStates states(device);
            FullDifferentialFixture fixture(device);
            for (int list = 0; list < 25; ++list)
            {
                const uint32_t seed = random();
                const auto run = [&](uint32_t runSeed) {
                    std::mt19937 calls(runSeed);
                    for (int i = 0; i < 30; ++i)
                    {
                        switch (calls() % 3)
                        {
                            case 0: RandomReplayableStateCall(device, states, calls); break;
                            case 1: RandomReplayableOperationCall(device, calls); break;
                            default: RandomReplayableRemainingCall(device, fixture, calls); break;
                        }
                    }
                };
                if (!device.IsThreadedClient())
                {
                    for (int call = 0; call < 6; ++call)
                        run(seed);
                    continue;
                }
                GfxDeviceClient& client = static_cast<GfxDeviceClient&>(device);
                ASSERT_TRUE(client.BeginRecordingDisplayList());
                run(seed);
                GfxDisplayList* recorded = nullptr;
                ASSERT_TRUE(client.EndRecordingDisplayList(recorded, nullptr));
                ASSERT_NE(nullptr, recorded);
                for (int call = 0; call < 5; ++call)
                    recorded->Call(nullptr);
                recorded->Release();
            }
            fixture.Release(device);
        },
        {}, &listed);

    // The coverage report: each row of the operation table the sequence reached, with its count.
    const std::map<std::string, size_t> sequence = CountOperationRows(direct);
    const std::map<std::string, size_t> lists = CountOperationRows(listed);
    std::vector<std::string> missing;
    std::cout << "Threaded differential coverage (direct calls in the sequence / in the lists):\n";
    for (size_t row = 0; row < GetGfxDeviceOperationCount(); ++row)
    {
        const std::string name = GetGfxDeviceOperationNames()[row];
        if (sequence.at(name) + lists.at(name) == 0)
        {
            missing.push_back(name);
            continue;
        }
        std::cout << "  " << row << " " << name << ": " << sequence.at(name) << " / " << lists.at(name) << "\n";
    }
    std::cout << "  rows exercised: " << GetGfxDeviceOperationCount() - missing.size() << " of " << GetGfxDeviceOperationCount() << "\n";
    std::string left;
    for (const std::string& name : missing)
        left += " " + name;
    std::cout << "  rows not reached:" << left << "\n";
    RecordProperty("RowsExercised", int(GetGfxDeviceOperationCount() - missing.size()));
    // Every row of the operation table is reached.
    EXPECT_TRUE(missing.empty()) << "rows not reached:" << left;
    for (const char* name : {"UpdateComputeResources", "SetFrameTimingUserData", "ImmediateVertex", "SetBlendState"})
        EXPECT_NE(0u, lists.at(name)) << name << " in a display list";
    DestroyAsyncCommandQueue();
}

namespace
{
// Set once the client has begun to wait for room in its ring.
std::atomic<bool> s_ClientWaitedForRoom{false};

void NoteClientWaitForRoom(bool waiting)
{
    GfxClientWriterWaitNotification(waiting);
    if (waiting)
        s_ClientWaitedForRoom.store(true);
}
}

TEST(GfxThreadedDifferential, TheMainThreadTimeLeavesOutItsWaitsForRoom)
{
    // A small ring that the client fills while the render thread is held in one command until
    // the client waits for room (then 20 ms more), however slowly either side runs.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    GfxDeviceRecorder* recorder = KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, kGfxRendererMetal);
    recorder->SetRecording(false);
    GfxDeviceClient* client = KESTU_NEW(GfxDeviceClient, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice, false, 65536, nullptr);
    client->GetWorker()->SetRealDevice(recorder);
    client->SetRealDevice(recorder);
    SetRealGfxDevice(recorder);
    s_ClientWaitedForRoom.store(false);
    // Before the render thread starts, which reads it.
    client->GetCurrentStream()->SetWriterWaitNotification(&NoteClientWaitForRoom);
    client->GetWorker()->StartThread();

    // The client's own span lies between an outer and an inner bracket of wall time, so its
    // main-thread time is bounded without a tolerance that a preempted test thread could exceed.
    const double outerStart = GetTimeSinceStartup();
    client->BeginFrameStats();
    const double innerStart = GetTimeSinceStartup();
    client->InvokeOnMainAndRenderThread([](GfxDevice&, int32_t flag) {
        if (flag != 1)
            return;
        for (int i = 0; i < 10000 && !s_ClientWaitedForRoom.load(); ++i)
            Thread::Sleep(0.001);
        Thread::Sleep(0.02);
    });
    // Twice the ring's worth, so the client runs out of room whatever the worker already took.
    for (int i = 0; i < 2 * 65536 / 4; ++i)
        client->InvalidateState();
    const double innerEnd = GetTimeSinceStartup();
    client->EndFrameStats();
    const double outerEnd = GetTimeSinceStartup();
    const double waited = double(GetGfxMainThreadWaitNanoseconds()) * 1e-9;
    // The ring filled: the client waited for room at least once.
    EXPECT_GT(waited, 0.0);
    const double mainThreadTime = double(client->GetFrameStats().mainThreadTime);
    const double rounding = 1e-5; // the statistics keep seconds as floats
    EXPECT_GE(mainThreadTime, innerEnd - innerStart - waited - rounding);
    EXPECT_LE(mainThreadTime, outerEnd - outerStart - waited + rounding);
    KESTU_DELETE(client, MemLabelIdentifier::GfxDevice);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

namespace
{
// Counts the world matrices it is given and notes any that arrives out of order.
class WorldMatrixSequenceRecorder : public GfxDeviceRecorder
{
public:
    WorldMatrixSequenceRecorder() : GfxDeviceRecorder(kGfxRendererMetal) { SetRecording(false); }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        if (matrix.m_Data[12] != float(count))
            ++outOfOrder;
        ++count;
        GfxDeviceRecorder::SetWorldMatrix(matrix);
    }
    int32_t count = 0;
    int32_t outOfOrder = 0;
};

void WriteWorldMatrices(GfxDevice& device, int32_t first, int32_t count)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    for (int32_t i = first; i < first + count; ++i)
    {
        matrix.m_Data[12] = float(i);
        device.SetWorldMatrix(matrix);
    }
}
}

TEST(GfxThreadedDifferential, ARingFilledManyTimesOverWithUnpublishedCommandsReachesTheRenderThreadInOrder)
{
    // 68 bytes a command: 60,000 of them fill a 64 KB ring about 60 times, so the client keeps
    // running into the worker from both sides (ring full, ring empty, wrap-around).
    constexpr int32_t kCommands = 60000;
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    WorldMatrixSequenceRecorder* recorder = KESTU_NEW(WorldMatrixSequenceRecorder, MemLabelIdentifier::GfxDevice);
    GfxDeviceClient* client = KESTU_NEW(GfxDeviceClient, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice, false, 65536, nullptr);
    client->GetWorker()->SetRealDevice(recorder);
    client->SetRealDevice(recorder);
    SetRealGfxDevice(recorder);
    client->GetWorker()->StartThread();

    WriteWorldMatrices(*client, 0, kCommands);
    client->Finish();
    EXPECT_EQ(kCommands, recorder->count);
    EXPECT_EQ(0, recorder->outOfOrder);
    EXPECT_GE(client->GetCurrentStream()->GetWriteBase(), 65536u * 50) << "the ring wrapped";

    // Shutting down straight after filling the ring again: the worker runs what is left, then quits.
    WriteWorldMatrices(*client, kCommands, kCommands);
    KESTU_DELETE(client, MemLabelIdentifier::GfxDevice);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedRenderState, OneRecordPerDescriptionFilledByTheRenderThread)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    GfxBlendState blend;
    blend.renderTarget[0].destinationColor = 10;
    DeviceBlendState* first = scope.device->CreateBlendState(blend);
    EXPECT_EQ(first, scope.device->CreateBlendState(blend));
    GfxBlendState last = blend;
    last.alphaToMask = true; // the description's last field only
    DeviceBlendState* second = scope.device->CreateBlendState(last);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->sourceState.alphaToMask) << "a record begins with its description";
    scope.device->SetBlendState(second);
    scope.Sync();
    EXPECT_EQ(2u, scope.recorder->CountCalls("CreateBlendState"));
    EXPECT_EQ(2u, scope.client->GetStateCaches().blend.GetSize());
    ASSERT_NE(nullptr, scope.recorder->stored.blend);
    EXPECT_EQ(GfxRealStateOf<DeviceBlendState>(second), scope.recorder->stored.blend);
    EXPECT_TRUE(scope.recorder->stored.blend->sourceState.alphaToMask);
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(ThreadedRenderState, WithoutRecordingTheRecordIsFilledAtOnce)
{
    ThreadedDeviceScope scope(kGfxThreadingModeNonThreadedClient);
    GfxRasterState raster;
    raster.depthBias = 4;
    DeviceRasterState* record = scope.device->CreateRasterState(raster);
    const DeviceRasterState* real = GfxRealStateOf<DeviceRasterState>(record);
    ASSERT_NE(nullptr, real);
    EXPECT_NE(static_cast<const DeviceRasterState*>(record), real);
    scope.device->SetRasterState(record);
    EXPECT_EQ(real, scope.recorder->stored.raster);
    scope.device->SetDepthState(nullptr);
    EXPECT_EQ(nullptr, scope.recorder->stored.depth);
}

TEST(ThreadedRenderState, RepeatedInvertWritesOnceAndStencilRefWaitsForAState)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.device->SetInvertProjectionMatrix(true);
    scope.device->SetInvertProjectionMatrix(true);
    EXPECT_TRUE(scope.device->GetInvertProjectionMatrix());
    scope.device->SetStencilRef(5);
    EXPECT_EQ(5, scope.device->GetStencilRef());
    scope.Sync();
    EXPECT_EQ(std::vector<std::string>{"SetInvertProjectionMatrix(true)"}, scope.Calls());

    GfxStencilState stencil;
    stencil.stencilEnabled = true;
    scope.device->SetStencilState(scope.device->CreateStencilState(stencil), 7);
    EXPECT_EQ(7, scope.device->GetStencilRef());
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetStencilState"));
    EXPECT_EQ(7, scope.recorder->GetStencilRef());
}

TEST(ThreadedRenderState, GettersAnswerBeforeTheRenderThreadRuns)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    {
        WorkerHold hold(*scope.device);
        scope.device->SetWireframe(true);
        scope.device->SetSRGBWrite(true);
        scope.device->SetForceCullMode(kCullFront);
        EXPECT_TRUE(scope.device->GetWireframe());
        EXPECT_TRUE(scope.device->GetSRGBWrite());
    }
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetWireframe"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetSRGBWrite"));
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetForceCullMode"));
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadedTransforms, ViewportAndScissorAnswerFromTheClient)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    {
        WorkerHold hold(*scope.device);
        EXPECT_FALSE(scope.device->IsScissorEnabled());
        scope.device->SetViewport(RectInt(1, 2, 30, 40));
        EXPECT_EQ(RectInt(1, 2, 30, 40), scope.device->GetViewport());
        scope.device->SetScissorRect(RectInt(5, 6, 7, 8));
        EXPECT_TRUE(scope.device->IsScissorEnabled());
        EXPECT_EQ(RectInt(5, 6, 7, 8), scope.device->GetScissorRect());
        scope.device->DisableScissor();
        EXPECT_FALSE(scope.device->IsScissorEnabled());
        Matrix4x4f world = Matrix4x4f::identity;
        world.m_Data[12] = 3.0f;
        scope.device->SetWorldMatrix(world);
        EXPECT_EQ(3.0f, scope.device->GetWorldMatrix().m_Data[12]);
    }
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(ThreadedTransforms, ActiveEyeAndWorldTypeCommands)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.device->SetStereoActiveEye(scope.device->GetStereoActiveEye());
    scope.Sync();
    EXPECT_TRUE(scope.Calls().empty()) << "the current eye mask writes nothing";

    scope.device->SetWorldMatrixAndType(Matrix4x4f::identity, 4);
    scope.Sync();
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0u, calls[0].rfind("SetWorldMatrix(", 0));
    EXPECT_EQ("SetNormalizationBackface(true)", calls[1]);
}

TEST(ThreadedTransforms, StereoViewWritesBothEyesFirst)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.device->SetSinglePassStereo(1);
    scope.Sync();
    scope.recorder->ClearLines();
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[13] = 2.0f;
    scope.device->SetViewMatrix(view);
    Matrix4x4f eye;
    scope.device->GetStereoMatrix(1, kStereoMatrixView, eye);
    EXPECT_EQ(2.0f, eye.m_Data[13]) << "the client's own stereo support";
    scope.Sync();
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(0u, calls[0].rfind("SetStereoMatrix(0, 1, ", 0)) << calls[0];
    EXPECT_EQ(0u, calls[1].rfind("SetStereoMatrix(1, 1, ", 0)) << calls[1];
    EXPECT_EQ(0u, calls[2].rfind("SetViewMatrix(", 0)) << calls[2];
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

// ---------------------------------------------------------------------------------------------
// Programs, display lists, statistics, names and plugin events

namespace
{
// A vertex stage reading one float[4] "_Tdl_Scale" from the sheets, with a real program.
struct VertexStage
{
    explicit VertexStage(int32_t kind = 1)
    {
        parameters.AddValueParam("_Tdl_Scale", 0, 4, 0, 1, -1, -1, nullptr);
        parameters.MakeReady();
        program.m_Kind = kind;
        stage.parameters = &parameters;
        stage.program = &program;
        pass.stages[kShaderVertex] = &stage;
    }
    GpuProgramParameters parameters;
    GpuProgram program;
    GfxStageProgram stage;
    GfxPassPrograms pass;
};

float FirstValueOf(const std::vector<uint8_t>& block)
{
    // Header word (slot count << 16 | position), then the values.
    float value = -1.0f;
    if (block.size() >= 8)
        std::memcpy(&value, block.data() + 4, sizeof(value));
    return value;
}

ThreadedDisplayList* AsThreaded(GfxDisplayList* list)
{
    return static_cast<ThreadedDisplayList*>(list);
}
}

TEST(ThreadedPrograms, CreationDuringARecordingAnswersAtOnceAndStaysOutOfTheList)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    CreateGpuProgramOutput output;
    GpuProgram* program = scope.device->CreateGpuProgram(kShaderGpuProgramMetalVS, nullptr, 0, &output);
    ASSERT_NE(nullptr, program);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, nullptr));
    const dynamic_array<uint8_t>& data = AsThreaded(list)->GetData();
    ASSERT_EQ(4u, data.size()) << "only the end command";
    int32_t id;
    std::memcpy(&id, data.data(), 4);
    EXPECT_EQ(int32_t(GfxCommand::DisplayListEnd), id);
    list->Release();
    scope.device->DestroyGpuProgram(program);
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(ThreadedPrograms, OnlyTheVertexStageCarriesValuesAndTheWorkerPassesNullForTheRest)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    VertexStage vertex;
    ShaderPropertySheet global;
    const float values[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    global.SetArrayProperty(FastPropertyName("_Tdl_Scale"), kShaderPropertyFloat, values, 4);

    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    ThreadedStreamBuffer& stream = *scope.client->GetCurrentStream();
    const uint32_t before = stream.GetWriteOffset();
    scope.device->SetShadersMainThread(&vertex.pass, nullptr, &global);
    // Command, 96-byte record on 8 bytes, one size word, one value block.
    const uint32_t size = vertex.parameters.GetPreparedSize();
    EXPECT_EQ(before + 4 + 4 + 96 + 4 + ((size + 3) & ~3u), stream.GetWriteOffset());
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, &global));
    scope.Sync();
    const std::vector<std::string> calls = scope.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("SetShadersThreadable(null, G1+values, null, null, null, null)", calls[0]);
    EXPECT_EQ(5.0f, FirstValueOf(scope.recorder->shaderValues[kShaderVertex]));
    list->Release();
}

// A parameter set whose prepared size falls short (a two-row entry counted as a float, written
// as a vector): the client sends the whole block under the block's own size, so no value is cut
// off, and the patch of the global value points at its place in the recorded bytes.
TEST(ThreadedPrograms, ABlockLargerThanItsPreparedSizeTravelsWhole)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    GpuProgramParameters parameters;
    parameters.AddValueParam("_Tdl_F", 0, 0, 0, 1, -1, -1, nullptr);
    parameters.AddValueParam("_Tdl_V", 1, 0, 0, 4, -1, -1, nullptr);
    parameters.AddShapedValueParam("_Tdl_Tall", 2, 0, 0, 2, 1, -1, -1, 0, nullptr);
    parameters.MakeReady();
    ASSERT_EQ(52u, parameters.GetPreparedSize());
    GpuProgram program;
    program.m_Kind = 1;
    GfxStageProgram stage;
    stage.parameters = &parameters;
    stage.program = &program;
    GfxPassPrograms pass;
    pass.stages[kShaderVertex] = &stage;
    ShaderPropertySheet global;
    global.SetVector(FastPropertyName("_Tdl_Tall"), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));

    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    ThreadedStreamBuffer& stream = *scope.client->GetCurrentStream();
    const uint32_t before = stream.GetWriteOffset();
    scope.device->SetShadersMainThread(&pass, nullptr, &global);
    scope.device->SetWireframe(true);
    // Command, 96-byte record on 8 bytes, the size word, the 64-byte block; then the next command.
    const uint32_t values = before + 4 + 4 + 96 + 4;
    EXPECT_EQ(values + 64 + 8, stream.GetWriteOffset());
    uint32_t sizeWord = 0;
    std::memcpy(&sizeWord, stream.GetBuffer() + values - 4, 4);
    EXPECT_EQ(64u, sizeWord);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, &global));
    const dynamic_array<ParameterPatch>& vectors = AsThreaded(list)->GetPatchInfo().patches[kParameterPatchVector];
    ASSERT_EQ(2u, vectors.size());
    EXPECT_EQ(uint64_t(values + 32), vectors[1].position) << "the tall entry's element, after its header";
    scope.Sync();
    EXPECT_EQ(1u, scope.recorder->CountCalls("SetWireframe"));
    const std::vector<uint8_t>& block = scope.recorder->shaderValues[kShaderVertex];
    ASSERT_EQ(52u, block.size());
    float tall[4] = {};
    std::memcpy(tall, block.data() + 32, sizeof(tall));
    EXPECT_EQ(1.0f, tall[0]);
    EXPECT_EQ(4.0f, tall[3]);
    list->Release();
}

TEST(ThreadedPrograms, ShaderActivityFollowsTheRecordingContext)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    EXPECT_FALSE(scope.device->IsShaderActive(kShaderVertex));
    VertexStage linked(6);
    scope.device->SetShadersMainThread(&linked.pass, nullptr, nullptr);
    EXPECT_TRUE(scope.device->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(scope.device->IsShaderActive(kShaderFragment)) << "a linked program serves both stages";
    EXPECT_FALSE(scope.device->IsShaderActive(ShaderType(3)));
    EXPECT_FALSE(scope.device->IsShaderActive(ShaderType(99)));
    GfxPassPrograms none;
    scope.device->SetShadersMainThread(&none, nullptr, nullptr);
    EXPECT_FALSE(scope.device->IsShaderActive(kShaderVertex));
    scope.Sync();
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
}

TEST(DisplayLists, AOneShotRecordingRunsOnceAndGivesNoList)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(mode);
        ThreadedDeviceScope scope(mode);
        ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
        scope.device->SetWireframe(true);
        scope.device->SetTextureName(7, "abcde");
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
        EXPECT_FALSE(scope.client->EndRecordingDisplayList(list, nullptr));
        EXPECT_EQ(nullptr, list);
        scope.Sync();
        EXPECT_EQ((std::vector<std::string>{"SetWireframe(true)", "SetTextureName(7, \"abcde\")"}), scope.Calls());
    }
}

TEST(DisplayLists, EachCallDrawsWithTheGlobalValuesOfItsMoment)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(mode);
        ThreadedDeviceScope scope(mode);
        VertexStage vertex;
        ShaderPropertySheet global;
        // Not the first float: a replay finds the value at its own byte offset.
        global.SetFloat(FastPropertyName("_Tdl_Pad"), 9.0f);
        global.SetFloat(FastPropertyName("_Tdl_Scale"), 1.0f);
        ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
        scope.device->SetShadersMainThread(&vertex.pass, nullptr, &global);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, &global));
        EXPECT_FALSE(AsThreaded(list)->GetPatchInfo().patches[kParameterPatchFloat].empty());
        global.SetFloat(FastPropertyName("_Tdl_Scale"), 2.0f);
        list->Call(&global);
        global.SetFloat(FastPropertyName("_Tdl_Scale"), 3.0f);
        list->Call(&global);
        list->Release();
        scope.Sync();
        const std::vector<std::vector<uint8_t>>& log = scope.recorder->shaderValueLog;
        ASSERT_EQ(3u, log.size());
        EXPECT_EQ(1.0f, FirstValueOf(log[0]));
        EXPECT_EQ(2.0f, FirstValueOf(log[1]));
        EXPECT_EQ(3.0f, FirstValueOf(log[2]));
        EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    }
}

TEST(DisplayLists, PatchesFillMissingElementsWithDefaults)
{
    ShaderPropertySheet sheet;
    const float two[2] = {4.0f, 5.0f};
    sheet.SetArrayProperty(FastPropertyName("_Tdl_Two"), kShaderPropertyFloat, two, 2);
    GfxClientRecordingContext context;
    ParameterPatch floats;
    floats.position = 0;
    floats.name = FastPropertyName("_Tdl_Two").index;
    floats.sourceIndex = -1;
    floats.slotCount = 4;
    context.patchInfo.patches[kParameterPatchFloat].push_back(floats);
    context.patchInfo.totals[kParameterPatchFloat] = 4;
    ParameterPatch matrix;
    matrix.position = 16;
    matrix.name = FastPropertyName("_Tdl_Absent").index;
    matrix.sourceIndex = -1;
    matrix.slotCount = 1;
    context.patchInfo.patches[kParameterPatchMatrix].push_back(matrix);
    context.patchInfo.totals[kParameterPatchMatrix] = 1;
    // A patch past the end of the recorded bytes is ignored.
    ParameterPatch outside = floats;
    outside.position = 1000;
    context.patchInfo.patches[kParameterPatchFloat].push_back(outside);

    std::vector<uint8_t> bytes(16 + 64, 0xAB);
    ThreadedDisplayList* list = KESTU_NEW(ThreadedDisplayList, MemLabelIdentifier::GfxDevice, bytes.data(), uint32_t(bytes.size()), context);
    BuiltinShaderParamValues builtins;
    list->PatchInPlace(builtins, &sheet);
    float floatsOut[4];
    std::memcpy(floatsOut, list->GetData().data(), sizeof(floatsOut));
    EXPECT_EQ(4.0f, floatsOut[0]);
    EXPECT_EQ(5.0f, floatsOut[1]);
    EXPECT_EQ(0.0f, floatsOut[2]);
    EXPECT_EQ(0.0f, floatsOut[3]);
    Matrix4x4f matrixOut;
    std::memcpy(&matrixOut, list->GetData().data() + 16, sizeof(matrixOut));
    EXPECT_EQ(0, std::memcmp(&matrixOut, &Matrix4x4f::identity, sizeof(matrixOut)));
    list->Release();
}

TEST(DisplayLists, AListRecordedThreadedRunsHereOnceTheWorkerStopped)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    VertexStage vertex;
    ShaderPropertySheet global;
    global.SetFloat(FastPropertyName("_Tdl_Scale"), 1.0f);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    scope.device->SetShadersMainThread(&vertex.pass, nullptr, &global);
    GfxStencilState stencilState;
    stencilState.stencilEnabled = true;
    scope.device->SetStencilState(scope.device->CreateStencilState(stencilState), 9);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, &global));
    scope.Sync();
    scope.client->StopWorkerAndAcquireDevice();

    // The client's own state moves on; a call puts the list's back.
    GfxPassPrograms none;
    scope.device->SetShadersMainThread(&none, nullptr, nullptr);
    scope.device->SetStencilRef(1);
    EXPECT_FALSE(scope.device->IsShaderActive(kShaderVertex));
    global.SetFloat(FastPropertyName("_Tdl_Scale"), 4.0f);
    list->Call(&global);
    EXPECT_TRUE(scope.device->IsShaderActive(kShaderVertex));
    EXPECT_EQ(9, scope.device->GetStencilRef());
    ASSERT_FALSE(scope.recorder->shaderValueLog.empty());
    EXPECT_EQ(4.0f, FirstValueOf(scope.recorder->shaderValueLog.back()));
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());
    list->Release();
}

TEST(DisplayLists, NestedBeginAndUnmatchedEndAreRefused)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    LogCollector log(LogCollector::kQuietConsole);
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
    EXPECT_FALSE(scope.client->EndRecordingDisplayList(list, nullptr));
    EXPECT_EQ(nullptr, list);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    EXPECT_FALSE(scope.client->BeginRecordingDisplayList());
    EXPECT_TRUE(scope.client->EndRecordingDisplayList(list, nullptr));
    list->Release();
    EXPECT_EQ(1, log.Count("EndRecordingDisplayList: no display list is being recorded"));
    EXPECT_EQ(1, log.Count("BeginRecordingDisplayList: a display list is already being recorded"));
}

TEST(GfxClientGuards, SynchronousCallsDuringARecordingAreRefused)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    scope.device->Finish();
    EXPECT_EQ(1, log.Count("Finish can't be called while a display list is recorded"));
    uint8_t pixel[4] = {};
    EXPECT_FALSE(scope.device->CaptureScreenshot(0, 0, 1, 1, pixel));
    EXPECT_EQ(1, log.Count("CaptureScreenshot can't be called while a display list is recorded"));
    const SparseTextureTileSize tile = scope.device->CreateSparseTexture(5, 256, 256, GraphicsFormat(4), 1);
    EXPECT_EQ(1, tile.width);
    EXPECT_EQ(1, tile.height);
    EXPECT_EQ(1, log.Count("CreateSparseTexture can't be called while a display list is recorded"));
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(scope.client->EndRecordingDisplayList(list, nullptr));
    list->Release();
}

TEST(ThreadedStatsNamesPlugins, SaveAndRestoreMoveOnlyTheClientsFields)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    GfxDeviceStats& stats = scope.client->GetFrameStats();
    stats.counters.clientDrawCalls = 5;
    stats.counters.drawCalls = 7;
    stats.mainThreadTime = 1.5f;
    scope.device->SaveFrameStats();
    EXPECT_EQ(5u, scope.client->GetSavedFrameStats().counters.clientDrawCalls);
    EXPECT_EQ(1.5f, scope.client->GetSavedFrameStats().mainThreadTime);
    EXPECT_EQ(0u, scope.client->GetSavedFrameStats().counters.drawCalls);
    stats.counters.clientDrawCalls = 9;
    scope.device->RestoreFrameStats();
    EXPECT_EQ(5u, stats.counters.clientDrawCalls);
    scope.device->ResetFrameStats();
    EXPECT_EQ(0u, stats.counters.clientDrawCalls);
    EXPECT_EQ(0.0f, stats.mainThreadTime);
    EXPECT_EQ(7u, stats.counters.drawCalls);
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"SaveFrameStats()", "RestoreFrameStats()", "ResetFrameStats()"}), scope.Calls());
}

TEST(ThreadedStatsNamesPlugins, SyncTwiceCopiesTheSameSnapshot)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    scope.recorder->GetFrameStats().counters.drawCalls = 3;
    scope.device->SyncFrameStats();
    scope.Sync();
    WorkerHold hold(*scope.device);
    scope.device->SyncFrameStats();
    const uint32_t first = scope.client->GetFrameStats().counters.drawCalls;
    scope.device->SyncFrameStats();
    EXPECT_EQ(3u, first);
    EXPECT_EQ(first, scope.client->GetFrameStats().counters.drawCalls);
}

TEST(ThreadedStatsNamesPlugins, ANameCarriesItsLengthAndPaddedBytes)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    ASSERT_TRUE(scope.client->BeginRecordingDisplayList());
    ThreadedStreamBuffer& stream = *scope.client->GetCurrentStream();
    const uint32_t before = stream.GetWriteOffset();
    scope.device->SetTextureName(3, "abcde");
    ASSERT_EQ(before + 4 + 4 + 4 + 8, stream.GetWriteOffset());
    uint32_t n;
    std::memcpy(&n, stream.GetBuffer() + before + 8, 4);
    EXPECT_EQ(6u, n);
    EXPECT_STREQ("abcde", reinterpret_cast<const char*>(stream.GetBuffer() + before + 12));
    scope.device->SetBufferName(nullptr, nullptr);
    GfxDisplayList* list = nullptr;
    EXPECT_FALSE(scope.client->EndRecordingDisplayList(list, nullptr)) << "naming makes the list one-shot";
    scope.Sync();
    EXPECT_EQ((std::vector<std::string>{"SetTextureName(3, \"abcde\")", "SetBufferName(null, null)"}), scope.Calls());
}

namespace
{
std::vector<std::pair<const void*, std::vector<uint8_t>>> s_PluginData;
void RecordPluginData(int32_t, void* data)
{
    std::vector<uint8_t> bytes;
    if (data != nullptr)
        bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 12);
    s_PluginData.emplace_back(data, bytes);
}
}

TEST(ThreadedStatsNamesPlugins, PluginDataIsCopiedOnlyWithASize)
{
    ThreadedDeviceScope scope(kGfxThreadingModeThreaded);
    s_PluginData.clear();
    uint8_t data[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    scope.device->IssuePluginEventAndData(&RecordPluginData, 4, data, 0);
    scope.device->IssuePluginEventAndData(&RecordPluginData, 4, data, 12);
    uint8_t record[32] = {};
    scope.device->IssuePluginEvent(&RecordPluginData, record);
    scope.Sync();
    ASSERT_EQ(3u, s_PluginData.size());
    EXPECT_EQ(static_cast<const void*>(data), s_PluginData[0].first);
    EXPECT_NE(static_cast<const void*>(data), s_PluginData[1].first);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 12), s_PluginData[1].second);
    EXPECT_NE(static_cast<const void*>(record), s_PluginData[2].first) << "the record travels as a copy";
    EXPECT_EQ(std::vector<uint8_t>(12, 0), s_PluginData[2].second) << "a null surface stays null";
    EXPECT_EQ(0u, scope.recorder->GetThreadViolations());

    // A client surface in the record's second field reaches the plugin as the real surface.
    RenderSurfaceBase* surface = scope.device->AllocRenderSurface(true);
    std::memcpy(record + 8, &surface, sizeof(surface));
    s_PluginData.clear();
    scope.device->IssuePluginEvent([](int32_t, void* data) {
        RenderSurfaceBase* passed = nullptr;
        std::memcpy(&passed, static_cast<uint8_t*>(data) + 8, sizeof(passed));
        s_PluginData.emplace_back(passed, std::vector<uint8_t>());
    }, record);
    scope.Sync();
    ASSERT_EQ(1u, s_PluginData.size());
    EXPECT_EQ(GetRealRenderSurface(surface), s_PluginData[0].first);
    EXPECT_NE(static_cast<const void*>(surface), s_PluginData[0].first);
    scope.device->DeallocRenderSurface(surface);
}
