#include "Runtime/GfxDevice/InstancingSupport.h"
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
InstancingCaps s_InstancingCaps;

constexpr uint32_t kMaxInstancingConstantBufferBytes = 65536;

bool IsRendererIn(int32_t renderer, std::initializer_list<int32_t> set)
{
    return std::find(set.begin(), set.end(), renderer) != set.end();
}

void RegisterInstancingCapsUpdate(void*)
{
    GlobalCallbacks::Get().afterGraphicsCapsAdjusted.Register(&UpdateInstancingCaps);
}

void UnregisterInstancingCapsUpdate(void*)
{
    GlobalCallbacks::Get().afterGraphicsCapsAdjusted.Unregister(&UpdateInstancingCaps);
}

InitCleanupCallback s_InstancingCapsNode(&RegisterInstancingCapsUpdate, &UnregisterInstancingCapsUpdate, 0);
} // namespace

const InstancingCaps& GetInstancingCaps()
{
    return s_InstancingCaps;
}

void SetInstancingCaps(const InstancingCaps& caps)
{
    s_InstancingCaps = caps;
}

void UpdateInstancingCaps()
{
    InstancingCaps& out = s_InstancingCaps;
    out.flags = 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.SupportsInstancing())
        return;
    // Without a device nothing below names a renderer of the runtime-sized set.
    const int32_t renderer = IsGfxDeviceCreated() ? int32_t(GetGfxDevice()->GetRenderer()) : int32_t(kGfxRendererNull);
    out.flags = kInstancingSupported;
    out.maxConstantBufferBytes = std::min(caps.maxConstantBufferSize, kMaxInstancingConstantBufferBytes);
    if (out.maxConstantBufferBytes == 0 || renderer >= 24 || !IsRendererIn(renderer, {2, 11, 13, 14, 16, 17, 18, 21, 22, 23}))
        return;
    out.flags |= kInstancingRuntimeSizedArrays;
    if (renderer > 22)
        return;
    if (IsRendererIn(renderer, {16, 21, 22}))
    {
        out.flags |= kInstancingExactBufferSizes;
        return;
    }
    if (IsRendererIn(renderer, {11, 17}))
    {
        out.flags |= kInstancingRoundInstanceCounts;
        // -1 (no limit) reads as 0xFFFFFFFF.
        out.runtimeArrayBound = uint32_t(caps.gles.maxInstancesPerDraw);
    }
}

bool IsGPUInstancingSupported()
{
    return (s_InstancingCaps.flags & kInstancingSupported) != 0;
}

bool NeedsInstancingArraySizeVariants()
{
    const uint32_t both = kInstancingRuntimeSizedArrays | kInstancingRoundInstanceCounts;
    return (s_InstancingCaps.flags & both) == both;
}

void SetInstancingKeywords(ShaderKeywordSet& keywords, int32_t mode)
{
    keywords.Set(kInstancingOnKeyword, mode == kInstancingModeGPU);
    keywords.Set(kProceduralInstancingOnKeyword, mode == kInstancingModeProcedural);
}

const ShaderKeywordSet* ShaderKeywordSetNoOpHook(const ShaderKeywordSet* keywords)
{
    return keywords;
}

FastPropertyName GetBaseInstanceIDPropertyName()
{
    // Interned at first use: the name registry starts after static initialisation.
    static const FastPropertyName s_Name("kestu_BaseInstanceID");
    return s_Name;
}
