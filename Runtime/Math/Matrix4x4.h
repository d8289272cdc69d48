// 4x4 float matrix, column-major: element (row r, column c) at index 4c + r. Columns 0-2 are the
// images of the axes, column 3 the translation; points are column vectors multiplied on the
// right, so in A x B the matrix B acts first. Right-handed, clip depth -1 (near) to +1 (far).
#pragma once
#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
struct Quaternionf;

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() = default;
    constexpr Matrix4x4f(float m00, float m10, float m20, float m30,
                         float m01, float m11, float m21, float m31,
                         float m02, float m12, float m22, float m32,
                         float m03, float m13, float m23, float m33)
        : m_Data{ m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33 } {}

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    float Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& FromMatrix3x3f(const Matrix3x3f& m);
    Matrix4x4f& SetBasis(const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
    Matrix4x4f& SetBasisTransposed(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2);
    Matrix4x4f& SetAxesAndPosition(const Vector3f& position, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Inverse of SetTR for a unit quaternion.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);

    // Projections. The denominators are not guarded: equal planes, a zero aspect or field of view
    // give infinities or NaNs; callers validate.
    Matrix4x4f& SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotanHalfFovy, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Replaces the depth terms for new planes; orthographic when row 3 is exactly (0, 0, 0, 1).
    void AdjustDepthRange(float zNear, float zFar);
    // 0 no scale (every squared axis length within 1 +- tolerance), 1 uniform scale (the longest
    // axis below 1 + tolerance times the shortest, which is not 0), else 2: the transform type
    // bits.
    int HasUniformScale(float tolerance) const;

    // this = this x S.
    Matrix4x4f& Scale(const Vector3f& scale);
    // this = this x T.
    Matrix4x4f& Translate(const Vector3f& translation);
    Matrix4x4f& operator*=(const Matrix4x4f& rhs);
    Matrix4x4f& Transpose();

    // Full 24-term expansion in double precision.
    float GetDeterminant() const;

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

void CopyMatrix4x4f(const Matrix4x4f& source, Matrix4x4f& destination);
// source and destination may be the same matrix.
void TransposeMatrix4x4f(const Matrix4x4f& source, Matrix4x4f& destination);
// out = lhs x rhs; out may alias either input.
void MultiplyMatrices4x4f(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
// Product of two affine matrices (row 3 of the inputs ignored); out must not alias an input.
void MultiplyMatrices3x4f(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
// out[i] = a[i] x b[i] for i < count; out may be a or b.
void MultiplyMatrixArrays4x4f(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = (m x a[i]) x b[i] for i < count; out may be a.
void MultiplyMatrixArraysWithPrefix4x4f(const Matrix4x4f& m, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);

// General inverse by Gauss-Jordan elimination with partial pivoting; only an exact zero pivot
// fails, which writes 16 zeros and returns false.
bool InvertMatrix4x4Full(const Matrix4x4f& m, Matrix4x4f& out);
// Inverse of an affine matrix (row 3 taken as (0, 0, 0, 1)); fails, writing 16 zeros, when the
// squared 3x3 determinant is below 1e-25.
bool InvertMatrix4x4Affine(const Matrix4x4f& m, Matrix4x4f& out);

// m x (v, 1) divided by its w; false, writing (0, 0, 0), when |w| <= 1e-7 (or w is no number).
bool PerspectiveMultiplyPoint3(const Matrix4x4f& m, const Vector3f& v, Vector3f& out);

// True when every element difference is at most tolerance in magnitude (false for any NaN).
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);
// Lengths of the first three columns; x negated when the 3x3 part mirrors.
Vector3f ExtractMatrixScale(const Matrix4x4f& m);
