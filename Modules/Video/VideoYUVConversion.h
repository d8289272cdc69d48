// The CPU path from planar YUV 4:2:0 pictures to packed RGBA: fixed-point BT.601 (video range),
// one chroma sample per 2 x 2 block of pixels. Strides may be negative (bottom-up pictures).
#pragma once
#include <cstdint>

struct VideoYUVConversion
{
    // The top-left sample of each plane.
    const uint8_t* planeY = nullptr;
    const uint8_t* planeU = nullptr;
    const uint8_t* planeV = nullptr;
    const uint8_t* planeA = nullptr;
    // width x height pixels of 4 bytes (R, G, B, A), rows destinationStride bytes apart.
    uint8_t* destination = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t destinationStride = 0;
    int32_t strideY = 0;
    int32_t strideU = 0;
    int32_t strideV = 0;
    int32_t strideA = 0;
    // Without alpha every pixel gets 255. With alpha and no separate plane the alpha is the luma
    // width columns to the right (the picture carries its alpha in its right half).
    bool hasAlpha = false;
    bool separateAlphaPlane = false;
};

void ConvertYUVToRGBA(const VideoYUVConversion& conversion);
