#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include <cmath>
#include <limits>

using namespace math;

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const float m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2);
    const float m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2);
    const float m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2);
    float det = m00 * m11 * m22;
    det += m01 * m12 * m20;
    det += m02 * m10 * m21;
    det -= m20 * m11 * m02;
    det -= m22 * m01 * m10;
    det -= m00 * m12 * m21;
    return det;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m;
    m.FromMatrix3x3f(*this);
    const bool success = InvertMatrix4x4Full(m, m);
    *this = Matrix3x3f(m);
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool success = Invert();
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
        {
            const float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return success;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& rhs)
{
    Matrix3x3f result;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            result.Get(r, c) = Get(r, 0) * rhs.Get(0, c) + Get(r, 1) * rhs.Get(1, c) + Get(r, 2) * rhs.Get(2, c);
    *this = result;
    return *this;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    const float length = Magnitude(forward);
    if (length < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f f = forward / length;
    const Vector3f right = Cross(up, f);
    const float rightLength = Magnitude(right);
    if (rightLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f r = right / rightLength;
    const Vector3f u = Cross(f, r);
    // Not NaN-safe as a plain '>' test: a NaN must fail as well.
    if (!(std::fabs(SqrMagnitude(u) - 1.0f) <= 1e-6f))
        return false;
    const Vector3f* columns[3] = { &r, &u, &f };
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            out.Get(row, c) = (*columns[c])[row];
    return true;
}

namespace
{
const float kGamma = 5.8284273f; // 3 + 2 sqrt(2)
const float kCosPi8 = 0.9238795f;
const float kSinPi8 = 0.3826834f;
const float kCosPi4 = 0.70710678f; // cos and sin of the fixed rotation's full angle

inline float ScalarRsqrt(float v) { return _mm_cvtss_f32(Rsqrt(_mm_set_ss(v))); }

// One Jacobi step on the pair (p, q) of the symmetric s, (p, q, k) cyclic: conjugates s by the
// approximate Givens rotation about axis k and accumulates it into the quaternion v (x, y, z, w).
template<int p, int q, int k>
inline void JacobiConjugation(float (&s)[3][3], float (&v)[4])
{
    float ch = 2.0f * (s[p][p] - s[q][q]);
    float sh = s[p][q];
    // When ch^2 + sh^2 underflows the refined reciprocal square root turns into NaN; the pair is
    // then as good as diagonal and takes the fixed rotation instead.
    const float norm2 = ch * ch + sh * sh;
    const bool small = kGamma * sh * sh < ch * ch && norm2 >= std::numeric_limits<float>::min();
    // Q = rotation by the full angle in the (p, q) plane: Q(p, p) = Q(q, q) = c, Q(q, p) = -Q(p, q) = sn.
    // c and sn come from one division, which keeps the reciprocal square root off the chain of
    // dependent steps; the half-angle pair for the quaternion is normalised beside it.
    const float inverseNorm2 = 1.0f / norm2;
    const float c = small ? (ch * ch - sh * sh) * inverseNorm2 : kCosPi4;
    const float sn = small ? 2.0f * ch * sh * inverseNorm2 : kCosPi4;
    const float w = ScalarRsqrt(norm2);
    ch = small ? w * ch : kCosPi8;
    sh = small ? w * sh : kSinPi8;
    const float spp = s[p][p], sqq = s[q][q], spq = s[p][q], spk = s[p][k], sqk = s[q][k];
    s[p][p] = c * c * spp + 2.0f * c * sn * spq + sn * sn * sqq;
    s[q][q] = sn * sn * spp - 2.0f * c * sn * spq + c * c * sqq;
    s[p][q] = s[q][p] = c * sn * (sqq - spp) + (c * c - sn * sn) * spq;
    s[p][k] = s[k][p] = c * spk + sn * sqk;
    s[q][k] = s[k][q] = c * sqk - sn * spk;

    // v = v x g with g = (sh on axis k, ch); p and q follow k cyclically.
    const float vk = v[k], vp = v[p], vq = v[q], vw = v[3];
    v[k] = ch * vk + sh * vw;
    v[p] = ch * vp + sh * vq;
    v[q] = ch * vq - sh * vp;
    v[3] = ch * vw - sh * vk;
}

// Columns i and j of b (row-major) and v swap when c holds, column j taking the negated column i,
// which keeps v a rotation.
inline void CondNegSwapColumns(bool c, int i, int j, float (&b)[3][3], float (&v)[3][3])
{
    for (int r = 0; r < 3; ++r)
    {
        const float bi = b[r][i], bj = b[r][j], vi = v[r][i], vj = v[r][j];
        b[r][i] = c ? bj : bi;
        b[r][j] = c ? -bi : bj;
        v[r][i] = c ? vj : vi;
        v[r][j] = c ? -vi : vj;
    }
}

inline void CondSwap(bool c, float& x, float& y)
{
    const float t = x;
    x = c ? y : x;
    y = c ? t : y;
}

// QR Givens rotation zeroing b(q, column) against b(p, column); accumulated into u.
inline void QRGivens(int p, int q, int column, float (&b)[3][3], float (&u)[3][3])
{
    const float kEpsilon = 1e-15f;
    const float a1 = b[p][column];
    const float a2 = b[q][column];
    const float rho = std::sqrt(a1 * a1 + a2 * a2);
    float sh = rho > kEpsilon ? a2 : 0.0f;
    float ch = std::fabs(a1) + std::fmax(rho, kEpsilon);
    CondSwap(a1 < 0.0f, sh, ch);
    const float w = ScalarRsqrt(ch * ch + sh * sh);
    ch *= w;
    sh *= w;
    const float c = ch * ch - sh * sh;
    const float sn = 2.0f * ch * sh;
    for (int i = 0; i < 3; ++i)
    {
        const float bp = b[p][i], bq = b[q][i];
        b[p][i] = c * bp + sn * bq;
        b[q][i] = c * bq - sn * bp;
        const float up = u[i][p], uq = u[i][q];
        u[i][p] = c * up + sn * uq;
        u[i][q] = c * uq - sn * up;
    }
}
} // namespace

float3x3 PseudoInverse3x3(const float3x3& input)
{
    // a[r][c]; lane 3 of the input is never read.
    float columns[3][4];
    Store(columns[0], input.c0);
    Store(columns[1], input.c1);
    Store(columns[2], input.c2);
    float a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = columns[c][r];

    // Eigen-analysis of the symmetric A^T A by quaternion Jacobi sweeps.
    float s[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            s[i][j] = s[j][i] = a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];
    float vq[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    for (int sweep = 0; sweep < 5; ++sweep)
    {
        JacobiConjugation<0, 1, 2>(s, vq);
        JacobiConjugation<1, 2, 0>(s, vq);
        JacobiConjugation<2, 0, 1>(s, vq);
    }
    const float4 vn = Load(vq);
    const float3x3 vm = QuatToMatrix(_mm_mul_ps(vn, Rsqrt(Dot4(vn, vn))));
    float v[3][3];
    Store(columns[0], vm.c0);
    Store(columns[1], vm.c1);
    Store(columns[2], vm.c2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            v[r][c] = columns[c][r];

    // B = A V with its columns sorted by decreasing length.
    float b[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            b[r][c] = a[r][0] * v[0][c] + a[r][1] * v[1][c] + a[r][2] * v[2][c];
    float rho[3];
    for (int c = 0; c < 3; ++c)
        rho[c] = b[0][c] * b[0][c] + b[1][c] * b[1][c] + b[2][c] * b[2][c];
    bool swap = rho[0] < rho[1];
    CondNegSwapColumns(swap, 0, 1, b, v);
    CondSwap(swap, rho[0], rho[1]);
    swap = rho[0] < rho[2];
    CondNegSwapColumns(swap, 0, 2, b, v);
    CondSwap(swap, rho[0], rho[2]);
    swap = rho[1] < rho[2];
    CondNegSwapColumns(swap, 1, 2, b, v);

    // B = U R; the diagonal of R holds the singular values.
    float u[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    QRGivens(0, 1, 0, b, u);
    QRGivens(0, 2, 0, b, u);
    QRGivens(1, 2, 1, b, u);

    const float4 sigma = Set(b[0][0], b[1][1], b[2][2], 1.0f);
    const float4 tiny = _mm_cmplt_ps(Abs(sigma), Splat(1e-6f));
    const float4 inverse = Select(Recip(sigma), Zero(), tiny);

    // V diag(sigma+) U^T: column j is the sum over i of V's column i times sigma+_i times U(j, i).
    const float4 v0 = _mm_mul_ps(Set(v[0][0], v[1][0], v[2][0], 0.0f), Broadcast<0>(inverse));
    const float4 v1 = _mm_mul_ps(Set(v[0][1], v[1][1], v[2][1], 0.0f), Broadcast<1>(inverse));
    const float4 v2 = _mm_mul_ps(Set(v[0][2], v[1][2], v[2][2], 0.0f), Broadcast<2>(inverse));
    float3x3 result;
    float4* out[3] = { &result.c0, &result.c1, &result.c2 };
    for (int j = 0; j < 3; ++j)
    {
        float4 col = _mm_mul_ps(v0, Splat(u[j][0]));
        col = _mm_add_ps(col, _mm_mul_ps(v1, Splat(u[j][1])));
        *out[j] = _mm_add_ps(col, _mm_mul_ps(v2, Splat(u[j][2])));
    }
    return result;
}
