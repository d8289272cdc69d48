// The maths value types against their anchors: System.Numerics.Vector3 and the same arithmetic
// written out in plain floats. Each loop feeds its result back into the next iteration.
using System;
using KestuEngine;
using NumericsVector3 = System.Numerics.Vector3;
using Random = KestuEngine.Random;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        // Add, scale, dot and normalise.
        public static int Vector3Ops(int count)
        {
            Vector3 step = new Vector3(0.25f, -0.5f, 1f);
            Vector3 v = new Vector3(1f, 2f, 3f);
            float dot = 0f;
            for (int i = 0; i < count; i++)
            {
                v = (v + step) * 0.5f;
                dot += Vector3.Dot(v, step);
                v = v.normalized;
            }
            return (int)(dot + v.x);
        }

        public static int NumericsVector3Ops(int count)
        {
            NumericsVector3 step = new NumericsVector3(0.25f, -0.5f, 1f);
            NumericsVector3 v = new NumericsVector3(1f, 2f, 3f);
            float dot = 0f;
            for (int i = 0; i < count; i++)
            {
                v = (v + step) * 0.5f;
                dot += NumericsVector3.Dot(v, step);
                v = NumericsVector3.Normalize(v);
            }
            return (int)(dot + v.X);
        }

        public static int PlainFloatVector3Ops(int count)
        {
            float sx = 0.25f, sy = -0.5f, sz = 1f;
            float x = 1f, y = 2f, z = 3f;
            float dot = 0f;
            for (int i = 0; i < count; i++)
            {
                x = (x + sx) * 0.5f;
                y = (y + sy) * 0.5f;
                z = (z + sz) * 0.5f;
                dot += x * sx + y * sy + z * sz;
                float m = (float)Math.Sqrt(x * x + y * y + z * z);
                if (m > 9.99999975e-06f)
                {
                    x /= m;
                    y /= m;
                    z /= m;
                }
                else
                {
                    x = y = z = 0f;
                }
            }
            return (int)(dot + x);
        }

        public static int QuaternionRotate(int count)
        {
            Quaternion q = new Quaternion(0.2f, 0.4f, 0.4f, 0.8f);
            Vector3 v = new Vector3(1f, 0f, 0f);
            for (int i = 0; i < count; i++)
                v = q * v;
            return (int)(v.x * 1000f);
        }

        // The same expansion written out.
        public static int PlainFloatRotate(int count)
        {
            float qx = 0.2f, qy = 0.4f, qz = 0.4f, qw = 0.8f;
            float x = 1f, y = 0f, z = 0f;
            for (int i = 0; i < count; i++)
            {
                float x2 = qx + qx, y2 = qy + qy, z2 = qz + qz;
                float xx = qx * x2, yy = qy * y2, zz = qz * z2, xy = qx * y2, xz = qx * z2, yz = qy * z2;
                float wx = qw * x2, wy = qw * y2, wz = qw * z2;
                float rx = (1f - (yy + zz)) * x + (xy - wz) * y + (xz + wy) * z;
                float ry = (xy + wz) * x + (1f - (xx + zz)) * y + (yz - wx) * z;
                float rz = (xz - wy) * x + (yz + wx) * y + (1f - (xx + yy)) * z;
                x = rx;
                y = ry;
                z = rz;
            }
            return (int)(x * 1000f);
        }

        static readonly float[] s_Pairs = {1f, 1.000001f, 1000000f, 1000001.5f, 0f, 9e-38f, 3f, -3f};

        public static int MathfApproximately(int count)
        {
            float[] pairs = s_Pairs;
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                int at = (i & 3) * 2;
                if (Mathf.Approximately(pairs[at], pairs[at + 1]))
                    found++;
            }
            return found;
        }

        // A plain absolute tolerance, without the relative term.
        public static int PlainApproximately(int count)
        {
            float[] pairs = s_Pairs;
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                int at = (i & 3) * 2;
                if (Math.Abs(pairs[at + 1] - pairs[at]) < 1e-6f)
                    found++;
            }
            return found;
        }

        public static int RandomRange(int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; i++)
                sum += Random.Range(0f, 1f);
            return (int)sum;
        }

        public static int Vector3ToString(int count)
        {
            Vector3 v = new Vector3(1.5f, -2.25f, 3f);
            int length = 0;
            for (int i = 0; i < count; i++)
                length += v.ToString().Length;
            return length;
        }

        // The same text straight from string.Format.
        public static int FormatThreeFloats(int count)
        {
            float x = 1.5f, y = -2.25f, z = 3f;
            int length = 0;
            for (int i = 0; i < count; i++)
                length += string.Format("({0:F1}, {1:F1}, {2:F1})", x, y, z).Length;
            return length;
        }
    }
}
