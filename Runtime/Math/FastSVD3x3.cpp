#include "Runtime/Math/FastSVD3x3.h"
#include <xmmintrin.h>
#include <cmath>

namespace
{
constexpr int kJacobiSweeps = 6;
constexpr float kSingularLimit = 1e-6f;

struct M3
{
    float m[3][3]; // m[row][column]
};

M3 FromColumns(const Vector4f (&c)[3])
{
    M3 a;
    for (int j = 0; j < 3; ++j)
    {
        a.m[0][j] = c[j].x;
        a.m[1][j] = c[j].y;
        a.m[2][j] = c[j].z;
    }
    return a;
}

void ToColumns(const M3& a, Vector4f (&c)[3])
{
    for (int j = 0; j < 3; ++j)
        c[j] = Vector4f(a.m[0][j], a.m[1][j], a.m[2][j], 0.0f);
}

// One Jacobi rotation zeroing s[p][q] of the symmetric s, accumulated into v.
void Rotate(M3& s, M3& v, int p, int q)
{
    const float apq = s.m[p][q];
    if (apq == 0.0f)
        return;
    const float tau = (s.m[q][q] - s.m[p][p]) / (2.0f * apq);
    const float t = (tau >= 0.0f ? 1.0f : -1.0f) / (std::fabs(tau) + std::sqrt(1.0f + tau * tau));
    const float c = 1.0f / std::sqrt(1.0f + t * t);
    const float sn = t * c;
    for (int k = 0; k < 3; ++k)
    {
        const float skp = s.m[k][p];
        const float skq = s.m[k][q];
        s.m[k][p] = c * skp - sn * skq;
        s.m[k][q] = sn * skp + c * skq;
    }
    for (int k = 0; k < 3; ++k)
    {
        const float spk = s.m[p][k];
        const float sqk = s.m[q][k];
        s.m[p][k] = c * spk - sn * sqk;
        s.m[q][k] = sn * spk + c * sqk;
    }
    for (int k = 0; k < 3; ++k)
    {
        const float vkp = v.m[k][p];
        const float vkq = v.m[k][q];
        v.m[k][p] = c * vkp - sn * vkq;
        v.m[k][q] = sn * vkp + c * vkq;
    }
}

float Dot3Columns(const M3& a, int i, const M3& b, int j)
{
    return a.m[0][i] * b.m[0][j] + a.m[1][i] * b.m[1][j] + a.m[2][i] * b.m[2][j];
}
} // namespace

void FastSVD3x3(const Vector4f (&matrix)[3], Vector4f (&pseudoInverse)[3])
{
    const M3 a = FromColumns(matrix);
    // S = AᵀA, diagonalised by V.
    M3 s;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.m[i][j] = Dot3Columns(a, i, a, j);
    M3 v = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int sweep = 0; sweep < kJacobiSweeps; ++sweep)
    {
        Rotate(s, v, 0, 1);
        Rotate(s, v, 0, 2);
        Rotate(s, v, 1, 2);
    }
    // B = A·V, its columns ordered by length so that the QR step meets the largest first.
    M3 b;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b.m[i][j] = a.m[i][0] * v.m[0][j] + a.m[i][1] * v.m[1][j] + a.m[i][2] * v.m[2][j];
    int order[3] = {0, 1, 2};
    float length2[3] = {Dot3Columns(b, 0, b, 0), Dot3Columns(b, 1, b, 1), Dot3Columns(b, 2, b, 2)};
    for (int i = 0; i < 2; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (length2[order[j]] > length2[order[i]])
            {
                const int t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
    // Gram-Schmidt QR of the ordered columns: B = U·R, R nearly diagonal, σ_i = R_ii.
    M3 u = {};
    float sigma[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        const int j = order[k];
        float column[3] = {b.m[0][j], b.m[1][j], b.m[2][j]};
        for (int e = 0; e < k; ++e)
        {
            const float d = column[0] * u.m[0][e] + column[1] * u.m[1][e] + column[2] * u.m[2][e];
            for (int r = 0; r < 3; ++r)
                column[r] -= d * u.m[r][e];
        }
        const float length = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
        sigma[k] = length;
        const float inverse = length >= kSingularLimit ? 1.0f / length : 0.0f;
        for (int r = 0; r < 3; ++r)
            u.m[r][k] = column[r] * inverse;
    }
    // A⁺ = Σ v_j · u_kᵀ / σ_k over the kept singular values.
    M3 result = {};
    for (int k = 0; k < 3; ++k)
    {
        if (sigma[k] < kSingularLimit)
            continue;
        const int j = order[k];
        const float inverse = 1.0f / sigma[k];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                result.m[r][c] += v.m[r][j] * u.m[c][k] * inverse;
    }
    ToColumns(result, pseudoInverse);
}

void InvertMatrix3x3WithSVDFallback(const Vector4f (&matrix)[3], Vector4f (&inverse)[3])
{
    float squares = 0.0f;
    for (const Vector4f& c : matrix)
        squares += c.x * c.x + c.y * c.y + c.z * c.z;
    const float s = squares * 0.333333f;
    // Not (s >= 1e-30): NaN columns give zero as well.
    if (!(s >= 1e-30f))
    {
        for (Vector4f& c : inverse)
            c = Vector4f();
        return;
    }
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s))) * 1.0019569f;
    Vector3f a(matrix[0].x * r, matrix[0].y * r, matrix[0].z * r);
    Vector3f b(matrix[1].x * r, matrix[1].y * r, matrix[1].z * r);
    Vector3f c(matrix[2].x * r, matrix[2].y * r, matrix[2].z * r);
    const Vector3f bc = Cross(b, c);
    const float determinant = Dot(a, bc);
    if (std::fabs(determinant) > 1e-6f)
    {
        // The rows of the inverse are the cross products over the determinant.
        const Vector3f ca = Cross(c, a);
        const Vector3f ab = Cross(a, b);
        const float scale = r / determinant;
        inverse[0] = Vector4f(bc.x * scale, ca.x * scale, ab.x * scale, 0.0f);
        inverse[1] = Vector4f(bc.y * scale, ca.y * scale, ab.y * scale, 0.0f);
        inverse[2] = Vector4f(bc.z * scale, ca.z * scale, ab.z * scale, 0.0f);
        return;
    }
    const Vector4f normalised[3] = {Vector4f(a.x, a.y, a.z, 0.0f), Vector4f(b.x, b.y, b.z, 0.0f), Vector4f(c.x, c.y, c.z, 0.0f)};
    FastSVD3x3(normalised, inverse);
    for (Vector4f& column : inverse)
        column = Vector4f(column.x * r, column.y * r, column.z * r, 0.0f);
}

Vector3f GetMatrixAxisLengths(const Matrix4x4f& matrix)
{
    const Vector3f x(matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0));
    const Vector3f y(matrix.Get(0, 1), matrix.Get(1, 1), matrix.Get(2, 1));
    const Vector3f z(matrix.Get(0, 2), matrix.Get(1, 2), matrix.Get(2, 2));
    const float sign = Dot(x, Cross(y, z)) < 0.0f ? -1.0f : 1.0f;
    return Vector3f(sign * Magnitude(x), Magnitude(y), Magnitude(z));
}
