#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Cubemap.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecrunchJobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/InitCleanup.h"
#include <atomic>

namespace
{
constexpr const char* kReadFailed = "async texture load: failed to load %s from %s\n";

struct DeletionRecord
{
    AtomicNode* poolLink;
    AsyncUploadFence awaited;
    TextureID textureID;
    TextureID paddedTextureID;
};

static_assert(offsetof(DeletionRecord, poolLink) == 0, "records travel through a lock-free stack by their first word");

// The deferred deletion records: 32 made at start-up, drained at clean-up; a record taken from
// an empty pool is allocated and joins the pool when it comes back.
struct Pools
{
    AtomicStack* deletions = nullptr;
};

Pools& GetPools()
{
    static Pools s_Pools;
    return s_Pools;
}

std::atomic<int32_t> s_DeletionRecordsAllocated{0};

void PushDeletionRecord(DeletionRecord* record)
{
    if (GetPools().deletions == nullptr)
    {
        KESTU_DELETE(record, MemLabelIdentifier::GfxDevice);
        --s_DeletionRecordsAllocated;
        return;
    }
    GetPools().deletions->Push(reinterpret_cast<AtomicNode*>(record));
}

DeletionRecord* PopDeletionRecord()
{
    AtomicNode* node = GetPools().deletions != nullptr ? GetPools().deletions->Pop() : nullptr;
    if (node != nullptr)
        return reinterpret_cast<DeletionRecord*>(node);
    ++s_DeletionRecordsAllocated;
    return KESTU_NEW(DeletionRecord, MemLabelIdentifier::GfxDevice);
}

InitCleanupCallback s_DeletionPoolNode(
    [](void*) {
        GetPools().deletions = CreateAtomicStack();
        for (int32_t i = 0; i < kTextureDeletionRecordPoolSize; ++i)
        {
            DeletionRecord* record = KESTU_NEW(DeletionRecord, MemLabelIdentifier::GfxDevice);
            *record = DeletionRecord{};
            ++s_DeletionRecordsAllocated;
            PushDeletionRecord(record);
        }
    },
    [](void*) {
        AtomicStack* pool = GetPools().deletions;
        if (pool == nullptr)
            return;
        while (AtomicNode* node = pool->Pop())
        {
            KESTU_DELETE(reinterpret_cast<DeletionRecord*>(node), MemLabelIdentifier::GfxDevice);
            --s_DeletionRecordsAllocated;
        }
        DestroyAtomicStack(pool);
        GetPools().deletions = nullptr;
    });

// Guards a request's texture to notify against the texture's destruction.
Mutex& NotifyMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

uint32_t OnePixelBytes(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0u : uint32_t(std::max(0, GetBytesPerPixel(format)));
}

void ClearDescription(AsyncTextureImageDescription& description)
{
    memset(&description, 0, sizeof(description));
}

TextureSettings SettingsOf(const AsyncTextureLoadRequest& request)
{
    TextureSettings settings;
    const uint32_t packed = request.packedSettings;
    settings.m_Aniso = int32_t((packed >> 8) & 0x3F);
    settings.m_FilterMode = int32_t((packed >> 22) & 0x7);
    settings.m_WrapU = int32_t((packed >> 25) & 0x3);
    settings.m_WrapV = int32_t((packed >> 27) & 0x3);
    settings.m_WrapW = int32_t((packed >> 29) & 0x3);
    settings.m_MipBias = request.mipBias;
    return settings;
}

bool Upload2D(GfxDevice& device, const AsyncTextureLoadRequest& request, const TextureSettings& settings, TextureID texture, const uint8_t* data, uint64_t size, int32_t width,
    int32_t height, TextureFormat format)
{
    device.DeleteTexture(texture);
    TextureUploadInstruction instruction;
    instruction.textureID = texture;
    instruction.data = data;
    instruction.dataSize = size;
    instruction.width = width;
    instruction.height = height;
    instruction.mipCount = request.GetMipCount();
    // The dropped mips are already out of the data: the master limit only takes what is left.
    instruction.droppedMips = request.mipsDropped;
    instruction.format = format;
    instruction.forcedFallbackFormat = request.forcedFallbackFormat;
    instruction.uploadFlags = 1;
    instruction.lightmapFormat = request.GetLightmapFormat();
    instruction.colorSpace = request.flags & AsyncTextureLoadRequest::kColorSpaceMask;
    instruction.masterTextureLimit = Texture::GetMasterTextureLimit();
    instruction.device = &device;
    instruction.downscaleFallback = (request.flags & AsyncTextureLoadRequest::kDownscaleFallback) != 0;
    if (!UploadTexture2DData(instruction))
        return false;
    const bool hasMips = (request.flags & AsyncTextureLoadRequest::kHasMips) != 0;
    settings.Apply(texture, kTexDim2D, hasMips, instruction.colorSpace, 2, (width & (width - 1)) != 0 || (height & (height - 1)) != 0, &device);
    return true;
}

int32_t DeleteAfterUpload(GfxDevice& device, const AsyncUploadCallbackArgs& args)
{
    DeletionRecord* record = static_cast<DeletionRecord*>(args.userData);
    if (!GetAsyncUploadManager().IsFinished(record->awaited))
        return kAsyncUploadRetryNextSlice;
    device.DeleteTexture(record->textureID);
    if (record->paddedTextureID != 0)
        device.DeleteTexture(record->paddedTextureID);
    PushDeletionRecord(record);
    return kAsyncUploadFinished;
}
} // namespace

CappedSemaphore& GetTextureUploadSemaphore()
{
    static CappedSemaphore s_Semaphore(INT32_MAX);
    return s_Semaphore;
}

ImageReference GetImageReferenceOfDescription(const AsyncTextureImageDescription& description, int32_t image, int32_t mip)
{
    const int32_t width = std::max(1, description.width >> mip);
    const int32_t height = std::max(1, description.height >> mip);
    uint8_t* data = description.data + uint64_t(image) * description.imageSize +
                    CalculateImageSizeWithMips(description.width, description.height, description.format, mip);
    return ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, description.format), description.format, data);
}

JobGroupHandle AsyncTextureReadCallback(bool success, const AsyncUploadCallbackArgs& args)
{
    AsyncTextureLoadRequest* request = static_cast<AsyncTextureLoadRequest*>(args.userData);
    uint8_t* staging = static_cast<uint8_t*>(args.staging);
    request->data = staging;
    uint32_t readSize = 0, bufferSize = 0, offsetB = 0;
    if (staging != nullptr && CalculateAsyncTextureLoadSizes(*request, readSize, bufferSize, offsetB))
    {
        request->scaledImage.data = staging + readSize + OnePixelBytes(request->format);
        request->paddedImage.data = staging + offsetB;
        // A readable texture's pixels are extracted into its own CPU block, sized when it was
        // filled.
        if (request->cpuImage != nullptr && (request->flags & AsyncTextureLoadRequest::kNeedsConversion) != 0)
            request->paddedImage.data = static_cast<SharedArrayData*>(request->cpuImage)->bytes.data();
    }
    if (!success)
        ErrorStringMsg(kReadFailed, request->name.c_str(), request->path.c_str());
    {
        MutexLockScope lock(NotifyMutex());
        if (Texture* texture = request->textureToNotify)
        {
            // A failed first load must not pass for an uploaded texture.
            texture->m_AsyncUploadFailed.store(success ? 0 : 1);
            texture->m_AsyncUploadFinished.store(1);
            texture->m_NotifyingRequest = nullptr;
            request->textureToNotify = nullptr;
            GetTextureUploadSemaphore().Signal();
        }
    }
    if (!success)
    {
        AsyncTextureLoadRequestPool::Release(request);
        return JobGroupHandle{};
    }
    // The upload waits for the post-read job (decrunch, cubemap mip limit, CPU images).
    JobGroupHandle job;
    StartTextureLoadJob(*request, job);
    return job;
}

int32_t AsyncTextureUploadCallback(GfxDevice& device, const AsyncUploadCallbackArgs& args)
{
    AsyncTextureLoadRequest* request = static_cast<AsyncTextureLoadRequest*>(args.userData);
    TextureSettings settings = SettingsOf(*request);
    settings.ClearFilterIfUnsupported(request->format);
    bool uploaded = false;
    if (request->GetDimension() == kTexDim2D && (request->flags & AsyncTextureLoadRequest::kNeedsConversion) != 0)
    {
        // The job converted the data: the scaled set goes to the texture, the padded set to the
        // padded copy (a lightmap of format 6 has only the padded set, uploaded to the texture).
        const AsyncTextureImageDescription& scaled = request->scaledImage;
        const AsyncTextureImageDescription& padded = request->paddedImage;
        const bool paddedOnly = request->GetLightmapFormat() == 6;
        const AsyncTextureImageDescription& main = paddedOnly ? padded : scaled;
        uploaded = main.data != nullptr &&
                   Upload2D(device, *request, settings, request->textureID, main.data, main.imageSize, main.width, main.height, main.format);
        if (uploaded && !paddedOnly && (request->flags & AsyncTextureLoadRequest::kPaddedCopy) != 0)
            uploaded = padded.data != nullptr &&
                       Upload2D(device, *request, settings, request->paddedTextureID, padded.data, padded.imageSize, padded.width, padded.height, padded.format);
    }
    else if (request->GetDimension() == kTexDim2D)
    {
        const uint8_t* data = request->decompressedData != nullptr ? request->decompressedData : request->data;
        uploaded = Upload2D(device, *request, settings, request->textureID, data, request->imageSize, request->width, request->height, request->format);
        if (uploaded && (request->flags & AsyncTextureLoadRequest::kPaddedCopy) != 0)
            uploaded = Upload2D(device, *request, settings, request->paddedTextureID, data, request->imageSize, request->width, request->height, request->format);
    }
    else if (request->GetDimension() == kTexDimCUBE && (request->flags & AsyncTextureLoadRequest::kNeedsConversion) == 0)
    {
        const uint8_t* data = request->decompressedData != nullptr ? request->decompressedData : request->data;
        const int32_t colorSpace = request->flags & AsyncTextureLoadRequest::kColorSpaceMask;
        const bool hasMips = (request->flags & AsyncTextureLoadRequest::kHasMips) != 0;
        device.DeleteTexture(request->textureID);
        uploaded = UploadCubemapData(request->textureID, data, request->imageSize, request->faceSize, request->width, request->height, request->GetMipCount(),
            GetGraphicsFormat(request->format, colorSpace != 0), 1, device);
        if (uploaded)
            settings.Apply(request->textureID, kTexDimCUBE, hasMips, colorSpace, 2, (request->width & (request->width - 1)) != 0, &device);
    }
    else if (request->GetDimension() == kTexDim3D && (request->flags & AsyncTextureLoadRequest::kNeedsConversion) == 0)
    {
        // Volumes take no colour space: the linear graphics format goes to the device.
        const bool hasMips = (request->flags & AsyncTextureLoadRequest::kHasMips) != 0;
        device.DeleteTexture(request->textureID);
        uploaded = request->sliceDataSize <= uint64_t(INT32_MAX);
        if (uploaded)
        {
            device.UploadTexture3D(request->textureID, request->data, int32_t(request->sliceDataSize), request->width, request->height, request->depth,
                GetGraphicsFormat(request->format, false), request->GetMipCount(), 0);
            settings.Apply(request->textureID, kTexDim3D, hasMips, 0, 2, false, &device);
        }
    }
    else if ((request->GetDimension() == kTexDim2DArray || request->GetDimension() == kTexDimCubeArray) &&
             (request->flags & AsyncTextureLoadRequest::kNeedsConversion) == 0)
    {
        // The read region held exactly the elements (checked when the request was made); a device
        // without the kind skips them silently.
        const TextureDimension dimension = TextureDimension(request->GetDimension());
        const bool cube = dimension == kTexDimCubeArray;
        const bool supported = cube ? GetGraphicsCaps().hasCubeArrayTextures : GetGraphicsCaps().has2DArrayTextures;
        const int32_t colorSpace = request->flags & AsyncTextureLoadRequest::kColorSpaceMask;
        const bool hasMips = (request->flags & AsyncTextureLoadRequest::kHasMips) != 0;
        uploaded = request->sliceDataSize <= uint64_t(INT32_MAX) && request->faceSize <= request->sliceDataSize && request->depth > 0;
        if (uploaded && supported)
        {
            const GraphicsFormat format = GetGraphicsFormat(request->format, colorSpace != 0);
            device.DeleteTexture(request->textureID);
            if (cube)
                device.UploadTextureCubeArray(request->textureID, request->data, int32_t(request->sliceDataSize), int32_t(request->faceSize), request->width,
                    request->secondCount, format, request->GetMipCount(), 0);
            else
                device.UploadTexture2DArray(request->textureID, request->data, int32_t(request->faceSize), request->width, request->height, request->depth, format,
                    request->GetMipCount(), 0);
            settings.Apply(request->textureID, dimension, hasMips, colorSpace, 2, false, &device);
        }
    }
    if (request->decompressedData != nullptr)
    {
        KESTU_FREE(MemLabelIdentifier::TempBackgroundJobAlloc, request->decompressedData);
        request->decompressedData = nullptr;
    }
    if (!uploaded)
        ErrorString("AsyncResourceUpload failed.");
    if (!request->name.empty())
        device.SetTextureName(request->textureID, request->name.c_str());
    AsyncTextureLoadRequestPool::Release(request);
    return kAsyncUploadFinished;
}

void QueueTextureDeletionAfterUpload(TextureID textureID, TextureID paddedTextureID, const AsyncUploadFence& awaited)
{
    DeletionRecord* record = PopDeletionRecord();
    record->awaited = awaited;
    record->textureID = textureID;
    record->paddedTextureID = paddedTextureID;
    GetAsyncUploadManager().QueueUpload(nullptr, 0, 0, 0, nullptr, &DeleteAfterUpload, record);
}

bool StartAsyncUploadAtMip(Texture& texture, int32_t mip)
{
    return texture.StartAsyncUpload(std::max(0, std::min(mip, texture.GetMipmapCount())), false);
}

bool Texture::IsAsyncUploadDone() const
{
    return !m_AsyncUploadFence.IsValid() || GetAsyncUploadManager().IsFinished(m_AsyncUploadFence);
}

bool Texture::FillAsyncUploadRequest(AsyncTextureLoadRequest&, int32_t)
{
    return false;
}

bool Texture::PrepareAsyncLoadRequest(AsyncTextureLoadRequest* request, int32_t mipsToDrop)
{
    request->textureID = m_TexID;
    request->paddedTextureID = 0;
    ClearDescription(request->paddedImage);
    ClearDescription(request->scaledImage);
    request->name.assign(GetName());
    request->data = nullptr;
    request->decompressedData = nullptr;
    request->forcedFallbackFormat = m_ForcedFallbackFormat;
    request->faceSize = 0;
    request->sliceDataSize = 0;
    request->imageSize = 0;
    request->imageCount = 1;
    request->secondCount = 0;
    request->depth = 0;
    request->dataWidth = GetDataWidth();
    request->dataHeight = GetDataHeight();
    request->mipBias = m_TextureSettings.m_MipBias;
    const TextureSettings& settings = m_TextureSettings;
    request->packedSettings = (uint32_t(GetMipmapCount()) & 0xFF) | ((uint32_t(settings.m_Aniso) & 0x3F) << 8) | ((uint32_t(GetDimension()) & 0xF) << 14) |
                              ((uint32_t(m_LightmapFormat) & 0xF) << 18) | ((uint32_t(settings.m_FilterMode) & 0x7) << 22) |
                              ((uint32_t(settings.m_WrapU) & 0x3) << 25) | ((uint32_t(settings.m_WrapV) & 0x3) << 27) | ((uint32_t(settings.m_WrapW) & 0x3) << 29);
    request->mipsDropped = mipsToDrop;
    request->maximumSize = 0;
    request->flags = uint8_t(GetActiveTextureColorSpace() & AsyncTextureLoadRequest::kColorSpaceMask);
    if (m_DownscaleFallback)
        request->flags |= AsyncTextureLoadRequest::kDownscaleFallback;
    request->jobKind = 0;
    request->textureToNotify = nullptr;
    request->fileOffset = 0;
    request->fileSize = 0;
    const bool wasUploaded = m_Uploaded;
    if (!FillAsyncUploadRequest(*request, mipsToDrop))
    {
        m_Uploaded = wasUploaded;
        return false;
    }
    // The region comes from the serialized file: it must lie inside the stream file and hold
    // exactly the images the request describes before any staging is sized from it.
    const uint64_t expected = request->imageSize * uint64_t(request->imageCount);
    const uint64_t fileLength = GetFileLengthAtPath(request->path.c_str());
    uint32_t readSize = 0, bufferSize = 0, offsetB = 0;
    if (expected != request->fileSize || uint64_t(request->fileOffset) + request->fileSize > fileLength ||
        !CalculateAsyncTextureLoadSizes(*request, readSize, bufferSize, offsetB))
    {
        ErrorStringMsg(kReadFailed, request->name.c_str(), request->path.c_str());
        m_Uploaded = wasUploaded;
        return false;
    }
    request->stagingSize = bufferSize;
    return true;
}

bool Texture::StartAsyncUpload(int32_t mipsToDrop, bool firstLoad)
{
    if (m_StreamData.path.empty() || !IsAsyncUploadDone())
        return false;
    m_AsyncUploadFence = QueueAsyncTextureLoad(*this, mipsToDrop, firstLoad);
    return m_AsyncUploadFence.IsValid();
}

AsyncUploadFence QueueAsyncTextureLoad(Texture& texture, int32_t mipLimit, bool keepTexture)
{
    AsyncTextureLoadRequest* request = AsyncTextureLoadRequestPool::Acquire();
    if (!texture.PrepareAsyncLoadRequest(request, mipLimit))
    {
        AsyncTextureLoadRequestPool::Release(request);
        return AsyncUploadFence();
    }
    uint32_t readSize = 0, bufferSize = 0, offsetB = 0;
    CalculateAsyncTextureLoadSizes(*request, readSize, bufferSize, offsetB);
    texture.m_AsyncUploadFinished.store(0);
    texture.m_AsyncUploadFailed.store(0);
    if (keepTexture)
    {
        MutexLockScope lock(NotifyMutex());
        request->textureToNotify = &texture;
        texture.m_NotifyingRequest = request;
    }
    return GetAsyncUploadManager().QueueUpload(request->path.c_str(), request->fileOffset, readSize, bufferSize - readSize, &AsyncTextureReadCallback,
        &AsyncTextureUploadCallback, request);
}

void Texture::DetachAsyncUploadNotification()
{
    MutexLockScope lock(NotifyMutex());
    if (m_NotifyingRequest != nullptr)
    {
        m_NotifyingRequest->textureToNotify = nullptr;
        m_NotifyingRequest = nullptr;
    }
}

int32_t GetAllocatedTextureDeletionRecordCount()
{
    return s_DeletionRecordsAllocated.load();
}

AsyncUploadFence GetPendingAsyncUpload(const Object* object)
{
    if (object != nullptr && object->Is<Mesh>())
        return static_cast<const Mesh*>(object)->GetAsyncUploadCommand();
    if (object == nullptr || !object->Is<Texture>())
        return AsyncUploadFence();
    return static_cast<const Texture*>(object)->GetAsyncUploadFence();
}

// The asset integration asks through the upload manager, which sits below the texture code.
static InitCleanupCallback s_PendingAsyncUploadSourceNode(
    [](void*) { SetAsyncUploadPendingSource(&GetPendingAsyncUpload); }, [](void*) { SetAsyncUploadPendingSource(nullptr); }, 0);
