using System;
using KestuEngine;

namespace KestuTest
{
    // Vectors, rays and planes: the two strengths of equality, the bit hashes, normalising,
    // angles, indexers and the plane cast.
    public class VectorTests
    {
        static readonly float[] s_Zero = {0f};

        static float NegativeZero()
        {
            return -s_Zero[0];
        }

        [Test]
        public void EqualityIsTolerantAndEqualsExact()
        {
            Vector3 origin = new Vector3(0f, 0f, 0f);
            Vector3 near = new Vector3(0f, 0f, 9e-6f);
            Vector3 far = new Vector3(0f, 0f, 1.1e-5f);
            Assert.IsTrue(origin == near && !(origin != near));
            Assert.IsFalse(origin == far);
            Assert.IsTrue(origin != far);
            Assert.IsFalse(origin.Equals(near));
            Assert.IsFalse(origin.Equals((object)near));

            Assert.IsTrue(new Vector2(0f, 0f) == new Vector2(9e-6f, 0f));
            Assert.IsFalse(new Vector2(0f, 0f) == new Vector2(0f, 1.1e-5f));
            Assert.IsTrue(new Vector4(0f, 0f, 0f, 0f) == new Vector4(0f, 0f, 0f, 9e-6f));
            Assert.IsFalse(new Vector4(0f, 0f, 0f, 0f) == new Vector4(1.1e-5f, 0f, 0f, 0f));
        }

        [Test]
        public void ANaNVectorEqualsItselfButIsNotEqualToIt()
        {
            Vector3 nan = new Vector3(float.NaN, 0f, 0f);
            Vector3 copy = nan;
            Assert.IsTrue(nan.Equals(copy));
            Assert.IsTrue(nan.Equals((object)copy));
            Assert.IsFalse(nan == copy);
            Assert.IsTrue(nan != copy);
            Vector2 nan2 = new Vector2(0f, float.NaN);
            Vector2 copy2 = nan2;
            Assert.IsTrue(nan2.Equals(copy2) && !(nan2 == copy2));
            Vector4 nan4 = new Vector4(0f, 0f, 0f, float.NaN);
            Vector4 copy4 = nan4;
            Assert.IsTrue(nan4.Equals(copy4) && !(nan4 == copy4));
        }

        // Equals only for boxed values of the same type; +0 equals -0.
        [Test]
        public void EqualsWithOtherObjects()
        {
            Vector3 v = new Vector3(1f, 2f, 3f);
            Assert.IsFalse(v.Equals(null));
            Assert.IsFalse(v.Equals((object)new Vector2(1f, 2f)));
            Assert.IsFalse(new Vector2(1f, 2f).Equals((object)v));
            Assert.IsTrue(new Vector2(NegativeZero(), 1f).Equals(new Vector2(0f, 1f)));
        }

        // The hash is over the raw float bits: +0 and -0 hash differently although Equals holds.
        [Test]
        public void HashesUseTheRawFloatBits()
        {
            float negativeZero = NegativeZero();
            Vector3 positive = new Vector3(0f, 0, 0);
            Vector3 negative = new Vector3(negativeZero, 0, 0);
            Assert.IsTrue(positive.Equals(negative));
            Assert.IsTrue(positive.GetHashCode() != negative.GetHashCode());

            Assert.AreEqual(unchecked((int)0x80000000), negative.GetHashCode());
            // hash(x) ^ (hash(y) << 2) ^ (hash(z) >> 2), the last shift arithmetic.
            Assert.AreEqual(0x3f800000 ^ (0x40000000 << 2) ^ (unchecked((int)0xc0400000) >> 2), new Vector3(1f, 2f, -3f).GetHashCode());
            Assert.AreEqual(0x3f800000 ^ (0x40000000 << 2), new Vector2(1f, 2f).GetHashCode());
            Assert.AreEqual(0x3f800000 ^ (0x40000000 << 2) ^ (0x40400000 >> 2) ^ (unchecked((int)0xc0800000) >> 1), new Vector4(1f, 2f, 3f, -4f).GetHashCode());
        }

        [Test]
        public void NormalizeTurnsTinyAndNaNVectorsToZero()
        {
            MathsChecks.Same(new Vector3(0f, 0f, 0f), Vector3.Normalize(new Vector3(0f, 0f, 1e-6f)));
            MathsChecks.Same(new Vector3(0f, 0.6f, 0.8f), Vector3.Normalize(new Vector3(0f, 3f, 4f)));
            MathsChecks.Same(new Vector3(0f, 0f, 0f), new Vector3(float.NaN, 1f, 0f).normalized);
            MathsChecks.Same(new Vector3(0f, 0.6f, 0.8f), new Vector3(0f, 3f, 4f).normalized);

            Vector2 v = new Vector2(3f, 4f);
            v.Normalize();
            MathsChecks.Same(0.6f, v.x);
            MathsChecks.Same(0.8f, v.y);
            Vector2 tiny = new Vector2(1e-6f, 0f);
            tiny.Normalize();
            Assert.IsTrue(tiny.Equals(Vector2.zero));
            Assert.IsTrue(new Vector2(0f, float.NaN).normalized.Equals(Vector2.zero));
        }

        [Test]
        public void Angles()
        {
            MathsChecks.Same(90f, Vector2.Angle(new Vector2(1f, 0f), new Vector2(0f, 1f)));
            MathsChecks.Same(0f, Vector2.Angle(new Vector2(1f, 0f), new Vector2(0f, 0f)));
            MathsChecks.Same(-90f, Vector2.SignedAngle(new Vector2(0f, 1f), new Vector2(1f, 0f)));
            MathsChecks.Same(90f, Vector2.SignedAngle(new Vector2(1f, 0f), new Vector2(0f, 1f)));
            MathsChecks.Same(180f, Vector2.Angle(new Vector2(2f, 0f), new Vector2(-3f, 0f)));
            Assert.IsTrue(float.IsNaN(Vector2.Angle(new Vector2(float.NaN, 0f), new Vector2(1f, 0f))));
        }

        [Test]
        public void Indexers()
        {
            Assert.Throws<IndexOutOfRangeException>(() => { float unused = new Vector2(1f, 2f)[2]; });
            Assert.Throws<IndexOutOfRangeException>(() => { float unused = new Vector3(1f, 2f, 3f)[-1]; });
            Assert.Throws<IndexOutOfRangeException>(() => { float unused = new Vector4(1f, 2f, 3f, 4f)[4]; });
            Assert.Throws<IndexOutOfRangeException>(() => { Vector3 v = new Vector3(); v[3] = 1f; });
            MathsChecks.Same(4f, new Vector4(1f, 2f, 3f, 4f)[3]);
            Vector3 set = new Vector3();
            set[2] = 5f;
            MathsChecks.Same(5f, set.z);
            Vector2 set2 = new Vector2();
            set2[1] = 6f;
            MathsChecks.Same(6f, set2.y);
        }

        [Test]
        public void LerpClampsAndLerpUnclampedExtrapolates()
        {
            Vector3 a = new Vector3(0f, 0f, 0f);
            Vector3 b = new Vector3(2f, 4f, -8f);
            MathsChecks.Same(b, Vector3.Lerp(a, b, 1.5f));
            MathsChecks.Same(new Vector3(3f, 6f, -12f), Vector3.LerpUnclamped(a, b, 1.5f));
            MathsChecks.Same(a, Vector3.Lerp(a, b, -1f));
        }

        [Test]
        public void ArithmeticAndConversions()
        {
            Vector3 v = new Vector3(1f, 2f, 3f);
            MathsChecks.Same(new Vector3(2f, 4f, 6f), v + v);
            MathsChecks.Same(new Vector3(0f, 0f, 0f), v - v);
            MathsChecks.Same(new Vector3(0.5f, 1f, 1.5f), v / 2f);
            MathsChecks.Same(new Vector3(3f, 6f, 9f), v * 3f);
            MathsChecks.Same(14f, Vector3.Dot(v, v));
            MathsChecks.Same(5f, Vector3.Distance(new Vector3(0f, 3f, 0f), new Vector3(4f, 0f, 0f)));
            MathsChecks.Same(new Vector3(1f, 2f, 0f), Vector3.Min(v, new Vector3(5f, 5f, 0f)));
            // A NaN takes the second operand's component.
            MathsChecks.Same(new Vector3(5f, 5f, 3f), Vector3.Max(new Vector3(float.NaN, 2f, 3f), new Vector3(5f, 5f, 0f)));
            Assert.IsTrue(float.IsNaN(Vector3.Min(new Vector3(1f, 2f, 3f), new Vector3(float.NaN, 5f, 5f)).x));

            Vector2 flat = v;
            Vector3 back = flat;
            MathsChecks.Same(new Vector3(1f, 2f, 0f), back);
            Vector2 w = new Vector2(3f, -4f);
            Assert.IsTrue((-w).Equals(new Vector2(-3f, 4f)));
            Assert.IsTrue((w * new Vector2(2f, 2f)).Equals(new Vector2(6f, -8f)));
            Assert.IsTrue((w / new Vector2(3f, -4f)).Equals(Vector2.one));
            Assert.IsTrue(Vector2.Scale(w, new Vector2(0f, 1f)).Equals(new Vector2(0f, -4f)));
            MathsChecks.Same(5f, w.magnitude);
            MathsChecks.Same(25f, w.sqrMagnitude);
            MathsChecks.Same(-25f, Vector2.Dot(w, new Vector2(-3f, 4f)));
            MathsChecks.Same(30f, new Vector4(1f, 2f, 3f, 4f).sqrMagnitude);
            Assert.IsTrue((new Vector4(2f, 4f, 6f, 8f) / 2f).Equals(new Vector4(1f, 2f, 3f, 4f)));
        }

        [Test]
        public void StaticValues()
        {
            Assert.IsTrue(Vector3.forward.Equals(new Vector3(0f, 0f, 1f)) && Vector3.back.Equals(new Vector3(0f, 0f, -1f)));
            Assert.IsTrue(Vector3.up.Equals(new Vector3(0f, 1f, 0f)) && Vector3.down.Equals(new Vector3(0f, -1f, 0f)));
            Assert.IsTrue(Vector3.left.Equals(new Vector3(-1f, 0f, 0f)) && Vector3.right.Equals(new Vector3(1f, 0f, 0f)));
            Assert.IsTrue(Vector3.one.Equals(new Vector3(1f, 1f, 1f)) && Vector3.zero.Equals(new Vector3(0f, 0f, 0f)));
            Assert.IsTrue(Vector2.up.Equals(new Vector2(0f, 1f)) && Vector2.right.Equals(new Vector2(1f, 0f)));
            Assert.IsTrue(Vector4.zero.Equals(new Vector4(0f, 0f, 0f, 0f)));
        }

        [Test]
        public void PlaneCasts()
        {
            Plane plane = new Plane(new Vector3(0f, 2f, 0f), new Vector3(0f, 0f, 0f));
            MathsChecks.Same(new Vector3(0f, 1f, 0f), plane.m_Normal);
            Assert.IsTrue(plane.m_Distance == 0f, "distance " + plane.m_Distance);

            float enter;
            Assert.IsTrue(plane.Raycast(new Ray(new Vector3(0f, 5f, 0f), new Vector3(0f, -1f, 0f)), out enter));
            MathsChecks.Same(5f, enter);
            Assert.IsFalse(plane.Raycast(new Ray(new Vector3(0f, 5f, 0f), new Vector3(0f, 1f, 0f)), out enter));
            MathsChecks.Same(-5f, enter);
            Assert.IsFalse(plane.Raycast(new Ray(new Vector3(0f, 5f, 0f), new Vector3(1f, 0f, 0f)), out enter));
            MathsChecks.Same(0f, enter);

            Plane raised = new Plane(new Vector3(0f, 1f, 0f), new Vector3(7f, 3f, 1f));
            MathsChecks.Same(-3f, raised.m_Distance);
        }

        [Test]
        public void ARayKeepsAUnitDirection()
        {
            Ray ray = new Ray(new Vector3(1f, 2f, 3f), new Vector3(0f, 0f, 10f));
            MathsChecks.Same(new Vector3(0f, 0f, 1f), ray.direction);
            MathsChecks.Same(new Vector3(1f, 2f, 5f), ray.GetPoint(2f));

            Ray still = new Ray(new Vector3(1f, 2f, 3f), new Vector3(0f, 0f, 0f));
            MathsChecks.Same(new Vector3(0f, 0f, 0f), still.direction);
            MathsChecks.Same(still.origin, still.GetPoint(100f));
        }

        [Test]
        public void TextForms()
        {
            Assert.AreEqual("(1.0, -2.5)", new Vector2(1f, -2.5f).ToString());
            Assert.AreEqual("(1.0, 2.0, 3.0)", new Vector3(1f, 2f, 3f).ToString());
            Assert.AreEqual("(1.0, 2.0, 3.0, 4.0)", new Vector4(1f, 2f, 3f, 4f).ToString());
            Assert.AreEqual("Origin: (1.0, 2.0, 3.0), Dir: (0.0, 1.0, 0.0)", new Ray(new Vector3(1f, 2f, 3f), new Vector3(0f, 2f, 0f)).ToString());
            Assert.AreEqual("(normal:(0.0, 1.0, 0.0), distance:-3.0)", new Plane(new Vector3(0f, 1f, 0f), new Vector3(0f, 3f, 0f)).ToString());
        }
    }
}
