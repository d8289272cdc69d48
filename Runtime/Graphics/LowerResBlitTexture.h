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

    int32_t GetDataWidth() const { return m_Width; }
    int32_t GetDataHeight() const { return m_Height; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    // The texture ID, allocated on first use.
    uint32_t GetTextureID();
    // Width and height with texel size (1/width, 1/height); flipY negates the vertical one.
    void SetSourceSize(int32_t width, int32_t height, bool flipY);

private:
    uint32_t m_TextureID = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    float m_TexelSizeX = 0.0f;
    float m_TexelSizeY = 0.0f;
};

// A new blit texture with the hide flags given (run-time instance ID, memory label Texture).
LowerResBlitTexture* CreateLowerResBlitTexture(uint32_t hideFlags);
