using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A rotation as (x, y, z, w), w the scalar part. == compares the rotations by their dot
    // product (so q and -q, the same rotation, are unequal), Equals exactly; the hash is over raw
    // float bits (see FloatHash). Euler angles, angle-axis and the inverse come from the engine.
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion : IEquatable<Quaternion>
    {
        public float x;
        public float y;
        public float z;
        public float w;

        const float kDotEqualityThreshold = 0.999998987f;

        static readonly Quaternion identityQuaternion = new Quaternion(0.0f, 0.0f, 0.0f, 1.0f);

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity
        {
            get { return identityQuaternion; }
        }

        // Degrees about Z first, then X, then Y.
        public static Quaternion Euler(float x, float y, float z)
        {
            return Internal_FromEulerRad(new Vector3(x, y, z) * Mathf.Deg2Rad);
        }

        static Quaternion Internal_FromEulerRad(Vector3 euler)
        {
            Quaternion result;
            Internal_FromEulerRad_Injected(ref euler, out result);
            return result;
        }

        // The rotation by angle degrees about the axis, which need not be of unit length; an axis
        // no longer than 1e-6 gives the identity.
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion result;
            AngleAxis_Injected(angle, ref axis, out result);
            return result;
        }

        // The conjugate: the inverse of a unit quaternion only.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion result;
            Inverse_Injected(ref rotation, out result);
            return result;
        }

        // The point rotated by the rotation (q v q* with doubled products). A quaternion that is
        // not of unit length also scales and shears.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x2 = rotation.x + rotation.x;
            float y2 = rotation.y + rotation.y;
            float z2 = rotation.z + rotation.z;
            float xx = rotation.x * x2;
            float yy = rotation.y * y2;
            float zz = rotation.z * z2;
            float xy = rotation.x * y2;
            float xz = rotation.x * z2;
            float yz = rotation.y * z2;
            float wx = rotation.w * x2;
            float wy = rotation.w * y2;
            float wz = rotation.w * z2;

            Vector3 result;
            result.x = (1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z;
            result.y = (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z;
            result.z = (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z;
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Quaternion a, Quaternion b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        }

        static bool IsEqualUsingDot(float dot)
        {
            return dot > kDotEqualityThreshold;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator ==(Quaternion lhs, Quaternion rhs)
        {
            return IsEqualUsingDot(Dot(lhs, rhs));
        }

        public static bool operator !=(Quaternion lhs, Quaternion rhs)
        {
            return !(lhs == rhs);
        }

        public override int GetHashCode()
        {
            return FloatHash.Of(x) ^ (FloatHash.Of(y) << 2) ^ (FloatHash.Of(z) >> 2) ^ (FloatHash.Of(w) >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            return Equals((Quaternion)other);
        }

        public bool Equals(Quaternion other)
        {
            return x.Equals(other.x) && y.Equals(other.y) && z.Equals(other.z) && w.Equals(other.w);
        }

        public override string ToString()
        {
            return KestuString.Format("({0:F5}, {1:F5}, {2:F5}, {3:F5})", x, y, z, w);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Inverse_Injected(ref Quaternion rotation, out Quaternion ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_FromEulerRad_Injected(ref Vector3 euler, out Quaternion ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void AngleAxis_Injected(float angle, ref Vector3 axis, out Quaternion ret);
    }
}
