#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/ShaderProperties/PropertyNameRegistry.h"
#include "Runtime/Utilities/CRC32.h"

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    PropertyNameRegistry* registry = PropertyNameRegistry::Get();
    if (registry == nullptr)
    {
        PropertyNameRegistry::QueueUntilStartup(this, name);
        return;
    }
    index = registry->Intern(name);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return "<noninit>";
    const int32_t builtinIndex = int32_t(uint32_t(index) & 0x3FFFFFFFu);
    switch (uint32_t(index) >> 30)
    {
        case 1: return GetBuiltinVectorName(builtinIndex);
        case 2: return GetBuiltinMatrixName(builtinIndex);
        case 3: return GetBuiltinTextureName(builtinIndex);
        default: break;
    }
    PropertyNameRegistry* registry = PropertyNameRegistry::Get();
    const char* text = registry != nullptr ? registry->GetOrdinalName(index) : nullptr;
    return text != nullptr ? text : "<noninit>";
}

uint32_t ComputePropertyNameHash(const char* text)
{
    return CRC32OfText(text) & 0x0FFFFFFFu;
}

void FindPropertyNameByHash(FastPropertyName& out, uint32_t hash)
{
    PropertyNameRegistry* registry = PropertyNameRegistry::Get();
    out.index = registry != nullptr ? registry->FindByHash(hash) : -1;
}
