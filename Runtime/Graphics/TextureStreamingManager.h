// Texture mip streaming: the manager that keeps the device copies of textures with mip streaming
// at the mip their on-screen size needs, within a memory budget. Once per frame it refreshes a
// slice of the renderers it tracks, runs a job that computes the wanted mip of every streamed
// texture from the cameras and fits the result into the budget by priority and distance, and
// re-uploads textures whose mip changed, a limited number at a time, through the asynchronous
// upload from the stream file.
//
// The tracked state lives in two reference-counted blocks (the streaming data and the results)
// that the main thread copies before changing them while the job still holds a reference, so the
// job reads a stable snapshot. Main thread, except the job.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"

class Renderer;
class Texture2D;

// S(0) .. S(8): S(k) is the byte size of mips k to 8 inclusive; a Crunch format counts as the
// block format it unpacks to.
constexpr int32_t kStreamingMipSizeCount = 9;
void ComputeStreamingMipSizes(int32_t width, int32_t height, TextureFormat format, int32_t sizes[kStreamingMipSizeCount]);
// S(mip); 0 above mip 8 (and for negative mips, which no record holds).
inline int64_t StreamingMipSize(const int32_t sizes[kStreamingMipSizeCount], int32_t mip)
{
    return mip >= 0 && mip < kStreamingMipSizeCount ? sizes[mip] : 0;
}

struct StreamingTexture
{
    static constexpr uint8_t kNoForcedMip = 255;
    static constexpr uint8_t kMipMask = 0x7F;
    static constexpr uint8_t kReferencedBit = 0x80;

    // w x h of mip 0; -1 marks a free slot.
    float texelCount;
    int8_t priority;
    uint8_t forcedMip;
    // Bits 0-6: the mip of the upload asked for last; bit 7 kept.
    uint8_t requestedMip;
    // Bits 0-6: the mip the device copy has; bit 7: referenced by a renderer.
    uint8_t loadedMip;
    // A free slot keeps the next free slot in mipSizes[0].
    int32_t mipSizes[kStreamingMipSizeCount];

    int32_t GetRequestedMip() const { return requestedMip & kMipMask; }
    int32_t GetLoadedMip() const { return loadedMip & kMipMask; }
    void SetRequestedMip(int32_t mip) { requestedMip = uint8_t((requestedMip & ~kMipMask) | (mip & kMipMask)); }
    void SetLoadedMip(int32_t mip) { loadedMip = uint8_t((loadedMip & ~kMipMask) | (mip & kMipMask)); }
};

struct StreamingRenderer
{
    static constexpr uint32_t kLengthMask = 0x3FFFFFFFu;
    static constexpr uint32_t kRebuildBit = 1u << 30;
    static constexpr uint32_t kEligibleBit = 1u << 31;

    Vector3f center;
    Vector3f extents;
    // The renderer's run in the reference array; -1 when it has none.
    int32_t referenceOffset;
    // Bits 0-29 run length, bit 30 rebuild the texture list, bit 31 eligible.
    uint32_t flags;

    int32_t GetReferenceCount() const { return int32_t(flags & kLengthMask); }
};

struct StreamingTextureReference
{
    int32_t textureIndex;
    // The renderer's texel-density metric for the texture.
    float metric;
};

// A camera that drives the streaming for one update.
struct TextureStreamingCamera
{
    Vector3f position;
    // Degrees.
    float fieldOfView;
    float screenHeight;
    float mipBias;
};

// The tracked textures and renderers. Counted: the job holds one reference while it runs.
struct TextureStreamingData
{
    // Released runs shorter than this are kept on a free list per length.
    static constexpr int32_t kRecycledRunLengths = 32;

    TextureStreamingData();
    TextureStreamingData(const TextureStreamingData& other);
    TextureStreamingData& operator=(const TextureStreamingData&) = delete;

    std::atomic<int32_t> referenceCount{1};
    dynamic_array<StreamingTexture> textures;
    dynamic_array<StreamingRenderer> renderers;
    dynamic_array<StreamingTextureReference> references;
    // Head of the free runs of each length (the run's first reference keeps the next in its
    // texture index); -1 when none.
    int32_t freeRuns[kRecycledRunLengths];
    // Per texture slot: in use when its texel count is >= 0; refreshed before a job starts.
    dynamic_array<uint8_t> slotInUse;
    int32_t freeTextureHead = -1;
    int32_t usedTextureCount = 0;
    int32_t freeTextureCount = 0;
    int32_t usedReferenceCount = 0;
    int32_t wastedReferenceCount = 0;

    // A slot for the record (a free one first).
    int32_t AddTexture(const StreamingTexture& record);
    void RemoveTexture(int32_t slot);
    // A record with an empty list and its flags cleared; its index.
    int32_t AddRenderer();
    // Releases the renderer's run and moves the last record into its place.
    void RemoveRenderer(int32_t index);
    // The list replaces the renderer's run; an empty list releases it.
    void SetRendererReferences(int32_t index, const StreamingTextureReference* references, int32_t count);
    void ReleaseRendererReferences(int32_t index);
    // Lays the runs out one after the other with nothing wasted.
    void CompactReferences();
    void RefreshSlotsInUse();
};

// A texture's entry of one job slice.
struct StreamingSliceEntry
{
    float distance;
    uint8_t mip;
};

// A texture's merged entry of the last job.
struct StreamingTextureResult
{
    float distance;
    uint8_t wantedMip;
    uint8_t budgetedMip;
    uint32_t sortKey;
};

// What the job computed. Counted and copied before a change the same way.
struct TextureStreamingResults
{
    static constexpr int32_t kDefaultRenderersPerSlice = 512;

    TextureStreamingResults();
    TextureStreamingResults(const TextureStreamingResults& other);
    TextureStreamingResults& operator=(const TextureStreamingResults&) = delete;

    std::atomic<int32_t> referenceCount{1};
    uint8_t maxLevelReduction = 0;
    uint8_t masterTextureLimit = 0;
    // Slice s holds its entries at [s x sliceStride, s x sliceStride + texture count).
    dynamic_array<StreamingSliceEntry> sliceEntries;
    int32_t sliceStride = 0;
    dynamic_array<StreamingTextureResult> textures;
    dynamic_array<int32_t> sortedTextures;
    dynamic_array<int32_t> loadOrder;
    int32_t rendererCount = 0;
    int32_t renderersPerSlice = kDefaultRenderersPerSlice;
    int32_t sliceCount = 1;
    int32_t loadOrderLength = 0;

    // The slice count from the renderer count, every slice and the merged entries for
    // textureCount slots (new entries seen by nobody).
    void Resize(int32_t rendererCount, int32_t textureCount);
    // Drops the capacity past the texture count.
    void Compact();
};

// Bytes of the last job (all-mip-0, wanted, current), each with the non-streamed textures.
struct TextureStreamingMemoryStats
{
    uint64_t totalMip0Bytes = 0;
    uint64_t wantedBytes = 0;
    uint64_t currentBytes = 0;
    uint64_t nonStreamedBytes = 0;
};

// One job's input and its totals.
struct TextureStreamingJobData
{
    int32_t slice = 0;
    dynamic_array<TextureStreamingCamera> cameras{MemLabelIdentifier::TextureStreaming};
    uint64_t budget = 0;
    uint64_t nonStreamedBytes = 0;
    int32_t maxLevelReduction = 0;
    int32_t masterTextureLimit = 0;
    bool forceReduce = false;
    const TextureStreamingData* data = nullptr;
    TextureStreamingResults* results = nullptr;
    TextureStreamingMemoryStats stats;
};

// The job's steps over the slice: wanted mips per camera, the merge, the totals, the sort keys,
// the budget and the load order. Reads only the data block, writes only the results block.
void RunTextureStreamingJob(TextureStreamingJobData& job);
// (127 - priority) in the top 8 bits, the distance limited to 16777215 in the low 24.
uint32_t TextureStreamingSortKey(int32_t priority, float distance);

// What the streaming needs of the layers above the renderers: the lightmap textures of a baked
// lightmap index, and the cameras of the render manager.
class TextureStreamingSceneAccess
{
public:
    virtual ~TextureStreamingSceneAccess() = default;
    // Instance IDs, 0 for none.
    virtual void GetLightmapTextures(int32_t lightmapIndex, int32_t textures[3]) const = 0;
    // Appends every camera of the render manager with mip bias 0.
    virtual void AppendAllCameras(dynamic_array<TextureStreamingCamera>& cameras) const = 0;
};
void SetTextureStreamingSceneAccess(const TextureStreamingSceneAccess* access);
const TextureStreamingSceneAccess* GetTextureStreamingSceneAccess();

class TextureStreamingManager
{
public:
    TextureStreamingManager();
    ~TextureStreamingManager();
    TextureStreamingManager(const TextureStreamingManager&) = delete;
    TextureStreamingManager& operator=(const TextureStreamingManager&) = delete;

    // Nothing when unchanged. Switching on registers every loaded texture and every renderer in
    // the scene (when the device streams mips); switching off brings streamed textures back to
    // the master limit over the next frames.
    void SetActive(bool active);
    bool IsActive() const { return m_Active; }
    // The budget in bytes: megabytes x 1024 x 1024, truncated (a negative or not-a-number value
    // gives 0, a value past the 64-bit range the largest budget). 0 brings every streamed
    // texture back to the master limit.
    void SetMemoryBudget(float megabytes);
    uint64_t GetMemoryBudget() const { return m_MemoryBudget; }
    // Stored only while the device streams mips and the manager is active; a count below 1 is
    // refused with an error.
    void SetRenderersPerFrame(int32_t count);
    int32_t GetRenderersPerFrame() const { return m_RenderersPerFrame; }

    void AddTexture(Texture2D& texture);
    void RemoveTexture(Texture2D& texture);
    // AddTexture once everything was registered.
    void OnTextureChanged(Texture2D& texture);
    // A renderer entering or leaving the renderer scene.
    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    // 255 for none; the texture is then always asked for at that mip.
    void SetForcedMip(int32_t slot, int32_t mip);

    // Queries of the textures.
    bool IsStreamingActive() const;
    // The last job's wanted mip; -1 outside its entries or when streaming is not possible.
    int32_t GetComputedMip(int32_t slot) const;
    // The last job's mip within the budget; -1 as above.
    int32_t GetBudgetedMip(int32_t slot) const;
    // 255 when none; -1 without a record.
    int32_t GetForcedMip(int32_t slot) const;
    // -1 without a record.
    int32_t GetLoadedMip(int32_t slot) const;
    int32_t GetRequestedMip(int32_t slot) const;
    // The larger of the quality level's maximum reduction and the master texture limit.
    int32_t GetMaxLevelReduction() const;

    // Drives the next update only.
    void RegisterCamera(const TextureStreamingCamera& camera);
    size_t GetRegisteredCameraCount() const { return m_Cameras.size(); }
    // The player-loop step "EarlyUpdate/UpdateTextureStreamingManager".
    void Update();
    void WaitForJob();

    const TextureStreamingMemoryStats& GetMemoryStats() const { return m_MemoryStats; }
    int32_t GetUploadsInFlight() const { return m_UploadsInFlight; }
    int32_t GetStreamedTextureCount() const { return m_StreamedTextureCount; }
    size_t GetNonStreamedTextureCount() const { return m_NonStreamedTextures.size(); }
    uint64_t GetNonStreamedBytes() const { return m_NonStreamedBytes; }
    size_t GetRendererCount() const { return m_Renderers.size(); }
    const TextureStreamingData& GetStreamingData() const { return *m_Data; }
    // The block the running (or last, not yet waited for) job reads; null when none.
    const TextureStreamingData* GetJobStreamingData() const { return m_Job.data; }
    const TextureStreamingResults& GetResults() const { return *m_Results; }
    bool IsDropPending() const { return m_DropPending; }
    // The non-streamed total plus S(0) of every streamed texture, computed while inactive.
    const TextureStreamingMemoryStats& GetInactiveMemoryStats() const { return m_InactiveStats; }

private:
    // The record of a slot in use; null otherwise.
    const StreamingTexture* FindTextureRecord(int32_t slot) const;
    TextureStreamingData& MutableData();
    TextureStreamingResults& MutableResults();
    void RegisterEverything();
    void ResetToMasterLimit();
    // Steps of refreshing a renderer's record.
    void RefreshRenderer(int32_t index, bool forceRebuild);
    void RebuildRendererReferences(int32_t index);
    void UpdateUploadsInFlight();
    void IssueUploads(int32_t maxRequests);
    void DropToMasterLimit(int32_t maxRequests);
    bool StartUpload(int32_t slot, int32_t mip);
    void ScheduleJob();
    void ReleaseJobReferences();

    dynamic_array<TextureStreamingCamera> m_Cameras;
    uint64_t m_MemoryBudget;
    TextureStreamingData* m_Data;
    TextureStreamingResults* m_Results;
    // Per texture the wanted and budgeted mip of the last finished job.
    dynamic_array<uint8_t> m_ComputedWanted;
    dynamic_array<uint8_t> m_ComputedBudgeted;
    int32_t m_LastLoadOrderLength;
    dynamic_array<Texture2D*> m_NonStreamedTextures;
    uint64_t m_NonStreamedBytes;
    TextureStreamingMemoryStats m_MemoryStats;
    TextureStreamingMemoryStats m_InactiveStats;
    bool m_JobRan;
    bool m_Dirty;
    int32_t m_StreamedTextureCount;
    dynamic_array<Texture2D*> m_StreamedTextures;
    dynamic_array<Renderer*> m_Renderers;
    TextureStreamingJobData m_Job;
    JobGroupHandle m_JobFence;
    int32_t m_RenderersPerFrame;
    int32_t m_UploadsInFlight;
    bool m_DropPending;
    bool m_Active;
    bool m_Paused;
    bool m_AddAllCameras;
    bool m_ForceReduce;
    bool m_RegisteredEverything;
    int32_t m_SliceCounter;
};

// The process-wide manager.
TextureStreamingManager& GetTextureStreamingManager();
