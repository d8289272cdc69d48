// 3x3 float matrix (the rotation-and-scale block of a transform), column-major: element
// (row r, column c) at index 3c + r.
#pragma once
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default;
    constexpr Matrix3x3f(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12, float m22)
        : m_Data{ m00, m10, m20, m01, m11, m21, m02, m12, m22 } {}
    // The upper-left 3x3 block of a 4x4.
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    float Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Matrix3x3f& SetIdentity();
    float GetDeterminant() const;
    // Through the 4x4 general inverse; false leaves the zero matrix.
    bool Invert();
    // Invert, then transpose whatever the result.
    bool InvertTranspose();
    Matrix3x3f& operator*=(const Matrix3x3f& rhs);
};

// Rotation with column 2 the normalised forward, column 0 normalised up x forward and column 1
// forward x right. The identity and false when forward is shorter than 1e-5 or parallel to up;
// false with out untouched when the result is not orthonormal.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);

// Moore-Penrose pseudo-inverse through a singular value decomposition (quaternion Jacobi with
// approximate Givens rotations). Singular values below 1e-6 (absolute) are treated as 0.
// Lane 3 of the input columns is ignored; lane 3 of the result is 0.
math::float3x3 PseudoInverse3x3(const math::float3x3& a);
