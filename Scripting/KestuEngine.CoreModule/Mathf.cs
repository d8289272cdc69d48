using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The float limits behind Mathf.Epsilon. The runtime flushes denormals to zero on the
    // device, so the smallest number scripts can tell from zero is the smallest normal one.
    internal static class FloatLimits
    {
        public static readonly float SmallestNormal = 1.17549435e-38f;
        public static readonly float SmallestDenormal = 1.40129846e-45f;
        public static readonly bool FlushToZero = true;
    }

    // Float bit patterns for the value types' hash codes. A float's hash is its raw bits, so +0
    // and -0 (and NaNs with other payloads) hash differently although Equals holds for them:
    // a dictionary keyed on such values can keep two equal keys. The runtime's own float hash
    // normalises those cases; the engine's values use the bits.
    internal static class FloatHash
    {
        public static unsafe int Of(float value)
        {
            return *(int*)&value;
        }
    }

    // Single-precision scalar maths. Every operation is rounded to float on its own (the
    // runtime computes floats in single precision), and conversions to int saturate at the int
    // bounds with NaN giving 0, where a plain cast would give int.MinValue.
    public static class Mathf
    {
        public static readonly float Epsilon = FloatLimits.FlushToZero ? FloatLimits.SmallestNormal : FloatLimits.SmallestDenormal;
        public const float Deg2Rad = 0.0174532924f;
        public const float Rad2Deg = 57.2957802f;

        public static float Sin(float f)
        {
            return (float)Math.Sin(f);
        }

        public static float Cos(float f)
        {
            return (float)Math.Cos(f);
        }

        public static float Acos(float f)
        {
            return (float)Math.Acos(f);
        }

        // The double root rounded to float is the correctly rounded float root.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Sqrt(float f)
        {
            return (float)Math.Sqrt(f);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static unsafe float Abs(float f)
        {
            int bits = *(int*)&f & 0x7FFFFFFF;
            return *(float*)&bits;
        }

        // A NaN in either argument gives b.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Min(float a, float b)
        {
            return a < b ? a : b;
        }

        public static int Min(int a, int b)
        {
            return a < b ? a : b;
        }

        // A NaN in either argument gives b.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Max(float a, float b)
        {
            return a > b ? a : b;
        }

        public static int Max(int a, int b)
        {
            return a > b ? a : b;
        }

        public static float Pow(float f, float p)
        {
            return (float)Math.Pow(f, p);
        }

        // The logarithm of f to base p; a zero quotient comes back as +0.
        public static float Log(float f, float p)
        {
            double quotient = Math.Log(f) / Math.Log(p);
            return quotient == 0.0 ? 0.0f : (float)quotient;
        }

        public static float Ceil(float f)
        {
            return (float)Math.Ceiling(f);
        }

        public static float Floor(float f)
        {
            return (float)Math.Floor(f);
        }

        // To nearest, halves to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
        public static float Round(float f)
        {
            return (float)RoundToEven(f);
        }

        public static int CeilToInt(float f)
        {
            return SaturatedInt(Math.Ceiling(f));
        }

        public static int FloorToInt(float f)
        {
            return SaturatedInt(Math.Floor(f));
        }

        public static int RoundToInt(float f)
        {
            return SaturatedInt(RoundToEven(f));
        }

        // 1 for f >= 0, so -0 gives 1 and NaN gives -1.
        public static float Sign(float f)
        {
            return f >= 0.0f ? 1.0f : -1.0f;
        }

        // The min test comes first: with min above max, small values give min and large ones max.
        // NaN passes through.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                value = min;
            else if (value > max)
                value = max;
            return value;
        }

        public static int Clamp(int value, int min, int max)
        {
            if (value < min)
                value = min;
            else if (value > max)
                value = max;
            return value;
        }

        // NaN passes through.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Clamp01(float value)
        {
            if (value < 0.0f)
                return 0.0f;
            return value > 1.0f ? 1.0f : value;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Lerp(float a, float b, float t)
        {
            return (b - a) * Clamp01(t) + a;
        }

        public static float LerpUnclamped(float a, float b, float t)
        {
            return (b - a) * t + a;
        }

        // Equal within a millionth of the larger magnitude, or within 8 * Epsilon near zero. Any
        // NaN gives false.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool Approximately(float a, float b)
        {
            float absA = Abs(a);
            float absB = Abs(b);
            float larger = absA > absB ? absA : absB;
            float relative = 9.99999997e-07f * larger;
            float absolute = Epsilon * 8.0f;
            return Abs(b - a) < (relative > absolute ? relative : absolute);
        }

        // One step of a critically damped spring from current toward target; the velocity is
        // always written. A step that would pass the target stops on it.
        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            smoothTime = Max(9.99999975e-05f, smoothTime);
            float omega = 2.0f / smoothTime;
            float x = omega * deltaTime;
            float e = 1.0f / (x + 1.0f + x * (x * 0.479999989f) + x * (x * (x * 0.234999999f)));
            float change = current - target;
            float maxChange = smoothTime * maxSpeed;
            change = Clamp(change, -maxChange, maxChange);
            float temp = (omega * change + currentVelocity) * deltaTime;
            float output = (current - change) + e * (change + temp);
            if ((target - current > 0.0f) == (output > target))
            {
                output = target;
                currentVelocity = (target - target) / deltaTime;
            }
            else
            {
                currentVelocity = e * (currentVelocity - omega * temp);
            }
            return output;
        }

        // t wrapped into [0, length].
        public static float Repeat(float t, float length)
        {
            float r = t - Floor(t / length) * length;
            if (r < 0.0f)
                return 0.0f;
            return r > length ? length : r;
        }

        public static float InverseLerp(float a, float b, float value)
        {
            if (a == b)
                return 0.0f;
            return Clamp01((value - a) / (b - a));
        }

        // Math.Round is not used: the compiler folds constant calls with another rule than the
        // runtime's.
        static double RoundToEven(float f)
        {
            double d = f;
            double integer = Math.Truncate(d);
            double fraction = d - integer;
            if (f >= 0.0f)
            {
                if (fraction != 0.5)
                    return Math.Floor(d + 0.5);
                return IsEven(integer) ? integer : integer + 1.0;
            }
            if (fraction != -0.5)
                return Math.Ceiling(d - 0.5);
            return IsEven(integer) ? integer : integer - 1.0;
        }

        static bool IsEven(double integer)
        {
            return integer % 2.0 == 0.0;
        }

        static int SaturatedInt(double value)
        {
            if (double.IsNaN(value))
                return 0;
            if (value >= 2147483647.0)
                return int.MaxValue;
            if (value <= -2147483648.0)
                return int.MinValue;
            return (int)value;
        }
    }

    // A run of integers from start, length long.
    internal struct IntRange
    {
        public int start;
        public int length;

        public IntRange(int start, int length)
        {
            this.start = start;
            this.length = length;
        }

        public int end
        {
            get { return unchecked(start + length); }
        }
    }
}
