// Services next to the texture code: whole-image resampling through stb_image_resize, and the
// CPU image of one element of a readable texture.
#pragma once
#include <cstdint>
#include "Runtime/Graphics/Image.h"

class Texture;

// How stb_image_resize reads a format: channels, the alpha channel (-1: none) and the data type
// (0 8-bit, 1 16-bit, 3 float); channels -1 for a format it does not resample.
struct ResampleFormat
{
    int32_t channels;
    int32_t alphaChannel;
    int32_t dataType;
};
ResampleFormat GetResampleFormat(TextureFormat format);
// The stb filter of an axis: on a shrinking axis 1 (box) for the float and half formats, 5
// (Mitchell) for the rest; 3 (cubic B-spline) on a growing or equal one.
int32_t GetResampleFilter(TextureFormat format, int32_t sourceSize, int32_t destinationSize);

// Resamples the whole source into the whole destination of the same format: clamped edges,
// alpha not weighted (flag 1), sRGB decoding when asked; temporaries from TempAlloc. False, with
// nothing written, for views without data, different formats or a format not resampled this
// way.
bool ResampleImageStb(const ImageReference& source, const ImageReference& destination, bool sRGB);

// The CPU bytes of the element (image of a 2D texture or cube face; a volume's whole data) and
// the texture's format. A 2D texture's block is made its own first, so writes through the
// pointer reach no other texture. Null and -1 for no texture; a null pointer without CPU data or
// for an element the data does not hold.
void GetReadableImageData(Texture* texture, int32_t element, uint8_t*& data, int32_t& format);

class RenderTexture;
struct RenderTextureDesc;

// The eye targets of a stereo camera, taken from the temporary pool: one texture for both eyes,
// or one per eye when the descriptor binds both (bindingUsage 1).
class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    void Create(RenderTextureDesc desc);
    void ReleaseTemp();
    bool IsEmpty() const { return m_Left == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // Eye 1 is the right eye.
    RenderTexture* GetEyeTexture(int32_t eye) const { return eye == 1 && m_Right != nullptr ? m_Right : m_Left; }

private:
    RenderTexture* m_Left = nullptr;
    RenderTexture* m_Right = nullptr;
    bool m_Allocated = false;
};
