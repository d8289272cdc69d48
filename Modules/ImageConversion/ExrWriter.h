// A single-part scan-line OpenEXR file (version 2) in memory, from planar channel data: the
// standard attribute set, the channel list, the line offset table and chunks without
// compression or with RLE, ZIPS, ZIP or PIZ, as the published file format lays them out.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

enum ExrPixelType : int32_t
{
    kExrPixelUInt = 0,
    kExrPixelHalf = 1,
    kExrPixelFloat = 2,
};

enum ExrCompression : int32_t
{
    kExrNoCompression = 0,
    kExrRleCompression = 1,
    kExrZipsCompression = 2,
    kExrZipCompression = 3,
    kExrPizCompression = 4,
    kExrZfpCompression = 128, // refused
};

struct ExrChannelDesc
{
    char name[256];
    // Written as constants (sampling 1, not linear); the types come from the header's arrays.
    int32_t pixelType;
    int32_t xSampling;
    int32_t ySampling;
    uint8_t linear;
};

struct ExrAttributeDesc
{
    char name[256];
    char type[256];
    const void* value;
    int32_t size;
};

struct ExrImageDesc
{
    // One per channel: width x height samples of the channel's input type, top line first.
    const void* const* planes;
    int32_t width;
    int32_t height;
};

struct ExrHeaderDesc
{
    // In the file's order (sorted by name).
    int32_t channelCount;
    const ExrChannelDesc* channels;
    const int32_t* inputPixelTypes;
    const int32_t* requestedPixelTypes;
    int32_t compression;
    int32_t customAttributeCount;
    const ExrAttributeDesc* customAttributes;
};

// The file's bytes appended to file; 0 with a constant text in *error (when given) on failure:
// "Invalid argument." or "ZFP compression is not supported in this build.". Logs nothing.
uint64_t WriteExrToMemory(const ExrImageDesc* image, const ExrHeaderDesc* header, dynamic_array<uint8_t>* file, const char** error);

// The half nearest to the float, ties away from zero; NaN 0x7E00, past the range infinity.
uint16_t FloatToExrHalf(float value);
// Scan lines per chunk of the compression (0 for an unknown code).
int32_t GetExrLinesPerChunk(int32_t compression);
