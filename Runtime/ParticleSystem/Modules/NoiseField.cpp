#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include <emmintrin.h>

#define KESTU_NOISE_PERMUTATION                                                                                         \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, \
        10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237,  \
        149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111,  \
        229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, \
        209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,    \
        52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182,  \
        189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22,  \
        39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210,  \
        144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84,   \
        204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, \
        66, 215, 61, 156, 180

const int32_t kNoisePermutation[512] = {KESTU_NOISE_PERMUTATION, KESTU_NOISE_PERMUTATION};
#undef KESTU_NOISE_PERMUTATION

namespace
{
using math::float4;

const float kG1[2] = {1.0f, -1.0f};
const float kS = 0.70710677f;
const float kG2[8][2] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}, {kS, kS}, {-kS, kS}, {kS, -kS}, {-kS, -kS}};
const float kG3[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

using math::Add;
using math::Lerp;
using math::Mul;
using math::Sub;

// A coordinate's lattice cell (0 to 255) and its place t in the cell.
struct Cell
{
    int32_t index[4];
    float4 t;
};

Cell Locate(float4 coordinate, float4 frequency)
{
    const float4 v = Mul(coordinate, frequency);
    // Defined for every input: out of range and NaN give 0x80000000, masked below.
    const __m128i truncated = _mm_cvttps_epi32(v);
    const float4 back = _mm_cvtepi32_ps(truncated);
    // One less where the truncation went up (negative fractions).
    const __m128i floor = _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(back, v)));
    Cell cell;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell.index), _mm_and_si128(floor, _mm_set1_epi32(255)));
    cell.t = Sub(v, _mm_cvtepi32_ps(floor));
    return cell;
}

inline float4 Fade(float4 t)
{
    // t^3 (t (6t - 15) + 10)
    const float4 inner = Add(Mul(t, Sub(Mul(t, math::Splat(6.0f)), math::Splat(15.0f))), math::Splat(10.0f));
    return Mul(Mul(Mul(t, t), t), inner);
}

inline float4 FadeDerivative(float4 t)
{
    // 30 t^2 (t^2 - 2t + 1)
    const float4 t2 = Mul(t, t);
    return Mul(Mul(math::Splat(30.0f), t2), Add(Sub(t2, Add(t, t)), math::Splat(1.0f)));
}

struct Gradient2
{
    float4 x, y;
};

template<class Pick>
float4 Gather(Pick pick)
{
    float lanes[4];
    for (int k = 0; k < 4; ++k)
        lanes[k] = pick(k);
    return _mm_loadu_ps(lanes);
}

const int32_t* const P = kNoisePermutation;
} // namespace

NoiseDerivatives NoiseDerivatives1D(float4 a, float4 frequency)
{
    const Cell cell = Locate(a, frequency);
    const float4 g0 = Gather([&](int k) { return kG1[P[cell.index[k]] & 1]; });
    const float4 g1 = Gather([&](int k) { return kG1[P[cell.index[k] + 1] & 1]; });
    const float4 t = cell.t;
    const float4 one = math::Splat(1.0f);
    // n(t) = g0 t + fade(t) ((t - 1) g1 - t g0)
    const float4 blend = Sub(Mul(Sub(t, one), g1), Mul(t, g0));
    const float4 slope = Add(Add(g0, Mul(FadeDerivative(t), blend)), Mul(Fade(t), Sub(g1, g0)));
    return {Mul(Mul(math::Splat(2.0f), frequency), slope), _mm_setzero_ps()};
}

NoiseDerivatives NoiseDerivatives2D(float4 a, float4 b, float4 frequency)
{
    const Cell cx = Locate(a, frequency);
    const Cell cy = Locate(b, frequency);
    Gradient2 g[4]; // 00, 10, 01, 11
    float lanes[4][2][4];
    for (int k = 0; k < 4; ++k)
    {
        const int32_t X = cx.index[k], Y = cy.index[k];
        const int32_t A = P[X], B = P[X + 1];
        const int32_t hashes[4] = {P[A + Y] & 7, P[B + Y] & 7, P[A + Y + 1] & 7, P[B + Y + 1] & 7};
        for (int corner = 0; corner < 4; ++corner)
        {
            lanes[corner][0][k] = kG2[hashes[corner]][0];
            lanes[corner][1][k] = kG2[hashes[corner]][1];
        }
    }
    for (int corner = 0; corner < 4; ++corner)
        g[corner] = {_mm_loadu_ps(lanes[corner][0]), _mm_loadu_ps(lanes[corner][1])};
    const float4 one = math::Splat(1.0f);
    const float4 tx = cx.t, ty = cy.t, tx1 = Sub(tx, one), ty1 = Sub(ty, one);
    const float4 q00 = Add(Mul(g[0].x, tx), Mul(g[0].y, ty));
    const float4 q10 = Add(Mul(g[1].x, tx1), Mul(g[1].y, ty));
    const float4 q01 = Add(Mul(g[2].x, tx), Mul(g[2].y, ty1));
    const float4 q11 = Add(Mul(g[3].x, tx1), Mul(g[3].y, ty1));
    const float4 u = Fade(tx), w = Fade(ty), uw = Mul(u, w);
    const float4 k = Add(Sub(Sub(q00, q10), q01), q11);
    const float4 dx = Add(Add(Add(Add(g[0].x, Mul(u, Sub(g[1].x, g[0].x))), Mul(w, Sub(g[2].x, g[0].x))),
                              Mul(uw, Add(Sub(Sub(g[0].x, g[1].x), g[2].x), g[3].x))),
        Mul(FadeDerivative(tx), Add(Sub(q10, q00), Mul(w, k))));
    const float4 dy = Add(Add(Add(Add(g[0].y, Mul(u, Sub(g[1].y, g[0].y))), Mul(w, Sub(g[2].y, g[0].y))),
                              Mul(uw, Add(Sub(Sub(g[0].y, g[1].y), g[2].y), g[3].y))),
        Mul(FadeDerivative(ty), Add(Sub(q01, q00), Mul(u, k))));
    const float4 scale = Mul(math::Splat(1.4142135f), frequency);
    return {Mul(dx, scale), Mul(dy, scale)};
}

NoiseDerivatives NoiseDerivatives3D(float4 a, float4 b, float4 c, float4 frequency)
{
    const Cell cx = Locate(a, frequency);
    const Cell cy = Locate(b, frequency);
    const Cell cz = Locate(c, frequency);
    // Corners in the order 000, 100, 010, 110, 001, 101, 011, 111 (x lowest bit).
    float lanes[8][3][4];
    for (int k = 0; k < 4; ++k)
    {
        const int32_t X = cx.index[k], Y = cy.index[k], Z = cz.index[k];
        const int32_t A = P[X] + Y, AA = P[A] + Z, AB = P[A + 1] + Z;
        const int32_t B = P[X + 1] + Y, BA = P[B] + Z, BB = P[B + 1] + Z;
        const int32_t hashes[8] = {P[AA], P[BA], P[AB], P[BB], P[AA + 1], P[BA + 1], P[AB + 1], P[BB + 1]};
        for (int corner = 0; corner < 8; ++corner)
            for (int axis = 0; axis < 3; ++axis)
                lanes[corner][axis][k] = kG3[hashes[corner] & 15][axis];
    }
    const float4 one = math::Splat(1.0f);
    const float4 t[3] = {cx.t, cy.t, cz.t};
    float4 value[8], gx[8], gy[8];
    for (int corner = 0; corner < 8; ++corner)
    {
        float4 dot = _mm_setzero_ps();
        for (int axis = 0; axis < 3; ++axis)
        {
            const float4 offset = (corner >> axis) & 1 ? Sub(t[axis], one) : t[axis];
            dot = Add(dot, Mul(_mm_loadu_ps(lanes[corner][axis]), offset));
        }
        value[corner] = dot;
        gx[corner] = _mm_loadu_ps(lanes[corner][0]);
        gy[corner] = _mm_loadu_ps(lanes[corner][1]);
    }
    const float4 u = Fade(t[0]), v = Fade(t[1]), w = Fade(t[2]);
    const float4 du = FadeDerivative(t[0]), dv = FadeDerivative(t[1]);
    // Along x, for each (y, z) edge e = y + 2z: the blend, its x and its y derivative.
    float4 edge[4], edgeX[4], edgeY[4];
    for (int e = 0; e < 4; ++e)
    {
        const int low = 2 * e, high = 2 * e + 1;
        edge[e] = Lerp(value[low], value[high], u);
        edgeX[e] = Add(Lerp(gx[low], gx[high], u), Mul(du, Sub(value[high], value[low])));
        edgeY[e] = Lerp(gy[low], gy[high], u);
    }
    // Along y, for z = 0 and 1; then along z.
    float4 faceX[2], faceY[2];
    for (int z = 0; z < 2; ++z)
    {
        const int low = 2 * z, high = 2 * z + 1;
        faceX[z] = Lerp(edgeX[low], edgeX[high], v);
        faceY[z] = Add(Lerp(edgeY[low], edgeY[high], v), Mul(dv, Sub(edge[high], edge[low])));
    }
    return {Mul(Lerp(faceX[0], faceX[1], w), frequency), Mul(Lerp(faceY[0], faceY[1], w), frequency)};
}

namespace
{
template<int kDimensions>
NoiseDerivatives Sample(const float4* point, float4 frequency)
{
    if constexpr (kDimensions == 1)
        return NoiseDerivatives1D(point[0], frequency);
    else if constexpr (kDimensions == 2)
        return NoiseDerivatives2D(point[0], point[1], frequency);
    else
        return NoiseDerivatives3D(point[0], point[1], point[2], frequency);
}
} // namespace

template<int kDimensions>
NoiseDerivatives FractalNoiseDerivatives(const float4* point, float4 frequency, int32_t octaves, float4 octaveScale, float4 octaveMultiplier)
{
    NoiseDerivatives sum = Sample<kDimensions>(point, frequency);
    float4 amplitude = math::Splat(1.0f);
    float4 total = amplitude;
    float4 f = frequency;
    for (int32_t octave = 1; octave < octaves; ++octave)
    {
        f = Mul(octaveScale, f);
        amplitude = Mul(amplitude, octaveMultiplier);
        total = Add(total, amplitude);
        const NoiseDerivatives layer = Sample<kDimensions>(point, f);
        sum.a = Add(sum.a, Mul(amplitude, layer.a));
        sum.b = Add(sum.b, Mul(amplitude, layer.b));
    }
    return {_mm_div_ps(sum.a, total), _mm_div_ps(sum.b, total)};
}
template NoiseDerivatives FractalNoiseDerivatives<1>(const float4*, float4, int32_t, float4, float4);
template NoiseDerivatives FractalNoiseDerivatives<2>(const float4*, float4, int32_t, float4, float4);
template NoiseDerivatives FractalNoiseDerivatives<3>(const float4*, float4, int32_t, float4, float4);
