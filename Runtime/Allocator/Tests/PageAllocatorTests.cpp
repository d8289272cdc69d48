#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogMessages.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using PageLog = LogMessages;
}

TEST(PageAllocator, PagesAreAlignedAndFreedTogether)
{
    InitializeMemoryManagerForTests();
    auto pages = std::make_unique<PageAllocator>(MemLabelIdentifier::Renderer, "Test");
    for (size_t size : { size_t(1), size_t(100), size_t(32768) })
    {
        void* page = pages->AllocatePage(size);
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(page) % 64);
        memset(page, 0xAB, size);
    }
    EXPECT_EQ(3u, pages->GetRequestCount());
    pages->FreeAllPages();
    EXPECT_EQ(0u, pages->GetRequestCount());
    EXPECT_NE(nullptr, pages->AllocatePage(16)); // the destructor frees this one
}

TEST(PageAllocator, RequestBeyondTheLimitIsReportedWithBreakAndOnlyRealPagesAreFreed)
{
    InitializeMemoryManagerForTests();
    auto pages = std::make_unique<PageAllocator>(MemLabelIdentifier::Renderer, "RenderNodeQueue");
    for (uint32_t i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(nullptr, pages->AllocatePage(8)) << i;

    ScopedBreakRecorder breaks;
    PageLog log;
    EXPECT_EQ(nullptr, pages->AllocatePage(8));
    EXPECT_EQ(nullptr, pages->AllocatePage(8));
    ASSERT_EQ(2u, log.messages.size());
    EXPECT_EQ("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB", log.messages[0]);
    EXPECT_EQ(kLogModeErrorBreak, log.modes[0]);
    EXPECT_EQ((std::vector<int>{ kLogModeErrorBreak, kLogModeErrorBreak }), breaks.Modes());
    EXPECT_EQ(PageAllocator::kMaxPages + 2, pages->GetRequestCount());

    // Freeing walks the 8192 real pages only (a walk over the count would free garbage).
    pages->FreeAllPages();
    EXPECT_EQ(0u, pages->GetRequestCount());
    EXPECT_NE(nullptr, pages->AllocatePage(8));
}

TEST(PageAllocator, LinearPageBufferBumpsThroughPages)
{
    InitializeMemoryManagerForTests();
    auto pages = std::make_unique<PageAllocator>(MemLabelIdentifier::Renderer, "Test");
    LinearPageBuffer buffer(pages.get());
    ASSERT_NE(nullptr, buffer.GetCurrentPage());
    EXPECT_EQ(32768u, buffer.GetPageSize());
    EXPECT_EQ(0u, buffer.GetUsedBytes());
    EXPECT_EQ(1u, pages->GetRequestCount());

    uint8_t* first = static_cast<uint8_t*>(buffer.Allocate(5));
    EXPECT_EQ(buffer.GetCurrentPage(), first);
    EXPECT_EQ(8u, buffer.GetUsedBytes()); // rounded up to 8
    EXPECT_EQ(first + 8, buffer.Allocate(32760)); // exactly the rest of the page
    EXPECT_EQ(32768u, buffer.GetUsedBytes());

    // Full: a request larger than a default page gets a page of its own size.
    void* large = buffer.Allocate(40000);
    EXPECT_EQ(buffer.GetCurrentPage(), large);
    EXPECT_EQ(40000u, buffer.GetPageSize());
    EXPECT_EQ(40000u, buffer.GetUsedBytes());
    buffer.Allocate(1);
    EXPECT_EQ(32768u, buffer.GetPageSize());
    EXPECT_EQ(8u, buffer.GetUsedBytes());
    EXPECT_EQ(3u, pages->GetRequestCount());

    ASSERT_TRUE(buffer.AllocateNewPage(1024));
    EXPECT_EQ(1024u, buffer.GetPageSize());
    EXPECT_EQ(0u, buffer.GetUsedBytes());

    buffer.Clear();
    EXPECT_EQ(nullptr, buffer.GetCurrentPage());
    EXPECT_EQ(0u, buffer.GetPageSize());
    EXPECT_EQ(nullptr, buffer.Allocate(8)); // no allocator left to take a page from
}
