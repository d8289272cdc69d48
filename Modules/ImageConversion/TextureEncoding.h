// A readable Texture2D's CPU image (frame 0, mip 0) as the bytes of a PNG, JPEG, OpenEXR or TGA
// file, appended to an engine byte array. Engine images run bottom-up; every file here starts
// with the top row. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class Texture2D;
class ImageReference;

enum TextureEncodeFormat : int32_t
{
    kTextureEncodePNG = 0,
    kTextureEncodeJPG = 1,
    kTextureEncodeEXR = 2,
    kTextureEncodeTGA = 3,
};

// Bits of the options of EXR encoding.
enum EncodeEXRFlags : int32_t
{
    kEncodeEXRFloat32Output = 1,
    kEncodeEXRZipCompression = 2,
    kEncodeEXRRleCompression = 4,
    kEncodeEXRPizCompression = 8,
};

// Logs its refusals with the texture's instance ID. JPG: options is the quality (1 to 100);
// EXR: EncodeEXRFlags.
bool EncodeTextureImage(Texture2D& texture, dynamic_array<uint8_t>& output, int32_t format, int32_t options);

// True exactly when the writer succeeded and the output holds bytes.
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& output, int32_t options);
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& output, int32_t quality);
bool EncodeImageToEXR(const ImageReference& image, dynamic_array<uint8_t>& output, int32_t flags);
bool EncodeImageToTGA(const ImageReference& image, dynamic_array<uint8_t>& output, int32_t options);

// Grows the capacity to the larger of the need and 1.5 times the old capacity, then appends.
void AppendEncodedBytes(dynamic_array<uint8_t>& output, const void* bytes, size_t count);
