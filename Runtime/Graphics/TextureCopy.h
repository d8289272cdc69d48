// Copies between two existing textures on the GPU that keep the textures' CPU copies in step
// where both have them: whole textures, one element with its mips, one mip, or a rectangle; and
// the conversion that draws the source into a temporary render texture of the destination's
// format first. Each validates its arguments in a fixed order and logs the first problem (with
// the source's instance ID) before anything is copied. Main thread.
#pragma once
#include <cstdint>

class Texture;
class RenderTexture;

// The texture format of a 2D texture (cubemaps included) or a volume; -1 for anything else.
int32_t GetTextureFormatOfTexture(const Texture* texture);

bool ValidateCopyTextureObjects(Texture* source, Texture* destination);
bool ValidateCopyTextureElements(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement, int32_t destinationMip);

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTextureElement(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
bool CopyTextureMip(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement, int32_t destinationMip);
bool CopyTextureRegion(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, Texture* destination,
                       int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY);

// The source drawn into a pooled temporary of the destination's format and size; null (logged)
// for a format the device cannot render to or a source the build cannot draw. The caller
// releases the temporary.
RenderTexture* ConvertTextureIntoTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
bool ConvertTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
