// Render textures: textures the device draws into. So far what the cameras need of them: the
// size, the colour and depth surfaces made on first use, their release, and the cameras' side of
// a release; and the choice of the active render target (the back buffer for no texture).
#pragma once
#include <cstdint>
#include "Runtime/Graphics/Texture.h"

struct RenderSurfaceBase;

class RenderTexture : public Texture
{
    REGISTER_CLASS(RenderTexture, Texture);

public:
    enum SetActiveFlags : uint32_t
    {
        kFlagNone = 0,
        // Keeps the caller's viewport instead of covering the new target.
        kFlagDontSetViewport = 0x1,
    };
    // Creation flags.
    static constexpr uint32_t kFlagMipMap = 0x1;
    static constexpr uint32_t kFlagDynamicallyScalable = 0x400;

    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    // Start-up makes the back buffer active through SetActive: the class installs that step.
    static void InitializeClass();
    static void CleanupClass();
    ~RenderTexture() override;

    // Releases the surfaces; then the cameras that draw into the texture are told.
    void CleanupBeforeDestroy() override;

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    // The device holds its surfaces, which Release and Create take care of.
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    // Only before the surfaces exist; false (with an error) after.
    bool SetWidth(int32_t width);
    bool SetHeight(int32_t height);
    uint32_t GetCreationFlags() const { return m_Flags; }
    void SetCreationFlags(uint32_t flags) { m_Flags = flags; }

    // Makes the colour and depth surfaces on the device; true when they exist. False without a
    // device or when the device refuses.
    bool Create();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    // Destroys the surfaces, telling the cameras about each first. The active texture warns and
    // leaves the back buffer active.
    void Release();
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    // The scalable flag, on a device with dynamic resolution.
    bool IsDynamicallyScalable() const;

    // The cameras' side of a release (the camera module installs them; null for none): a surface
    // about to be destroyed, and a texture being destroyed.
    typedef void (*SurfaceReleasedCallback)(RenderTexture& texture, RenderSurfaceBase* surface);
    typedef void (*DestroyedCallback)(RenderTexture& texture);
    static void SetCameraCallbacks(SurfaceReleasedCallback surfaceReleased, DestroyedCallback destroyed);

    // Makes the texture's surfaces the device's render targets, creating them when needed; null
    // makes the back buffer active. The mip level (kept within the texture's mips), cube face
    // (-1 none) and depth slice select the texture's part; the viewport covers the target unless
    // kFlagDontSetViewport. A texture that cannot be created leaves the back buffer active (logged
    // once per texture). False when there is no device.
    static bool SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t face = -1, int32_t depthSlice = 0, uint32_t flags = kFlagNone);
    // Releases the surfaces of every created render texture (a lost context: the device's
    // storage is gone); each is created again at its next use.
    static void ReleaseAllRenderTextures();
    // The texture made active last (null for the back buffer); index is the colour target.
    static RenderTexture* GetActive(int32_t index = 0);

private:
    int32_t m_Width;
    int32_t m_Height;
    uint32_t m_Flags;
    RenderSurfaceBase* m_ColorSurface;
    RenderSurfaceBase* m_DepthSurface;
    bool m_CreateFailureLogged;
};
