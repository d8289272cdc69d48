// Inverses of 3x3 matrices that may be singular: the pseudo-inverse through a singular value
// decomposition, and an inverse that takes it only when the determinant is too small for the
// cross-product form. Matrices are three 4-float columns; the fourth lane is ignored and written 0.
#pragma once
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// V · diag(1/σ) · Uᵀ from Jacobi sweeps on AᵀA and a QR step of A·V; a singular value below 1e-6
// contributes 0. For an invertible matrix, its inverse.
void FastSVD3x3(const Vector4f (&matrix)[3], Vector4f (&pseudoInverse)[3]);

// The columns scaled to about unit length first (zero below a mean squared length of 1e-30); the
// inverse by cross products over the determinant when its magnitude exceeds 1e-6, else the
// pseudo-inverse; the result scaled back.
void InvertMatrix3x3WithSVDFallback(const Vector4f (&matrix)[3], Vector4f (&inverse)[3]);

// The lengths of the first three columns, the first negated when the 3x3 determinant is negative.
Vector3f GetMatrixAxisLengths(const Matrix4x4f& matrix);
