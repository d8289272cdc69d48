// The CoreVideo texture cache of the graphics interface in use, through which the AVFoundation
// playback turns decoded pixel buffers into native textures: TextureCacheImp<true> serves the
// Metal device, TextureCacheImp<false> the OpenGL ES device. Made by CreateTextureCache and
// deleted by DeleteTextureCacheJob (PlatformVideoHelpers.h). Main thread.
#pragma once

class alignas(64) TextureCache
{
public:
    virtual ~TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Whether pictures arrive upside down: never, in both caches.
    virtual bool GetOrientationFlag() const { return m_OrientationFlag; }
    virtual bool IsMetal() const = 0;
    // The CoreVideo cache; null when it could not be made.
    void* GetCoreVideoCache() const { return m_Cache; }

protected:
    TextureCache() = default;

    void* m_Cache = nullptr;
    bool m_OrientationFlag = false;
};

template<bool Metal>
class TextureCacheImp : public TextureCache
{
public:
    // Metal: a CoreVideo Metal cache on the device's MTLDevice. OpenGL ES: a CoreVideo cache on
    // the main display's EAGL context.
    TextureCacheImp();
    ~TextureCacheImp() override;
    bool IsMetal() const override { return Metal; }
};
