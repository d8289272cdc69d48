// Cube textures: a Texture2D whose CPU block holds six square faces in the order the device's cube
// upload takes them (+X, -X, +Y, -Y, +Z, -Z), each with its mip chain. Faces are power-of-two
// sized unless the device allows otherwise, and a cubemap is always sampled with clamp on all
// three axes once uploaded. m_SourceTextures (the 2D textures the faces were made from) is kept
// for the asset only.
//
// Main thread.
#pragma once
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    REGISTER_CLASS(Cubemap, Texture2D);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kFaceCount = 6;

    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    // Texture2D's fields, then the source textures as a vector of references.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TextureDimension GetDimension() const override { return kTexDimCUBE; }
    int32_t GetDepthOrSliceCount() const override { return kFaceCount; }
    // Six faces of width x width whatever the image count asks. False with "NPOT Cubemaps are
    // not supported" (a side not a power of two, without full support or with more than one
    // mip on restricted support) or "Cubemap faces must be square"; then as Texture2D's.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0, int32_t imageCount = 1, int32_t mipCount = -1,
        intptr_t nativeTexture = 0, int32_t nativeArgument = 0) override;
    // The six faces, all their mips, to the device as one cube texture (crunched data decompressed
    // first), then clamp on every axis; the CPU copy goes unless the cubemap is readable. A block
    // that is not six square faces is refused with its error and nothing is uploaded.
    void UploadTexture() override;
    // Every face's mips from its top level.
    void RebuildMipMap() override;
    // The faces streamed from the file as one image; crunched data is uploaded from the CPU.
    bool FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop) override;

    const dynamic_array<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

private:
    void ClampAllAxes();

    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Texture2D::Transfer(transfer);
    TRANSFER(m_SourceTextures);
    transfer.Align();
    transfer.Align();
}

// Decompresses crunched data (upload-flag bit 2; each face then one sixth of the result, bit 0
// cleared) and hands the faces to the device. False only when the decompression fails.
bool UploadCubemapData(TextureID texture, const uint8_t* data, uint64_t totalSize, uint64_t faceSize, int32_t width, int32_t height, int32_t mipCount,
    GraphicsFormat format, uint32_t uploadFlags, GfxDevice& device);

// A new, empty cubemap, made as CreateTexture2DFromCode makes a 2D texture. Never null.
Cubemap* CreateCubemapFromCode(int32_t loadMode, MemLabelId label);
