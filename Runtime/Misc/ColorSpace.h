// The colour space the project renders in, as the player settings hold it.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"

enum ColorSpace : int32_t
{
    kUninitializedColorSpace = -1, // no player settings yet
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// The player settings' colour space, or -1 before the player settings exist.
int GetActiveColorSpace();
