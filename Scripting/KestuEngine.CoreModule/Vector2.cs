using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Two floats, as native code lays out a 2D vector. == is tolerant (squared distance below
    // 1e-5 squared), Equals is exact; the hash uses the raw float bits (see FloatHash).
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2 : IEquatable<Vector2>
    {
        public float x;
        public float y;

        internal const float kNormalizeThreshold = 9.99999975e-06f;
        // 1e-5 * 1e-5 as floats multiply.
        internal const float kEqualitySquaredDistance = 9.99999944e-11f;

        static readonly Vector2 zeroVector = new Vector2(0.0f, 0.0f);
        static readonly Vector2 oneVector = new Vector2(1.0f, 1.0f);
        static readonly Vector2 upVector = new Vector2(0.0f, 1.0f);
        internal static readonly Vector2 downVector = new Vector2(0.0f, -1.0f);
        internal static readonly Vector2 leftVector = new Vector2(-1.0f, 0.0f);
        static readonly Vector2 rightVector = new Vector2(1.0f, 0.0f);
        internal static readonly Vector2 positiveInfinityVector = new Vector2(float.PositiveInfinity, float.PositiveInfinity);
        internal static readonly Vector2 negativeInfinityVector = new Vector2(float.NegativeInfinity, float.NegativeInfinity);

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    default: throw new IndexOutOfRangeException("Invalid Vector2 index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector2 index!");
                }
            }
        }

        public static Vector2 Scale(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x * b.x, a.y * b.y);
        }

        public void Scale(Vector2 scale)
        {
            x *= scale.x;
            y *= scale.y;
        }

        // Near-zero vectors (and NaN ones) become zero.
        public void Normalize()
        {
            float m = magnitude;
            if (m > kNormalizeThreshold)
                this = this / m;
            else
                this = zero;
        }

        public Vector2 normalized
        {
            get
            {
                Vector2 v = new Vector2(x, y);
                v.Normalize();
                return v;
            }
        }

        public float magnitude
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get { return Mathf.Sqrt(x * x + y * y); }
        }

        public float sqrMagnitude
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get { return x * x + y * y; }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Vector2 lhs, Vector2 rhs)
        {
            return lhs.x * rhs.x + lhs.y * rhs.y;
        }

        // The unsigned angle in degrees; 0 when either vector is (near) zero.
        public static float Angle(Vector2 from, Vector2 to)
        {
            float denominator = Mathf.Sqrt(from.sqrMagnitude * to.sqrMagnitude);
            if (denominator < 1e-15f)
                return 0.0f;
            float cosine = Mathf.Clamp((from.x * to.x + from.y * to.y) / denominator, -1.0f, 1.0f);
            return Mathf.Acos(cosine) * Mathf.Rad2Deg;
        }

        // Counter-clockwise positive.
        public static float SignedAngle(Vector2 from, Vector2 to)
        {
            return Angle(from, to) * Mathf.Sign(from.x * to.y - from.y * to.x);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator +(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x + b.x, a.y + b.y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator -(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x - b.x, a.y - b.y);
        }

        public static Vector2 operator *(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x * b.x, a.y * b.y);
        }

        public static Vector2 operator /(Vector2 a, Vector2 b)
        {
            return new Vector2(a.x / b.x, a.y / b.y);
        }

        public static Vector2 operator -(Vector2 a)
        {
            return new Vector2(-a.x, -a.y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator *(Vector2 a, float d)
        {
            return new Vector2(a.x * d, a.y * d);
        }

        // A division per component, not a multiplication by 1 / d.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator /(Vector2 a, float d)
        {
            return new Vector2(a.x / d, a.y / d);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator ==(Vector2 lhs, Vector2 rhs)
        {
            float dx = lhs.x - rhs.x;
            float dy = lhs.y - rhs.y;
            return dx * dx + dy * dy < kEqualitySquaredDistance;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator !=(Vector2 lhs, Vector2 rhs)
        {
            return !(lhs == rhs);
        }

        public static implicit operator Vector2(Vector3 v)
        {
            return new Vector2(v.x, v.y);
        }

        public static implicit operator Vector3(Vector2 v)
        {
            return new Vector3(v.x, v.y, 0.0f);
        }

        public static Vector2 zero { get { return zeroVector; } }
        public static Vector2 one { get { return oneVector; } }
        public static Vector2 up { get { return upVector; } }
        public static Vector2 right { get { return rightVector; } }

        public override int GetHashCode()
        {
            return FloatHash.Of(x) ^ (FloatHash.Of(y) << 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            return Equals((Vector2)other);
        }

        public bool Equals(Vector2 other)
        {
            return x.Equals(other.x) && y.Equals(other.y);
        }

        public override string ToString()
        {
            return KestuString.Format("({0:F1}, {1:F1})", x, y);
        }
    }
}
