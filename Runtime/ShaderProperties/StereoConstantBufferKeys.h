// The built-in constant buffers of single-pass stereo and instanced draws, whose names and sizes
// the shader loader, the device's constant-buffer binding and the stereo support must agree on.
// A constant-buffer key is the buffer's property name in the low 32 bits and its byte size in the
// high 32 bits: a buffer of the right name but another size does not match.
#pragma once
#include <cstdint>
#include "Runtime/ShaderProperties/FastPropertyName.h"

inline uint64_t MakeConstantBufferKey(FastPropertyName name, uint32_t byteSize)
{
    return uint64_t(uint32_t(name.index)) | uint64_t(byteSize) << 32;
}

enum StereoConstantBuffer : int32_t
{
    kStereoGlobals = 0,           // "KestuStereoGlobals", 1088 bytes
    kStereoGlobalsLeftRight,      // "KestuStereoGlobals_LeftRight", 1088
    kStereoEyeIndex,              // "KestuStereoEyeIndex", 16
    kStereoEyeIndexLeft,          // "KestuEyeIndex_Left", 16
    kStereoEyeIndexRight,         // "KestuEyeIndex_Right", 16
    kStereoEyeIndices,            // "KestuStereoEyeIndices", 32
    kStereoEyeIndicesLeftRight,   // "KestuStereoEyeIndices_LeftRight", 32
    kStereoDrawCallInfo,          // "KestuDrawCallInfo", 16
    kStereoConstantBufferCount
};

// The key of one of the eight buffers: 0 (matching no real buffer) until the start-up callback
// (order 1, after the property names exist) has interned the names. Read-only afterwards.
uint64_t GetStereoConstantBufferKey(StereoConstantBuffer buffer);
void InitStereoConstantBufferKeys();
