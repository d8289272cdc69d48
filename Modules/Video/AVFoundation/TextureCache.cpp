#include "Modules/Video/AVFoundation/TextureCache.h"
#include <algorithm>
#include "Kits/CoreFoundation/CFBase.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"

namespace
{
constexpr size_t kFirstRingCapacity = 4;
constexpr size_t kLargestRingCapacity = 64;
constexpr int32_t kFlushAbovePending = 32;
constexpr int32_t kFinishAbovePending = 64;
constexpr int64_t kFencePollNanoseconds = 10000000;
// The fence word of a request that has nothing to wait for (no OpenGL ES context to fence).
constexpr uintptr_t kNoFence = ~uintptr_t(0);
constexpr uint32_t kMetalPixelFormatBGRA8Unorm = 80;

struct TextureCacheWriteScope
{
    explicit TextureCacheWriteScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~TextureCacheWriteScope() { m_Lock.WriteUnlock(); }
    ReadWriteSpinLock& m_Lock;
};

// On the device's render thread; without a device there is none, and the event runs here.
void IssueTextureCacheEvent(NativePluginEventAndDataCallback event, void* data)
{
    if (IsGfxDeviceCreated())
        GetGfxDevice()->IssuePluginEventAndData(event, 0, data, 0);
    else
        event(0, data);
}

bool TextureCacheGLFencesUsable()
{
    if (!IsRealGfxDeviceCreated())
        return false;
    const int32_t renderer = GetRealGfxDevice()->GetRenderer();
    const bool gles = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES30 || renderer == kGfxRendererOpenGLES3x;
    return gles && gGL != nullptr && gGL->glFenceSync != nullptr && gGL->glClientWaitSync != nullptr && gGL->glDeleteSync != nullptr;
}

MTLCommandBuffer* TextureCacheMetalCommandBuffer()
{
    GfxDeviceMetalBase* device = GetGfxDeviceMetal();
    if (device == nullptr)
        return nullptr;
    device->GetEncoderState().EnsureCommandBuffer();
    return kits::Cast<MTLCommandBuffer>(static_cast<kits::objc::Object*>(device->GetEncoderState().GetMainCommandBuffer()));
}

void TextureCacheCommitAndWait(int32_t, void*)
{
    if (GfxDeviceMetalBase* device = GetGfxDeviceMetal())
        device->EndEncodingAndCommit(kMetalCommitWaitCompleted);
}

void TextureCacheEnsureCommandBuffer(int32_t, void*)
{
    TextureCacheMetalCommandBuffer();
}
}

// The events issued to the render thread and the completion of requests.
struct TextureCacheEvents
{
    // Metal: a completed handler on the current command buffer.
    static void ScheduleMetal(int32_t eventID, void* data);
    // Metal's completion thread: runs the request when it is the oldest, and the completed ones
    // after it; marks it completed otherwise.
    static void CompleteMetal(TextureCache::DeferredRelease* entry);
    // OpenGL ES: a fence after the work issued so far, then checks every 10 ms.
    static void ScheduleGL(int32_t eventID, void* data);
    static void PollGL(TextureCache::DeferredRelease* entry);
    // Runs the request when it is the oldest and its fence has signalled; else polls again.
    static void CheckGL(int32_t eventID, void* data);
};

// ---- The request queue

struct TextureCache::DeferredQueue::Ring
{
    size_t capacity;
    DeferredRelease* entries;
    alignas(64) std::atomic<uint64_t> write;
    alignas(64) std::atomic<uint64_t> read;
    std::atomic<Ring*> next;
};

TextureCache::DeferredQueue::Ring* TextureCache::DeferredQueue::MakeRing(size_t capacity)
{
    Ring* ring = KESTU_NEW(Ring, MemLabelIdentifier::Video);
    ring->capacity = capacity;
    ring->entries = static_cast<DeferredRelease*>(KESTU_MALLOC(MemLabelIdentifier::Video, sizeof(DeferredRelease) * capacity));
    for (size_t i = 0; i < capacity; ++i)
        new (&ring->entries[i]) DeferredRelease{nullptr, nullptr, {0}};
    ring->write = 0;
    ring->read = 0;
    ring->next = nullptr;
    return ring;
}

void TextureCache::DeferredQueue::FreeRing(Ring* ring)
{
    for (size_t i = 0; i < ring->capacity; ++i)
        ring->entries[i].~DeferredRelease();
    KESTU_FREE(MemLabelIdentifier::Video, ring->entries);
    KESTU_DELETE(ring, MemLabelIdentifier::Video);
}

TextureCache::DeferredQueue::DeferredQueue()
    : m_Head(MakeRing(kFirstRingCapacity))
    , m_Tail(m_Head.load())
{
}

TextureCache::DeferredQueue::~DeferredQueue()
{
    for (Ring* ring = m_Head.load(); ring != nullptr;)
    {
        Ring* next = ring->next.load();
        FreeRing(ring);
        ring = next;
    }
}

TextureCache::DeferredRelease* TextureCache::DeferredQueue::Push(Callback callback, TextureCache* cache, uintptr_t word)
{
    Ring* ring = m_Tail;
    uint64_t write = ring->write.load(std::memory_order_relaxed);
    if (write - ring->read.load(std::memory_order_acquire) == ring->capacity)
    {
        // The newest ring is full: a bigger one follows it (never bigger than 64 entries).
        Ring* grown = MakeRing(std::min(ring->capacity * 2, kLargestRingCapacity));
        ring->next.store(grown, std::memory_order_release);
        m_Tail = ring = grown;
        write = 0;
    }
    DeferredRelease& entry = ring->entries[write % ring->capacity];
    entry.callback = callback;
    entry.cache = cache;
    entry.word.store(word, std::memory_order_relaxed);
    ring->write.fetch_add(1, std::memory_order_release);
    return &entry;
}

TextureCache::DeferredRelease* TextureCache::DeferredQueue::Front() const
{
    for (Ring* ring = m_Head.load(std::memory_order_acquire); ring != nullptr; ring = ring->next.load(std::memory_order_acquire))
    {
        const uint64_t read = ring->read.load(std::memory_order_relaxed);
        if (read != ring->write.load(std::memory_order_acquire))
            return &ring->entries[read % ring->capacity];
    }
    return nullptr;
}

void TextureCache::DeferredQueue::Pop()
{
    Ring* ring = m_Head.load(std::memory_order_acquire);
    // Emptied rings before the oldest entry go first (the producer has moved on from them).
    while (ring->read.load(std::memory_order_relaxed) == ring->write.load(std::memory_order_acquire))
    {
        Ring* next = ring->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return;
        m_Head.store(next, std::memory_order_release);
        FreeRing(ring);
        ring = next;
    }
    ring->read.fetch_add(1, std::memory_order_release);
    Ring* next = ring->next.load(std::memory_order_acquire);
    if (next != nullptr && ring->read.load(std::memory_order_relaxed) == ring->write.load(std::memory_order_acquire))
    {
        m_Head.store(next, std::memory_order_release);
        FreeRing(ring);
    }
}

size_t TextureCache::DeferredQueue::GetRingCount() const
{
    size_t count = 0;
    for (Ring* ring = m_Head.load(std::memory_order_acquire); ring != nullptr; ring = ring->next.load(std::memory_order_acquire))
        ++count;
    return count;
}

size_t TextureCache::DeferredQueue::GetNewestRingCapacity() const
{
    return m_Tail->capacity;
}

// ---- The base

TextureCache::TextureCache()
    : m_Cache(nullptr)
    , m_OrientationFlag(false)
    , m_LiveFront(nullptr)
    , m_LiveBack(nullptr)
    , m_LiveCount(0)
    , m_Pending(0)
{
}

TextureCache::~TextureCache()
{
    // Only the nodes: their CoreVideo objects went with the release requests before this one.
    for (LiveTexture* node = m_LiveFront; node != nullptr;)
    {
        LiveTexture* next = node->next;
        KESTU_DELETE(node, MemLabelIdentifier::Video);
        node = next;
    }
}

size_t TextureCache::GetLiveTextureCount()
{
    TextureCacheWriteScope lock(m_LiveTexturesLock);
    return m_LiveCount;
}

void TextureCache::AddLiveTexture(intptr_t native, CVPixelBuffer* buffer, kits::objc::Object* texture)
{
    LiveTexture* node = KESTU_NEW(LiveTexture, MemLabelIdentifier::Video, LiveTexture{nullptr, nullptr, native, buffer, texture});
    TextureCacheWriteScope lock(m_LiveTexturesLock);
    node->next = m_LiveFront;
    if (m_LiveFront != nullptr)
        m_LiveFront->previous = node;
    m_LiveFront = node;
    if (m_LiveBack == nullptr)
        m_LiveBack = node;
    ++m_LiveCount;
}

void TextureCache::ReleaseOldestTexture(TextureCache* cache)
{
    LiveTexture* node;
    {
        TextureCacheWriteScope lock(cache->m_LiveTexturesLock);
        node = cache->m_LiveBack;
        if (node == nullptr)
            return;
        cache->m_LiveBack = node->previous;
        if (cache->m_LiveBack != nullptr)
            cache->m_LiveBack->next = nullptr;
        else
            cache->m_LiveFront = nullptr;
        --cache->m_LiveCount;
    }
    kits::objc::Object* texture = node->texture;
    CVPixelBuffer* buffer = node->buffer;
    KESTU_DELETE(node, MemLabelIdentifier::Video);
    CFRelease(texture);
    CVBufferRelease(buffer);
}

// ---- Metal

template<>
TextureCacheImp<true>::TextureCacheImp()
{
    // Only the Metal device answers an MTLDevice.
    GfxDevice* gfx = IsGfxDeviceCreated() ? GetRealGfxDevice() : nullptr;
    void* device = gfx != nullptr && gfx->GetRenderer() == kGfxRendererMetal ? gfx->GetNativeGfxDevice() : nullptr;
    MTLDevice* mtlDevice = kits::Cast<MTLDevice>(static_cast<kits::objc::Object*>(device));
    CVMetalTextureCacheRef cache = nullptr;
    if (mtlDevice != nullptr && CVMetalTextureCacheCreate(nullptr, nullptr, mtlDevice, nullptr, &cache) == kCVReturnSuccess)
        m_Cache = cache;
}

template<>
TextureCacheImp<true>::~TextureCacheImp()
{
    CFRelease(static_cast<CVMetalTextureCache*>(m_Cache));
}

template<>
intptr_t TextureCacheImp<true>::CreateTexture(CVPixelBuffer* buffer, size_t width, size_t height)
{
    CVMetalTextureCache* cache = static_cast<CVMetalTextureCache*>(m_Cache);
    if (cache == nullptr)
    {
        CVBufferRelease(buffer);
        return 0;
    }
    CVMetalTextureCacheFlush(cache, 0);
    CVMetalTextureRef texture = nullptr;
    if (CVMetalTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, MTLPixelFormat(kMetalPixelFormatBGRA8Unorm), width, height, 0, &texture) != kCVReturnSuccess ||
        texture == nullptr)
    {
        CVBufferRelease(buffer);
        return 0;
    }
    const intptr_t native = reinterpret_cast<intptr_t>(CVMetalTextureGetTexture(texture));
    AddLiveTexture(native, buffer, texture);
    return native;
}

template<>
void TextureCacheImp<true>::ScheduleAfterGpu(Callback callback)
{
    const int32_t pending = m_Pending.fetch_add(1) + 1;
    if (pending > kFinishAbovePending)
    {
        IssueTextureCacheEvent(&TextureCacheCommitAndWait, nullptr);
        if (IsGfxDeviceCreated())
            GetGfxDevice()->Finish();
    }
    else if (pending > kFlushAbovePending)
    {
        if (IsGfxDeviceCreated())
            GetGfxDevice()->Flush();
        IssueTextureCacheEvent(&TextureCacheEnsureCommandBuffer, nullptr);
    }
    DeferredRelease* entry = m_Deferred.Push(callback, this, 0);
    IssueTextureCacheEvent(&TextureCacheEvents::ScheduleMetal, entry);
}

void TextureCacheEvents::ScheduleMetal(int32_t, void* data)
{
    TextureCache::DeferredRelease* entry = static_cast<TextureCache::DeferredRelease*>(data);
    MTLCommandBuffer* buffer = TextureCacheMetalCommandBuffer();
    // Without a Metal device no work of it is outstanding.
    if (buffer == nullptr)
    {
        CompleteMetal(entry);
        return;
    }
    buffer->addCompletedHandler([entry](MTLCommandBuffer*) { CompleteMetal(entry); });
}

void TextureCacheEvents::CompleteMetal(TextureCache::DeferredRelease* entry)
{
    TextureCache* cache = entry->cache;
    TextureCache::DeferredQueue& queue = cache->m_Deferred;
    if (queue.Front() != entry)
    {
        // Runs when the requests before it have run.
        entry->word.store(1, std::memory_order_release);
        return;
    }
    while (entry != nullptr)
    {
        const TextureCache::Callback callback = entry->callback;
        queue.Pop();
        cache->m_Pending.fetch_sub(1);
        TextureCache::DeferredRelease* next = queue.Front();
        entry = next != nullptr && next->word.load(std::memory_order_acquire) != 0 ? next : nullptr;
        // May delete the cache: nothing of it is touched afterwards (a deletion is its last request).
        callback(cache);
    }
}

// ---- OpenGL ES

template<>
TextureCacheImp<false>::TextureCacheImp()
{
    // The main display's surface context, as the device stored it.
    EAGLContext* context = kits::Cast<EAGLContext>(static_cast<kits::objc::Object*>(ContextGLES::GetStored()));
    CVOpenGLESTextureCacheRef cache = nullptr;
    if (context != nullptr && CVOpenGLESTextureCacheCreate(nullptr, nullptr, context, nullptr, &cache) == kCVReturnSuccess)
        m_Cache = cache;
}

template<>
TextureCacheImp<false>::~TextureCacheImp()
{
    CFRelease(static_cast<CVOpenGLESTextureCache*>(m_Cache));
}

template<>
intptr_t TextureCacheImp<false>::CreateTexture(CVPixelBuffer* buffer, size_t width, size_t height)
{
    CVOpenGLESTextureCache* cache = static_cast<CVOpenGLESTextureCache*>(m_Cache);
    if (cache == nullptr)
    {
        CVBufferRelease(buffer);
        return 0;
    }
    CVOpenGLESTextureCacheFlush(cache, 0);
    CVOpenGLESTextureRef texture = nullptr;
    if (CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, int32_t(width), int32_t(height), GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0,
            &texture) != kCVReturnSuccess ||
        texture == nullptr)
    {
        CVBufferRelease(buffer);
        return 0;
    }
    const intptr_t native = intptr_t(CVOpenGLESTextureGetName(texture));
    AddLiveTexture(native, buffer, texture);
    return native;
}

template<>
void TextureCacheImp<false>::ScheduleAfterGpu(Callback callback)
{
    const int32_t pending = m_Pending.fetch_add(1) + 1;
    if (IsGfxDeviceCreated())
    {
        if (pending > kFinishAbovePending)
            GetGfxDevice()->Finish();
        else if (pending > kFlushAbovePending)
            GetGfxDevice()->Flush();
    }
    DeferredRelease* entry = m_Deferred.Push(callback, this, 0);
    IssueTextureCacheEvent(&TextureCacheEvents::ScheduleGL, entry);
}

void TextureCacheEvents::ScheduleGL(int32_t, void* data)
{
    TextureCache::DeferredRelease* entry = static_cast<TextureCache::DeferredRelease*>(data);
    GLsync fence = TextureCacheGLFencesUsable() ? gGL->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    entry->word.store(fence != nullptr ? reinterpret_cast<uintptr_t>(fence) : kNoFence, std::memory_order_release);
    PollGL(entry);
}

void TextureCacheEvents::PollGL(TextureCache::DeferredRelease* entry)
{
    if (!IsGfxDeviceCreated())
        return;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, kFencePollNanoseconds), dispatch_get_main_queue(), [entry] {
        if (IsGfxDeviceCreated())
            GetGfxDevice()->IssuePluginEventAndData(&TextureCacheEvents::CheckGL, 0, entry, 0);
    });
}

void TextureCacheEvents::CheckGL(int32_t, void* data)
{
    TextureCache::DeferredRelease* entry = static_cast<TextureCache::DeferredRelease*>(data);
    TextureCache* cache = entry->cache;
    if (cache->m_Deferred.Front() == entry)
    {
        const uintptr_t word = entry->word.load(std::memory_order_acquire);
        bool done = word == kNoFence || !TextureCacheGLFencesUsable();
        if (!done)
        {
            GLsync fence = reinterpret_cast<GLsync>(word);
            const GLenum status = gGL->glClientWaitSync(fence, 0, 0);
            // A fence the driver cannot wait for would hold every later release for ever.
            done = status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED || status == GL_WAIT_FAILED;
            if (done)
                gGL->glDeleteSync(fence);
        }
        if (done)
        {
            const TextureCache::Callback callback = entry->callback;
            cache->m_Deferred.Pop();
            cache->m_Pending.fetch_sub(1);
            callback(cache);
            return;
        }
    }
    PollGL(entry);
}

