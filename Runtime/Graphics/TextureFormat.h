// Filling the texture binding record renderers and render loops keep per bound texture
// (TexEnvData, declared beside the shader side's texture binding) from a texture. The texture
// formats themselves, their sizes and their graphics formats are in
// Runtime/GfxDevice/GraphicsFormat.h, which the device layer shares.
#pragma once
#include <cstdint>
#include "Runtime/ShaderProperties/TextureBinding.h"

class Texture;

// direct: the texture's own ID and its device size, else its virtual ID and its data size. A
// null texture writes the zero ID alone.
void BuildTexEnvData(TexEnvData& out, const Texture* texture, bool direct);
