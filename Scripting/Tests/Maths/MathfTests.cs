using System;
using KestuEngine;

namespace KestuTest
{
    // Mathf's rounding, saturation, clamping and tolerance rules. Values come through the cases
    // or arrays, never as literal arguments of Math calls, which the compiler folds by its own
    // rules.
    public class MathfTests
    {
        [TestCase(0f, 10f, -1f, 0f)]
        [TestCase(0f, 10f, 2f, 10f)]
        [TestCase(0f, 10f, 0.25f, 2.5f)]
        [TestCase(3f, 7f, float.NaN, float.NaN)]
        public void Lerp(float a, float b, float t, float expected)
        {
            MathsChecks.Same(expected, Mathf.Lerp(a, b, t));
        }

        [TestCase(0f, 10f, 2f, 20f)]
        [TestCase(0f, 10f, -1f, -10f)]
        public void LerpUnclamped(float a, float b, float t, float expected)
        {
            MathsChecks.Same(expected, Mathf.LerpUnclamped(a, b, t));
        }

        [TestCase(5f, 5f, 7f, 0f)]
        [TestCase(0f, 10f, 15f, 1f)]
        [TestCase(10f, 0f, 2f, 0.8f)]
        [TestCase(0f, 10f, -3f, 0f)]
        public void InverseLerp(float a, float b, float value, float expected)
        {
            MathsChecks.Same(expected, Mathf.InverseLerp(a, b, value));
        }

        // The min test comes first, so min above max gives min for small values and max for
        // large ones.
        [TestCase(5f, 10f, 0f, 10f)]
        [TestCase(20f, 10f, 0f, 0f)]
        [TestCase(-20f, 10f, 0f, 10f)]
        [TestCase(float.NaN, 0f, 1f, float.NaN)]
        [TestCase(-1f, 0f, 1f, 0f)]
        [TestCase(2f, 0f, 1f, 1f)]
        public void Clamp(float value, float min, float max, float expected)
        {
            MathsChecks.Same(expected, Mathf.Clamp(value, min, max));
        }

        [Test]
        public void ClampOfIntegers()
        {
            Assert.AreEqual(10, Mathf.Clamp(5, 10, 0));
            Assert.AreEqual(0, Mathf.Clamp(20, 10, 0));
            Assert.AreEqual(10, Mathf.Clamp(-20, 10, 0));
            Assert.AreEqual(3, Mathf.Clamp(3, 0, 5));
        }

        [TestCase(-0.5f, 0f)]
        [TestCase(1.5f, 1f)]
        [TestCase(0.25f, 0.25f)]
        [TestCase(float.NaN, float.NaN)]
        public void Clamp01(float value, float expected)
        {
            MathsChecks.Same(expected, Mathf.Clamp01(value));
        }

        // Halves go to the even neighbour; the rounding runs in double precision, so the float
        // just below 0.5 rounds down.
        [TestCase(2.5f, 2)]
        [TestCase(3.5f, 4)]
        [TestCase(-2.5f, -2)]
        [TestCase(-3.5f, -4)]
        [TestCase(0.49999997f, 0)]
        [TestCase(-1.4f, -1)]
        [TestCase(1.6f, 2)]
        [TestCase(3e9f, 2147483647)]
        [TestCase(-3e9f, -2147483648)]
        [TestCase(float.NaN, 0)]
        [TestCase(float.PositiveInfinity, 2147483647)]
        public void RoundToInt(float value, int expected)
        {
            Assert.AreEqual(expected, Mathf.RoundToInt(value));
            if (!float.IsNaN(value) && Math.Abs(value) < 1e9f)
                MathsChecks.Same(expected, Mathf.Round(value));
        }

        [TestCase(-0.5f, -1, 0)]
        [TestCase(0.5f, 0, 1)]
        [TestCase(2f, 2, 2)]
        [TestCase(3e9f, 2147483647, 2147483647)]
        [TestCase(-3e9f, -2147483648, -2147483648)]
        [TestCase(float.NaN, 0, 0)]
        public void FloorAndCeilToInt(float value, int floor, int ceil)
        {
            Assert.AreEqual(floor, Mathf.FloorToInt(value));
            Assert.AreEqual(ceil, Mathf.CeilToInt(value));
        }

        [TestCase(0f, 1f)]
        [TestCase(-0f, 1f)]
        [TestCase(float.NaN, -1f)]
        [TestCase(-2f, -1f)]
        [TestCase(3f, 1f)]
        public void Sign(float value, float expected)
        {
            MathsChecks.Same(expected, Mathf.Sign(value));
        }

        [TestCase(1f, 1.000001f, true)]
        [TestCase(1f, 1.000002f, false)]
        [TestCase(1000000f, 1000000.5f, true)]
        [TestCase(1000000f, 1000001.5f, false)]
        [TestCase(0f, 9e-38f, true)]
        [TestCase(0f, 1e-37f, false)]
        [TestCase(float.NaN, float.NaN, false)]
        [TestCase(-1f, -1.000001f, true)]
        public void Approximately(float a, float b, bool expected)
        {
            Assert.AreEqual(expected, Mathf.Approximately(a, b));
            Assert.AreEqual(expected, Mathf.Approximately(b, a));
        }

        [Test]
        public void SmoothDampAtTheTargetStops()
        {
            float velocity = 0f;
            MathsChecks.Same(4f, Mathf.SmoothDamp(4f, 4f, ref velocity, 0.3f, float.PositiveInfinity, 0.02f));
            MathsChecks.Same(0f, velocity);

            velocity = 0f;
            MathsChecks.Same(4f, Mathf.SmoothDamp(4f, 4f, ref velocity, 0.3f, float.PositiveInfinity, 0f));
            Assert.IsTrue(float.IsNaN(velocity), "0 / 0 after a zero step");
        }

        [Test]
        public void SmoothDampMovesTowardTheTargetWithinTheSpeedLimit()
        {
            float velocity = 0f;
            float position = Mathf.SmoothDamp(0f, 10f, ref velocity, 0.5f, 4f, 0.1f);
            // The step's formula in single precision, worked apart from the engine.
            Assert.AreEqualBits(BitConverter.ToSingle(BitConverter.GetBytes(0x3dfc2800), 0), position);
            Assert.AreEqualBits(BitConverter.ToSingle(BitConverter.GetBytes(0x400947b7), 0), velocity);
            Assert.IsTrue(position > 0f && position < 10f, "moved partway: " + position);
            Assert.IsTrue(velocity > 0f, "velocity toward the target: " + velocity);
            // The change the step works on is limited to smoothTime * maxSpeed = 2.
            Assert.IsTrue(position <= 2f, "limited by the top speed: " + position);

            // Repeated steps converge and end on the target.
            for (int i = 0; i < 2000; i++)
                position = Mathf.SmoothDamp(position, 10f, ref velocity, 0.5f, 4f, 0.1f);
            Assert.IsTrue(Mathf.Approximately(10f, position), "converged: " + position);
        }

        [TestCase(7.5f, 2.5f, 0f)]
        [TestCase(-0.5f, 2f, 1.5f)]
        [TestCase(-1f, 3f, 2f)]
        [TestCase(3f, 3f, 0f)]
        [TestCase(4f, 3f, 1f)]
        public void Repeat(float t, float length, float expected)
        {
            MathsChecks.Same(expected, Mathf.Repeat(t, length));
        }

        [Test]
        public void EpsilonIsTheSmallestNormalFloat()
        {
            Assert.AreEqualBits(BitConverter.ToSingle(BitConverter.GetBytes(0x00800000), 0), Mathf.Epsilon);
            MathsChecks.Same(0.0174532924f, Mathf.Deg2Rad);
            MathsChecks.Same(57.2957802f, Mathf.Rad2Deg);
        }

        // Min and Max return b when either argument is NaN; Abs clears the sign bit.
        [Test]
        public void MinMaxAndAbs()
        {
            float nan = float.NaN;
            MathsChecks.Same(2f, Mathf.Min(nan, 2f));
            Assert.IsTrue(float.IsNaN(Mathf.Min(2f, nan)));
            MathsChecks.Same(2f, Mathf.Max(nan, 2f));
            Assert.IsTrue(float.IsNaN(Mathf.Max(2f, nan)));
            Assert.AreEqual(-3, Mathf.Min(-3, 4));
            Assert.AreEqual(4, Mathf.Max(-3, 4));
            float negativeZero = -new float[] {0f}[0];
            MathsChecks.Same(0f, Mathf.Abs(negativeZero));
            MathsChecks.Same(2.5f, Mathf.Abs(-2.5f));
        }

        [Test]
        public void DoublePrecisionFunctions()
        {
            float[] v = {8f, 2f, 0f, 1f, -1f, 100f, 10f};
            MathsChecks.Same(3f, Mathf.Log(v[0], v[1]));
            MathsChecks.Same(0f, Mathf.Log(v[3], v[1]), "a zero quotient is +0");
            MathsChecks.Same(2f, Mathf.Log(v[5], v[6]));
            MathsChecks.Same(256f, Mathf.Pow(v[1], v[0]));
            MathsChecks.Same(0f, Mathf.Sin(v[2]));
            MathsChecks.Same(1f, Mathf.Cos(v[2]));
            MathsChecks.Same((float)Math.PI, Mathf.Acos(v[4]));
            Assert.IsTrue(float.IsNaN(Mathf.Sqrt(v[4])));
            MathsChecks.Same(2f, Mathf.Floor(2.5f));
            MathsChecks.Same(-2f, Mathf.Ceil(-2.5f));
        }

        [Test]
        public void IntRangeEndWrapsAround()
        {
            var range = new IntRange(int.MaxValue, 1);
            Assert.AreEqual(int.MinValue, range.end);
            Assert.AreEqual(7, new IntRange(3, 4).end);
        }
    }

    // The runtime computes floats in single precision, each operation rounded on its own; an
    // embedding that switched that off would change every result above.
    public class FloatPrecision
    {
        [Test]
        public void Float32Mode()
        {
            float[] v = {16777216f, 1f};
            Assert.AreEqualBits(0f, (v[0] + v[1]) - v[0]);
        }
    }
}
