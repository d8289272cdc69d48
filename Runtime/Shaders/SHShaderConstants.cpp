#include "Runtime/Shaders/SHShaderConstants.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
// The built-in vector names in the order of the constants.
const char* const kSHVectorNames[SHShaderConstants::kCount] = {
    "kestu_SHAr", "kestu_SHAg", "kestu_SHAb", "kestu_SHBr", "kestu_SHBg", "kestu_SHBb", "kestu_SHC"};

// Interned at start-up, so the per-draw lookup compares ids only; forgotten with the name table.
FastPropertyName s_SHVectorNames[SHShaderConstants::kCount];

void InitializeSHVectorNames(void*)
{
    for (int i = 0; i < SHShaderConstants::kCount; ++i)
        s_SHVectorNames[i].Init(kSHVectorNames[i]);
}

void CleanupSHVectorNames(void*)
{
    for (FastPropertyName& name : s_SHVectorNames)
        name = FastPropertyName();
}

InitCleanupCallback s_SHVectorNamesNode(&InitializeSHVectorNames, &CleanupSHVectorNames);
} // namespace

SHShaderConstants GetSHShaderConstantsFromSheet(const ShaderPropertySheet* sheet)
{
    SHShaderConstants constants = kDefaultSHShaderConstants;
    if (sheet == nullptr)
        return constants;
    for (int i = sheet->GetKindBegin(kShaderPropertyVector); i < sheet->GetKindBegin(kShaderPropertyMatrix); ++i)
    {
        const FastPropertyName name = sheet->GetName(i);
        if (!name.IsValid())
            continue;
        for (int k = 0; k < SHShaderConstants::kCount; ++k)
        {
            if (name == s_SHVectorNames[k])
            {
                constants.vectors[k] = sheet->GetVector(i);
                break;
            }
        }
    }
    return constants;
}
