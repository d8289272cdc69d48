#include "Runtime/GfxDevice/InstancingSupport.h"

namespace
{
InstancingCaps s_InstancingCaps;
}

const InstancingCaps& GetInstancingCaps()
{
    return s_InstancingCaps;
}

bool IsGPUInstancingSupported()
{
    return (s_InstancingCaps.flags & InstancingCaps::kSupported) != 0;
}

void SetInstancingKeywords(ShaderKeywordSet& keywords, int32_t mode)
{
    keywords.Set(kInstancingOnKeyword, mode == 1);
    keywords.Set(kProceduralInstancingOnKeyword, mode == 2);
}
