// The configuration that shader-compiler extensions of native plugins fill: the keywords they
// handle (a 256-bit mask over the keyword indices) and two 32-bit masks. One instance, created on
// first use; nothing in the engine creates it, so the keyword test answers false.
#pragma once
#include <cstdint>
#include "Runtime/ShaderProperties/ShaderKeywords.h"

class IKestuShaderCompilerExtPluginConfigure
{
public:
    virtual ~IKestuShaderCompilerExtPluginConfigure() {}
    // The keyword's index in the shader keyword table, marked in the keyword mask; -1 (nothing
    // marked) for a null name.
    virtual int32_t ReserveKeyword(const char* name) = 0;
    virtual void OrFirstMask(uint32_t value) = 0;
    virtual void OrSecondMask(uint32_t value) = 0;
};

class KestuShaderCompilerExtPluginConfigure : public IKestuShaderCompilerExtPluginConfigure
{
public:
    int32_t ReserveKeyword(const char* name) override;
    void OrFirstMask(uint32_t value) override { m_FirstMask |= value; }
    void OrSecondMask(uint32_t value) override { m_SecondMask |= value; }

    const ShaderKeywordSet& GetKeywordMask() const { return m_KeywordMask; }
    uint32_t GetFirstMask() const { return m_FirstMask; }
    uint32_t GetSecondMask() const { return m_SecondMask; }

private:
    ShaderKeywordSet m_KeywordMask;
    uint32_t m_FirstMask = 0;
    uint32_t m_SecondMask = 0;
};

// The instance (label Shader), created on first call and freed at engine clean-up.
KestuShaderCompilerExtPluginConfigure& GetKestuShaderCompilerExtPluginConfigure();
// Frees it (engine clean-up); none exists until the next call above.
void DestroyKestuShaderCompilerExtPluginConfigure();

// Whether any keyword of the set is one an extension reserved; false while no configuration exists.
bool ShaderExtensionsSelectKeywords(const ShaderKeywordSet& keywords);
