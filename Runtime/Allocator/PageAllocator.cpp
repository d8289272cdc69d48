#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
constexpr size_t kPageAlignment = 64;
}

// The page slots are left unset: only the first m_PageCount of them are ever read, each set by
// the request that counted it. Zeroing all of them cost every render-node queue 64 KiB of stores.
PageAllocator::PageAllocator(MemLabelId label, const char* name)
    : m_Label(label), m_Name(name != nullptr ? name : ""), m_PageCount(0)
{
}

PageAllocator::~PageAllocator() { FreeAllPages(); }

void* PageAllocator::AllocatePage(size_t size)
{
    const uint32_t index = m_PageCount.fetch_add(1, std::memory_order_acq_rel);
    if (index < kMaxPages)
    {
        void* page = AllocateMemory(size, m_Label, kPageAlignment, __FILE__, __LINE__);
        m_Pages[index] = page;
        return page;
    }
    const basic_string limit = FormatBytes(kMaxMemory);
    DebugStringToFileFormat(kLogModeErrorBreak, __FILE__, __LINE__, 0,
        "%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
    return nullptr;
}

void PageAllocator::FreeAllPages()
{
    // The count goes on growing past the limit with every refused request; only the first
    // kMaxPages slots ever hold pages.
    uint32_t count = m_PageCount.load(std::memory_order_acquire);
    if (count > kMaxPages)
        count = kMaxPages;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_Pages[i] != nullptr)
            FreeMemory(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_release);
}

LinearPageBuffer::LinearPageBuffer(PageAllocator* allocator)
{
    Clear();
    m_Allocator = allocator;
    AllocateNewPage(kDefaultPageSize);
}

void LinearPageBuffer::Clear()
{
    m_Page = nullptr;
    m_Used = 0;
    m_PageSize = 0;
    m_Allocator = nullptr;
}

bool LinearPageBuffer::AllocateNewPage(uint32_t size)
{
    m_Used = 0;
    m_PageSize = 0;
    m_Page = m_Allocator != nullptr ? static_cast<uint8_t*>(m_Allocator->AllocatePage(size)) : nullptr;
    if (m_Page == nullptr)
        return false;
    m_PageSize = size;
    return true;
}

void* LinearPageBuffer::Allocate(size_t size)
{
    if (size > UINT32_MAX - 7)
        return nullptr;
    const uint32_t rounded = uint32_t((size + 7) & ~size_t(7));
    if (m_Page == nullptr || m_PageSize - m_Used < rounded)
    {
        if (!AllocateNewPage(rounded > kDefaultPageSize ? rounded : kDefaultPageSize))
            return nullptr;
    }
    void* result = m_Page + m_Used;
    m_Used += rounded;
    return result;
}
