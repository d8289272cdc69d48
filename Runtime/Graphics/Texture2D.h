// Two-dimensional textures: the object and its creation by code; it holds no pixels.
#pragma once
#include "Runtime/Graphics/Texture.h"

class Texture2D : public Texture
{
    REGISTER_CLASS(Texture2D, Texture);

public:
    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;
};

// The one way native code makes a new, empty texture at run time: constructed in memory of the
// label, given a new run-time instance ID, reset to its defaults and post-loaded with the mode.
// Running out of memory is fatal; never null.
Texture2D* CreateTexture2DFromCode(int32_t loadMode, MemLabelId label);
