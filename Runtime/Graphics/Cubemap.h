// Cube textures: a Texture2D of six square faces in the order +X, -X, +Y, -Y, +Z, -Z. So far
// the object, its creation by code and the upload of its CPU copy as a cube.
#pragma once
#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    REGISTER_CLASS(Cubemap, Texture2D);

public:
    static constexpr int32_t kFaceCount = 6;

    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    TextureDimension GetDimension() const override { return kTexDimCUBE; }
    // The six faces of the CPU copy, all their mips, to the device as one cube texture.
    void UploadTexture() override;
};

// A new, empty cubemap, made as CreateTexture2DFromCode makes a 2D texture. Never null.
Cubemap* CreateCubemapFromCode(int32_t loadMode, MemLabelId label);
