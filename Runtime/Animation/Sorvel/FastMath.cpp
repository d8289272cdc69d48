#include "Runtime/Animation/Sorvel/FastMath.h"

namespace sorvel
{
float4 EulerSignTable[12];

void InitEulerSignTable()
{
    static const float kSigns[12][4] = {
        {1, 1, 1, 1}, {-1, 1, -1, 1},
        {1, 1, 1, 1}, {1, 1, -1, -1},
        {1, -1, 1, 1}, {-1, 1, 1, 1},
        {1, 1, 1, 1}, {-1, 1, 1, -1},
        {1, -1, 1, 1}, {1, 1, -1, 1},
        {1, -1, 1, 1}, {1, 1, 1, -1},
    };
    for (int i = 0; i < 12; ++i)
        EulerSignTable[i] = float4{kSigns[i][0], kSigns[i][1], kSigns[i][2], kSigns[i][3]};
}

namespace
{
struct EulerSignTableFill
{
    EulerSignTableFill() { InitEulerSignTable(); }
};
const EulerSignTableFill s_EulerSignTableFill;
} // namespace

float4 EulerToQuaternion(float x, float y, float z, int32_t order)
{
    if (order < 0 || order > 5)
        order = 0;
    float sx, cx, sy, cy, sz, cz;
    FastSinCos(x * 0.5f, sx, cx);
    FastSinCos(y * 0.5f, sy, cy);
    FastSinCos(z * 0.5f, sz, cz);
    const float4& r0 = EulerSignTable[2 * order];
    const float4& r1 = EulerSignTable[2 * order + 1];
    return float4{r0.x * sx * cy * cz + r1.x * cx * sy * sz, r0.y * sx * cy * sz + r1.y * cx * sy * cz,
        r0.z * cx * cy * sz + r1.z * sx * sy * cz, r0.w * cx * cy * cz + r1.w * sx * sy * sz};
}
} // namespace sorvel
