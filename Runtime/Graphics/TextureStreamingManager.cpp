#include "Runtime/Graphics/TextureStreamingManager.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"

namespace texstreaming
{
constexpr MemLabelId kLabel = MemLabelIdentifier::TextureStreaming;
// Growing arrays reserve at least this many entries.
constexpr size_t kMinReserve = 100;
constexpr int32_t kNoMip = 127;

const TextureStreamingSceneAccess* g_SceneAccess = nullptr;

template<class T>
void Reserve(dynamic_array<T>& array, size_t wanted)
{
    if (wanted > array.capacity())
        array.reserve(std::max(wanted, std::max(kMinReserve, array.capacity() * 2)));
}

template<class Block>
void ReleaseBlock(Block* block)
{
    if (block != nullptr && block->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(block, kLabel);
}

// The quality values the streaming reads.
struct Settings
{
    bool addAllCameras = true;
    int32_t maxLevelReduction = 2;
    int32_t maxFileIORequests = 1024;
};

Settings ReadSettings()
{
    Settings settings;
    const QualitySetting& level = GetQualitySettings().GetCurrent();
    settings.addAllCameras = level.streamingMipmapsAddAllCameras;
    settings.maxLevelReduction = level.streamingMipmapsMaxLevelReduction;
    settings.maxFileIORequests = level.streamingMipmapsMaxFileIORequests;
    return settings;
}

int32_t MasterLimit()
{
    return std::clamp(Texture::GetMasterTextureLimit(), 0, kNoMip);
}

// Mips are 7-bit values in the records.
int32_t MaxReduction(const Settings& settings)
{
    return std::clamp(std::max(settings.maxLevelReduction, MasterLimit()), 0, kNoMip);
}

// A streamed texture keeps at least its last mip.
int32_t ClampToChain(const Texture2D& texture, int32_t mip)
{
    return std::clamp(mip, 0, std::max(0, texture.GetMipmapCount() - 1));
}

float ReferenceMetric(float meshMetric, float scale, float tilingX, float tilingY)
{
    const float tiling = tilingX * tilingY;
    if (!(tiling > 1e-6f))
        return 1.0f;
    const float metric = meshMetric * scale / tiling;
    return std::isfinite(metric) && metric >= 1e-6f ? metric : 1.0f;
}

void StreamingJobFunc(void* userData)
{
    RunTextureStreamingJob(*static_cast<TextureStreamingJobData*>(userData));
}
} // namespace texstreaming

using namespace texstreaming;

void ComputeStreamingMipSizes(int32_t width, int32_t height, TextureFormat format, int32_t sizes[kStreamingMipSizeCount])
{
    const TextureFormat counted = GetCrunchBaseFormat(format);
    int64_t sum = 0;
    for (int32_t mip = kStreamingMipSizeCount - 1; mip >= 0; --mip)
    {
        sum += int64_t(ComputeTextureSize(std::max(1, width >> mip), std::max(1, height >> mip), counted));
        sizes[mip] = int32_t(std::min<int64_t>(sum, INT32_MAX));
    }
}

uint32_t TextureStreamingSortKey(int32_t priority, float distance)
{
    const uint32_t high = uint32_t(127 - std::clamp(priority, -128, 127)) & 0xFFu;
    const float limited = distance >= 16777215.0f ? 16777215.0f : (distance > 0.0f ? distance : 0.0f);
    return (high << 24) | uint32_t(limited);
}

void SetTextureStreamingSceneAccess(const TextureStreamingSceneAccess* access)
{
    g_SceneAccess = access;
}

const TextureStreamingSceneAccess* GetTextureStreamingSceneAccess()
{
    return g_SceneAccess;
}

// --- streaming data ---

TextureStreamingData::TextureStreamingData()
    : textures(kLabel)
    , renderers(kLabel)
    , references(kLabel)
    , slotInUse(kLabel)
{
    std::fill(std::begin(freeRuns), std::end(freeRuns), -1);
}

TextureStreamingData::TextureStreamingData(const TextureStreamingData& other)
    : referenceCount(1)
    , textures(other.textures)
    , renderers(other.renderers)
    , references(other.references)
    , slotInUse(other.slotInUse)
    , freeTextureHead(other.freeTextureHead)
    , usedTextureCount(other.usedTextureCount)
    , freeTextureCount(other.freeTextureCount)
    , usedReferenceCount(other.usedReferenceCount)
    , wastedReferenceCount(other.wastedReferenceCount)
{
    std::copy(std::begin(other.freeRuns), std::end(other.freeRuns), std::begin(freeRuns));
}

int32_t TextureStreamingData::AddTexture(const StreamingTexture& record)
{
    int32_t slot = freeTextureHead;
    if (slot >= 0)
    {
        freeTextureHead = textures[slot].mipSizes[0];
        --freeTextureCount;
        textures[slot] = record;
    }
    else
    {
        slot = int32_t(textures.size());
        Reserve(textures, textures.size() + 1);
        textures.push_back(record);
        slotInUse.push_back(0);
    }
    ++usedTextureCount;
    return slot;
}

void TextureStreamingData::RemoveTexture(int32_t slot)
{
    if (slot < 0 || size_t(slot) >= textures.size() || textures[slot].texelCount < 0.0f)
        return;
    StreamingTexture& record = textures[slot];
    record.texelCount = -1.0f;
    record.mipSizes[0] = freeTextureHead;
    freeTextureHead = slot;
    --usedTextureCount;
    ++freeTextureCount;
}

int32_t TextureStreamingData::AddRenderer()
{
    Reserve(renderers, renderers.size() + 1);
    StreamingRenderer record{};
    record.referenceOffset = -1;
    record.flags = 0;
    renderers.push_back(record);
    return int32_t(renderers.size() - 1);
}

void TextureStreamingData::RemoveRenderer(int32_t index)
{
    if (index < 0 || size_t(index) >= renderers.size())
        return;
    ReleaseRendererReferences(index);
    renderers[index] = renderers.back();
    renderers.pop_back();
}

void TextureStreamingData::ReleaseRendererReferences(int32_t index)
{
    StreamingRenderer& record = renderers[index];
    const int32_t length = record.GetReferenceCount();
    if (record.referenceOffset >= 0 && length > 0)
    {
        if (length < kRecycledRunLengths)
        {
            references[record.referenceOffset].textureIndex = freeRuns[length];
            freeRuns[length] = record.referenceOffset;
        }
        usedReferenceCount -= length;
        wastedReferenceCount += length;
    }
    record.referenceOffset = -1;
    record.flags &= ~StreamingRenderer::kLengthMask;
}

void TextureStreamingData::SetRendererReferences(int32_t index, const StreamingTextureReference* list, int32_t count)
{
    ReleaseRendererReferences(index);
    if (count <= 0)
        return;
    int32_t offset;
    if (count < kRecycledRunLengths && freeRuns[count] >= 0)
    {
        offset = freeRuns[count];
        freeRuns[count] = references[offset].textureIndex;
        wastedReferenceCount -= count;
    }
    else
    {
        offset = int32_t(references.size());
        Reserve(references, references.size() + size_t(count));
        for (int32_t i = 0; i < count; ++i)
            references.push_back(StreamingTextureReference{});
    }
    std::copy(list, list + count, references.begin() + offset);
    StreamingRenderer& record = renderers[index];
    record.referenceOffset = offset;
    record.flags = (record.flags & ~StreamingRenderer::kLengthMask) | (uint32_t(count) & StreamingRenderer::kLengthMask);
    usedReferenceCount += count;
}

void TextureStreamingData::CompactReferences()
{
    dynamic_array<StreamingTextureReference> packed(kLabel);
    packed.reserve(std::max(kMinReserve, size_t(usedReferenceCount)));
    for (StreamingRenderer& record : renderers)
    {
        const int32_t length = record.GetReferenceCount();
        if (record.referenceOffset < 0 || length == 0)
        {
            record.referenceOffset = -1;
            continue;
        }
        const int32_t offset = int32_t(packed.size());
        for (int32_t i = 0; i < length; ++i)
            packed.push_back(references[record.referenceOffset + i]);
        record.referenceOffset = offset;
    }
    references = packed;
    std::fill(std::begin(freeRuns), std::end(freeRuns), -1);
    wastedReferenceCount = 0;
    usedReferenceCount = int32_t(references.size());
}

void TextureStreamingData::RefreshSlotsInUse()
{
    slotInUse.resize_uninitialized(textures.size());
    for (size_t i = 0; i < textures.size(); ++i)
        slotInUse[i] = textures[i].texelCount >= 0.0f ? 1 : 0;
}

// --- results ---

TextureStreamingResults::TextureStreamingResults()
    : sliceEntries(kLabel)
    , textures(kLabel)
    , sortedTextures(kLabel)
    , loadOrder(kLabel)
{
}

TextureStreamingResults::TextureStreamingResults(const TextureStreamingResults& other)
    : referenceCount(1)
    , maxLevelReduction(other.maxLevelReduction)
    , masterTextureLimit(other.masterTextureLimit)
    , sliceEntries(other.sliceEntries)
    , sliceStride(other.sliceStride)
    , textures(other.textures)
    , sortedTextures(other.sortedTextures)
    , loadOrder(other.loadOrder)
    , rendererCount(other.rendererCount)
    , renderersPerSlice(other.renderersPerSlice)
    , sliceCount(other.sliceCount)
    , loadOrderLength(other.loadOrderLength)
{
}

void TextureStreamingResults::Resize(int32_t renderers, int32_t textureCount)
{
    rendererCount = std::max(0, renderers);
    const int32_t perSlice = std::max(1, renderersPerSlice);
    const int32_t slicesNow = std::max(1, int32_t((int64_t(rendererCount) + perSlice - 1) / perSlice));
    const StreamingSliceEntry unseen{FLT_MAX, uint8_t(kNoMip)};
    if (textureCount != sliceStride || slicesNow != sliceCount || sliceEntries.size() != size_t(sliceCount) * size_t(sliceStride))
    {
        // Entries move to the new stride; slices and textures added are seen by nobody.
        dynamic_array<StreamingSliceEntry> entries(kLabel);
        entries.resize_initialized(size_t(slicesNow) * size_t(textureCount), unseen);
        const int32_t keptSlices = std::min(slicesNow, sliceCount);
        const int32_t keptTextures = std::min(textureCount, sliceStride);
        for (int32_t s = 0; s < keptSlices && size_t(s + 1) * size_t(sliceStride) <= sliceEntries.size(); ++s)
            std::copy(sliceEntries.begin() + size_t(s) * sliceStride, sliceEntries.begin() + size_t(s) * sliceStride + keptTextures,
                entries.begin() + size_t(s) * textureCount);
        sliceEntries = entries;
        sliceStride = textureCount;
        sliceCount = slicesNow;
    }
    const size_t oldCount = textures.size();
    Reserve(textures, size_t(textureCount));
    textures.resize_uninitialized(size_t(textureCount));
    for (size_t i = oldCount; i < textures.size(); ++i)
        textures[i] = StreamingTextureResult{FLT_MAX, uint8_t(kNoMip), uint8_t(kNoMip), 0};
}

void TextureStreamingResults::Compact()
{
    dynamic_array<StreamingTextureResult> packed(kLabel);
    packed.reserve_exact(std::max<size_t>(textures.size(), 1));
    for (const StreamingTextureResult& entry : textures)
        packed.push_back(entry);
    textures = packed;
}

// --- the job ---

void RunTextureStreamingJob(TextureStreamingJobData& job)
{
    const TextureStreamingData& data = *job.data;
    TextureStreamingResults& results = *job.results;
    const int32_t textureCount = std::min({int32_t(data.textures.size()), int32_t(results.textures.size()), results.sliceStride});
    const int32_t reduction = job.maxLevelReduction;
    const int32_t limit = job.masterTextureLimit;
    auto clampMip = [&](int32_t mip) { return std::clamp(mip, limit, reduction); };

    // 1. Nobody sees the texture yet.
    StreamingSliceEntry* slice = results.sliceEntries.data() + size_t(job.slice) * size_t(results.sliceStride);
    for (int32_t t = 0; t < textureCount; ++t)
    {
        const uint8_t forced = data.textures[t].forcedMip;
        slice[t].distance = FLT_MAX;
        slice[t].mip = uint8_t(clampMip(forced == StreamingTexture::kNoForcedMip ? kNoMip : forced));
    }

    // 2. Each camera over the slice's renderers.
    const int32_t perSlice = std::max(1, results.renderersPerSlice);
    const int32_t first = std::min(int32_t(data.renderers.size()), job.slice * perSlice);
    const int32_t last = std::min(int32_t(data.renderers.size()), first + perSlice);
    for (const TextureStreamingCamera& camera : job.cameras)
    {
        const double tanHalf = std::tan(double(camera.fieldOfView) * 0.5 * M_PI / 180.0);
        const double halfHeight = double(camera.screenHeight) * 0.5;
        const double k = (halfHeight / tanHalf) * (halfHeight / tanHalf);
        if (!(k > 0.0) || !std::isfinite(k) || !std::isfinite(camera.mipBias))
            continue; // a degenerate camera sees nothing
        for (int32_t r = first; r < last; ++r)
        {
            const StreamingRenderer& renderer = data.renderers[r];
            const int32_t count = renderer.GetReferenceCount();
            if (renderer.referenceOffset < 0 || count == 0)
                continue;
            float d2 = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float outside = std::max(std::fabs(camera.position[axis] - renderer.center[axis]) - renderer.extents[axis], 0.0f);
                d2 += outside * outside;
            }
            const StreamingTextureReference* reference = data.references.data() + renderer.referenceOffset;
            for (int32_t i = 0; i < count; ++i, ++reference)
            {
                const int32_t t = reference->textureIndex;
                if (t < 0 || t >= textureCount)
                    continue;
                const StreamingTexture& texture = data.textures[t];
                if (texture.texelCount < 0.0f)
                    continue;
                StreamingSliceEntry& entry = slice[t];
                if (texture.forcedMip != StreamingTexture::kNoForcedMip)
                {
                    entry.mip = uint8_t(clampMip(texture.forcedMip));
                    entry.distance = FLT_MAX;
                    continue;
                }
                int32_t mip = 0;
                if (d2 >= 1e-6f)
                {
                    const double value = 0.5 * std::log2(double(d2) * double(texture.texelCount) / (k * double(reference->metric))) + double(camera.mipBias);
                    const double down = std::floor(value);
                    mip = std::isnan(down) ? reduction : int32_t(std::clamp(down, -1.0, double(kNoMip)));
                }
                mip = clampMip(mip);
                entry.mip = uint8_t(std::min<int32_t>(entry.mip, mip));
                entry.distance = std::min(entry.distance, d2);
            }
        }
    }

    // 3. Merge the slices.
    for (int32_t t = 0; t < textureCount; ++t)
    {
        uint8_t mip = uint8_t(kNoMip);
        float distance = FLT_MAX;
        for (int32_t s = 0; s < results.sliceCount; ++s)
        {
            const StreamingSliceEntry& entry = results.sliceEntries[size_t(s) * results.sliceStride + t];
            mip = std::min(mip, entry.mip);
            distance = std::min(distance, entry.distance);
        }
        StreamingTextureResult& merged = results.textures[t];
        merged.distance = distance;
        merged.wantedMip = mip;
        merged.budgetedMip = mip;
    }

    // 4. Totals.
    auto used = [&](int32_t t) { return size_t(t) < data.slotInUse.size() && data.slotInUse[t] != 0 && data.textures[t].texelCount >= 0.0f; };
    uint64_t mip0 = 0, wanted = 0, current = 0;
    for (int32_t t = 0; t < textureCount; ++t)
    {
        if (!used(t))
            continue;
        const StreamingTexture& texture = data.textures[t];
        mip0 += uint64_t(StreamingMipSize(texture.mipSizes, 0));
        wanted += uint64_t(StreamingMipSize(texture.mipSizes, results.textures[t].wantedMip));
        current += uint64_t(StreamingMipSize(texture.mipSizes, texture.GetLoadedMip()));
    }
    job.stats.nonStreamedBytes = job.nonStreamedBytes;
    job.stats.totalMip0Bytes = mip0 + job.nonStreamedBytes;
    job.stats.wantedBytes = wanted + job.nonStreamedBytes;
    job.stats.currentBytes = current + job.nonStreamedBytes;

    // 5. Highest priority, then nearest, first.
    results.sortedTextures.clear();
    for (int32_t t = 0; t < textureCount; ++t)
    {
        results.textures[t].sortKey = TextureStreamingSortKey(data.textures[t].priority, results.textures[t].distance);
        if (used(t))
            results.sortedTextures.push_back(t);
    }
    std::sort(results.sortedTextures.begin(), results.sortedTextures.end(), [&](int32_t a, int32_t b) {
        const uint32_t ka = results.textures[a].sortKey, kb = results.textures[b].sortKey;
        return ka != kb ? ka < kb : a < b;
    });
    const int32_t sortedCount = int32_t(results.sortedTextures.size());
    const int32_t* sorted = results.sortedTextures.data();

    // 6. Fit the budget.
    const int64_t budget = int64_t(std::min<uint64_t>(job.budget, uint64_t(INT64_MAX)));
    int64_t total = int64_t(job.stats.wantedBytes);
    if (job.forceReduce || total > budget)
    {
        int32_t lowest = 127;
        for (int32_t i = 0; i < sortedCount; ++i)
            lowest = std::min<int32_t>(lowest, data.textures[sorted[i]].priority);
        for (int32_t p = lowest; total > budget;)
        {
            bool changed = false, skipped = false;
            for (int32_t i = sortedCount - 1; i >= 0; --i)
            {
                const int32_t t = sorted[i];
                StreamingTextureResult& entry = results.textures[t];
                if (entry.budgetedMip > 7 || !used(t))
                    continue;
                if (data.textures[t].priority > p)
                {
                    skipped = true;
                    continue;
                }
                if (entry.budgetedMip < reduction)
                {
                    const int32_t* sizes = data.textures[t].mipSizes;
                    total -= StreamingMipSize(sizes, entry.budgetedMip) - StreamingMipSize(sizes, entry.budgetedMip + 1);
                    ++entry.budgetedMip;
                    changed = true;
                    if (total <= budget)
                        break;
                }
            }
            if (!changed && !skipped)
                break;
            ++p;
        }
    }
    else
    {
        for (int32_t i = 0; i < sortedCount; ++i)
        {
            const int32_t t = sorted[i];
            const StreamingTexture& texture = data.textures[t];
            StreamingTextureResult& entry = results.textures[t];
            const int32_t requested = texture.GetRequestedMip();
            if (requested == kNoMip || requested >= entry.budgetedMip)
                continue;
            const int64_t extra = StreamingMipSize(texture.mipSizes, requested) - StreamingMipSize(texture.mipSizes, entry.budgetedMip);
            if (total + extra > budget)
                break;
            total += extra;
            entry.budgetedMip = uint8_t(requested);
        }
    }

    // 7. Load order: increases from the front while the headroom allows, drops from the back.
    int64_t headroom = budget - int64_t(job.stats.currentBytes);
    for (int32_t i = 0; i < sortedCount; ++i)
    {
        const StreamingTexture& texture = data.textures[sorted[i]];
        if (texture.GetRequestedMip() != texture.GetLoadedMip())
            headroom -= StreamingMipSize(texture.mipSizes, texture.GetRequestedMip()) - StreamingMipSize(texture.mipSizes, texture.GetLoadedMip());
    }
    auto idle = [&](int32_t t) { return data.textures[t].GetRequestedMip() == data.textures[t].GetLoadedMip(); };
    auto isIncrease = [&](int32_t t) { return idle(t) && results.textures[t].budgetedMip < data.textures[t].GetLoadedMip(); };
    auto isDrop = [&](int32_t t) { return idle(t) && results.textures[t].budgetedMip > data.textures[t].GetLoadedMip(); };
    int32_t front = 0, back = sortedCount - 1;
    while (front < sortedCount && !isIncrease(sorted[front]))
        ++front;
    while (back >= 0 && !isDrop(sorted[back]))
        --back;
    const int32_t capacity = std::min(sortedCount, int32_t(results.loadOrder.size()));
    int32_t length = 0;
    while (length < capacity && (front < sortedCount || back >= 0))
    {
        const bool haveIncrease = front < sortedCount;
        const bool haveDrop = back >= 0;
        int64_t extra = 0;
        if (haveIncrease)
        {
            const StreamingTexture& texture = data.textures[sorted[front]];
            extra = StreamingMipSize(texture.mipSizes, results.textures[sorted[front]].budgetedMip) - StreamingMipSize(texture.mipSizes, texture.GetLoadedMip());
        }
        if (haveIncrease && (extra <= headroom || !haveDrop))
        {
            results.loadOrder[length++] = sorted[front];
            headroom -= extra;
            do
                ++front;
            while (front < sortedCount && !isIncrease(sorted[front]));
        }
        else
        {
            // The drop frees what the texture holds beyond its budgeted mip.
            const int32_t t = sorted[back];
            const StreamingTexture& texture = data.textures[t];
            headroom += StreamingMipSize(texture.mipSizes, texture.GetLoadedMip()) - StreamingMipSize(texture.mipSizes, results.textures[t].budgetedMip);
            results.loadOrder[length++] = t;
            do
                --back;
            while (back >= 0 && !isDrop(sorted[back]));
        }
    }
    results.loadOrderLength = length;
}

// --- the manager ---

TextureStreamingManager::TextureStreamingManager()
    : m_Cameras(kLabel)
    , m_MemoryBudget(512ull * 1024 * 1024)
    , m_Data(KESTU_NEW(TextureStreamingData, kLabel))
    , m_Results(KESTU_NEW(TextureStreamingResults, kLabel))
    , m_ComputedWanted(kLabel)
    , m_ComputedBudgeted(kLabel)
    , m_LastLoadOrderLength(0)
    , m_NonStreamedTextures(kLabel)
    , m_NonStreamedBytes(0)
    , m_JobRan(false)
    , m_Dirty(false)
    , m_StreamedTextureCount(0)
    , m_StreamedTextures(kLabel)
    , m_Renderers(kLabel)
    , m_RenderersPerFrame(TextureStreamingResults::kDefaultRenderersPerSlice)
    , m_UploadsInFlight(0)
    , m_DropPending(false)
    , m_Active(false)
    , m_Paused(false)
    , m_AddAllCameras(true)
    , m_ForceReduce(false)
    , m_RegisteredEverything(false)
    , m_SliceCounter(0)
{
}

TextureStreamingManager::~TextureStreamingManager()
{
    // At the process's end the tracked objects may be gone already: they are not touched.
    WaitForJob();
    ReleaseBlock(m_Data);
    ReleaseBlock(m_Results);
}

TextureStreamingData& TextureStreamingManager::MutableData()
{
    if (m_Data->referenceCount.load(std::memory_order_acquire) > 1)
    {
        TextureStreamingData* copy = KESTU_NEW(TextureStreamingData, kLabel, *m_Data);
        ReleaseBlock(m_Data);
        m_Data = copy;
    }
    return *m_Data;
}

TextureStreamingResults& TextureStreamingManager::MutableResults()
{
    if (m_Results->referenceCount.load(std::memory_order_acquire) > 1)
    {
        TextureStreamingResults* copy = KESTU_NEW(TextureStreamingResults, kLabel, *m_Results);
        ReleaseBlock(m_Results);
        m_Results = copy;
    }
    return *m_Results;
}

void TextureStreamingManager::SetActive(bool active)
{
    if (active == m_Active)
        return;
    m_Active = active;
    if (GetGraphicsCaps().hasMipStreaming && m_Active)
        RegisterEverything();
    else
    {
        WaitForJob();
        TextureStreamingResults& results = MutableResults();
        results.textures.clear();
        results.sortedTextures.clear();
        results.loadOrderLength = 0;
        m_ComputedWanted.clear();
        m_ComputedBudgeted.clear();
        m_LastLoadOrderLength = 0;
    }
    if (!m_Active)
    {
        ResetToMasterLimit();
        m_Dirty = true;
    }
}

void TextureStreamingManager::RegisterEverything()
{
    if (!m_RegisteredEverything)
    {
        dynamic_array<Object*, 0> textures(kLabel);
        Object::FindAllDerivedObjects(TypeOf<Texture2D>(), textures, true);
        for (Object* object : textures)
            AddTexture(*static_cast<Texture2D*>(object));
        m_RegisteredEverything = true;
    }
    dynamic_array<Object*, 0> renderers(kLabel);
    Object::FindAllDerivedObjects(TypeOf<Renderer>(), renderers, true);
    for (Object* object : renderers)
    {
        Renderer& renderer = *static_cast<Renderer*>(object);
        if (renderer.IsInScene())
            AddRenderer(renderer);
    }
}

void TextureStreamingManager::ResetToMasterLimit()
{
    const int32_t limit = MasterLimit();
    for (size_t slot = 0; slot < m_ComputedBudgeted.size(); ++slot)
    {
        m_ComputedWanted[slot] = uint8_t(limit);
        m_ComputedBudgeted[slot] = uint8_t(limit);
    }
    m_DropPending = true;
}

void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    // Quality levels come from stored settings: the product is clamped before it is converted.
    const double bytes = double(megabytes) * 1024.0 * 1024.0;
    uint64_t budget;
    if (!(bytes > 0.0))
        budget = 0;
    else if (bytes >= 18446744073709551615.0)
        budget = UINT64_MAX;
    else
        budget = uint64_t(bytes);
    if (budget != m_MemoryBudget)
        m_Dirty = true;
    m_MemoryBudget = budget;
    if (budget == 0)
        ResetToMasterLimit();
}

void TextureStreamingManager::SetRenderersPerFrame(int32_t count)
{
    if (count < 1)
    {
        ErrorStringMsg("Texture streaming renderers per frame must be at least 1 (got %d).", int(count));
        return;
    }
    if (GetGraphicsCaps().hasMipStreaming && m_Active)
        m_RenderersPerFrame = count;
}

void TextureStreamingManager::AddTexture(Texture2D& texture)
{
    if (texture.GetStreamingIndex() != -1)
        return;
    if (texture.GetStreamingMipmaps() && texture.GetMipmapCount() > 1 && !texture.GetStreamData().path.empty())
    {
        StreamingTexture record{};
        record.texelCount = float(texture.GetDataWidth()) * float(texture.GetDataHeight());
        record.priority = int8_t(std::clamp(texture.GetStreamingMipmapsPriority(), -128, 127));
        record.forcedMip = StreamingTexture::kNoForcedMip;
        const int32_t drop = IsStreamingActive() ? ClampToChain(texture, MaxReduction(ReadSettings())) : 0;
        record.requestedMip = uint8_t(drop);
        record.loadedMip = uint8_t(drop);
        ComputeStreamingMipSizes(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat(), record.mipSizes);
        const int32_t slot = MutableData().AddTexture(record);
        if (size_t(slot) >= m_StreamedTextures.size())
        {
            Reserve(m_StreamedTextures, size_t(slot) + 1);
            m_StreamedTextures.resize_initialized(size_t(slot) + 1, nullptr);
        }
        m_StreamedTextures[slot] = &texture;
        texture.SetStreamingIndex(slot);
        ++m_StreamedTextureCount;
    }
    else
    {
        texture.SetStreamingIndex(int32_t(m_NonStreamedTextures.size()));
        Reserve(m_NonStreamedTextures, m_NonStreamedTextures.size() + 1);
        m_NonStreamedTextures.push_back(&texture);
        m_NonStreamedBytes += uint64_t(std::max(0, texture.GetCompleteImageSize()));
    }
    m_Dirty = true;
}

void TextureStreamingManager::RemoveTexture(Texture2D& texture)
{
    const int32_t slot = texture.GetStreamingIndex();
    if (slot == -1)
        return;
    if (size_t(slot) < m_StreamedTextures.size() && m_StreamedTextures[slot] == &texture)
    {
        MutableData().RemoveTexture(slot);
        m_StreamedTextures[slot] = nullptr;
        --m_StreamedTextureCount;
    }
    else if (size_t(slot) < m_NonStreamedTextures.size() && m_NonStreamedTextures[slot] == &texture)
    {
        m_NonStreamedTextures[slot] = m_NonStreamedTextures.back();
        m_NonStreamedTextures[slot]->SetStreamingIndex(slot);
        m_NonStreamedTextures.pop_back();
        m_NonStreamedBytes -= std::min(m_NonStreamedBytes, uint64_t(std::max(0, texture.GetCompleteImageSize())));
    }
    texture.SetStreamingIndex(-1);
    m_Dirty = true;
}

void TextureStreamingManager::OnTextureChanged(Texture2D& texture)
{
    if (m_RegisteredEverything)
        AddTexture(texture);
}

void TextureStreamingManager::AddRenderer(Renderer& renderer)
{
    if (!m_RegisteredEverything || !IsStreamingActive())
        return;
    if (m_Data->wastedReferenceCount * 5 > int32_t(m_Data->references.size()))
        MutableData().CompactReferences();
    int32_t index = renderer.GetTextureStreamingIndex();
    if (index == -1)
    {
        index = MutableData().AddRenderer();
        Reserve(m_Renderers, m_Renderers.size() + 1);
        m_Renderers.push_back(&renderer);
        renderer.SetTextureStreamingIndex(index);
    }
    RefreshRenderer(index, false);
}

void TextureStreamingManager::RemoveRenderer(Renderer& renderer)
{
    const int32_t index = renderer.GetTextureStreamingIndex();
    if (index < 0 || size_t(index) >= m_Renderers.size() || m_Renderers[index] != &renderer)
        return;
    MutableData().RemoveRenderer(index);
    m_Renderers[index] = m_Renderers.back();
    m_Renderers.pop_back();
    if (size_t(index) < m_Renderers.size())
        m_Renderers[index]->SetTextureStreamingIndex(index);
    renderer.SetTextureStreamingIndex(-1);
}

const StreamingTexture* TextureStreamingManager::FindTextureRecord(int32_t slot) const
{
    if (slot < 0 || size_t(slot) >= m_Data->textures.size() || m_Data->textures[slot].texelCount < 0.0f)
        return nullptr;
    return &m_Data->textures[slot];
}

void TextureStreamingManager::SetForcedMip(int32_t slot, int32_t mip)
{
    if (FindTextureRecord(slot) == nullptr)
        return;
    MutableData().textures[slot].forcedMip = uint8_t(mip < 0 || mip > kNoMip ? StreamingTexture::kNoForcedMip : mip);
}

void TextureStreamingManager::RefreshRenderer(int32_t index, bool forceRebuild)
{
    Renderer& renderer = *m_Renderers[index];
    const GameObject* gameObject = renderer.GetGameObjectPtr();
    const bool eligible = gameObject != nullptr && gameObject->IsActive() && renderer.GetEnabled();
    StreamingRenderer& record = MutableData().renderers[index];
    const bool wasEligible = (record.flags & StreamingRenderer::kEligibleBit) != 0;
    record.flags = eligible ? (record.flags | StreamingRenderer::kEligibleBit) : (record.flags & ~StreamingRenderer::kEligibleBit);
    if ((eligible && !wasEligible) || forceRebuild)
        record.flags |= StreamingRenderer::kRebuildBit;
    if ((record.flags & StreamingRenderer::kRebuildBit) != 0)
        RebuildRendererReferences(index);
    const AABB bounds = renderer.GetWorldAABB();
    StreamingRenderer& refreshed = m_Data->renderers[index];
    refreshed.center = bounds.m_Center;
    refreshed.extents = bounds.m_Extent;
}

void TextureStreamingManager::RebuildRendererReferences(int32_t index)
{
    Renderer& renderer = *m_Renderers[index];
    TextureStreamingData& data = MutableData();
    dynamic_array<StreamingTextureReference> references(kLabel);
    const Mesh* mesh = renderer.GetTextureStreamingMesh();
    if (mesh != nullptr)
    {
        const Matrix4x4f matrix = renderer.GetRenderTransformMatrix();
        // The sign a mirrored matrix gives one axis does not change the texel density.
        const Vector3f axes = ExtractMatrixScale(matrix);
        const float scale = std::fabs(axes.x * axes.y * axes.z);
        const float metric0 = mesh->GetMeshMetric(0);
        const float metric1 = mesh->GetMeshMetric(1);
        const bool has0 = std::isfinite(metric0) && metric0 > 0.0f;
        const bool has1 = std::isfinite(metric1) && metric1 > 0.0f;
        auto addTexture = [&](int32_t instanceID, float meshMetric, float tilingX, float tilingY) {
            Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
            if (object == nullptr || !object->Is<Texture2D>())
                return;
            Texture2D& texture = *static_cast<Texture2D*>(object);
            const int32_t slot = texture.GetStreamingIndex();
            if (slot < 0 || size_t(slot) >= m_StreamedTextures.size() || m_StreamedTextures[slot] != &texture)
                return;
            references.push_back(StreamingTextureReference{slot, ReferenceMetric(meshMetric, scale, tilingX, tilingY)});
            data.textures[slot].loadedMip |= StreamingTexture::kReferencedBit;
        };
        if (has0)
        {
            for (int32_t m = 0; m < renderer.GetMaterialCount(); ++m)
            {
                Object* object = InstanceIDMapFind(renderer.GetMaterialID(m));
                if (object == nullptr || !object->Is<Material>())
                    continue;
                for (const auto& entry : static_cast<Material*>(object)->GetSavedProperties().m_TexEnvs)
                    addTexture(entry.second.m_Texture.GetInstanceID(), metric0, entry.second.m_Scale.x, entry.second.m_Scale.y);
            }
        }
        const uint16_t lightmapIndex = renderer.GetRendererData().lightmapIndex;
        if ((has0 || has1) && lightmapIndex < 0xFFFE && g_SceneAccess != nullptr)
        {
            int32_t lightmaps[3] = {0, 0, 0};
            g_SceneAccess->GetLightmapTextures(lightmapIndex, lightmaps);
            const Vector4f& st = renderer.GetRendererData().lightmapST;
            for (int32_t id : lightmaps)
                addTexture(id, has1 ? metric1 : metric0, st.x, st.y);
        }
    }
    data.SetRendererReferences(index, references.data(), int32_t(references.size()));
    data.renderers[index].flags &= ~StreamingRenderer::kRebuildBit;
}

bool TextureStreamingManager::IsStreamingActive() const
{
    return GetGraphicsCaps().hasMipStreaming && m_Active && m_MemoryBudget != 0 && !m_Paused;
}

int32_t TextureStreamingManager::GetComputedMip(int32_t slot) const
{
    if (slot < 0 || size_t(slot) >= m_ComputedWanted.size() || !IsStreamingActive())
        return -1;
    return m_ComputedWanted[slot];
}

int32_t TextureStreamingManager::GetBudgetedMip(int32_t slot) const
{
    if (slot < 0 || size_t(slot) >= m_ComputedBudgeted.size() || !IsStreamingActive())
        return -1;
    return m_ComputedBudgeted[slot];
}

int32_t TextureStreamingManager::GetForcedMip(int32_t slot) const
{
    const StreamingTexture* record = FindTextureRecord(slot);
    return record != nullptr ? record->forcedMip : -1;
}

int32_t TextureStreamingManager::GetLoadedMip(int32_t slot) const
{
    const StreamingTexture* record = FindTextureRecord(slot);
    return record != nullptr ? record->GetLoadedMip() : -1;
}

int32_t TextureStreamingManager::GetRequestedMip(int32_t slot) const
{
    const StreamingTexture* record = FindTextureRecord(slot);
    return record != nullptr ? record->GetRequestedMip() : -1;
}

int32_t TextureStreamingManager::GetMaxLevelReduction() const
{
    return MaxReduction(ReadSettings());
}

void TextureStreamingManager::RegisterCamera(const TextureStreamingCamera& camera)
{
    Reserve(m_Cameras, m_Cameras.size() + 1);
    m_Cameras.push_back(camera);
}

void TextureStreamingManager::WaitForJob()
{
    SyncJobGroupHandle(m_JobFence);
    ReleaseJobReferences();
}

void TextureStreamingManager::ReleaseJobReferences()
{
    if (m_Job.data != nullptr)
    {
        ReleaseBlock(const_cast<TextureStreamingData*>(m_Job.data));
        m_Job.data = nullptr;
        m_JobRan = true;
    }
    if (m_Job.results != nullptr)
    {
        ReleaseBlock(m_Job.results);
        m_Job.results = nullptr;
    }
}

bool TextureStreamingManager::StartUpload(int32_t slot, int32_t mip)
{
    Texture2D* texture = m_StreamedTextures[slot];
    if (texture == nullptr || !StartAsyncUploadAtMip(*texture, mip))
        return false;
    MutableData().textures[slot].SetRequestedMip(mip);
    ++m_UploadsInFlight;
    return true;
}

void TextureStreamingManager::UpdateUploadsInFlight()
{
    int32_t inFlight = 0;
    const int32_t count = int32_t(m_Data->textures.size());
    for (int32_t slot = 0; slot < count; ++slot)
    {
        const StreamingTexture& record = m_Data->textures[slot];
        if (record.texelCount < 0.0f || record.GetRequestedMip() == record.GetLoadedMip())
            continue;
        const Texture2D* texture = size_t(slot) < m_StreamedTextures.size() ? m_StreamedTextures[slot] : nullptr;
        if (texture == nullptr || texture->IsAsyncUploadDone())
            MutableData().textures[slot].SetLoadedMip(record.GetRequestedMip());
        else
            ++inFlight;
    }
    m_UploadsInFlight = inFlight;
}

void TextureStreamingManager::IssueUploads(int32_t maxRequests)
{
    const int32_t limit = std::min(std::max(0, maxRequests - m_UploadsInFlight), std::min(m_LastLoadOrderLength, int32_t(m_Results->loadOrder.size())));
    for (int32_t i = 0; i < limit; ++i)
    {
        const int32_t slot = m_Results->loadOrder[i];
        if (slot < 0 || size_t(slot) >= m_Data->textures.size() || size_t(slot) >= m_ComputedBudgeted.size())
            continue;
        const StreamingTexture& record = m_Data->textures[slot];
        Texture2D* texture = size_t(slot) < m_StreamedTextures.size() ? m_StreamedTextures[slot] : nullptr;
        if (record.texelCount < 0.0f || texture == nullptr || record.GetRequestedMip() != record.GetLoadedMip())
            continue;
        const int32_t target = ClampToChain(*texture, m_ComputedBudgeted[slot]);
        if (target != record.GetLoadedMip())
            StartUpload(slot, target);
    }
}

void TextureStreamingManager::DropToMasterLimit(int32_t maxRequests)
{
    int32_t budget = std::max(0, maxRequests - m_UploadsInFlight);
    const int32_t limit = MasterLimit();
    const int32_t count = int32_t(m_Data->textures.size());
    const bool bySortOrder = int32_t(m_Results->sortedTextures.size()) >= m_Data->usedTextureCount && m_Data->usedTextureCount > 0;
    bool pending = false;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t slot = i;
        if (bySortOrder)
        {
            if (size_t(i) >= m_Results->sortedTextures.size())
                break;
            slot = m_Results->sortedTextures[i];
        }
        if (slot < 0 || slot >= count || m_Data->textures[slot].texelCount < 0.0f || size_t(slot) >= m_StreamedTextures.size() || m_StreamedTextures[slot] == nullptr)
            continue;
        const int32_t target = ClampToChain(*m_StreamedTextures[slot], limit);
        const StreamingTexture& record = m_Data->textures[slot];
        if (record.GetLoadedMip() == target)
            continue;
        pending = true;
        if (budget > 0 && record.GetRequestedMip() == record.GetLoadedMip() && StartUpload(slot, target))
            --budget;
    }
    m_DropPending = pending;
}

void TextureStreamingManager::ScheduleJob()
{
    m_Job.data = m_Data;
    m_Data->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    m_Job.results = m_Results;
    m_Results->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    if (IsJobQueueCreated())
        ::ScheduleJob(m_JobFence, &StreamingJobFunc, &m_Job);
    else
        RunTextureStreamingJob(m_Job);
}

void TextureStreamingManager::Update()
{
    if (!m_RegisteredEverything)
    {
        m_Cameras.clear();
        return;
    }
    // 1.
    WaitForJob();
    const texstreaming::Settings settings = ReadSettings();
    // 2.
    if (m_UploadsInFlight > 0)
        UpdateUploadsInFlight();
    if (IsStreamingActive())
    {
        // 3.1 The finished job's mips.
        const TextureStreamingResults& finished = *m_Results;
        m_ComputedWanted.resize_uninitialized(finished.textures.size());
        m_ComputedBudgeted.resize_uninitialized(finished.textures.size());
        for (size_t t = 0; t < finished.textures.size(); ++t)
        {
            m_ComputedWanted[t] = finished.textures[t].wantedMip;
            m_ComputedBudgeted[t] = finished.textures[t].budgetedMip;
        }
        m_LastLoadOrderLength = finished.loadOrderLength;
        // 3.2
        if (finished.renderersPerSlice != m_RenderersPerFrame)
        {
            TextureStreamingResults& results = MutableResults();
            results.renderersPerSlice = m_RenderersPerFrame;
            results.Resize(results.rendererCount, results.sliceStride);
        }
        // 3.3
        if (m_JobRan)
            m_MemoryStats = m_Job.stats;
        // 3.4
        IssueUploads(settings.maxFileIORequests);
        // 3.5
        if (m_Data->wastedReferenceCount * 10 > int32_t(m_Data->references.size()))
            MutableData().CompactReferences();
        if (m_Results->textures.capacity() * 10 > m_Results->textures.size() * 11 + 10)
            MutableResults().Compact();
        // 3.6 This frame's slice of renderers.
        const int32_t sliceCount = m_Results->sliceCount;
        if (m_SliceCounter >= sliceCount)
            m_SliceCounter = 0;
        const int64_t first = int64_t(m_SliceCounter) * m_RenderersPerFrame;
        const int64_t last = std::min<int64_t>(int64_t(m_Renderers.size()), first + m_RenderersPerFrame);
        for (int64_t i = first; i < last; ++i)
            RefreshRenderer(int32_t(i), false);
        // 3.7
        const int32_t reduction = MaxReduction(settings);
        const int32_t textureCount = int32_t(m_Data->textures.size());
        if (textureCount > 0 && !m_Renderers.empty())
        {
            TextureStreamingResults& results = MutableResults();
            results.maxLevelReduction = uint8_t(reduction);
            results.masterTextureLimit = uint8_t(MasterLimit());
            results.renderersPerSlice = m_RenderersPerFrame;
            results.Resize(int32_t(m_Renderers.size()), textureCount);
            results.loadOrder.resize_uninitialized(size_t(std::clamp(settings.maxFileIORequests, 0, textureCount)));
            m_Job.cameras.clear();
            for (const TextureStreamingCamera& camera : m_Cameras)
                m_Job.cameras.push_back(camera);
            if (m_AddAllCameras && settings.addAllCameras && g_SceneAccess != nullptr)
                g_SceneAccess->AppendAllCameras(m_Job.cameras);
            MutableData().RefreshSlotsInUse();
            m_Job.slice = std::min(m_SliceCounter, results.sliceCount - 1);
            m_Job.budget = m_MemoryBudget;
            m_Job.nonStreamedBytes = m_NonStreamedBytes;
            m_Job.maxLevelReduction = reduction;
            m_Job.masterTextureLimit = MasterLimit();
            m_Job.forceReduce = m_ForceReduce;
            ScheduleJob();
        }
        // 3.8
        ++m_SliceCounter;
    }
    else
    {
        if (m_DropPending)
            DropToMasterLimit(settings.maxFileIORequests);
        if (m_Dirty)
        {
            uint64_t total = m_NonStreamedBytes;
            for (const StreamingTexture& record : m_Data->textures)
                if (record.texelCount >= 0.0f)
                    total += uint64_t(StreamingMipSize(record.mipSizes, 0));
            m_InactiveStats.nonStreamedBytes = m_NonStreamedBytes;
            m_InactiveStats.totalMip0Bytes = total;
            m_InactiveStats.wantedBytes = total;
            m_InactiveStats.currentBytes = total;
            m_Dirty = false;
        }
    }
    m_Cameras.clear();
}

TextureStreamingManager& GetTextureStreamingManager()
{
    static TextureStreamingManager s_Manager;
    return s_Manager;
}
