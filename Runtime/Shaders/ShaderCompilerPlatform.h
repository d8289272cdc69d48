// Which shader compiler platform's programs a device renderer runs.
#pragma once
#include <cstdint>

// The compiler platform of renderer 0..23 (OpenGL ES 2 gives 5, OpenGL ES 3 gives 9, Metal 14);
// any other renderer gives 21, the platform no device here runs.
int32_t GetShaderCompilerPlatform(int32_t renderer);
