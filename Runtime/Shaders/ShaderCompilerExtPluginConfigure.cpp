#include "Runtime/Shaders/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_ShaderCompilerExtConfigure(MemLabelIdentifier::Shader);

void ShaderCompilerExtConfigureDestroy(void*) { DestroyKestuShaderCompilerExtPluginConfigure(); }
InitCleanupCallback s_ShaderCompilerExtConfigureNode(nullptr, &ShaderCompilerExtConfigureDestroy, 0);
}

void DestroyKestuShaderCompilerExtPluginConfigure()
{
    s_ShaderCompilerExtConfigure.Destroy<KestuShaderCompilerExtPluginConfigure>();
}

int32_t KestuShaderCompilerExtPluginConfigure::ReserveKeyword(const char* name)
{
    if (name == nullptr)
        return -1;
    const ShaderKeyword keyword = GetOrCreateShaderKeyword(name, kShaderKeywordTypeKeep);
    m_KeywordMask.Enable(keyword);
    return keyword;
}

KestuShaderCompilerExtPluginConfigure& GetKestuShaderCompilerExtPluginConfigure()
{
    return *s_ShaderCompilerExtConfigure.Create<KestuShaderCompilerExtPluginConfigure>();
}

bool ShaderExtensionsSelectKeywords(const ShaderKeywordSet& keywords)
{
    const KestuShaderCompilerExtPluginConfigure* configure = s_ShaderCompilerExtConfigure.Get<KestuShaderCompilerExtPluginConfigure>();
    if (configure == nullptr)
        return false;
    const ShaderKeywordSet& mask = configure->GetKeywordMask();
    return ((keywords.words[0] & mask.words[0]) | (keywords.words[1] & mask.words[1]) | (keywords.words[2] & mask.words[2]) |
               (keywords.words[3] & mask.words[3])) != 0;
}
