// Two-dimensional textures: the object, its size and format, and its creation by code. It
// holds no CPU pixels yet, so nothing of it reaches the device.
#pragma once
#include "Runtime/Graphics/Texture.h"

class Texture2D : public Texture
{
    REGISTER_CLASS(Texture2D, Texture);

public:
    // Texture flags of InitTexture: bit 0 asks for the full mip chain.
    static constexpr uint32_t kMipmapsRequested = 0x1;
    // The largest side.
    static constexpr int32_t kMaxSize = 16384;

    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetGLWidth() const override { return m_GLWidth; }
    int32_t GetGLHeight() const override { return m_GLHeight; }
    TextureDimension GetDimension() const override { return TextureDimension(m_TextureDimension); }
    bool IsReadable() const override { return m_IsReadable; }
    // Deletes the device texture when one was made.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // Without CPU pixels there is nothing to upload.
    void UploadToGfxDevice() override;

    // -1 until initialised.
    TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    uint32_t GetTextureFlags() const { return m_TextureFlags; }
    // The texture's layout: size, format, flags (kMipmapsRequested ...), images and mips (-1: one,
    // or the full chain with kMipmapsRequested; more than the chain holds gives one). False, with
    // "Texture has out of range width / height" or "Invalid texture format (%d) for Texture2D",
    // leaving the texture as it was.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount);

private:
    int32_t m_TextureDimension;
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_TextureFormat;
    int32_t m_ImageCount;
    int32_t m_GLWidth;
    int32_t m_GLHeight;
    uint32_t m_TextureFlags;
    bool m_IsReadable;
};

// The one way native code makes a new, empty texture at run time: constructed in memory of the
// label, given a new run-time instance ID, reset to its defaults and post-loaded with the mode.
// Running out of memory is fatal; never null.
Texture2D* CreateTexture2DFromCode(int32_t loadMode, MemLabelId label);
