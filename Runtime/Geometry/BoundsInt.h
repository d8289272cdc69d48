// Integer box: minimum corner and size.
#pragma once
#include "Runtime/Math/VectorInt.h"

struct BoundsInt
{
    int3_storage m_Position;
    int3_storage m_Size;
};
