// GPU memory of the OpenGL ES device that is neither texture nor renderbuffer: DataBufferGLES
// (one GL buffer), the process's pool that recycles them once the GPU is done with them
// (BufferManagerGLES, fenced per frame), the engine's buffers over them (BufferGLES) and the
// uniform buffers of programs with their CPU copies (UniformBufferListGLES). A buffer the GPU may
// still read is never written or waited for: it is swapped for another from the pool. Main
// thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

class BufferManagerGLES;

// The uses of a data buffer, with their GL usage hints and the kinds they are bound as for
// updates.
enum DataBufferUsageGLES : uint32_t
{
    kDataBufferStaticVertexGLES = 0,
    kDataBufferDynamicVertexGLES = 1,
    kDataBufferStreamVertexGLES = 2,
    kDataBufferCopyVertexGLES = 3,
    kDataBufferStaticIndexGLES = 4,
    kDataBufferDynamicIndexGLES = 5,
    kDataBufferStreamIndexGLES = 6,
    kDataBufferStaticCopyGLES = 7,
    kDataBufferUniformGLES = 8,
    kDataBufferComputeGLES = 9,
    kDataBufferScratchGLES = 10,
    kDataBufferUsageCountGLES = 11,
};

// The GL usage hint of a usage; GL_DYNAMIC_DRAW after "ERROR: Invalid DataBufferGLES usage: %d"
// for one above 10.
GLenum GetDataBufferHintGLES(uint32_t usage);
// The buffer kind a usage is bound as for updates, by the caps' fixed-target and copy rules;
// array for a usage above 10.
int32_t GetDataBufferKindGLES(uint32_t usage);
// Whether the pool raises requests of the usage to the caps' minimum size (and reuses buffers up
// to 1.5 times the request).
bool IsDataBufferUsageRoundedGLES(uint32_t usage);

class DataBufferGLES
{
public:
    // No GL object yet; with clear the storage is made at once, zero-filled.
    DataBufferGLES(BufferManagerGLES& pool, uint64_t size, uint32_t usage, bool clear);
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    GLuint GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    uint32_t GetUsage() const { return m_Usage; }
    bool HasStorage() const { return m_HasStorage; }
    BufferManagerGLES& GetPool() const { return m_Pool; }
    uint32_t GetStorageFrame() const { return m_StorageFrame; }
    uint32_t GetUpdateFrame() const { return m_UpdateFrame; }
    uint32_t GetUseFrame() const { return m_UseFrame; }
    // The GPU may still read it: used in a frame the pool does not know to be complete.
    bool IsInFlight() const;

    // Storage of the size (with the data when given): glBufferData on the name, or a new name.
    void RecreateStorage(uint64_t size, const void* data);
    // Storage of at least the size.
    void EnsureStorage(uint64_t size);
    // The bytes at the offset; a whole-buffer upload without storage makes the storage from them.
    void Upload(uint64_t offset, uint64_t size, const void* data);
    void MarkUpdated();
    void MarkUsed();
    // Maps the range (storage made first); access with the read bit and without the write bit
    // maps for reading only.
    void* Map(uint64_t offset, uint64_t length, GLbitfield access);
    // Only where the caps map buffer ranges.
    void FlushMapped(uint64_t offset, uint64_t length);
    // A mapping for writing counts as an update.
    void Unmap();
    void CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t offset, uint64_t size);
    // Back to the pool (the record may be reused or destroyed there).
    void Release();
    // Deletes the GL buffer.
    void Destroy();
    // The GL buffer is gone with its context: forgotten without GL calls.
    void ForgetName() { m_Name = 0; m_HasStorage = false; }

private:
    BufferManagerGLES& m_Pool;
    GLuint m_Name = 0;
    uint64_t m_Size;
    uint32_t m_Usage;
    GLenum m_Hint;
    bool m_HasStorage = false;
    bool m_MappedForReading = false;
    uint32_t m_StorageFrame = 0;
    uint32_t m_UpdateFrame = 0;
    uint32_t m_UseFrame = 0;
};

class BufferManagerGLES
{
public:
    static constexpr uint32_t kFirstFrame = 4;

    BufferManagerGLES();
    // Destroys every pooled and pending buffer (and the fences).
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // A free buffer of the usage that fits the request (the smallest of at least the size, for
    // rounded usages up to 1.5 times it, else of exactly the size), else a new one; with clear
    // it is zero-filled.
    DataBufferGLES* AcquireBuffer(uint64_t size, uint32_t usage, bool clear);
    // In flight: pending until its frame completes; else free.
    void ReleaseBuffer(DataBufferGLES* buffer);
    // Once per frame: takes the signalled fences' frames as complete and fences this frame,
    // recycles pending buffers that came free, and on every tenth frame destroys free buffers
    // idle long enough (59 frames, fewer the bigger they are).
    void AdvanceFrame();
    // The context is lost: every pooled buffer is forgotten without GL calls.
    void InvalidateAll();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetLastCompletedFrame() const { return m_LastCompletedFrame; }
    // Pooled counts (tests, benchmarks).
    size_t GetFreeCount(uint32_t usage) const { return usage < kDataBufferUsageCountGLES ? m_Free[usage].buffers.size() : 0; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFenceCount() const { return m_Fences.size(); }

private:
    struct FrameFenceGLES
    {
        GLsync fence;
        uint32_t frame;
    };
    void AddFree(DataBufferGLES* buffer);
    // Every pooled and pending record and every fence, the GL objects too with deleteNames.
    void DestroyAll(bool deleteNames);
    static void DestroyRecord(DataBufferGLES* buffer, bool deleteName);

    uint32_t m_CurrentFrame = kFirstFrame;
    // The frame before the first: without fences each frame completes one frame later.
    uint32_t m_LastCompletedFrame = kFirstFrame - 1;
    // Per usage, ordered by size.
    struct FreeListGLES
    {
        dynamic_array<DataBufferGLES*> buffers{MemLabelIdentifier::GfxDevice};
    };
    FreeListGLES m_Free[kDataBufferUsageCountGLES];
    dynamic_array<DataBufferGLES*> m_Pending;
    dynamic_array<FrameFenceGLES> m_Fences;
};

// The process's pool, made on first use; its destruction.
BufferManagerGLES& GetBufferManagerGLES();
void DestroyBufferManagerGLES();

// The usage the device's buffer of the description takes: compute targets (0x1F0) 9; index
// buffers by update mode {0: 4, 1: 5, 2: 6, 3: 5, 4: 5, above: 5}; vertex buffers {0: 0, 1: 1,
// 2: 2, 3: 3, 4: 1, above: 1}; neither 0. Compute targets take 9 without compute in the caps too.
uint32_t GetBufferUsageGLES(const GfxBufferDesc& desc);

// What the device keeps of a buffer of a compute usage for shaders that write it: the barrier
// counter at its last shader write, its counter's atomic-counter binding and byte offset (-1
// none), the slot of the device's counter scratch buffer that holds the counter now (-1: the
// counter is in the buffer's own counter buffer) and the barrier counter at the counter's last
// write, and the buffer texture over it (0 until a shader reads it as one) with the GL buffer
// that texture views.
struct ComputeBufferRecordGLES
{
    uint64_t lastShaderWrite = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
    int32_t counterSlot = -1;
    uint64_t counterLastWritten = 0;
    TextureID bufferTexture = 0;
    GLuint bufferTextureSource = 0;
};

// A buffer of the device over a data buffer of the pool (a counter buffer beside it for append and
// counter targets).
class BufferGLES : public GfxBuffer
{
public:
    explicit BufferGLES(const GfxBufferDesc& desc);
    // The data buffers go back to the pool.
    ~BufferGLES() override;

    // The data buffer for the whole size (and the counter buffer where the targets need it),
    // filled with the initial data when given.
    void Init(const void* initialData);
    // Keeps the buffer in the slot when it is big enough and not in flight (copy usage also makes
    // its storage), else releases it for one from the pool (cleared for compute buffers).
    void EnsureDataBuffer(DataBufferGLES*& slot, uint64_t size, uint32_t usage);
    // The same for the buffer's own data buffer, in its usage; answers it.
    DataBufferGLES* EnsureDataBuffer(uint64_t size);
    // A write of size bytes (0: to the end) from the offset: mapped by update mode where the caps
    // map ranges (mode 1 renames to a fresh buffer first, mode 2 too from offset 0, mode 4 maps
    // as it is), else (and for the modes without a mapping) into a CPU copy of the whole buffer.
    void* BeginWrite(uint64_t offset, uint64_t size);
    // The written bytes reach GL (flushed and unmapped, or uploaded from the copy).
    void EndWrite(uint64_t bytesWritten);

    DataBufferGLES* GetDataBuffer() const { return m_DataBuffer; }
    DataBufferGLES* GetCounterBuffer() const { return m_CounterBuffer; }
    uint32_t GetUsage() const { return m_Usage; }
    // Buffers of the compute usage (the others keep the record unused).
    bool HasComputeRecord() const { return m_Usage == kDataBufferComputeGLES; }
    ComputeBufferRecordGLES& GetComputeRecord() { return m_Compute; }
    const ComputeBufferRecordGLES& GetComputeRecord() const { return m_Compute; }
    // The device's barrier counter value at the last shader write (0: never written).
    uint64_t GetLastShaderWrite() const { return m_Compute.lastShaderWrite; }
    void SetLastShaderWrite(uint64_t value) { m_Compute.lastShaderWrite = value; }
    // Whether the target bits give the buffer a counter (append and counter buffers).
    bool HasCounter() const { return m_CounterBuffer != nullptr; }

private:
    DataBufferGLES* m_DataBuffer = nullptr;
    DataBufferGLES* m_CounterBuffer = nullptr;
    uint32_t m_Usage;
    ComputeBufferRecordGLES m_Compute;
    // The CPU copy of a write without mapping; the mapping or copy in progress.
    dynamic_array<uint8_t> m_Shadow;
    uint64_t m_WriteOffset = 0;
    bool m_Mapped = false;
};

// The uniform buffers of GPU programs by key (identifier in the low 32 bits, byte size in the
// high 32 bits), each with a CPU copy that uploads only when it changed.
class UniformBufferListGLES
{
public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
    static constexpr uint64_t MakeKey(uint32_t id, uint32_t size) { return uint64_t(id) | (uint64_t(size) << 32); }

    // The pool the entries' buffers come from (null: the process's pool).
    explicit UniformBufferListGLES(BufferManagerGLES* pool = nullptr);
    ~UniformBufferListGLES();
    UniformBufferListGLES(const UniformBufferListGLES&) = delete;
    UniformBufferListGLES& operator=(const UniformBufferListGLES&) = delete;

    // The entry of the key, its copy taking the data (and dirty) when given; a new entry has a
    // copy of the key's size (the data or zeros), no binding, is dirty and has a data buffer.
    uint32_t GetOrCreate(uint64_t key, const void* data, uint32_t size);
    uint32_t Find(uint64_t key) const;
    void SetBinding(uint32_t index, int32_t slot);
    // To takes from's slot, from has none.
    void MoveBinding(uint32_t from, uint32_t to);
    void ClearBindings();
    // The left and right entries become the per-eye records of the mono entry (keys of the ids
    // with the size; each must exist).
    void LinkStereoBuffers(uint32_t leftId, uint32_t rightId, uint32_t monoId, uint32_t size);
    // Per entry (eye 0 left, 1 right, 2 neither): the eye's record when it has one (entries whose
    // two records are the same are skipped with skipSharedStereo); a dirty record uploads its
    // whole copy, into a fresh buffer when its own is in flight; a bound entry binds the record's
    // buffer to its slot.
    void UploadAndBind(int32_t eye, bool skipSharedStereo);
    void MarkAllUsed();
    // Frees every copy and releases every data buffer.
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    bool IsDirty(uint32_t index) const { return index < m_Entries.size() && m_Entries[index].dirty; }
    int32_t GetBinding(uint32_t index) const { return index < m_Entries.size() ? m_Entries[index].binding : -1; }
    const uint8_t* GetShadow(uint32_t index) const { return index < m_Entries.size() ? m_Entries[index].shadow : nullptr; }
    DataBufferGLES* GetDataBuffer(uint32_t index) const { return index < m_Entries.size() ? m_Entries[index].buffer : nullptr; }

private:
    friend void WriteUniformBufferValueGLES(UniformBufferListGLES& list, uint32_t index, uint32_t offset, const void* data, uint32_t size);
    struct EntryGLES
    {
        uint64_t key;
        uint8_t* shadow;
        uint32_t size;
        DataBufferGLES* buffer;
        int16_t binding;
        bool dirty;
        // The per-eye entries (indices, kNotFound none).
        uint32_t eyes[2];
        // One out-of-bounds write is reported per entry.
        bool reportedOverrun;
    };
    BufferManagerGLES& Pool() const;
    void UploadRecord(EntryGLES& record);

    BufferManagerGLES* m_Pool;
    dynamic_array<EntryGLES> m_Entries;
};

// Writes size bytes at the offset into the entry's copy, marking it dirty only when they differ;
// an index out of range is ignored and a range past the entry's size refused (logged once per
// entry).
void WriteUniformBufferValueGLES(UniformBufferListGLES& list, uint32_t index, uint32_t offset, const void* data, uint32_t size);
