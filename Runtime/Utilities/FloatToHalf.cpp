#include "Runtime/Utilities/FloatToHalf.h"
#include "Runtime/Utilities/InitCleanup.h"

uint32_t FloatToHalfTable[256];

void InitializeFloatToHalfTable()
{
    for (int i = 0; i < 256; ++i)
    {
        const int e = i - 127;
        uint32_t base2;
        uint32_t shift;
        if (e <= -26)
        {
            base2 = 0; // rounds to zero
            shift = 24;
        }
        else if (e <= -15)
        {
            base2 = 0x400u >> (-15 - e); // subnormal half: the implicit one moves into the mantissa
            shift = uint32_t(-2 - e);
        }
        else if (e <= 15)
        {
            base2 = uint32_t(e + 15) << 11;
            shift = 12;
        }
        else if (e <= 127)
        {
            base2 = 0xF800; // overflow to infinity
            shift = 24;
        }
        else
        {
            base2 = 0xF800; // infinity and NaN keep their mantissa
            shift = 12;
        }
        FloatToHalfTable[i] = base2 | (shift << 16);
    }
}

namespace
{
void InitializeFloatToHalfTableCallback(void*) { InitializeFloatToHalfTable(); }

InitCleanupCallback s_FloatToHalfInit(InitializeFloatToHalfTableCallback, nullptr, 0);
}
