#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/RotationOrder.h"
#include <algorithm>
#include <cmath>

namespace
{
template<typename M>
void WriteRotation(const Quaternionf& q, M& m)
{
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    m.Get(0, 0) = 1.0f - (yy + zz);
    m.Get(1, 0) = xy + wz;
    m.Get(2, 0) = xz - wy;
    m.Get(0, 1) = xy - wz;
    m.Get(1, 1) = 1.0f - (xx + zz);
    m.Get(2, 1) = yz + wx;
    m.Get(0, 2) = xz + wy;
    m.Get(1, 2) = yz - wx;
    m.Get(2, 2) = 1.0f - (xx + yy);
}

// The two angle functions of the Euler conversion, in double precision.
inline float EulerAtan2(float a, float b) { return static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b))); }
inline float EulerAsin(float sign, float v)
{
    const double clamped = std::min(std::max(static_cast<double>(v), -1.0), 1.0);
    return static_cast<float>(sign * std::asin(clamped));
}
} // namespace

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    WriteRotation(q, out);
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(0, 3) = 0.0f;
    out.Get(1, 3) = 0.0f;
    out.Get(2, 3) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    WriteRotation(q, out);
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        static const int kNext[3] = { 1, 2, 0 };
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        float* xyz = &q.x;
        xyz[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        xyz[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        xyz[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q.x /= length;
    q.y /= length;
    q.z /= length;
    q.w /= length;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& q)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    MatrixToQuaternion(m, q);
    return true;
}

void QuaternionTripleProduct(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out)
{
    out = (a * b) * c;
}

Quaternionf SlerpQuaternion(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        target = -b;
        d = -d;
    }
    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        const float inverseSin = 1.0f / std::sin(angle);
        const float wa = std::sin((1.0f - t) * angle) * inverseSin;
        const float wb = std::sin(t * angle) * inverseSin;
        return a * wa + target * wb;
    }
    const Quaternionf r = a + (target - a) * t;
    return Normalize(r);
}

Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order)
{
    const Quaternionf qX(std::sin(euler.x * 0.5f), 0.0f, 0.0f, std::cos(euler.x * 0.5f));
    const Quaternionf qY(0.0f, std::sin(euler.y * 0.5f), 0.0f, std::cos(euler.y * 0.5f));
    const Quaternionf qZ(0.0f, 0.0f, std::sin(euler.z * 0.5f), std::cos(euler.z * 0.5f));
    Quaternionf result;
    switch (order)
    {
        case kOrderXYZ: QuaternionTripleProduct(qZ, qY, qX, result); break;
        case kOrderXZY: QuaternionTripleProduct(qY, qZ, qX, result); break;
        case kOrderYZX: QuaternionTripleProduct(qX, qZ, qY, result); break;
        case kOrderYXZ: QuaternionTripleProduct(qZ, qX, qY, result); break;
        case kOrderZXY: QuaternionTripleProduct(qY, qX, qZ, result); break;
        case kOrderZYX: QuaternionTripleProduct(qX, qY, qZ, result); break;
        default: break; // not a rotation order: the identity
    }
    return result;
}

Vector3f QuaternionToEulerScalar(const Quaternionf& q, RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, yz = y * z, xw = x * w, yw = y * w, zw = z * w;
    const float kSingular = 0.499999f;

    Vector3f e;
    switch (order)
    {
        case kOrderXYZ:
        {
            const float t = xz - yw;
            e.y = EulerAsin(-1.0f, 2.0f * t);
            if (std::fabs(t) < kSingular)
            {
                e.x = EulerAtan2(2.0f * (yz + xw), ww - xx - yy + zz);
                e.z = EulerAtan2(2.0f * (xy + zw), ww + xx - yy - zz);
            }
            else
            {
                e.x = 0.0f;
                e.z = EulerAtan2((xz - yw) * (xw - yz) + (yz + xw) * (xz + yw), (yz + xw) * (xw - yz) - (xz - yw) * (xz + yw));
            }
            break;
        }
        case kOrderXZY:
        {
            const float t = xy + zw;
            e.z = EulerAsin(1.0f, 2.0f * t);
            if (std::fabs(t) < kSingular)
            {
                e.x = EulerAtan2(2.0f * (xw - yz), ww - xx + yy - zz);
                e.y = EulerAtan2(2.0f * (yw - xz), ww + xx - yy - zz);
            }
            else
            {
                e.x = 0.0f;
                e.y = EulerAtan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
            }
            break;
        }
        case kOrderYZX:
        {
            const float t = xy - zw;
            e.z = EulerAsin(-1.0f, 2.0f * t);
            if (std::fabs(t) < kSingular)
            {
                e.x = EulerAtan2(2.0f * (yz + xw), ww - xx + yy - zz);
                e.y = EulerAtan2(2.0f * (xz + yw), ww + xx - yy - zz);
            }
            else
            {
                e.y = 0.0f;
                e.x = EulerAtan2((xy - zw) * (yw - xz) + (xz + yw) * (xy + zw), (xz + yw) * (yw - xz) - (xy - zw) * (xy + zw));
            }
            break;
        }
        case kOrderYXZ:
        {
            const float t = yz + xw;
            e.x = EulerAsin(1.0f, 2.0f * t);
            if (std::fabs(t) < kSingular)
            {
                e.y = EulerAtan2(2.0f * (yw - xz), ww - xx - yy + zz);
                e.z = EulerAtan2(2.0f * (zw - xy), ww - xx + yy - zz);
            }
            else
            {
                e.y = 0.0f;
                e.z = EulerAtan2((yz + xw) * (xz + yw) + (yw - xz) * (yz - xw), (yw - xz) * (xz + yw) - (yz + xw) * (yz - xw));
            }
            break;
        }
        case kOrderZXY:
        {
            const float t = yz - xw;
            e.x = EulerAsin(-1.0f, 2.0f * t);
            if (std::fabs(t) < kSingular)
            {
                e.y = EulerAtan2(2.0f * (xz + yw), ww - xx - yy + zz);
                e.z = EulerAtan2(2.0f * (xy + zw), ww - xx + yy - zz);
            }
            else
            {
                e.z = 0.0f;
                e.y = EulerAtan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
            }
            break;
        }
        case kOrderZYX:
        {
            const float t = xz + yw;
            e.y = EulerAsin(1.0f, 2.0f * t);
            if (std::fabs(t) < kSingular)
            {
                e.x = EulerAtan2(2.0f * (xw - yz), ww - xx - yy + zz);
                e.z = EulerAtan2(2.0f * (zw - xy), ww + xx - yy - zz);
            }
            else
            {
                e.z = 0.0f;
                e.x = EulerAtan2((xz + yw) * (xy + zw) + (zw - xy) * (xz - yw), (zw - xy) * (xy + zw) - (xz + yw) * (xz - yw));
            }
            break;
        }
        default:
            break; // not a rotation order: zero angles
    }
    return e;
}
