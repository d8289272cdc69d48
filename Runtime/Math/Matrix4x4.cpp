#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SimdMath.h"
#include <cmath>
#include <cstring>

using namespace math;

namespace
{
// Column j of lhs x rhs: lhs column k times rhs element (k, j), accumulated k = 0..3.
inline float4 MultiplyColumn(float4 l0, float4 l1, float4 l2, float4 l3, float4 r)
{
    float4 o = _mm_mul_ps(l0, Broadcast<0>(r));
    o = _mm_add_ps(o, _mm_mul_ps(l1, Broadcast<1>(r)));
    o = _mm_add_ps(o, _mm_mul_ps(l2, Broadcast<2>(r)));
    return _mm_add_ps(o, _mm_mul_ps(l3, Broadcast<3>(r)));
}

// Reads both inputs completely before writing, so out may alias either.
inline void Multiply4x4(const float* lhs, const float* rhs, float* out)
{
    const float4 l0 = Load(lhs), l1 = Load(lhs + 4), l2 = Load(lhs + 8), l3 = Load(lhs + 12);
    const float4 r0 = Load(rhs), r1 = Load(rhs + 4), r2 = Load(rhs + 8), r3 = Load(rhs + 12);
    const float4 o0 = MultiplyColumn(l0, l1, l2, l3, r0);
    const float4 o1 = MultiplyColumn(l0, l1, l2, l3, r1);
    const float4 o2 = MultiplyColumn(l0, l1, l2, l3, r2);
    const float4 o3 = MultiplyColumn(l0, l1, l2, l3, r3);
    Store(out, o0);
    Store(out + 4, o1);
    Store(out + 8, o2);
    Store(out + 12, o3);
}

// The 24 permutations of (0, 1, 2, 3) with their signs, for the determinant expansion.
struct PermutationTable
{
    int column[24][4];
    int sign[24];
};

constexpr PermutationTable MakePermutationTable()
{
    PermutationTable t{};
    int n = 0;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < 4; ++d)
                {
                    if (a == b || a == c || a == d || b == c || b == d || c == d)
                        continue;
                    const int p[4] = { a, b, c, d };
                    int inversions = 0;
                    for (int i = 0; i < 4; ++i)
                        for (int j = i + 1; j < 4; ++j)
                            inversions += p[i] > p[j] ? 1 : 0;
                    for (int i = 0; i < 4; ++i)
                        t.column[n][i] = p[i];
                    t.sign[n] = (inversions & 1) ? -1 : 1;
                    ++n;
                }
    return t;
}

constexpr PermutationTable kPermutations = MakePermutationTable();

inline void SetZero(Matrix4x4f& m)
{
    for (float& f : m.m_Data)
        f = 0.0f;
}
} // namespace

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3f(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    Get(0, 3) = 0.0f;
    Get(1, 3) = 0.0f;
    Get(2, 3) = 0.0f;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    return SetAxesAndPosition(Vector3f::Zero, xAxis, yAxis, zAxis);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    const Vector3f* rows[3] = { &row0, &row1, &row2 };
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
        Get(r, 3) = 0.0f;
    }
    Get(3, 0) = 0.0f;
    Get(3, 1) = 0.0f;
    Get(3, 2) = 0.0f;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxesAndPosition(const Vector3f& position, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    const Vector3f* columns[4] = { &xAxis, &yAxis, &zAxis, &position };
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (*columns[c])[r];
        Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    *this = identity;
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    *this = identity;
    Get(0, 3) = translation.x;
    Get(1, 3) = translation.y;
    Get(2, 3) = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix(rotation, *this);
    Get(0, 3) = position.x;
    Get(1, 3) = position.y;
    Get(2, 3) = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= scale[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix(Conjugate(rotation), *this);
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar)
{
    const float kPi = 3.1415927f;
    const float halfAngle = fovyDegrees * 0.5f / 360.0f * 2.0f * kPi;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotanHalfFovy, float zNear, float zFar)
{
    for (float& f : m_Data)
        f = 0.0f;
    const float depth = zNear - zFar;
    Get(0, 0) = cotanHalfFovy;
    Get(1, 1) = cotanHalfFovy;
    Get(2, 2) = (zNear + zFar) / depth;
    Get(2, 3) = 2.0f * zNear * zFar / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    for (float& f : m_Data)
        f = 0.0f;
    Get(0, 0) = 2.0f / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

void Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    const bool orthographic = Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f;
    if (orthographic)
    {
        Get(2, 2) = -2.0f / (zFar - zNear);
        Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    }
    else
    {
        Get(2, 2) = -(zNear + zFar) / (zFar - zNear);
        Get(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    }
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= scale[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& rhs)
{
    Multiply4x4(m_Data, rhs.m_Data, m_Data);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    TransposeMatrix4x4f(*this, *this);
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    double sum = 0.0;
    for (int p = 0; p < 24; ++p)
    {
        const int* c = kPermutations.column[p];
        const double product = static_cast<double>(Get(0, c[0])) * static_cast<double>(Get(1, c[1]))
            * static_cast<double>(Get(2, c[2])) * static_cast<double>(Get(3, c[3]));
        sum += kPermutations.sign[p] * product;
    }
    return static_cast<float>(sum);
}

void CopyMatrix4x4f(const Matrix4x4f& source, Matrix4x4f& destination)
{
    const float4 c0 = Load(source.m_Data), c1 = Load(source.m_Data + 4), c2 = Load(source.m_Data + 8), c3 = Load(source.m_Data + 12);
    Store(destination.m_Data, c0);
    Store(destination.m_Data + 4, c1);
    Store(destination.m_Data + 8, c2);
    Store(destination.m_Data + 12, c3);
}

void TransposeMatrix4x4f(const Matrix4x4f& source, Matrix4x4f& destination)
{
    float4 c0 = Load(source.m_Data), c1 = Load(source.m_Data + 4), c2 = Load(source.m_Data + 8), c3 = Load(source.m_Data + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    Store(destination.m_Data, c0);
    Store(destination.m_Data + 4, c1);
    Store(destination.m_Data + 8, c2);
    Store(destination.m_Data + 12, c3);
}

void MultiplyMatrices4x4f(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    Multiply4x4(lhs.m_Data, rhs.m_Data, out.m_Data);
}

void MultiplyMatrices3x4f(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c);
        out.Get(3, c) = 0.0f;
    }
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = lhs.Get(r, 0) * rhs.Get(0, 3) + lhs.Get(r, 1) * rhs.Get(1, 3) + lhs.Get(r, 2) * rhs.Get(2, 3) + lhs.Get(r, 3);
    out.Get(3, 3) = 1.0f;
}

void MultiplyMatrixArrays4x4f(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Multiply4x4(a[i].m_Data, b[i].m_Data, out[i].m_Data);
}

void MultiplyMatrixArraysWithPrefix4x4f(const Matrix4x4f& m, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    const float4 m0 = Load(m.m_Data), m1 = Load(m.m_Data + 4), m2 = Load(m.m_Data + 8), m3 = Load(m.m_Data + 12);
    for (size_t i = 0; i < count; ++i)
    {
        const float* ap = a[i].m_Data;
        const float4 p0 = MultiplyColumn(m0, m1, m2, m3, Load(ap));
        const float4 p1 = MultiplyColumn(m0, m1, m2, m3, Load(ap + 4));
        const float4 p2 = MultiplyColumn(m0, m1, m2, m3, Load(ap + 8));
        const float4 p3 = MultiplyColumn(m0, m1, m2, m3, Load(ap + 12));
        const float* bp = b[i].m_Data;
        const float4 o0 = MultiplyColumn(p0, p1, p2, p3, Load(bp));
        const float4 o1 = MultiplyColumn(p0, p1, p2, p3, Load(bp + 4));
        const float4 o2 = MultiplyColumn(p0, p1, p2, p3, Load(bp + 8));
        const float4 o3 = MultiplyColumn(p0, p1, p2, p3, Load(bp + 12));
        float* op = out[i].m_Data;
        Store(op, o0);
        Store(op + 4, o1);
        Store(op + 8, o2);
        Store(op + 12, o3);
    }
}

namespace
{
// One row of the augmented 4 x 8 elimination array: the matrix part and the identity part.
struct AugmentedRow
{
    float4 lo, hi;
};

// Exchanges the rows where mask is set: exchanging the bits in which they differ swaps them.
inline void SwapRows(AugmentedRow& upper, AugmentedRow& lower, float4 mask)
{
    const float4 lo = _mm_and_ps(_mm_xor_ps(upper.lo, lower.lo), mask);
    const float4 hi = _mm_and_ps(_mm_xor_ps(upper.hi, lower.hi), mask);
    upper.lo = _mm_xor_ps(upper.lo, lo);
    lower.lo = _mm_xor_ps(lower.lo, lo);
    upper.hi = _mm_xor_ps(upper.hi, hi);
    lower.hi = _mm_xor_ps(lower.hi, hi);
}

// row -= m x pivotRow; augmented elements of the pivot row that are zero are skipped.
inline void Eliminate(AugmentedRow& row, const AugmentedRow& pivotRow, float4 m)
{
    row.lo = _mm_sub_ps(row.lo, _mm_mul_ps(m, pivotRow.lo));
    const float4 nonZero = _mm_cmpneq_ps(pivotRow.hi, Zero());
    row.hi = _mm_sub_ps(row.hi, _mm_and_ps(_mm_mul_ps(m, pivotRow.hi), nonZero));
}

// Keeps the compiler from sinking an identity-part update below the later columns and the
// singular test, where nothing else is left to overlap it: computed in place it runs while the
// divisions wait, and the next inverse of a batch starts sooner.
inline void KeepInPlace(float4& v)
{
    asm volatile("" : "+x"(v));
}

inline bool FailSingular(Matrix4x4f& out)
{
    SetZero(out);
    return false;
}
} // namespace

bool PerspectiveMultiplyPoint3(const Matrix4x4f& m, const Vector3f& v, Vector3f& out)
{
    float q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = m.Get(r, 0) * v.x + m.Get(r, 1) * v.y + m.Get(r, 2) * v.z + m.Get(r, 3);
    if (!(std::fabs(q[3]) > 1e-7f))
    {
        out = Vector3f();
        return false;
    }
    out = Vector3f(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
    return true;
}

bool InvertMatrix4x4Full(const Matrix4x4f& m, Matrix4x4f& out)
{
    float4 c0 = Load(m.m_Data), c1 = Load(m.m_Data + 4), c2 = Load(m.m_Data + 8), c3 = Load(m.m_Data + 12);

    // Pivoting bubbles the largest magnitude up from the last row: a row passes the one above when
    // its magnitude is larger, and the magnitude carried on up is then max(lower, upper) (the upper
    // one for a NaN, as the compare then does not swap). For column 0 all three swaps follow from the
    // matrix column itself, before the rows are formed.
    float4 swap01, swap12, swap23;
    {
        const float4 a = Abs(c0);
        const float4 a0 = Broadcast<0>(a), a1 = Broadcast<1>(a), a2 = Broadcast<2>(a), a3 = Broadcast<3>(a);
        swap23 = _mm_cmpgt_ps(a3, a2);
        const float4 carried2 = _mm_max_ps(a3, a2);
        swap12 = _mm_cmpgt_ps(carried2, a1);
        swap01 = _mm_cmpgt_ps(_mm_max_ps(carried2, a1), a0);
    }

    // Rows of the matrix, each followed by the matching row of the identity. Elements left of the
    // pivot are updated too; they are never read again.
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    AugmentedRow r0{ c0, Set(1, 0, 0, 0) };
    AugmentedRow r1{ c1, Set(0, 1, 0, 0) };
    AugmentedRow r2{ c2, Set(0, 0, 1, 0) };
    AugmentedRow r3{ c3, Set(0, 0, 0, 1) };

    // Column 0.
    SwapRows(r2, r3, swap23);
    SwapRows(r1, r2, swap12);
    SwapRows(r0, r1, swap01);
    {
        // The three multipliers in one division: (r1[0], r2[0], r3[0], -) / r0[0].
        const float4 m = _mm_div_ps(_mm_movelh_ps(_mm_unpacklo_ps(r1.lo, r2.lo), r3.lo), Broadcast<0>(r0.lo));
        const float4 m1 = Broadcast<0>(m), m2 = Broadcast<1>(m), m3 = Broadcast<2>(m);
        r1.lo = _mm_sub_ps(r1.lo, _mm_mul_ps(m1, r0.lo));
        r2.lo = _mm_sub_ps(r2.lo, _mm_mul_ps(m2, r0.lo));
        r3.lo = _mm_sub_ps(r3.lo, _mm_mul_ps(m3, r0.lo));
        // r0's identity part is still a unit row: m x r0.hi is m where r0.hi is not zero.
        const float4 unit = _mm_cmpneq_ps(r0.hi, Zero());
        r1.hi = _mm_sub_ps(r1.hi, _mm_and_ps(m1, unit));
        r2.hi = _mm_sub_ps(r2.hi, _mm_and_ps(m2, unit));
        r3.hi = _mm_sub_ps(r3.hi, _mm_and_ps(m3, unit));
        KeepInPlace(r1.hi);
        KeepInPlace(r2.hi);
        KeepInPlace(r3.hi);
    }

    // Column 1.
    {
        const float4 a1 = Abs(Broadcast<1>(r1.lo)), a2 = Abs(Broadcast<1>(r2.lo)), a3 = Abs(Broadcast<1>(r3.lo));
        const float4 swap23 = _mm_cmpgt_ps(a3, a2);
        const float4 swap12 = _mm_cmpgt_ps(_mm_max_ps(a3, a2), a1);
        SwapRows(r2, r3, swap23);
        SwapRows(r1, r2, swap12);
    }
    {
        // (-, -, r2[1], r3[1]) / r1[1].
        const float4 m = _mm_div_ps(_mm_unpacklo_ps(r2.lo, r3.lo), Broadcast<1>(r1.lo));
        Eliminate(r2, r1, Broadcast<2>(m));
        Eliminate(r3, r1, Broadcast<3>(m));
        KeepInPlace(r2.hi);
        KeepInPlace(r3.hi);
    }

    // Column 2. Both quotients, (r3[2] / r2[2], r2[2] / r3[2]), are divided while the swap is
    // decided; the swap picks one.
    {
        const float4 pivots = _mm_unpackhi_ps(r2.lo, r3.lo);
        const float4 q = _mm_div_ps(_mm_shuffle_ps(pivots, pivots, _MM_SHUFFLE(0, 0, 0, 1)), pivots);
        const float4 swap = _mm_cmpgt_ps(Abs(Broadcast<2>(r3.lo)), Abs(Broadcast<2>(r2.lo)));
        SwapRows(r2, r3, swap);
        const float4 m3 = Select(Broadcast<0>(q), Broadcast<1>(q), swap);
        r3.lo = _mm_sub_ps(r3.lo, _mm_mul_ps(m3, r2.lo));
        r3.hi = _mm_sub_ps(r3.hi, _mm_mul_ps(m3, r2.hi));
    }
    KeepInPlace(r0.hi);
    KeepInPlace(r1.hi);
    KeepInPlace(r2.hi);
    KeepInPlace(r3.hi);

    // The pivots (r0[0], r1[1], r2[2], r3[3]): a pivot row is not touched after its column, so
    // the diagonal holds each pivot as it was chosen. One test for an exact zero among them;
    // what a zero pivot did to the later columns is thrown away.
    const float4 diagonal = _mm_shuffle_ps(_mm_unpacklo_ps(r0.lo, r1.lo), _mm_unpackhi_ps(r2.lo, r3.lo), _MM_SHUFFLE(3, 0, 3, 0));
    if (_mm_movemask_ps(_mm_cmpeq_ps(diagonal, Zero())) != 0)
        return FailSingular(out);

    // Back substitution, with the four reciprocals of the diagonal in one division.
    const float4 reciprocal = _mm_div_ps(Splat(1.0f), diagonal);
    r3.hi = _mm_mul_ps(r3.hi, Broadcast<3>(reciprocal));
    r2.hi = _mm_mul_ps(Broadcast<2>(reciprocal), _mm_sub_ps(r2.hi, _mm_mul_ps(r3.hi, Broadcast<3>(r2.lo))));
    r1.hi = _mm_sub_ps(r1.hi, _mm_mul_ps(r3.hi, Broadcast<3>(r1.lo)));
    r0.hi = _mm_sub_ps(r0.hi, _mm_mul_ps(r3.hi, Broadcast<3>(r0.lo)));
    r1.hi = _mm_mul_ps(Broadcast<1>(reciprocal), _mm_sub_ps(r1.hi, _mm_mul_ps(r2.hi, Broadcast<2>(r1.lo))));
    r0.hi = _mm_sub_ps(r0.hi, _mm_mul_ps(r2.hi, Broadcast<2>(r0.lo)));
    r0.hi = _mm_mul_ps(Broadcast<0>(reciprocal), _mm_sub_ps(r0.hi, _mm_mul_ps(r1.hi, Broadcast<1>(r0.lo))));

    // The augmented halves are the rows of the inverse.
    _MM_TRANSPOSE4_PS(r0.hi, r1.hi, r2.hi, r3.hi);
    Store(out.m_Data, r0.hi);
    Store(out.m_Data + 4, r1.hi);
    Store(out.m_Data + 8, r2.hi);
    Store(out.m_Data + 12, r3.hi);
    return true;
}

bool InvertMatrix4x4Affine(const Matrix4x4f& m, Matrix4x4f& out)
{
    const float m00 = m.Get(0, 0), m01 = m.Get(0, 1), m02 = m.Get(0, 2);
    const float m10 = m.Get(1, 0), m11 = m.Get(1, 1), m12 = m.Get(1, 2);
    const float m20 = m.Get(2, 0), m21 = m.Get(2, 1), m22 = m.Get(2, 2);

    // Positive and negative products summed apart, which keeps cancellation to the last step.
    float positive = 0.0f, negative = 0.0f;
    const float products[6] = { m00 * m11 * m22, m10 * m21 * m02, m20 * m01 * m12,
                                -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12 };
    for (float p : products)
    {
        if (p >= 0.0f)
            positive += p;
        else
            negative += p;
    }
    const float det = positive + negative;
    const float det2 = det * det;
    if (static_cast<double>(det2) < 1e-25)
    {
        SetZero(out);
        return false;
    }

    const float inv = 1.0f / det;
    Matrix4x4f r;
    r.Get(0, 0) = (m11 * m22 - m21 * m12) * inv;
    r.Get(1, 0) = -(m10 * m22 - m20 * m12) * inv;
    r.Get(2, 0) = (m10 * m21 - m20 * m11) * inv;
    r.Get(0, 1) = -(m01 * m22 - m21 * m02) * inv;
    r.Get(1, 1) = (m00 * m22 - m20 * m02) * inv;
    r.Get(2, 1) = -(m00 * m21 - m20 * m01) * inv;
    r.Get(0, 2) = (m01 * m12 - m11 * m02) * inv;
    r.Get(1, 2) = -(m00 * m12 - m10 * m02) * inv;
    r.Get(2, 2) = (m00 * m11 - m10 * m01) * inv;

    const float tx = m.Get(0, 3), ty = m.Get(1, 3), tz = m.Get(2, 3);
    for (int row = 0; row < 3; ++row)
    {
        r.Get(row, 3) = -(r.Get(row, 0) * tx + r.Get(row, 1) * ty + r.Get(row, 2) * tz);
        r.Get(3, row) = 0.0f;
    }
    r.Get(3, 3) = 1.0f;
    out = r;
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return false;
    }
    return true;
}

int Matrix4x4f::HasUniformScale(float tolerance) const
{
    const Matrix4x4f& m = *this;
    float lengths[3];
    for (int c = 0; c < 3; ++c)
        lengths[c] = m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c);
    const float lo = std::fmin(lengths[0], std::fmin(lengths[1], lengths[2]));
    const float hi = std::fmax(lengths[0], std::fmax(lengths[1], lengths[2]));
    if (lo >= 1.0f - tolerance && hi <= 1.0f + tolerance)
        return 0;
    if (lo == 0.0f)
        return 2;
    return std::sqrt(hi) / std::sqrt(lo) < 1.0f + tolerance ? 1 : 2;
}

Vector3f ExtractMatrixScale(const Matrix4x4f& m)
{
    Vector3f scale;
    for (int c = 0; c < 3; ++c)
        scale[c] = std::sqrt(m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c));
    if (Matrix3x3f(m).GetDeterminant() < 0.0f)
        scale.x = -scale.x;
    return scale;
}
