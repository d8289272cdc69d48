#include "Runtime/ShaderProperties/StereoConstantBufferKeys.h"
#include "Runtime/ShaderProperties/PropertyNameRegistry.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
struct StereoConstantBufferName
{
    const char* name;
    uint32_t byteSize;
};

const StereoConstantBufferName kStereoConstantBufferNames[kStereoConstantBufferCount] = {
    {"KestuStereoGlobals", 1088},
    {"KestuStereoGlobals_LeftRight", 1088},
    {"KestuStereoEyeIndex", 16},
    {"KestuEyeIndex_Left", 16},
    {"KestuEyeIndex_Right", 16},
    {"KestuStereoEyeIndices", 32},
    {"KestuStereoEyeIndices_LeftRight", 32},
    {"KestuDrawCallInfo", 16},
};

// Zero until start-up.
uint64_t s_StereoConstantBufferKeys[kStereoConstantBufferCount];

void InitializeStereoConstantBufferKeys(void*)
{
    InitStereoConstantBufferKeys();
}

InitCleanupCallback s_StereoConstantBufferKeysNode(&InitializeStereoConstantBufferKeys, nullptr, 1);
} // namespace

uint64_t GetStereoConstantBufferKey(StereoConstantBuffer buffer)
{
    return buffer >= 0 && buffer < kStereoConstantBufferCount ? s_StereoConstantBufferKeys[buffer] : 0;
}

void InitStereoConstantBufferKeys()
{
    // The names can only be interned once the registry exists.
    if (PropertyNameRegistry::Get() == nullptr)
        return;
    for (int32_t i = 0; i < kStereoConstantBufferCount; ++i)
    {
        FastPropertyName name;
        name.Init(kStereoConstantBufferNames[i].name);
        s_StereoConstantBufferKeys[i] = MakeConstantBufferKey(name, kStereoConstantBufferNames[i].byteSize);
    }
}
