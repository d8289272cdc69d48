#include "Runtime/GfxDevice/TextureIdMap.h"
#include <atomic>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"

// Writers (the main thread and the render thread) serialise on one lock; readers take none: a
// page is published only once zeroed, and an entry is one pointer, stored and read atomically.
// A reader on another thread may still hold a record its writer displaced, so displaced records
// are freed only at the end of the next frame.
namespace
{
struct TextureIdPage
{
    std::atomic<TextureIdRecord*> records[TextureIdMap::kPageSize];
};

std::atomic<TextureIdPage*> s_TextureIdPages[TextureIdMap::kMaxTextureID / TextureIdMap::kPageSize] = {};

// Made on first use and never destroyed: clean-ups at exit may still write.
SimpleLock& WriteLock()
{
    alignas(SimpleLock) static unsigned char storage[sizeof(SimpleLock)];
    static SimpleLock* lock = new (storage) SimpleLock();
    return *lock;
}

struct WriteLockScope
{
    WriteLockScope() { WriteLock().Lock(); }
    ~WriteLockScope() { WriteLock().Unlock(); }
};

void ReleaseTextureIdMapPages(void*)
{
    TextureIdMap::Clear();
}

InitCleanupCallback s_TextureIdMapNode(nullptr, &ReleaseTextureIdMapPages, 0);

// Frees a displaced record at the end of the next frame.
class RetiredTextureIdRecord : public EndOfFrameCallback
{
public:
    explicit RetiredTextureIdRecord(TextureIdRecord* record) : m_Record(record) {}
    void RunAndDispose() override
    {
        m_Record->Destroy();
        KESTU_DELETE(this, MemLabelIdentifier::GfxDevice);
    }

private:
    TextureIdRecord* m_Record;
};

void RetireTextureIdRecord(TextureIdRecord* record)
{
    // Outside the runtime's life no frame runs and nothing reads the map concurrently.
    if (GetEndOfFrameCallbackQueue(true) == nullptr)
    {
        record->Destroy();
        return;
    }
    ScheduleEndOfFrameCallback(KESTU_NEW(RetiredTextureIdRecord, MemLabelIdentifier::GfxDevice, record), true);
}

bool TextureIdInRange(uint32_t textureID, const char* operation)
{
    if (textureID < TextureIdMap::kMaxTextureID)
        return true;
    ErrorStringMsg("Resource ID out of range in %s: %u (max is %u)", operation, textureID, TextureIdMap::kMaxTextureID - 1);
    return false;
}
}

bool TextureIdMap::UpdateResource(uint32_t textureID, TextureIdRecord* record)
{
    if (!TextureIdInRange(textureID, "UpdateResource"))
    {
        if (record != nullptr)
            record->Destroy();
        return false;
    }
    TextureIdRecord* previous = nullptr;
    {
        WriteLockScope lock;
        std::atomic<TextureIdPage*>& slot = s_TextureIdPages[textureID / kPageSize];
        TextureIdPage* page = slot.load(std::memory_order_relaxed);
        if (page == nullptr)
        {
            page = KESTU_NEW(TextureIdPage, MemLabelIdentifier::GfxDevice);
            for (std::atomic<TextureIdRecord*>& entry : page->records)
                entry.store(nullptr, std::memory_order_relaxed);
            slot.store(page, std::memory_order_release);
        }
        previous = page->records[textureID % kPageSize].exchange(record, std::memory_order_acq_rel);
    }
    if (previous != nullptr && previous != record)
        RetireTextureIdRecord(previous);
    return true;
}

TextureIdRecord* TextureIdMap::GetResource(uint32_t textureID)
{
    if (!TextureIdInRange(textureID, "GetResource"))
        return nullptr;
    const TextureIdPage* page = s_TextureIdPages[textureID / kPageSize].load(std::memory_order_acquire);
    return page != nullptr ? page->records[textureID % kPageSize].load(std::memory_order_acquire) : nullptr;
}

void TextureIdMap::RemoveResource(uint32_t textureID)
{
    if (textureID >= kMaxTextureID)
        return;
    TextureIdRecord* previous = nullptr;
    {
        WriteLockScope lock;
        if (TextureIdPage* page = s_TextureIdPages[textureID / kPageSize].load(std::memory_order_relaxed))
            previous = page->records[textureID % kPageSize].exchange(nullptr, std::memory_order_acq_rel);
    }
    if (previous != nullptr)
        RetireTextureIdRecord(previous);
}

void TextureIdMap::Clear()
{
    // Unpublished under the lock, freed after it: a record's destructor may use the map.
    dynamic_array<TextureIdPage*> pages(MemLabelIdentifier::GfxDevice);
    {
        WriteLockScope lock;
        for (std::atomic<TextureIdPage*>& slot : s_TextureIdPages)
            if (TextureIdPage* page = slot.exchange(nullptr, std::memory_order_acq_rel))
                pages.push_back(page);
    }
    for (TextureIdPage* page : pages)
    {
        for (std::atomic<TextureIdRecord*>& entry : page->records)
            if (TextureIdRecord* record = entry.exchange(nullptr, std::memory_order_relaxed))
                record->Destroy();
        KESTU_DELETE(page, MemLabelIdentifier::GfxDevice);
    }
}

uint32_t TextureIdMap::GetPageCount()
{
    uint32_t count = 0;
    for (const std::atomic<TextureIdPage*>& page : s_TextureIdPages)
        count += page.load(std::memory_order_acquire) != nullptr ? 1 : 0;
    return count;
}
