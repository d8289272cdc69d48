#include "Runtime/GfxDevice/Tests/Support/GfxDifferentialCalls.h"
#include <cstring>
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Threads/Thread.h"

namespace gfxtest
{
DifferentialSurfaces::DifferentialSurfaces(GfxDevice& device) : device(device)
{
    for (int i = 0; i < 3; ++i)
    {
        const int32_t size = 16 << i;
        color[i] = device.CreateRenderColorSurface(TextureID(30 + i), size, size, 1, 1, kTexDim2D, GraphicsFormat(4), 0);
        depth[i] = device.CreateRenderDepthSurface(TextureID(40 + i), size, size, 1, 1, kTexDim2D, GraphicsFormat(4), 0);
        device.RegisterRenderSurfaceTexture(color[i].object, TextureID(50 + i));
        device.SetRenderSurfaceMSAAHint(color[i].object, uint32_t(i) * 2);
    }
    backColor = device.GetBackBufferColorSurface();
    backDepth = device.GetBackBufferDepthSurface();
    // Their records are not written again while the render thread may still copy them.
    device.Finish();
}

DifferentialSurfaces::~DifferentialSurfaces()
{
    for (RenderSurfaceBase* surface : retired)
        device.DeallocRenderSurface(surface);
    for (GpuProgram* program : retiredPrograms)
        device.DestroyGpuProgram(program);
    for (int i = 0; i < 3; ++i)
    {
        device.DestroyRenderSurface(color[i]);
        device.DestroyRenderSurface(depth[i]);
    }
    // The render thread reads a bound program's parameter set when it runs the binding.
    device.Finish();
    for (GpuProgramParameters* parameters : retiredParameters)
        KESTU_DELETE(parameters, MemLabelIdentifier::Shader);
}


// One seeded call of the surface and render-target operations.
void RandomSurfaceCall(GfxDevice& device, DifferentialSurfaces& surfaces, std::mt19937& random)
{
    const int i = int(random() % 3);
    const int j = int(random() % 3);
    switch (random() % 11)
    {
        case 0: device.SetRenderTargets(surfaces.color[i].object, surfaces.depth[i].object); break;
        case 1: device.SetRenderTargets(surfaces.backColor, surfaces.backDepth); break;
        case 2:
        {
            RenderTargetSetup setup;
            setup.colorCount = 2;
            setup.color[0] = surfaces.color[i].object;
            setup.color[1] = surfaces.color[i].object;
            setup.depth = surfaces.depth[i].object;
            setup.mipLevel = int32_t(random() % 2);
            device.SetRenderTargets(setup);
            break;
        }
        case 3: device.DiscardContents((random() & 1) != 0 ? surfaces.color[i] : surfaces.depth[i]); break;
        case 4: device.ResolveColorSurface(surfaces.color[i], surfaces.color[j]); break;
        case 5: device.SetRenderSurfaceFlags(surfaces.color[i].object, uint32_t(random() % 16)); break;
        case 6: device.SetColorSurfaceOption(surfaces.color[i].object, (random() & 1) != 0); break;
        case 7:
        {
            const float color[4] = {float(random() % 4), 0.0f, 0.5f, 1.0f};
            device.Clear(uint32_t(random() % 7 + 1), color, 1.0f, 0);
            break;
        }
        case 8: device.SetRenderSurfaceDynamicScale(surfaces.depth[i].object, 0.5f, 1.0f); break;
        case 9: device.ReconfigureColorSurface(surfaces.color[i].object, 16, 16, (random() & 1) != 0, 1.0f); break;
        case 10: device.GenerateMips(surfaces.color[i].object); break;
    }
}

// One seeded call of the texture, buffer and dynamic vertex buffer operations.
void RandomResourceCall(GfxDevice& device, GfxBuffer* const buffers[2], std::mt19937& random)
{
    static const uint8_t kStatic[512] = {9, 8, 7, 6};
    uint8_t bytes[512];
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    const TextureID texture = TextureID(random() % 8 + 1);
    GfxBuffer* buffer = buffers[random() % 2];
    switch (random() % 17)
    {
        case 0: device.UploadTexture2D(texture, kTexDim2D, bytes, int32_t(random() % 512 + 1), 8, 8, GraphicsFormat(4), 1, 0, 0); break;
        case 1: device.UploadTexture2D(texture, kTexDim2D, kStatic, 512, 8, 8, GraphicsFormat(4), 1, kGfxUploadDataByPointer, 0); break;
        case 2: device.UploadTextureSubData2D(texture, bytes, 256, 0, 1, 2, 8, 8, GraphicsFormat(4), 0); break;
        case 3: device.UploadTexture2DArray(texture, bytes, 128, 4, 4, int32_t(random() % 3 + 1), GraphicsFormat(4), 1, 0); break;
        case 4: device.UploadTextureCubeArray(texture, bytes, 0, 32, 4, int32_t(random() % 2 + 1), GraphicsFormat(4), 1, 0); break;
        case 5: device.CopyTextureRegion(texture, 0, 0, 1, 1, 2, 0, 3, 4, 1, texture + 1, 0, 0, 1, 5, 6, 0); break;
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
            DynamicVBO& vbo = *GetDynamicVBO(device);
            DynamicVBOChunk chunk;
            const uint32_t vertices = uint32_t(random() % 64 + 1);
            const uint32_t indices = (random() & 1) != 0 ? vertices : 0;
            if (vbo.GetChunkWithIndexStride(8, vertices, 2, indices, kPrimitiveTriangles, chunk))
            {
                std::memset(chunk.vertices, int(random() & 0xFF), 8 * vertices);
                if (chunk.indices != nullptr)
                    std::memset(chunk.indices, 1, 2 * indices);
                vbo.ReleaseChunk(vertices, indices);
                vbo.DrawChunk(nullptr);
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
        case 15:
        {
            GfxDrawItemBatch batch;
            for (uint64_t& word : batch.words)
                word = random();
            device.DrawItemBatch(&batch);
            break;
        }
        case 16:
        {
            const int32_t count = int32_t(random() % 3 + 1);
            void* blocks[3];
            const int32_t sizes[3] = {16, 48, 32};
            const int32_t ids[3] = {int32_t(random() % 4), int32_t(random() % 4), int32_t(random() % 4)};
            device.AllocateConstantBufferUpdateMemory(blocks, sizes, count);
            for (int32_t k = 0; k < count; ++k)
                std::memcpy(blocks[k], bytes + 16 * k, size_t(sizes[k]));
            JobGroupHandle fence;
            device.UpdateConstantBuffersFromJob(fence, blocks, ids, sizes, count);
            break;
        }
    }
}
namespace
{
void DifferentialGeometryJob(void*)
{
}

void DifferentialForEachJob(void*, uint32_t)
{
}

void DifferentialAsyncWork(GfxAsyncCommandArgs*, void*)
{
}

void DifferentialInvoke(GfxDevice&, int32_t)
{
}

void DifferentialPluginUpdate(int32_t, void*)
{
}
}

void RandomRemainingRowCall(GfxDevice& device, DifferentialSurfaces& surfaces, GfxBuffer* const buffers[2], std::mt19937& random)
{
    const int i = int(random() % 3);
    const TextureID texture = TextureID(random() % 8 + 1);
    GfxBuffer* buffer = buffers[random() % 2];
    uint8_t bytes[64];
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    switch (random() % 24)
    {
        case 0:
        {
            GfxTextureBinding textures[2];
            textures[0].texture = texture;
            textures[1].texture = texture + 1;
            textures[1].unit = 1;
            device.SetTextures(kShaderVertex, int32_t(random() % 2 + 1), textures);
            GfxBufferBinding stageBuffer;
            stageBuffer.buffer = ComputeBufferID(random() % 9);
            device.SetStageBuffers(kShaderVertex, 1, &stageBuffer);
            GfxTextureParams params;
            params.filter = int32_t(random() % 3);
            device.SetTextureParams(texture, params);
            break;
        }
        case 1:
        {
            ShaderPropertySheet copied;
            copied.SetFloat(FastPropertyName("_DifferentialFloat"), float(random() % 16));
            device.SetShaderPropertiesCopied(copied);
            ShaderPropertySheet* shared = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader);
            shared->SetVector(FastPropertyName("_DifferentialVector"), Vector4f(1.0f, float(random() % 8), 0.0f, 1.0f));
            device.SetShaderPropertiesShared(*shared);
            shared->Release();
            break;
        }
        case 2:
        {
            CreateGpuProgramOutput output;
            GpuProgram* program = device.CreateGpuProgram(kShaderGpuProgramMetalVS, nullptr, 0, &output);
            // The parameter set is the caller's record, as a shader pass keeps it across frames:
            // it stays alive until the render thread has run the binding.
            GpuProgramParameters* parameters = KESTU_NEW(GpuProgramParameters, MemLabelIdentifier::Shader);
            surfaces.retiredParameters.push_back(parameters);
            parameters->AddValueParam("_DifferentialScale", 0, 0, 0, 4, -1, -1, nullptr);
            parameters->MakeReady();
            GfxStageProgram stage;
            stage.parameters = parameters;
            stage.program = program;
            GfxPassPrograms pass;
            pass.stages[kShaderVertex] = &stage;
            ShaderPropertySheet global;
            global.SetVector(FastPropertyName("_DifferentialScale"), Vector4f(float(random() % 4), 2.0f, 3.0f, 4.0f));
            if (program != nullptr)
                device.SetShadersMainThread(&pass, nullptr, &global);
            surfaces.retiredPrograms.push_back(program);
            break;
        }
        case 3:
        {
            // The whole buffer is written in place: no end call.
            if (void* whole = device.BeginBufferWriteWhole(buffer))
                std::memcpy(whole, bytes, 16);
            GfxScratchMemory* scratch = nullptr;
            device.MapDynamicVBOScratch(scratch, buffer, 16);
            break;
        }
        case 4:
        {
            DrawBuffersRange range;
            range.vertexCount = 3;
            const GeometryBufferReference vertices = device.ReserveSharedGeometryBuffer(kSharedGeometryVertex, 64 + random() % 64, 16);
            const GeometryBufferReference noIndices;
            device.DrawBuffersFromGeometryJob(vertices, 16, noIndices, 0, kGeometryJobNoFence, &range, 1, nullptr);
            break;
        }
        case 5:
        {
            GeometryJobInstruction instruction;
            device.ScheduleGeometryJobs(&DifferentialGeometryJob, &instruction, 1);
            device.PutGeometryJobGroupHandle(instruction.fence);
            DynamicVBOGeometryJobHeader header;
            GeometryBufferReference unmapped;
            unmapped.sharedKind = kSharedGeometryVertex;
            const GeometryBufferReference absent;
            device.ScheduleDynamicVBOGeometryJobs(kGeometryJobNoFence, &DifferentialForEachJob, nullptr, nullptr, &header, 0, unmapped, absent);
            break;
        }
        case 6:
        {
            device.ReleaseSharedMeshData(KESTU_NEW(SharedMeshDataBase, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice));
            device.ReleaseSharedArrayData(KESTU_NEW(SharedArrayData, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice));
            device.ReleaseThreadSharedObject(KESTU_NEW(GfxThreadSharedObject, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice));
            SharedBoneMatrices* matrices = KESTU_NEW(SharedBoneMatrices, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
            matrices->matrices.push_back(Matrix4x4f::identity);
            device.UpdateSkinPoseComputeBuffer(buffer, matrices);  // the device takes the reference
            if (GPUSkinPoseBuffer* pose = device.CreateAndInitGPUSkinningPoseBuffer())
                device.DeleteGPUSkinningPoseBuffer(pose);
            break;
        }
        case 7:
            device.ResolveDepthIntoTexture(surfaces.color[i], surfaces.depth[i]);
            device.MarkActiveSurfacesNotCleared();
            device.MarkSurfaceNotCleared(surfaces.color[i]);
            device.SetDepthSurfaceOption(surfaces.depth[i].object, (random() & 1) != 0);
            device.ReconfigureDepthSurface(surfaces.depth[i].object, (random() & 1) != 0, 16, 16, false, 1.0f);
            device.SetRenderSurfaceName(surfaces.color[i].object, "target");
            break;
        case 8:
        {
            RenderSurfaceBase* colors[8] = {};
            RenderSurfaceBase* depth = nullptr;
            const int32_t answers = device.GetActiveRenderTargetCount() + device.GetActiveRenderSurfaces(colors, &depth) + device.GetActiveRenderTargetWidth() +
                                    device.GetActiveRenderTargetHeight() + int32_t(device.IsActiveRenderTargetBackBuffer()) + int32_t(device.GetRenderSurfaceStructSize(true)) +
                                    int32_t(device.GetActiveRenderColorSurface(0) != nullptr) +
                                    int32_t(device.GetActiveRenderDepthSurface() != nullptr);
            (void)answers;
            device.SetBackBufferColorDepthSurface(surfaces.backColor, surfaces.backDepth);
            break;
        }
        case 9:
        {
            RenderSurfaceBase* color = device.AllocRenderSurface(true);
            color->width = 8;
            color->height = 8;
            device.CreateColorRenderSurfacePlatform(color, GraphicsFormat(4));
            RenderSurfaceBase* alias = device.AllocRenderSurface(true);
            device.AliasRenderSurfacePlatform(alias, color);
            RenderSurfaceBase* depth = device.AllocRenderSurface(false);
            depth->width = 8;
            depth->height = 8;
            device.CreateDepthRenderSurfacePlatform(depth, int32_t(random() % 3));
            // Freed at the end: a reused address would renumber the handles differently per mode.
            for (RenderSurfaceBase* surface : {alias, color, depth})
            {
                device.DestroyRenderSurfacePlatform(surface);
                surfaces.retired.push_back(surface);
            }
            break;
        }
        case 10:
        {
            device.FreeTextureID(device.CreateTextureID());
            device.RegisterNativeTexture(texture + 3, intptr_t(0x1000 + random() % 16), kTexDim2D);
            device.UnregisterNativeTexture(texture + 3);
            device.UploadTextureCube(texture, bytes, 24, 4, 1, GraphicsFormat(4), 1, 0);
            device.UploadTexture3D(texture, bytes, 32, 2, 2, 2, GraphicsFormat(4), 1, 0);
            device.CopyTexture(texture, texture + 1);
            device.CopyTextureElement(texture, 0, 0, 1, texture + 1, int32_t(random() % 2), 0, 1);
            device.DeleteTexture(texture + 2);
            break;
        }
        case 11:
        {
            device.CreateSparseTexture(texture + 8, 256, 256, GraphicsFormat(4), 1);
            // A tile without data sends no block and arrives as null.
            const int32_t size = (random() & 1) != 0 ? 64 : 0;
            device.UploadSparseTextureTile(texture + 8, 0, int32_t(random() % 2), 0, size != 0 ? bytes : nullptr, size, 16);
            break;
        }
        case 12:
        {
            device.FinishFrameWork();
            device.InvokeOnMainAndRenderThread(&DifferentialInvoke);
            device.InvokeDeviceEventCallbacks();
            const uint32_t fence = device.InsertCPUFence();
            device.WaitOnCPUFence(fence);
            (void)device.HasCPUFencePassed(fence);
            break;
        }
        case 13:
        {
            // A client asks the real device these on the calling thread, and schedules jobs
            // without shared-buffer references there too: made while this thread owns it.
            device.AcquireThreadOwnership();
            device.SetWireframe((random() & 1) != 0);
            (void)device.IsValidState();
            (void)device.IsBackEndReady();
            (void)device.GetDefaultJobsSyncPoint();
            (void)device.IsRenderTextureSizeSupported(64, 64);
            (void)device.HandleInvalidState();
            device.OnRealDeviceThreadChanged(Thread::GetCurrentThreadID());
            DynamicVBOGeometryJobHeader header;
            const GeometryBufferReference absent;
            device.ScheduleDynamicVBOGeometryJobs(kGeometryJobNoFence, &DifferentialForEachJob, nullptr, nullptr, &header, 0, absent, absent);
            device.ReleaseThreadOwnership();
            break;
        }
        case 14:
        {
            uint8_t pixels[16] = {};
            device.CaptureScreenshot(0, 0, 2, 2, pixels);
            ImageReference image(2, 2, 8, TextureFormat(4), pixels);
            device.ReadbackImage(&image, 0, 0, 2, 2, 0, 0);
            device.GrabIntoRenderTexture(surfaces.color[i], (random() & 1) != 0 ? surfaces.depth[i] : RenderSurfaceHandle(), 0, 0, 4, 4);
            device.SetActiveContext(nullptr);
            break;
        }
        case 15:
            device.PresentFrameForwarded(int32_t(random() % 3));
            device.BeginFrameStats();
            device.EndFrameStats();
            device.SyncFrameStats();
            break;
        case 16:
            (void)device.GetNativeGfxDevice();
            (void)device.GetNativeTexturePointer(texture);
            (void)device.GetNativeBufferPointer(buffer);
            device.IssuePluginCustomTextureUpdate(&DifferentialPluginUpdate, texture, nullptr);
            break;
        case 17:
        {
            device.GetComputeBufferData(buffer, bytes, 16, 0);
            GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
            AsyncReadbackParams request{};
            device.RequestAsyncReadbackData(data, &request);
            device.UpdateAsyncReadbackData(data, (random() & 1) != 0);
            device.DeleteAsyncReadbackData(data);
            break;
        }
        case 18:
        {
            ComputeProgram* program = device.CreateComputeProgram(nullptr, 0, nullptr);
            device.UpdateComputeBindings(program, nullptr, nullptr, nullptr, (random() & 1) != 0);
            device.DestroyComputeProgram(program);
            break;
        }
        case 19:
        {
            // Back off at once: with stereo on, a client's matrices reach the device twice.
            device.SetSinglePassStereo(int32_t(random() % 2) + 1);
            device.SetSinglePassStereo(0);
            device.SetBackBufferForDisplay(0);
            AsyncUploadFence fence;
            AsyncUploadBufferSettings settings;
            device.WaitForAsyncUpload(fence, settings);
            device.CopyStateFrom(device);
            break;
        }
        case 20:
        {
            JobGroupHandle fence;
            device.ExecuteAsync(0, &DifferentialAsyncWork, nullptr, nullptr, fence);
            break;
        }
        case 21:
        {
            RenderSurfaceBase* proxy = device.CreateProxyRenderSurface();
            device.AssignProxyRenderSurface(&proxy, surfaces.color[i].object);
            device.ReleaseProxyRenderSurface(&proxy);
            break;
        }
        case 22:
        {
            AsyncCommandQueue& queue = *GetAsyncCommandQueue();
            AsyncCommandEntry* entry = queue.Acquire();
            device.BeginAsyncCommand(entry, true);
            device.SetAsyncCommandValue(int32_t(random() % 50));
            device.EndAsyncCommand(entry, false);
            ReleaseAsyncCommandEntry(entry);
            break;
        }
        case 23:
        {
            RenderPassSetup setup;
            RenderPassAttachment attachment;
            attachment.surface = surfaces.color[i].object;
            setup.attachments.push_back(attachment);
            RenderSubPass sub;
            sub.colorAttachments.push_back(0);
            setup.subPasses.push_back(sub);
            setup.subPasses.push_back(sub);
            device.BeginRenderPass(&setup);
            device.NextSubPass();
            device.EndRenderPass();
            break;
        }
    }
}
}
