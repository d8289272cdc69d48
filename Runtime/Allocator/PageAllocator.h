// Large pages for append-only per-frame data, with a hard limit of 8192 pages per allocator,
// and the bump buffer that takes its pages from one.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

class PageAllocator
{
public:
    static constexpr uint32_t kMaxPages = 8192;
    static constexpr int64_t kMaxMemory = 256 * 1024 * 1024;

    // name must outlive the allocator; it appears in the out-of-pages report.
    PageAllocator(MemLabelId label, const char* name);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // A page of size bytes aligned to 64, or null (reported) beyond the page limit. Safe to
    // call from several threads at once.
    void* AllocatePage(size_t size);
    // Frees every page taken and starts counting again.
    void FreeAllPages();

    // Requests since the last FreeAllPages, failed ones included.
    uint32_t GetRequestCount() const { return m_PageCount.load(std::memory_order_relaxed); }
    MemLabelId GetLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<uint32_t> m_PageCount;
};

// Bump allocation from pages of a PageAllocator; the pages belong to the allocator and are
// released by its FreeAllPages.
class LinearPageBuffer
{
public:
    static constexpr uint32_t kDefaultPageSize = 32768;

    LinearPageBuffer() { Clear(); }
    // Takes a first page of 32 KB.
    explicit LinearPageBuffer(PageAllocator* allocator);

    // Forgets the page and the allocator (every field zero).
    void Clear();
    // Starts a fresh page of size bytes with nothing used; false when no page was obtained.
    bool AllocateNewPage(uint32_t size);
    // size bytes, rounded up to 8, from the current page; a new page of max(size, 32 KB) when
    // it lacks room. Null when no page could be taken.
    void* Allocate(size_t size);

    void* GetCurrentPage() const { return m_Page; }
    uint32_t GetUsedBytes() const { return m_Used; }
    uint32_t GetPageSize() const { return m_PageSize; }

private:
    uint8_t* m_Page;
    uint32_t m_Used;
    uint32_t m_PageSize;
    PageAllocator* m_Allocator;
};
