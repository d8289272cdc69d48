#include "Runtime/Shaders/ShaderCompilerPlatform.h"

int32_t GetShaderCompilerPlatform(int32_t renderer)
{
    static const int32_t kPlatformOfRenderer[] = {21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 21, 11, 12, 21, 14, 15, 4, 21, 21, 18, 19, 20};
    constexpr int32_t kRendererCount = int32_t(sizeof(kPlatformOfRenderer) / sizeof(kPlatformOfRenderer[0]));
    return renderer >= 0 && renderer < kRendererCount ? kPlatformOfRenderer[renderer] : 21;
}
