// The CoreVideo texture cache of the graphics interface in use, through which the AVFoundation
// playback turns decoded pixel buffers into native textures without copying: TextureCacheImp<true>
// serves the Metal device, TextureCacheImp<false> the OpenGL ES device. Made by
// CreateTextureCache and deleted through its own queue by DeleteTextureCacheJob
// (PlatformVideoHelpers.h), so that it dies after the frames that use it.
//
// Each texture made stays alive, with its pixel buffer, until the GPU has finished with it: the
// owner calls ReleaseLastTexture once per texture after drawing with it, and the cache frees the
// textures in the order they were made once the GPU work issued before each request has
// completed (Metal: the command buffer's completed handler; OpenGL ES: a fence checked every
// 10 ms from the main run loop). More than 32 outstanding requests flush the device, more than
// 64 make the main thread wait for the GPU.
//
// Threads: the main thread makes textures and requests (the queue's one producer); the device's
// render thread runs the issued events (fences, completion set-up, the OpenGL ES checks, which
// run the requests there); Metal's completion thread runs the Metal requests. The requests of
// one cache complete one at a time (Metal's handlers of a queue are serial).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Threads/ReadWriteSpinLock.h"

class CVPixelBuffer;
namespace kits::objc
{
class Object;
}

class alignas(64) TextureCache
{
public:
    typedef void (*Callback)(TextureCache* cache);

    // One request of ScheduleAfterGpu. word: the completed flag (Metal) or the GL fence.
    struct DeferredRelease
    {
        Callback callback;
        TextureCache* cache;
        std::atomic<uintptr_t> word;
    };

    // A single-producer, single-consumer queue of requests: a chain of rings, the first of 4
    // entries, each new one twice the newest's size up to 64. Entries keep their address until
    // they are taken; the reader frees a ring it emptied once a newer one exists.
    class DeferredQueue
    {
    public:
        DeferredQueue();
        ~DeferredQueue();
        DeferredQueue(const DeferredQueue&) = delete;
        DeferredQueue& operator=(const DeferredQueue&) = delete;

        // Producer: appends the request; its entry.
        DeferredRelease* Push(Callback callback, TextureCache* cache, uintptr_t word);
        // Consumer: the oldest entry, or null; Pop removes it.
        DeferredRelease* Front() const;
        void Pop();
        size_t GetRingCount() const;
        size_t GetNewestRingCapacity() const;

    private:
        struct Ring;
        static Ring* MakeRing(size_t capacity);
        static void FreeRing(Ring* ring);

        // The consumer's ring (oldest) and the producer's (newest).
        std::atomic<Ring*> m_Head;
        Ring* m_Tail;
    };

    virtual ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Whether pictures arrive upside down: never, in both caches.
    virtual bool GetOrientationFlag() const { return m_OrientationFlag; }
    // A native texture over the BGRA buffer (the MTLTexture, or the GL name), 0 on failure. Takes
    // over the caller's reference to the buffer (released on failure).
    virtual intptr_t CreateTexture(CVPixelBuffer* buffer, size_t width, size_t height) = 0;
    // The oldest live texture goes once the GPU has finished the work issued so far.
    virtual void ReleaseLastTexture() = 0;
    // Runs the callback with the cache once the GPU has completed everything issued before.
    virtual void ScheduleAfterGpu(Callback callback) = 0;
    virtual bool IsMetal() const = 0;

    // The CoreVideo cache; null when it could not be made.
    void* GetCoreVideoCache() const { return m_Cache; }
    // Textures made and not yet freed; requests scheduled and not yet run.
    size_t GetLiveTextureCount();
    int32_t GetPendingCount() const { return m_Pending.load(); }
    const DeferredQueue& GetDeferredQueue() const { return m_Deferred; }

protected:
    friend struct TextureCacheEvents;
    TextureCache();

    struct LiveTexture
    {
        LiveTexture* previous;
        LiveTexture* next;
        intptr_t native;
        CVPixelBuffer* buffer;
        kits::objc::Object* texture;
    };

    // Under the list lock: the node goes to the front.
    void AddLiveTexture(intptr_t native, CVPixelBuffer* buffer, kits::objc::Object* texture);
    // The release callback: the oldest node goes, then its texture and buffer are released.
    static void ReleaseOldestTexture(TextureCache* cache);

    void* m_Cache;
    bool m_OrientationFlag;
    LiveTexture* m_LiveFront;
    LiveTexture* m_LiveBack;
    size_t m_LiveCount;
    alignas(64) ReadWriteSpinLock m_LiveTexturesLock;
    DeferredQueue m_Deferred;
    std::atomic<int32_t> m_Pending;
};

template<bool Metal>
class TextureCacheImp : public TextureCache
{
public:
    // Metal: a CoreVideo Metal cache on the device's MTLDevice. OpenGL ES: a CoreVideo cache on
    // the main display's EAGL context.
    TextureCacheImp();
    ~TextureCacheImp() override;
    intptr_t CreateTexture(CVPixelBuffer* buffer, size_t width, size_t height) override;
    void ReleaseLastTexture() override { ScheduleAfterGpu(&ReleaseOldestTexture); }
    void ScheduleAfterGpu(Callback callback) override;
    bool IsMetal() const override { return Metal; }

private:
    // The render-thread events and the completion of requests.
    friend struct TextureCacheEvents;
};
