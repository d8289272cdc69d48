// Texture format and texture base benchmarks, each against its anchor in the same run:
//   BM_ComputeTextureSize / BM_BytesPerPixelTimesArea: the size of a 100 x 60 image in each of the
//     66 texture formats against a table of bytes per pixel times the area (no block rules).
//   BM_GetGraphicsFormatName / BM_SnprintfFixedName: every format's display name against snprintf
//     of one fixed name into a stack buffer.
//   BM_TextureSettingsApply / BM_SetTextureParamsDirect: a changed texture's settings through
//     TextureSettings::Apply to the recorder device against the device call with a ready record.
//   BM_FindTextureByID / BM_StdMapFind: lookups among 10,000 registered texture IDs against
//     std::map<uint32_t, Texture*>::find.
//   BM_Texture2DUpload_RGBA32_1024 / BM_MemcpyImage_1024: a readable 1024 x 1024 RGBA32
//     Texture2D uploaded to the recorder device against one memcpy of its 4 MiB.
//   BM_Texture2DUpload_RGBA32_1024_GLES / BM_DirectTexImage2D_1024: the same upload to the real
//     OpenGL ES device (Mesa, surfaceless) against a direct glTexImage2D of the same bytes; left
//     out where there is no OpenGL ES.
//   BM_CopyTextureMip_CPU_1024 / BM_MemcpyImage_1024: mip 0 of a readable 1024 x 1024 RGBA32
//     Texture2D copied into another (the CPU pixels and the device copy, on the recorder) against
//     one memcpy of its 4 MiB.
//   BM_UnshareTextureData / BM_MemcpyImage_1024: the copy a write makes of a 4 MiB block the
//     device still holds (a new block and its bytes) against memcpy of the bytes.
//   BM_GetPixels32_1024 / BM_CopyLoop32_1024: a 1024 x 1024 RGBA32 mip read into colours
//     against a plain loop that copies them pixel by pixel.
//   BM_AsyncUpload_64Textures / BM_PreadSameBytes: 64 regions of 256 KiB of one file through the
//     upload manager (the real read manager, staging ring, upload callbacks on the recorder)
//   against pread of the same bytes into one buffer.
//   BM_StreamingJob_10000Renderers / BM_PlainLog2PerReference: the texture streaming job over
//     10,000 renderers of 4 references each to 2,000 streamed textures, one camera, one slice
//     (wanted mips, merge, totals, sort, budget, load order) against a plain loop computing the
//     same distance and log2 per reference and keeping each texture's smallest mip.
//   BM_AsyncCommandAcquireRelease / BM_NewDeleteCommandEntry: a tracking entry acquired and
//     drained back to the pool against new and delete of one entry.
//   BM_TempBufferGetRelease / BM_UnorderedMapTempBuffer: a 256 x 256 temporary render texture
//     taken from the pool and given back against std::unordered_map<descriptor, vector> with
//     std::hash over the descriptor's bytes (find, pop, push).
//   BM_RenderBufferSweep_1000 / BM_VectorAgeScan_1000: a sweep of 1000 young idle temporaries of
//     1000 descriptors against a plain scan of 1000 release counters.
//   BM_InitBuiltinTextures / BM_CreateNineteenTexture2Ds: the built-in texture set made on the
//     recorder device (its pixels computed and uploaded) against making nineteen Texture2D objects
//     without pixels; the objects are destroyed outside the timing on both sides.
//   BM_Texture3DInit_64 / BM_MallocMemset_64: a 64 x 64 x 64 RGBA32 volume set up (its buffer
//     allocated and filled) against malloc and memset of the same bytes.
//   BM_ValidateRenderTextureDesc / BM_IsFormatSupportedDirect: the ten checks of a 256 x 256
//     descriptor on the recorder's capabilities against the one format check on the same caps.
//   BM_SetActiveBackBuffer / BM_SetRenderTargetsReadySetup: the back buffer made active (the
//     setup built, bound and its viewport set) against the device's SetRenderTargets with a
//     setup made beforehand, both on the recorder with recording off.
//   BM_TextureIdMapGetResource / BM_SharedMutexMapFind: lookups among 10,000 IDs of the texture
//     ID map against std::unordered_map<uint32_t, Entry>::find under a std::shared_mutex, with one
//     reader, and with 8 readers while one writer replaces an entry about every 50 us (the map's
//     writer retires the records it displaces through the end-of-frame callbacks, run every
//     64 writes as a frame would).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <map>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>
#include <GLES3/gl3.h>
#include <cstring>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/KestuAppController.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestModules.h"
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int32_t kWidth = 100, kHeight = 60;
constexpr int kRegisteredIDs = 10000;

constexpr int32_t kSide = 1024;
constexpr size_t kImageBytes = size_t(kSide) * kSide * 4;

GfxDeviceRecorder* s_Device = nullptr;
GfxDevice* s_GLESDevice = nullptr;
// The capabilities the OpenGL ES device found, in force only while its benchmarks run (the
// others keep the recorder's).
GraphicsCaps* s_GLESCaps = nullptr;

struct GLESCapsScope
{
    GLESCapsScope() : saved(GetGraphicsCaps()) { GetGraphicsCaps() = *s_GLESCaps; }
    ~GLESCapsScope() { GetGraphicsCaps() = saved; }
    GraphicsCaps saved;
};
std::vector<TextureID> s_LookupOrder;

// A readable 1024 x 1024 RGBA32 texture with a pattern in its pixels.
Texture2D* MakeImageTexture()
{
    Texture2D* texture = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    texture->InitTexture(kSide, kSide, kTexFormatRGBA32, Texture2D::kDontFillNewData);
    uint8_t* bytes = texture->GetImageData()->GetData();
    for (size_t i = 0; i < kImageBytes; ++i)
        bytes[i] = uint8_t(i * 31);
    return texture;
}

void UploadLoop(benchmark::State& state, GfxDevice& device)
{
    SetGfxDevice(&device);
    Texture2D* texture = MakeImageTexture();
    for (auto _ : state)
        texture->UploadTexture();
    DestroySingleObject(texture);
    SetGfxDevice(s_Device);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void BM_Texture2DUpload_RGBA32_1024(benchmark::State& state)
{
    UploadLoop(state, *s_Device);
}

void BM_MemcpyImage_1024(benchmark::State& state)
{
    std::vector<uint8_t> source(kImageBytes, 7), destination(kImageBytes);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source.data());
        std::memcpy(destination.data(), source.data(), kImageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void BM_CopyTextureMip_CPU_1024(benchmark::State& state)
{
    Texture2D* source = MakeImageTexture();
    Texture2D* destination = MakeImageTexture();
    if (!CopyTextureMip(source, 0, 0, destination, 0, 0))
        state.SkipWithError("the recorder refused the copy");
    else
        for (auto _ : state)
        {
            CopyTextureMip(source, 0, 0, destination, 0, 0);
            benchmark::ClobberMemory();
        }
    DestroySingleObject(source);
    DestroySingleObject(destination);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void BM_Texture2DUpload_RGBA32_1024_GLES(benchmark::State& state)
{
    if (s_GLESDevice == nullptr)
    {
        state.SkipWithError("no OpenGL ES here");
        return;
    }
    GLESCapsScope caps;
    UploadLoop(state, *s_GLESDevice);
    s_GLESDevice->Finish();
}

void BM_DirectTexImage2D_1024(benchmark::State& state)
{
    if (s_GLESDevice == nullptr)
    {
        state.SkipWithError("no OpenGL ES here");
        return;
    }
    std::vector<uint8_t> bytes(kImageBytes);
    for (size_t i = 0; i < kImageBytes; ++i)
        bytes[i] = uint8_t(i * 31);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (auto _ : state)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glFinish();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    // Raw GL calls went past the device's state cache.
    s_GLESDevice->InvalidateState();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void BM_UnshareTextureData(benchmark::State& state)
{
    Texture2D* texture = MakeImageTexture();
    for (auto _ : state)
    {
        // A second holder, as an upload in flight: the write copies.
        SharedTextureData* held = texture->GetImageData();
        held->AddRef();
        texture->UnshareTextureData();
        held->Release();
        benchmark::DoNotOptimize(texture->GetImageData()->GetData());
    }
    DestroySingleObject(texture);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void BM_GetPixels32_1024(benchmark::State& state)
{
    Texture2D* texture = MakeImageTexture();
    std::vector<ColorRGBA32> colors(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        texture->GetPixels32(0, colors.data(), int64_t(colors.size()));
        benchmark::DoNotOptimize(colors.data());
    }
    DestroySingleObject(texture);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_CopyLoop32_1024(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kImageBytes, 9);
    std::vector<ColorRGBA32> colors(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bytes.data());
        const uint8_t* p = bytes.data();
        for (size_t i = 0; i < colors.size(); ++i, p += 4)
            colors[i] = ColorRGBA32(p[0], p[1], p[2], p[3]);
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_ComputeTextureSize(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint64_t total = 0;
        for (TextureFormat format = 0; format < kTexFormatCount; ++format)
            total += ComputeTextureSize(kWidth, kHeight, format);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexFormatCount);
}

void BM_BytesPerPixelTimesArea(benchmark::State& state)
{
    static const uint8_t kBytes[kTexFormatCount] = {
        0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 4, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0,
    };
    int32_t width = kWidth, height = kHeight;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(width);
        benchmark::DoNotOptimize(height);
        uint64_t total = 0;
        for (int format = 0; format < kTexFormatCount; ++format)
            total += uint64_t(width) * uint64_t(height) * kBytes[format];
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexFormatCount);
}

void BM_GetGraphicsFormatName(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
            benchmark::DoNotOptimize(GetGraphicsFormatName(format));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGraphicsFormatCount);
}

void BM_SnprintfFixedName(benchmark::State& state)
{
    char buffer[64];
    const char* name = "RGBA Compressed DXT5 sRGB";
    for (auto _ : state)
    {
        for (int i = 0; i < kGraphicsFormatCount; ++i)
        {
            // Opaque to the compiler, so that the call is not folded into a copy.
            benchmark::DoNotOptimize(name);
            std::snprintf(buffer, sizeof(buffer), "%s", name);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGraphicsFormatCount);
}

void BM_TextureSettingsApply(benchmark::State& state)
{
    TextureSettings settings;
    int32_t wrap = 0;
    for (auto _ : state)
    {
        settings.m_WrapU = wrap = (wrap + 1) & 3;
        settings.Apply(21, kTexDim2D, true, 0, Texture::kDefaultSamplerUsage, false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SetTextureParamsDirect(benchmark::State& state)
{
    GfxDevice& device = *s_Device;
    GfxTextureParams params;
    params.hasMips = true;
    params.samplerUsage = Texture::kDefaultSamplerUsage;
    int32_t wrap = 0;
    for (auto _ : state)
    {
        params.wrapU = wrap = (wrap + 1) & 3;
        device.SetTextureParams(21, params);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FindTextureByID(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Texture::FindTextureByID(s_LookupOrder[next]));
        next = next + 1 == s_LookupOrder.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_StdMapFind(benchmark::State& state)
{
    std::map<uint32_t, Texture*> map;
    for (int i = 0; i < kRegisteredIDs; ++i)
        map[uint32_t(11 + i * 3)] = reinterpret_cast<Texture*>(uintptr_t(0x1000 + i * 16));
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(s_LookupOrder[next]));
        next = next + 1 == s_LookupOrder.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
// ---------------------------------------------------------------------------------------------
// Asynchronous uploads and command tracking

constexpr int kUploadCount = 64;
constexpr uint32_t kUploadBytes = 256u << 10;
std::string s_StreamPath;
AsyncReadManager* s_Reads = nullptr;

int32_t CountUpload(GfxDevice&, const AsyncUploadCallbackArgs& args)
{
    benchmark::DoNotOptimize(static_cast<const uint8_t*>(args.staging)[kUploadBytes - 1]);
    return kAsyncUploadFinished;
}

void BM_AsyncUpload_64Textures(benchmark::State& state)
{
    AsyncUploadManager& manager = GetAsyncUploadManager();
    manager.SetReadFunction([](AsyncReadCommand* command) { s_Reads->Request(command); });
    AsyncUploadBufferSettings settings;
    settings.bufferSizeMB = 16;
    settings.persistentBuffer = 1;
    AsyncUploadFence fences[kUploadCount];
    for (auto _ : state)
    {
        for (int i = 0; i < kUploadCount; ++i)
            fences[i] = manager.QueueUpload(s_StreamPath.c_str(), uint32_t(i) * kUploadBytes, kUploadBytes, 0, nullptr, &CountUpload, nullptr);
        for (const AsyncUploadFence& fence : fences)
            manager.WaitForUploads(*s_Device, fence, settings);
    }
    manager.SetReadFunction(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadCount * kUploadBytes);
}

void BM_PreadSameBytes(benchmark::State& state)
{
    const int file = open(s_StreamPath.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(size_t(kUploadCount) * kUploadBytes);
    for (auto _ : state)
    {
        for (int i = 0; i < kUploadCount; ++i)
            benchmark::DoNotOptimize(pread(file, buffer.data() + size_t(i) * kUploadBytes, kUploadBytes, off_t(i) * kUploadBytes));
        benchmark::ClobberMemory();
    }
    close(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadCount * kUploadBytes);
}

// 10,000 renderers on a 100 x 100 grid, each with 4 references to 2,000 textures.
constexpr int32_t kStreamedTextures = 2000;
constexpr int32_t kStreamingRenderers = 10000;
constexpr int32_t kReferencesPerRenderer = 4;

struct StreamingBench
{
    TextureStreamingData data;
    TextureStreamingResults results;
    TextureStreamingJobData job;

    StreamingBench()
    {
        for (int32_t t = 0; t < kStreamedTextures; ++t)
        {
            StreamingTexture record{};
            record.texelCount = 1024.0f * 1024.0f;
            record.priority = int8_t(t % 3);
            record.forcedMip = StreamingTexture::kNoForcedMip;
            record.requestedMip = 2;
            record.loadedMip = 2;
            ComputeStreamingMipSizes(1024, 1024, kTexFormatRGBA32, record.mipSizes);
            data.AddTexture(record);
        }
        for (int32_t r = 0; r < kStreamingRenderers; ++r)
        {
            const int32_t index = data.AddRenderer();
            data.renderers[index].center = Vector3f(float(r % 100) * 4.0f, 0.0f, float(r / 100) * 4.0f);
            data.renderers[index].extents = Vector3f(1.0f, 1.0f, 1.0f);
            StreamingTextureReference references[kReferencesPerRenderer];
            for (int32_t i = 0; i < kReferencesPerRenderer; ++i)
                references[i] = StreamingTextureReference{(r * 7 + i * 613) % kStreamedTextures, 1.0f + float(i)};
            data.SetRendererReferences(index, references, kReferencesPerRenderer);
        }
        data.RefreshSlotsInUse();
        results.renderersPerSlice = kStreamingRenderers;
        results.Resize(kStreamingRenderers, kStreamedTextures);
        results.loadOrder.resize_initialized(1024, -1);
        job.cameras.push_back(TextureStreamingCamera{Vector3f(200.0f, 10.0f, 200.0f), 60.0f, 1080.0f, 0.0f});
        job.budget = 512ull * 1024 * 1024;
        job.maxLevelReduction = 2;
        job.data = &data;
        job.results = &results;
    }
};

StreamingBench& GetStreamingBench()
{
    static StreamingBench s_Bench;
    return s_Bench;
}

void BM_StreamingJob_10000Renderers(benchmark::State& state)
{
    StreamingBench& bench = GetStreamingBench();
    for (auto _ : state)
    {
        RunTextureStreamingJob(bench.job);
        benchmark::DoNotOptimize(bench.results.loadOrderLength);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStreamingRenderers * kReferencesPerRenderer);
}

void BM_PlainLog2PerReference(benchmark::State& state)
{
    StreamingBench& bench = GetStreamingBench();
    const TextureStreamingData& data = bench.data;
    const TextureStreamingCamera& camera = bench.job.cameras[0];
    std::vector<int32_t> mips(kStreamedTextures);
    for (auto _ : state)
    {
        std::fill(mips.begin(), mips.end(), 2);
        const double tanHalf = std::tan(double(camera.fieldOfView) * 0.5 * M_PI / 180.0);
        const double k = (double(camera.screenHeight) * 0.5 / tanHalf) * (double(camera.screenHeight) * 0.5 / tanHalf);
        for (const StreamingRenderer& renderer : data.renderers)
        {
            float d2 = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float outside = std::max(std::fabs(camera.position[axis] - renderer.center[axis]) - renderer.extents[axis], 0.0f);
                d2 += outside * outside;
            }
            const StreamingTextureReference* reference = data.references.data() + renderer.referenceOffset;
            for (int32_t i = 0; i < renderer.GetReferenceCount(); ++i, ++reference)
            {
                const double value = 0.5 * std::log2(double(d2) * double(data.textures[reference->textureIndex].texelCount) / (k * double(reference->metric)));
                const int32_t mip = std::clamp(int32_t(std::floor(value)), 0, 2);
                mips[reference->textureIndex] = std::min(mips[reference->textureIndex], mip);
            }
        }
        benchmark::DoNotOptimize(mips.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStreamingRenderers * kReferencesPerRenderer);
}

void BM_AsyncCommandAcquireRelease(benchmark::State& state)
{
    CreateAsyncCommandQueue();
    AsyncCommandQueue& queue = *GetAsyncCommandQueue();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(queue.Acquire());
        queue.Drain();
    }
    DestroyAsyncCommandQueue();
}

void BM_NewDeleteCommandEntry(benchmark::State& state)
{
    for (auto _ : state)
    {
        AsyncCommandEntry* entry = new AsyncCommandEntry;
        benchmark::DoNotOptimize(entry);
        delete entry;
    }
}

// The temporary pool: one descriptor taken and given back; the anchor keeps pointers in a
// standard map of vectors keyed by the same bytes.
void BM_TempBufferGetRelease(benchmark::State& state)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    pool.ReleaseTempBuffer(pool.GetTempBuffer(256, 256, 2, 0, 1, 0, 1));
    for (auto _ : state)
    {
        RenderTexture* texture = pool.GetTempBuffer(256, 256, 2, 0, 1, 0, 1);
        benchmark::DoNotOptimize(texture);
        pool.ReleaseTempBuffer(texture);
    }
    state.SetItemsProcessed(state.iterations());
}

struct DescBytesHash
{
    size_t operator()(const RenderTextureDesc& desc) const
    {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(&desc), sizeof(desc)));
    }
};

void BM_UnorderedMapTempBuffer(benchmark::State& state)
{
    std::unordered_map<RenderTextureDesc, std::vector<RenderTexture*>, DescBytesHash> map;
    RenderTextureDesc key;
    map[key].push_back(reinterpret_cast<RenderTexture*>(uintptr_t(0x1000)));
    for (auto _ : state)
    {
        RenderTextureDesc desc;
        std::vector<RenderTexture*>& ring = map.find(desc)->second;
        RenderTexture* taken = ring.back();
        ring.pop_back();
        benchmark::DoNotOptimize(taken);
        map[desc].push_back(taken);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RenderBufferSweep_1000(benchmark::State& state)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    std::vector<RenderTexture*> textures;
    for (int32_t i = 0; i < 1000; ++i)
        textures.push_back(pool.GetTempBuffer(8 + i, 8, 0, 0, 1, RenderBufferManager::kRequestNoCreate, 1));
    for (RenderTexture* texture : textures)
        pool.ReleaseTempBuffer(texture);
    // Every release stays young: each sweep visits every ring and stops at its first entry.
    for (auto _ : state)
        pool.Update(0x7FFFFFFFu);
    pool.Update(0);
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_VectorAgeScan_1000(benchmark::State& state)
{
    std::vector<uint32_t> released(1000, 0);
    uint32_t counter = 0;
    for (auto _ : state)
    {
        ++counter;
        uint32_t old = 0;
        for (uint32_t value : released)
            old += int32_t(counter - value) < 0 ? 1u : 0u;
        benchmark::DoNotOptimize(old);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

std::vector<Object*> AllTextures()
{
    dynamic_array<Object*, 0> objects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Texture>(), objects, false);
    return std::vector<Object*>(objects.begin(), objects.end());
}

// Destroys the textures made since the list was taken.
void DestroyTexturesNotIn(const std::vector<Object*>& before)
{
    for (Object* object : AllTextures())
        if (std::find(before.begin(), before.end(), object) == before.end())
            DestroySingleObject(object);
}

void BM_InitBuiltinTextures(benchmark::State& state)
{
    const std::vector<Object*> before = AllTextures();
    for (auto _ : state)
    {
        ClearBuiltinTextures();
        InitBuiltinTextures();
        state.PauseTiming();
        DestroyTexturesNotIn(before);
        state.ResumeTiming();
    }
    ClearBuiltinTextures();
}

void BM_CreateNineteenTexture2Ds(benchmark::State& state)
{
    const std::vector<Object*> before = AllTextures();
    for (auto _ : state)
    {
        for (int i = 0; i < 19; ++i)
            benchmark::DoNotOptimize(::CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject));
        state.PauseTiming();
        DestroyTexturesNotIn(before);
        state.ResumeTiming();
    }
}

constexpr size_t kVolumeBytes = size_t(64) * 64 * 64 * 4;

void BM_Texture3DInit_64(benchmark::State& state)
{
    Texture3D* volume = CreateTexture3DFromCode(4, MemLabelIdentifier::BaseObject);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(volume->InitTexture(64, 64, 64, kTexFormatRGBA32, false));
        benchmark::DoNotOptimize(volume->GetImageData());
    }
    DestroySingleObject(volume);
}

void BM_MallocMemset_64(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* bytes = std::malloc(kVolumeBytes + 4);
        std::memset(bytes, 0xCD, kVolumeBytes + 4);
        benchmark::DoNotOptimize(bytes);
        benchmark::ClobberMemory();
        std::free(bytes);
    }
}
void BM_ValidateRenderTextureDesc(benchmark::State& state)
{
    const RenderTextureDesc ready;
    for (auto _ : state)
    {
        RenderTextureDesc desc = ready;
        benchmark::DoNotOptimize(desc);
        benchmark::DoNotOptimize(ValidateRenderTextureDesc(desc, 0));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_IsFormatSupportedDirect(benchmark::State& state)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t colorFormat = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(colorFormat);
        benchmark::DoNotOptimize(caps.IsFormatSupported(GetGraphicsFormatForRenderTextureFormat(colorFormat, false), kFormatUsageRender, 0));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SetActiveBackBuffer(benchmark::State& state)
{
    for (auto _ : state)
        RenderTexture::SetBackBufferActive();
    state.SetItemsProcessed(state.iterations());
}

void BM_SetRenderTargetsReadySetup(benchmark::State& state)
{
    const RenderTargetSetup setup = RenderTexture::MakeRenderTargetSetup(nullptr, 0, -1, 0, 0);
    GfxDevice& device = *GetGfxDevice();
    for (auto _ : state)
        device.SetRenderTargets(setup);
    state.SetItemsProcessed(state.iterations());
}

// The texture ID map's lookups: 10,000 IDs in a range no device of this run uses.
constexpr uint32_t kFirstMapID = 0x80000;

uint32_t MapID(int i)
{
    return kFirstMapID + uint32_t(i) * 3;
}

struct IdMapRecord : TextureIdRecord
{
    uint32_t name = 0, target = 0x0DE1, levels = 1, layers = 1;
    void* secondary = nullptr;
};

// The anchor's entry: the same fields by value.
struct AnchorEntry
{
    uint32_t name = 0, target = 0x0DE1, levels = 1, layers = 1;
    void* secondary = nullptr;
};
std::unordered_map<uint32_t, AnchorEntry> s_AnchorMap;
std::shared_mutex s_AnchorMutex;

std::atomic<bool> s_WriterStop{false};
std::thread s_Writer;

void WriterPause()
{
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void StartIdMapWriter(const benchmark::State&)
{
    s_WriterStop = false;
    s_Writer = std::thread([] {
        for (uint32_t i = 0; !s_WriterStop.load(std::memory_order_relaxed); ++i)
        {
            IdMapRecord* record = KESTU_NEW(IdMapRecord, MemLabelIdentifier::GfxDevice);
            record->name = i;
            TextureIdMap::UpdateResource(MapID(int(i % kRegisteredIDs)), record);
            // This thread stands for the main thread: the lookups run on the others.
            if (i % 64 == 63)
                RunEndOfFrameCallbacks();
            WriterPause();
        }
    });
}

void StartAnchorWriter(const benchmark::State&)
{
    s_WriterStop = false;
    s_Writer = std::thread([] {
        for (uint32_t i = 0; !s_WriterStop.load(std::memory_order_relaxed); ++i)
        {
            {
                std::unique_lock<std::shared_mutex> lock(s_AnchorMutex);
                s_AnchorMap[MapID(int(i % kRegisteredIDs))].name = i;
            }
            WriterPause();
        }
    });
}

void StopWriter(const benchmark::State&)
{
    s_WriterStop = true;
    s_Writer.join();
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
}

// Each thread walks the IDs in its own scattered order.
void BM_TextureIdMapGetResource(benchmark::State& state)
{
    size_t next = size_t(state.thread_index()) * 997;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TextureIdMap::GetResource(MapID(int(s_LookupOrder[next % s_LookupOrder.size()] % kRegisteredIDs))));
        next += 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SharedMutexMapFind(benchmark::State& state)
{
    size_t next = size_t(state.thread_index()) * 997;
    for (auto _ : state)
    {
        std::shared_lock<std::shared_mutex> lock(s_AnchorMutex);
        benchmark::DoNotOptimize(s_AnchorMap.find(MapID(int(s_LookupOrder[next % s_LookupOrder.size()] % kRegisteredIDs))));
        next += 1;
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_ValidateRenderTextureDesc);
BENCHMARK(BM_IsFormatSupportedDirect);
BENCHMARK(BM_SetActiveBackBuffer);
BENCHMARK(BM_SetRenderTargetsReadySetup);
BENCHMARK(BM_TextureIdMapGetResource);
BENCHMARK(BM_SharedMutexMapFind);
BENCHMARK(BM_TextureIdMapGetResource)->Threads(8)->UseRealTime()->Setup(StartIdMapWriter)->Teardown(StopWriter);
BENCHMARK(BM_SharedMutexMapFind)->Threads(8)->UseRealTime()->Setup(StartAnchorWriter)->Teardown(StopWriter);
BENCHMARK(BM_ComputeTextureSize);
BENCHMARK(BM_BytesPerPixelTimesArea);
BENCHMARK(BM_GetGraphicsFormatName);
BENCHMARK(BM_SnprintfFixedName);
BENCHMARK(BM_TextureSettingsApply);
BENCHMARK(BM_SetTextureParamsDirect);
BENCHMARK(BM_FindTextureByID);
BENCHMARK(BM_StdMapFind);
BENCHMARK(BM_Texture2DUpload_RGBA32_1024);
BENCHMARK(BM_MemcpyImage_1024);
BENCHMARK(BM_Texture2DUpload_RGBA32_1024_GLES);
BENCHMARK(BM_DirectTexImage2D_1024);
BENCHMARK(BM_UnshareTextureData);
BENCHMARK(BM_GetPixels32_1024);
BENCHMARK(BM_CopyLoop32_1024);
BENCHMARK(BM_AsyncUpload_64Textures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamingJob_10000Renderers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLog2PerReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncCommandAcquireRelease);
BENCHMARK(BM_NewDeleteCommandEntry);
BENCHMARK(BM_CopyTextureMip_CPU_1024);
BENCHMARK(BM_TempBufferGetRelease);
BENCHMARK(BM_UnorderedMapTempBuffer);
BENCHMARK(BM_RenderBufferSweep_1000);
BENCHMARK(BM_VectorAgeScan_1000);
BENCHMARK(BM_InitBuiltinTextures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateNineteenTexture2Ds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Texture3DInit_64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MallocMemset_64)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules({.modules = {"Graphics"}});
    {
        GfxDeviceRecorder device;
        device.SetRecording(false);
        s_Device = &device;
        SetGfxDevice(&device);
        // 10,000 IDs in the map (the pointers are never followed), looked up in a scattered order.
        for (int i = 0; i < kRegisteredIDs; ++i)
            Texture::InsertTextureIDIntoMap(TextureID(11 + i * 3), reinterpret_cast<Texture*>(uintptr_t(0x1000 + i * 16)));
        for (int i = 0; i < kRegisteredIDs; ++i)
            s_LookupOrder.push_back(TextureID(11 + ((i * 7919) % kRegisteredIDs) * 3));
        for (int i = 0; i < kRegisteredIDs; ++i)
        {
            TextureIdMap::UpdateResource(MapID(i), KESTU_NEW(IdMapRecord, MemLabelIdentifier::GfxDevice));
            s_AnchorMap[MapID(i)] = AnchorEntry();
        }
        const int32_t api = apiOpenGLES3;
        const GraphicsCaps recorderCaps = GetGraphicsCaps();
        GraphicsCaps glesCaps;
        if (kits::opengles::IsAvailable() && SelectRenderingAPIFrom(&api, 1) == api)
            s_GLESDevice = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        glesCaps = GetGraphicsCaps();
        s_GLESCaps = &glesCaps;
        GetGraphicsCaps() = recorderCaps;
        // A stream file of 64 regions of 256 KiB, read by a read manager of the benchmark's own.
        TemporaryFolder folder("kestu-bench-upload");
        s_StreamPath = folder / "stream.resS";
        {
            std::vector<uint8_t> bytes(size_t(kUploadCount) * kUploadBytes, 0x5A);
            FILE* file = fopen(s_StreamPath.c_str(), "wb");
            if (file != nullptr)
            {
                fwrite(bytes.data(), 1, bytes.size(), file);
                fclose(file);
            }
        }
        SetRecorderRenderTargetCaps(GetGraphicsCaps());
        CreateRenderBufferManager();
        AsyncReadManager reads;
        reads.StartThread();
        s_Reads = &reads;
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_ComputeTextureSize", "BM_BytesPerPixelTimesArea");
            reporter.PrintRatio("BM_GetGraphicsFormatName", "BM_SnprintfFixedName");
            reporter.PrintRatio("BM_TextureSettingsApply", "BM_SetTextureParamsDirect");
            reporter.PrintRatio("BM_FindTextureByID", "BM_StdMapFind");
            reporter.PrintRatio("BM_Texture2DUpload_RGBA32_1024", "BM_MemcpyImage_1024");
            if (s_GLESDevice != nullptr)
                reporter.PrintRatio("BM_Texture2DUpload_RGBA32_1024_GLES", "BM_DirectTexImage2D_1024");
            reporter.PrintRatio("BM_CopyTextureMip_CPU_1024", "BM_MemcpyImage_1024");
            reporter.PrintRatio("BM_UnshareTextureData", "BM_MemcpyImage_1024");
            reporter.PrintRatio("BM_GetPixels32_1024", "BM_CopyLoop32_1024");
            reporter.PrintRatio("BM_AsyncUpload_64Textures", "BM_PreadSameBytes");
            reporter.PrintRatio("BM_StreamingJob_10000Renderers", "BM_PlainLog2PerReference");
            reporter.PrintRatio("BM_AsyncCommandAcquireRelease", "BM_NewDeleteCommandEntry");
            reporter.PrintRatio("BM_TempBufferGetRelease", "BM_UnorderedMapTempBuffer");
            reporter.PrintRatio("BM_RenderBufferSweep_1000", "BM_VectorAgeScan_1000");
            reporter.PrintRatio("BM_InitBuiltinTextures", "BM_CreateNineteenTexture2Ds");
            reporter.PrintRatio("BM_Texture3DInit_64", "BM_MallocMemset_64");
            reporter.PrintRatio("BM_ValidateRenderTextureDesc", "BM_IsFormatSupportedDirect");
            reporter.PrintRatio("BM_SetActiveBackBuffer", "BM_SetRenderTargetsReadySetup");
            reporter.PrintRatio("BM_TextureIdMapGetResource", "BM_SharedMutexMapFind");
            reporter.PrintRatio("BM_TextureIdMapGetResource/real_time/threads:8", "BM_SharedMutexMapFind/real_time/threads:8");
        });
        reads.StopThread();
        s_Reads = nullptr;
        DestroyRenderBufferManager();
        if (s_GLESDevice != nullptr)
        {
            KESTU_DELETE(s_GLESDevice, MemLabelIdentifier::GfxDevice);
            s_GLESDevice = nullptr;
            ResetRenderingAPI();
        }
        for (int i = 0; i < kRegisteredIDs; ++i)
        {
            Texture::EraseTextureIDFromMap(TextureID(11 + i * 3));
            TextureIdMap::RemoveResource(MapID(i));
        }
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
        SetGfxDevice(nullptr);
        s_Device = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
