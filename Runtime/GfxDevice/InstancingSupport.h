// What the current device allows of GPU instancing, and the two keywords that select a pass's
// instanced program variants. The capability record is process-wide: written while a device is
// created, read without locks by everything that prepares draws. Until a device states its
// instancing capabilities the flags are 0, so nothing is drawn instanced.
#pragma once
#include <cstdint>
#include "Runtime/Shaders/ShaderKeywords.h"

struct InstancingCaps
{
    // Bit 0 supported, bit 1 runtime-sized arrays, bit 2 rounded instance counts, bit 3 exact
    // buffer sizes.
    static constexpr uint32_t kSupported = 1;

    uint32_t flags = 0;
    uint32_t maxConstantBufferBytes = 0;
    uint32_t runtimeArrayBound = 0xFFFFFFFFu;
};

const InstancingCaps& GetInstancingCaps();

// Flag bit 0 of the capabilities.
bool IsGPUInstancingSupported();

// The built-in keyword indices of the two instanced variants.
constexpr ShaderKeyword kInstancingOnKeyword = 25;
constexpr ShaderKeyword kProceduralInstancingOnKeyword = 26;

// Mode 1 sets INSTANCING_ON and clears PROCEDURAL_INSTANCING_ON, mode 2 the reverse, any other
// mode clears both; no other keyword changes.
void SetInstancingKeywords(ShaderKeywordSet& keywords, int32_t mode);
