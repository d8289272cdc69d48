// The texture through which a finished frame is copied onto a display: it carries the source's
// native texture under its own texture ID, with the source's size and texel size.
#pragma once
#include "Runtime/Graphics/Texture.h"

class LowerResBlitTexture : public Texture
{
    REGISTER_CLASS(LowerResBlitTexture, Texture);

public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode);
    ~LowerResBlitTexture() override;

    // The native texture it carries belongs to the display: only its ID's entry goes.
    void CleanupBeforeDestroy() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    float GetTexelSizeX() const { return GetTexelSize().x; }
    float GetTexelSizeY() const { return GetTexelSize().y; }
    // Width and height with texel size (1/width, 1/height); flipY negates the vertical one.
    void SetSourceSize(int32_t width, int32_t height, bool flipY);

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

// A new blit texture with the hide flags given (run-time instance ID, memory label Texture).
LowerResBlitTexture* CreateLowerResBlitTexture(uint32_t hideFlags);
