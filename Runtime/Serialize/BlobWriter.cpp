#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Utilities/BitUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{

// Targets whose pointers are 8 bytes wide.
bool TargetHas64BitOffsets(int32_t targetCode)
{
    return targetCode == 19 || targetCode == 24 || targetCode == 25 || targetCode == -2;
}
}

BlobWriter::BlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int32_t targetCode)
    : TransferBase(flags)
    , m_Output(output)
    , m_TargetCode(targetCode)
    , m_PushPending(true)
    , m_PendingAlignment(1)
    , m_ReduceCopy(false)
    , m_Uses64BitOffsets(TargetHas64BitOffsets(targetCode))
    , m_Contexts(MemLabelIdentifier::DynamicArray)
{
}

void BlobWriter::Push(size_t size, size_t alignment)
{
    const size_t start = RoundUpToAlignment(m_Output.size(), alignment);
    m_Contexts.push_back(BlockContext{start, 0});
    m_Output.resize_initialized(start + size, 0);
    m_PushPending = false;
}

void BlobWriter::Pop()
{
    Assert(!m_Contexts.empty());
    m_Contexts.pop_back();
}

void BlobWriter::AlignTop(size_t alignment)
{
    if (m_Contexts.empty() || alignment <= 1)
        return;
    BlockContext& top = m_Contexts.back();
    top.written = RoundUpToAlignment(top.start + top.written, alignment) - top.start;
}

void BlobWriter::WritePlain(const void* value, size_t size, size_t alignment)
{
    // A plain value a pointer leads to gets a block of its own.
    const bool opened = m_PushPending;
    if (opened)
        Push(size, PendingBlockAlignment(alignment));
    AssertMsg(!m_Contexts.empty(), "BlobWriter: a field outside every block");
    if (m_Contexts.empty())
        return;
    AlignTop(alignment);
    BlockContext& top = m_Contexts.back();
    const size_t position = top.start + top.written;
    // A structure that writes more than its block holds would run into the next block.
    AssertMsg(position + size <= m_Output.size(), "BlobWriter: a field past the end of the blob");
    if (position + size <= m_Output.size())
        memcpy(m_Output.data() + position, value, size);
    top.written += size;
    if (opened)
        Pop();
}

void BlobWriter::StoreOffset(size_t position, int64_t value)
{
    const size_t width = m_Uses64BitOffsets ? 8 : 4;
    if (position + width > m_Output.size())
        return;
    if (m_Uses64BitOffsets)
        memcpy(m_Output.data() + position, &value, 8);
    else
    {
        const int32_t narrow = int32_t(value);
        memcpy(m_Output.data() + position, &narrow, 4);
    }
}

void BlobWriter::WriteOffsetPtr(bool nonNull, OffsetRecord& record, size_t alignment)
{
    m_PushPending = nonNull;
    m_PendingAlignment = alignment != 0 ? alignment : 1;
    const size_t width = m_Uses64BitOffsets ? 8 : 4;
    AssertMsg(!m_Contexts.empty(), "BlobWriter: a pointer outside every block");
    if (m_Contexts.empty())
    {
        record = OffsetRecord{kNullOffsetRecord, kNullOffsetRecord, kNullOffsetRecord};
        return;
    }
    BlockContext& top = m_Contexts.back();
    const size_t slot = top.start + top.written;
    const size_t target = RoundUpToAlignment(m_Output.size(), alignment);
    StoreOffset(slot, nonNull ? int64_t(target) - int64_t(slot) : 0);
    if (nonNull)
        record = OffsetRecord{slot, target, m_Output.size()};
    else
        record = OffsetRecord{kNullOffsetRecord, kNullOffsetRecord, kNullOffsetRecord};
    top.written += width;
}

void BlobWriter::ReduceCopy(const OffsetRecord& record, size_t alignment)
{
    if (!m_ReduceCopy || record.target == kNullOffsetRecord || record.target == 0 || record.target > m_Output.size())
        return;
    const size_t length = m_Output.size() - record.target;
    const uint8_t* bytes = m_Output.data();
    const size_t step = alignment != 0 ? alignment : 1;
    for (size_t start = 0; start < record.target; start += step)
    {
        if (memcmp(bytes + start, bytes + record.target, length) == 0)
        {
            StoreOffset(record.slot, int64_t(start) - int64_t(record.slot));
            m_Output.resize_uninitialized(record.lengthBefore);
            return;
        }
    }
}
