#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
BufferManagerGLES* s_BufferManagerGLES = nullptr;

// Map access bits: write, invalidate range, explicit flush, unsynchronised.
constexpr GLbitfield kMapDiscardAccess = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
constexpr GLbitfield kMapOverwriteAccess = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
// Idle frames after which a small free buffer goes (big ones sooner, by size / 6000 frames).
constexpr float kTrimIdleFrames = 59.0f;
constexpr uint32_t kTrimInterval = 10;

bool FixedTargets()
{
    return !GetGraphicsCaps().gles.bindBuffersToOwnTarget;
}

bool HasCopyBuffers()
{
    return GetGraphicsCaps().gles.hasCopyBuffer;
}

bool IsComputeUsage(uint32_t usage)
{
    return usage == kDataBufferComputeGLES;
}
}

GLenum GetDataBufferHintGLES(uint32_t usage)
{
    switch (usage)
    {
        case kDataBufferStaticVertexGLES:
        case kDataBufferStaticIndexGLES:
        case kDataBufferStaticCopyGLES: return GL_STATIC_DRAW;
        case kDataBufferStreamVertexGLES:
        case kDataBufferStreamIndexGLES: return GL_STREAM_DRAW;
        case kDataBufferCopyVertexGLES: return GL_STATIC_COPY;
        case kDataBufferDynamicVertexGLES:
        case kDataBufferDynamicIndexGLES:
        case kDataBufferUniformGLES:
        case kDataBufferComputeGLES:
        case kDataBufferScratchGLES: return GL_DYNAMIC_DRAW;
        default: break;
    }
    ErrorStringMsg("ERROR: Invalid DataBufferGLES usage: %d", int(usage));
    return GL_DYNAMIC_DRAW;
}

int32_t GetDataBufferKindGLES(uint32_t usage)
{
    switch (usage)
    {
        case kDataBufferStaticVertexGLES:
        case kDataBufferDynamicVertexGLES:
        case kDataBufferStreamVertexGLES: return FixedTargets() && HasCopyBuffers() ? kBufferCopyWriteGLES : kBufferArrayGLES;
        case kDataBufferStaticIndexGLES:
        case kDataBufferDynamicIndexGLES:
        case kDataBufferStreamIndexGLES: return FixedTargets() && HasCopyBuffers() ? kBufferCopyWriteGLES : kBufferElementArrayGLES;
        case kDataBufferCopyVertexGLES:
        case kDataBufferStaticCopyGLES:
        case kDataBufferUniformGLES:
        case kDataBufferComputeGLES:
        case kDataBufferScratchGLES: return HasCopyBuffers() ? kBufferCopyWriteGLES : kBufferArrayGLES;
        default: return kBufferArrayGLES;
    }
}

bool IsDataBufferUsageRoundedGLES(uint32_t usage)
{
    return usage != kDataBufferDynamicVertexGLES && usage != kDataBufferDynamicIndexGLES && usage != kDataBufferComputeGLES;
}

// ---------------------------------------------------------------------------------------------
// DataBufferGLES

DataBufferGLES::DataBufferGLES(BufferManagerGLES& pool, uint64_t size, uint32_t usage, bool clear)
    : m_Pool(pool)
    , m_Size(size)
    , m_Usage(usage)
    , m_Hint(GetDataBufferHintGLES(usage))
{
    if (clear)
    {
        RecreateStorage(size, nullptr);
        if (gGL != nullptr && m_HasStorage)
            gGL->ClearBuffer(m_Name, GetDataBufferKindGLES(m_Usage), 0, int64_t(m_Size));
    }
}

bool DataBufferGLES::IsInFlight() const
{
    return m_UseFrame <= m_Pool.GetCurrentFrame() && m_UseFrame > m_Pool.GetLastCompletedFrame();
}

void DataBufferGLES::RecreateStorage(uint64_t size, const void* data)
{
    if (gGL == nullptr)
        return;
    const int32_t kind = GetDataBufferKindGLES(m_Usage);
    if (m_Name != 0 && m_Name != kNoObjectGLES)
        gGL->BufferData(m_Name, kind, int64_t(size), data, m_Hint);
    else
        m_Name = gGL->CreateBuffer(kind, int64_t(size), data, m_Hint);
    m_Size = size;
    m_StorageFrame = m_Pool.GetCurrentFrame();
    m_HasStorage = true;
}

void DataBufferGLES::EnsureStorage(uint64_t size)
{
    if (m_HasStorage && m_Size >= size)
        return;
    RecreateStorage(size, nullptr);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t size, const void* data)
{
    if (offset > m_Size || size > m_Size - offset)
    {
        ErrorStringMsg("OpenGL ES: buffer upload of %llu bytes at %llu exceeds the buffer's %llu bytes", static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(offset), static_cast<unsigned long long>(m_Size));
        return;
    }
    if (!m_HasStorage && offset == 0 && size == m_Size)
        RecreateStorage(size, data);
    else
    {
        EnsureStorage(m_Size);
        if (data != nullptr && size != 0 && gGL != nullptr)
            gGL->BufferSubData(m_Name, GetDataBufferKindGLES(m_Usage), int64_t(offset), int64_t(size), data);
    }
    MarkUpdated();
}

void DataBufferGLES::MarkUpdated()
{
    m_UpdateFrame = m_Pool.GetCurrentFrame();
}

void DataBufferGLES::MarkUsed()
{
    m_UseFrame = m_Pool.GetCurrentFrame();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t length, GLbitfield access)
{
    if (gGL == nullptr || offset > m_Size || length > m_Size - offset)
        return nullptr;
    EnsureStorage(m_Size);
    m_MappedForReading = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return gGL->MapBuffer(m_Name, GetDataBufferKindGLES(m_Usage), int64_t(offset), int64_t(length), access);
}

void DataBufferGLES::FlushMapped(uint64_t offset, uint64_t length)
{
    if (gGL != nullptr && GetGraphicsCaps().gles.hasMapBufferRange)
        gGL->FlushMappedBuffer(m_Name, GetDataBufferKindGLES(m_Usage), int64_t(offset), int64_t(length));
}

void DataBufferGLES::Unmap()
{
    if (gGL != nullptr)
        gGL->UnmapBuffer(m_Name, GetDataBufferKindGLES(m_Usage));
    if (!m_MappedForReading)
        MarkUpdated();
    m_MappedForReading = false;
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t offset, uint64_t size)
{
    if (gGL == nullptr || sourceOffset > source.m_Size || size > source.m_Size - sourceOffset || offset > m_Size || size > m_Size - offset)
        return;
    EnsureStorage(m_Size);
    gGL->CopyBuffer(source.m_Name, m_Name, int64_t(sourceOffset), int64_t(offset), int64_t(size));
    MarkUpdated();
}

void DataBufferGLES::Release()
{
    m_Pool.ReleaseBuffer(this);
}

void DataBufferGLES::Destroy()
{
    if (gGL != nullptr && m_Name != 0)
        gGL->DeleteBuffer(m_Name);
    m_Name = 0;
    m_HasStorage = false;
}

// ---------------------------------------------------------------------------------------------
// BufferManagerGLES

BufferManagerGLES::BufferManagerGLES()
    : m_Pending(MemLabelIdentifier::GfxDevice)
    , m_Fences(MemLabelIdentifier::GfxDevice)
{
}

BufferManagerGLES::~BufferManagerGLES()
{
    DestroyAll(true);
}

void BufferManagerGLES::DestroyAll(bool deleteNames)
{
    for (FreeListGLES& list : m_Free)
    {
        for (DataBufferGLES* buffer : list.buffers)
            DestroyRecord(buffer, deleteNames);
        list.buffers.clear();
    }
    for (DataBufferGLES* buffer : m_Pending)
        DestroyRecord(buffer, deleteNames);
    m_Pending.clear();
    for (const FrameFenceGLES& fence : m_Fences)
    {
        if (deleteNames && gGL != nullptr && gGL->glDeleteSync != nullptr)
            gGL->glDeleteSync(fence.fence);
    }
    m_Fences.clear();
}

void BufferManagerGLES::DestroyRecord(DataBufferGLES* buffer, bool deleteName)
{
    if (deleteName)
        buffer->Destroy();
    KESTU_DELETE(buffer, MemLabelIdentifier::GfxDevice);
}

void BufferManagerGLES::AddFree(DataBufferGLES* buffer)
{
    const uint32_t usage = buffer->GetUsage();
    if (usage >= kDataBufferUsageCountGLES)
    {
        // No list keeps buffers of an unknown use.
        DestroyRecord(buffer, true);
        return;
    }
    dynamic_array<DataBufferGLES*>& list = m_Free[usage].buffers;
    auto at = std::upper_bound(list.begin(), list.end(), buffer->GetSize(), [](uint64_t size, const DataBufferGLES* other) { return size < other->GetSize(); });
    list.insert(at, buffer);
}

DataBufferGLES* BufferManagerGLES::AcquireBuffer(uint64_t size, uint32_t usage, bool clear)
{
    const uint64_t minimum = uint64_t(std::max(GetGraphicsCaps().gles.minBufferSize, 0));
    const bool rounded = IsDataBufferUsageRoundedGLES(usage);
    // 1.
    if (rounded)
        size = std::max(size, minimum);
    // 2. and 3.
    if (usage < kDataBufferUsageCountGLES)
    {
        dynamic_array<DataBufferGLES*>& list = m_Free[usage].buffers;
        auto found = std::lower_bound(list.begin(), list.end(), size, [](const DataBufferGLES* buffer, uint64_t wanted) { return buffer->GetSize() < wanted; });
        const uint64_t limit = rounded ? std::max(size * 3 / 2, minimum) : size;
        if (found != list.end() && (*found)->GetSize() <= limit)
        {
            DataBufferGLES* buffer = *found;
            list.erase(found);
            if (clear && gGL != nullptr)
            {
                buffer->EnsureStorage(buffer->GetSize());
                gGL->ClearBuffer(buffer->GetName(), GetDataBufferKindGLES(usage), 0, int64_t(buffer->GetSize()));
            }
            return buffer;
        }
    }
    // 4.
    return KESTU_NEW(DataBufferGLES, MemLabelIdentifier::GfxDevice, *this, size, usage, clear);
}

void BufferManagerGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        AddFree(buffer);
}

void BufferManagerGLES::AdvanceFrame()
{
    // 1.
    const bool fences = GetGraphicsCaps().gles.isLevelES3OrAbove && gGL != nullptr && gGL->glFenceSync != nullptr && gGL->glClientWaitSync != nullptr;
    if (fences)
    {
        size_t signalled = 0;
        for (; signalled < m_Fences.size(); ++signalled)
        {
            const FrameFenceGLES& fence = m_Fences[signalled];
            if (gGL->glClientWaitSync(fence.fence, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_LastCompletedFrame = fence.frame;
            gGL->glDeleteSync(fence.fence);
        }
        m_Fences.erase(m_Fences.begin(), m_Fences.begin() + signalled);
        if (GLsync fence = gGL->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0))
            m_Fences.push_back({fence, m_CurrentFrame});
    }
    else
        ++m_LastCompletedFrame;
    // 2.
    ++m_CurrentFrame;
    // 3.
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        AddFree(buffer);
    }
    // 4.
    if (m_CurrentFrame % kTrimInterval != 0)
        return;
    for (FreeListGLES& free : m_Free)
    {
        dynamic_array<DataBufferGLES*>& list = free.buffers;
        for (size_t i = 0; i < list.size();)
        {
            DataBufferGLES* buffer = list[i];
            const float idle = float(m_CurrentFrame - buffer->GetUseFrame()) + std::min(float(buffer->GetSize()) * (1.0f / 6000.0f), 50.0f);
            if (!buffer->IsInFlight() && idle >= kTrimIdleFrames)
            {
                list.erase(list.begin() + i);
                DestroyRecord(buffer, true);
            }
            else
                ++i;
        }
    }
}

void BufferManagerGLES::InvalidateAll()
{
    // The names and fences went with the context.
    DestroyAll(false);
}

BufferManagerGLES& GetBufferManagerGLES()
{
    if (s_BufferManagerGLES == nullptr)
        s_BufferManagerGLES = KESTU_NEW(BufferManagerGLES, MemLabelIdentifier::GfxDevice);
    return *s_BufferManagerGLES;
}

void DestroyBufferManagerGLES()
{
    if (s_BufferManagerGLES == nullptr)
        return;
    KESTU_DELETE(s_BufferManagerGLES, MemLabelIdentifier::GfxDevice);
    s_BufferManagerGLES = nullptr;
}

// ---------------------------------------------------------------------------------------------
// BufferGLES

uint32_t GetBufferUsageGLES(const GfxBufferDesc& desc)
{
    // Compute targets keep their usage without compute in the caps: such buffers are only data.
    if ((desc.target & GfxBufferDesc::kGfxBufferTargetComputeMask) != 0)
        return kDataBufferComputeGLES;
    const uint32_t mode = desc.updateMode;
    if ((desc.target & GfxBufferDesc::kGfxBufferTargetIndex) != 0)
    {
        static const uint32_t kIndexUsages[] = {kDataBufferStaticIndexGLES, kDataBufferDynamicIndexGLES, kDataBufferStreamIndexGLES, kDataBufferDynamicIndexGLES, kDataBufferDynamicIndexGLES};
        return mode < 5 ? kIndexUsages[mode] : kDataBufferDynamicIndexGLES;
    }
    if ((desc.target & GfxBufferDesc::kGfxBufferTargetVertex) != 0)
    {
        static const uint32_t kVertexUsages[] = {kDataBufferStaticVertexGLES, kDataBufferDynamicVertexGLES, kDataBufferStreamVertexGLES, kDataBufferCopyVertexGLES, kDataBufferDynamicVertexGLES};
        return mode < 5 ? kVertexUsages[mode] : kDataBufferDynamicVertexGLES;
    }
    return kDataBufferStaticVertexGLES;
}

BufferGLES::BufferGLES(const GfxBufferDesc& desc)
    : GfxBuffer(desc)
    , m_Usage(GetBufferUsageGLES(desc))
    , m_Shadow(MemLabelIdentifier::GfxDevice)
{
}

BufferGLES::~BufferGLES()
{
    if (m_Mapped && m_DataBuffer != nullptr)
        m_DataBuffer->Unmap();
    if (m_DataBuffer != nullptr)
        m_DataBuffer->Release();
    if (m_CounterBuffer != nullptr)
        m_CounterBuffer->Release();
}

void BufferGLES::Init(const void* initialData)
{
    EnsureDataBuffer(m_DataBuffer, m_Desc.size, m_Usage);
    // Append and counter buffers count in a buffer of their own.
    if ((m_Desc.target & ~0x3Fu) != 0)
        EnsureDataBuffer(m_CounterBuffer, 4, kDataBufferComputeGLES);
    if (initialData != nullptr && m_DataBuffer != nullptr)
        m_DataBuffer->Upload(0, m_Desc.size, initialData);
    m_Compute = ComputeBufferRecordGLES();
}

void BufferGLES::EnsureDataBuffer(DataBufferGLES*& slot, uint64_t size, uint32_t usage)
{
    if (slot != nullptr && slot->GetSize() >= size && !slot->IsInFlight())
    {
        if (usage == kDataBufferCopyVertexGLES)
            slot->EnsureStorage(size);
        return;
    }
    if (slot != nullptr)
        slot->Release();
    slot = GetBufferManagerGLES().AcquireBuffer(size, usage, IsComputeUsage(usage));
}

DataBufferGLES* BufferGLES::EnsureDataBuffer(uint64_t size)
{
    EnsureDataBuffer(m_DataBuffer, size, m_Usage);
    return m_DataBuffer;
}

void* BufferGLES::BeginWrite(uint64_t offset, uint64_t size)
{
    const uint64_t total = m_Desc.size;
    if (offset > total)
        return nullptr;
    if (size == 0)
        size = total - offset;
    if (size > total - offset)
        return nullptr;
    m_WriteOffset = offset;
    if (GetGraphicsCaps().gles.hasMapBufferRange)
    {
        GLbitfield access = 0;
        switch (m_Desc.updateMode)
        {
            case 1:
                EnsureDataBuffer(m_DataBuffer, total, m_Usage);
                access = kMapDiscardAccess;
                break;
            case 2:
                if (offset == 0)
                    EnsureDataBuffer(m_DataBuffer, total, m_Usage);
                access = kMapOverwriteAccess;
                break;
            case 4: access = kMapOverwriteAccess; break;
            default: break;
        }
        if (access != 0)
        {
            if (m_DataBuffer == nullptr)
                EnsureDataBuffer(m_DataBuffer, total, m_Usage);
            void* mapped = m_DataBuffer->Map(offset, size, access);
            m_Mapped = mapped != nullptr;
            return mapped;
        }
    }
    // Without a mapping (or for a mode that has none) the write goes through a copy, uploaded
    // when it ends: the caller's bytes are never dropped.
    m_Shadow.resize_uninitialized(size_t(total));
    return m_Shadow.data() + offset;
}

void BufferGLES::EndWrite(uint64_t bytesWritten)
{
    if (m_DataBuffer == nullptr)
        EnsureDataBuffer(m_DataBuffer, m_Desc.size, m_Usage);
    if (m_Mapped)
    {
        m_Mapped = false;
        if (bytesWritten != 0)
            m_DataBuffer->FlushMapped(0, std::min(bytesWritten, m_Desc.size - m_WriteOffset));
        m_DataBuffer->Unmap();
        return;
    }
    if (m_Shadow.empty())
        return;
    const uint64_t count = std::min<uint64_t>(bytesWritten, m_Shadow.size() - std::min<uint64_t>(m_WriteOffset, m_Shadow.size()));
    if (count != 0)
    {
        m_DataBuffer->EnsureStorage(m_Desc.size);
        m_DataBuffer->Upload(m_WriteOffset, count, m_Shadow.data() + m_WriteOffset);
    }
    if (m_Desc.updateMode == 0)
        m_Shadow.free_storage();
}

// ---------------------------------------------------------------------------------------------
// UniformBufferListGLES

UniformBufferListGLES::UniformBufferListGLES(BufferManagerGLES* pool)
    : m_Pool(pool)
    , m_Entries(MemLabelIdentifier::GfxDevice)
{
}

UniformBufferListGLES::~UniformBufferListGLES()
{
    Clear();
}

BufferManagerGLES& UniformBufferListGLES::Pool() const
{
    return m_Pool != nullptr ? *m_Pool : GetBufferManagerGLES();
}

uint32_t UniformBufferListGLES::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].key == key)
            return uint32_t(i);
    }
    return kNotFound;
}

uint32_t UniformBufferListGLES::GetOrCreate(uint64_t key, const void* data, uint32_t size)
{
    const uint32_t keySize = uint32_t(key >> 32);
    const uint32_t found = Find(key);
    if (found != kNotFound)
    {
        if (data != nullptr)
        {
            EntryGLES& entry = m_Entries[found];
            std::memcpy(entry.shadow, data, std::min(size, entry.size));
            entry.dirty = true;
        }
        return found;
    }
    EntryGLES entry = {};
    entry.key = key;
    entry.size = keySize;
    entry.shadow = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::GfxDevice, std::max<uint32_t>(keySize, 1)));
    std::memset(entry.shadow, 0, std::max<uint32_t>(keySize, 1));
    if (data != nullptr)
        std::memcpy(entry.shadow, data, std::min(size, keySize));
    entry.buffer = Pool().AcquireBuffer(keySize, kDataBufferUniformGLES, false);
    entry.binding = -1;
    entry.dirty = true;
    entry.eyes[0] = entry.eyes[1] = kNotFound;
    m_Entries.push_back(entry);
    return uint32_t(m_Entries.size() - 1);
}

void UniformBufferListGLES::SetBinding(uint32_t index, int32_t slot)
{
    if (index < m_Entries.size() && slot >= 0)
        m_Entries[index].binding = int16_t(slot);
}

void UniformBufferListGLES::MoveBinding(uint32_t from, uint32_t to)
{
    if (from >= m_Entries.size() || to >= m_Entries.size())
        return;
    m_Entries[to].binding = m_Entries[from].binding;
    if (from != to)
        m_Entries[from].binding = -1;
}

void UniformBufferListGLES::ClearBindings()
{
    for (EntryGLES& entry : m_Entries)
        entry.binding = -1;
}

void UniformBufferListGLES::LinkStereoBuffers(uint32_t leftId, uint32_t rightId, uint32_t monoId, uint32_t size)
{
    const uint32_t left = Find(MakeKey(leftId, size));
    const uint32_t right = Find(MakeKey(rightId, size));
    const uint32_t mono = Find(MakeKey(monoId, size));
    if (left == kNotFound || right == kNotFound || mono == kNotFound)
        return;
    m_Entries[mono].eyes[0] = left;
    m_Entries[mono].eyes[1] = right;
}

void UniformBufferListGLES::UploadRecord(EntryGLES& record)
{
    if (!record.dirty)
        return;
    // The GPU may still read the buffer: a fresh one, so that nothing waits.
    if (record.buffer == nullptr || record.buffer->IsInFlight())
    {
        if (record.buffer != nullptr)
            record.buffer->Release();
        record.buffer = Pool().AcquireBuffer(record.size, kDataBufferUniformGLES, false);
    }
    record.buffer->Upload(0, record.size, record.shadow);
    record.dirty = false;
}

void UniformBufferListGLES::UploadAndBind(int32_t eye, bool skipSharedStereo)
{
    for (EntryGLES& entry : m_Entries)
    {
        EntryGLES* record = &entry;
        if (eye == 0 || eye == 1)
        {
            if (skipSharedStereo && entry.eyes[0] != kNotFound && entry.eyes[0] == entry.eyes[1])
                continue;
            if (entry.eyes[eye] != kNotFound)
                record = &m_Entries[entry.eyes[eye]];
        }
        UploadRecord(*record);
        if (entry.binding >= 0 && gGL != nullptr)
            gGL->BindUniformBuffer(entry.binding, record->buffer->GetName());
    }
}

void UniformBufferListGLES::MarkAllUsed()
{
    for (EntryGLES& entry : m_Entries)
    {
        if (entry.binding < 0)
            continue;
        entry.buffer->MarkUsed();
        for (uint32_t eye : entry.eyes)
        {
            if (eye != kNotFound)
                m_Entries[eye].buffer->MarkUsed();
        }
    }
}

void UniformBufferListGLES::Clear()
{
    for (EntryGLES& entry : m_Entries)
    {
        KESTU_FREE(MemLabelIdentifier::GfxDevice, entry.shadow);
        if (entry.buffer != nullptr)
            entry.buffer->Release();
    }
    m_Entries.clear();
}

void WriteUniformBufferValueGLES(UniformBufferListGLES& list, uint32_t index, uint32_t offset, const void* data, uint32_t size)
{
    if (index >= list.m_Entries.size() || data == nullptr)
        return;
    UniformBufferListGLES::EntryGLES& entry = list.m_Entries[index];
    // Offsets come from the driver's reflection, sizes from the engine's parameters: a block
    // whose layout disagrees must not write past the copy.
    if (offset > entry.size || size > entry.size - offset)
    {
        if (!entry.reportedOverrun)
            ErrorStringMsg("OpenGL ES: uniform buffer write of %u bytes at offset %u exceeds its %u bytes", size, offset, entry.size);
        entry.reportedOverrun = true;
        return;
    }
    uint8_t* target = entry.shadow + offset;
    bool same = false;
    if (size == 4)
    {
        uint32_t current, incoming;
        std::memcpy(&current, target, 4);
        std::memcpy(&incoming, data, 4);
        same = current == incoming;
    }
    else
        same = std::memcmp(target, data, size) == 0;
    if (same)
        return;
    std::memcpy(target, data, size);
    entry.dirty = true;
}
