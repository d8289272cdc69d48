// What instanced drawing may do on the current device: the capability flags and the two limits
// derived from the graphics capabilities, the keywords that pick instanced program variants,
// and the per-draw base-instance property. The record is recomputed whenever the capabilities
// of a newly made device are finished (the caps-adjusted callbacks); afterwards every thread
// reads it without locks.
#pragma once
#include <cstdint>
#include "Runtime/ShaderProperties/FastPropertyName.h"

struct ShaderKeywordSet;

enum InstancingCapsFlags : uint32_t
{
    kInstancingSupported = 1u << 0,
    // Arrays declared with the placeholder length 2 may be bound with a length chosen per draw.
    kInstancingRuntimeSizedArrays = 1u << 1,
    // Runtime-sized batch counts round up to multiples of 32, capped by the runtime array bound.
    kInstancingRoundInstanceCounts = 1u << 2,
    // Runtime-sized buffers are bound with exactly the bytes a batch needs, not 2048-byte steps.
    kInstancingExactBufferSizes = 1u << 3,
};

struct InstancingCaps
{
    uint32_t flags = 0;
    // The largest constant buffer a layout may fill: the caps' maximum, capped at 65536.
    uint32_t maxConstantBufferBytes = 0;
    // The most instances a runtime-sized layout may hold; 0xFFFFFFFF for no bound.
    uint32_t runtimeArrayBound = 0xFFFFFFFFu;
};

// The instancing keywords' built-in indices in the shader keyword set.
constexpr int32_t kInstancingOnKeyword = 25;
constexpr int32_t kProceduralInstancingOnKeyword = 26;

// How a pass is drawn, for SetInstancingKeywords.
enum InstancingMode : int32_t
{
    kInstancingModeNone = 0,
    kInstancingModeGPU = 1,
    kInstancingModeProcedural = 2,
};

const InstancingCaps& GetInstancingCaps();
// Puts back a record saved earlier (tests that change the device).
void SetInstancingCaps(const InstancingCaps& caps);
// Recomputes the record from the graphics capabilities and the main-thread device's renderer.
void UpdateInstancingCaps();

bool IsGPUInstancingSupported();
// One program variant per bound array length: shader warm-up draws every multiple of 32.
bool NeedsInstancingArraySizeVariants();
// Mode 1 turns INSTANCING_ON on, mode 2 PROCEDURAL_INSTANCING_ON; each clears the other, and any
// other mode clears both. No other keyword changes.
void SetInstancingKeywords(ShaderKeywordSet& keywords, int32_t mode);
// Called on a pass's keyword set before the per-draw keywords are merged; leaves it as it is.
const ShaderKeywordSet* ShaderKeywordSetNoOpHook(const ShaderKeywordSet* keywords);

// "kestu_BaseInstanceID": the first instance's position in the arrays filled for a draw.
FastPropertyName GetBaseInstanceIDPropertyName();
