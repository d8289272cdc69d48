using System;
using KestuEngine;

namespace KestuTest
{
    // Quaternions (the three conversions are engine calls) and matrices.
    public class RotationMatrixTests
    {
        [Test]
        public void EulerTurnsAboutZThenXThenY()
        {
            Vector3 forward = new Vector3(0f, 0f, 1f);
            MathsChecks.Close(new Vector3(1f, 0f, 0f), Quaternion.Euler(0f, 90f, 0f) * forward, "yaw");
            MathsChecks.Close(new Vector3(0f, -1f, 0f), Quaternion.Euler(90f, 0f, 0f) * forward, "pitch");
            // X before Y: the pitch turns forward to down, which the yaw leaves alone.
            MathsChecks.Close(new Vector3(0f, -1f, 0f), Quaternion.Euler(90f, 90f, 0f) * forward, "pitch then yaw");
            // Z before Y: the roll turns right to up, which the yaw leaves alone.
            MathsChecks.Close(new Vector3(0f, 1f, 0f), Quaternion.Euler(0f, 90f, 90f) * new Vector3(1f, 0f, 0f), "roll then yaw");
            Assert.IsTrue(Quaternion.Euler(0f, 0f, 0f).Equals(Quaternion.identity));
        }

        [Test]
        public void AngleAxis()
        {
            Assert.IsTrue(Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 0f)).Equals(Quaternion.identity));
            Quaternion unit = Quaternion.AngleAxis(90f, new Vector3(0f, 1f, 0f));
            Quaternion scaled = Quaternion.AngleAxis(90f, new Vector3(0f, 2f, 0f));
            Assert.IsTrue(unit.Equals(scaled), unit + " and " + scaled);
            MathsChecks.Close(new Vector3(1f, 0f, 0f), unit * new Vector3(0f, 0f, 1f));
            MathsChecks.Close(0.707106769f, unit.y, 1e-6f);
            MathsChecks.Close(0.707106769f, unit.w, 1e-6f);
        }

        [Test]
        public void InverseIsTheConjugate()
        {
            Quaternion inverse = Quaternion.Inverse(new Quaternion(1f, 2f, 3f, 4f));
            Assert.IsTrue(inverse.Equals(new Quaternion(-1f, -2f, -3f, 4f)), inverse.ToString());
        }

        [Test]
        public void EqualityComparesRotationsByTheirDotProduct()
        {
            Quaternion q = new Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
            Quaternion negated = new Quaternion(-0.5f, -0.5f, -0.5f, -0.5f);
            Assert.IsFalse(q == negated);
            Assert.IsTrue(q != negated);
            Quaternion same = q;
            Assert.IsTrue(q == same);

            Quaternion near = new Quaternion(0f, 0f, 0.0005f, 0.99999988f);
            Assert.IsTrue(Quaternion.identity == near);
            Assert.IsFalse(Quaternion.identity.Equals(near));
            Assert.IsFalse(Quaternion.identity.Equals((object)near));
            Assert.IsFalse(Quaternion.identity.Equals((object)new Vector4(0f, 0f, 0f, 1f)));
            MathsChecks.Same(30f, Quaternion.Dot(new Quaternion(1f, 2f, 3f, 4f), new Quaternion(1f, 2f, 3f, 4f)));

            Quaternion nan = new Quaternion(float.NaN, 0f, 0f, 1f);
            Quaternion nanCopy = nan;
            Assert.IsTrue(nan.Equals(nanCopy) && !(nan == nanCopy));
        }

        [Test]
        public void ANonUnitQuaternionScales()
        {
            Quaternion doubled = new Quaternion(0f, 0f, 0f, 2f);
            MathsChecks.Same(new Vector3(1f, 2f, 3f), doubled * new Vector3(1f, 2f, 3f), "w alone does not scale");
            Quaternion twice = new Quaternion(0f, 1.41421354f, 0f, 1.41421354f);
            Vector3 turned = twice * new Vector3(0f, 0f, 1f);
            MathsChecks.Close(4f, turned.x, 1e-5f, "a quaternion of norm 2 scales by 4");
        }

        [Test]
        public void HashesUseTheRawFloatBits()
        {
            Assert.AreEqual(0x3f800000 >> 1, Quaternion.identity.GetHashCode());
            float negativeZero = -new float[] {0f}[0];
            Assert.IsTrue(new Quaternion(0f, 0f, 0f, 1f).GetHashCode() != new Quaternion(negativeZero, 0f, 0f, 1f).GetHashCode());
        }

        static Matrix4x4 Rows(float[] r)
        {
            return new Matrix4x4(new Vector4(r[0], r[4], r[8], r[12]), new Vector4(r[1], r[5], r[9], r[13]),
                new Vector4(r[2], r[6], r[10], r[14]), new Vector4(r[3], r[7], r[11], r[15]));
        }

        static readonly float[] s_Identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

        [Test]
        public void MultiplyPointDividesByWAndMultiplyPoint3x4DoesNot()
        {
            Vector3 p = new Vector3(2f, 4f, -6f);
            MathsChecks.Same(p, Rows(s_Identity).MultiplyPoint(p));
            Matrix4x4 halving = Rows(new float[] {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
            MathsChecks.Same(new Vector3(1f, 2f, -3f), halving.MultiplyPoint(p));
            MathsChecks.Same(p, halving.MultiplyPoint3x4(p));

            Matrix4x4 moved = Rows(new float[] {1, 0, 0, 10, 0, 2, 0, 20, 0, 0, 3, 30, 0, 0, 0, 1});
            MathsChecks.Same(new Vector3(12f, 28f, 12f), moved.MultiplyPoint3x4(p));
            Vector3 atInfinity = Rows(new float[] {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}).MultiplyPoint(p);
            Assert.IsTrue(float.IsPositiveInfinity(atInfinity.x) && float.IsNegativeInfinity(atInfinity.z));
        }

        [Test]
        public void ColumnsAndTheirBounds()
        {
            Matrix4x4 m = Rows(new float[] {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
            Assert.IsTrue(m.GetColumn(1).Equals(new Vector4(1f, 5f, 9f, 13f)));
            MathsChecks.Same(3f, m.m03);
            MathsChecks.Same(12f, m.m30);
            Assert.Throws<IndexOutOfRangeException>(() => m.GetColumn(4));
            Assert.Throws<IndexOutOfRangeException>(() => m.GetColumn(-1));
        }

        [Test]
        public void MatrixEqualityAndHash()
        {
            Matrix4x4 a = Rows(s_Identity);
            Matrix4x4 b = Rows(s_Identity);
            Assert.IsTrue(a.Equals(b) && a.Equals((object)b));
            Assert.IsFalse(a.Equals((object)Quaternion.identity));
            b.m23 = 1e-9f;
            Assert.IsFalse(a.Equals(b));
            int expected = a.GetColumn(0).GetHashCode() ^ (a.GetColumn(1).GetHashCode() << 2) ^ (a.GetColumn(2).GetHashCode() >> 2) ^
                (a.GetColumn(3).GetHashCode() >> 1);
            Assert.AreEqual(expected, a.GetHashCode());
            Assert.AreEqual(Rows(s_Identity), Matrix4x4.identityMatrix);
            Assert.AreEqual(new Matrix4x4(), Matrix4x4.zeroMatrix);
        }

        [Test]
        public void TextForms()
        {
            Assert.AreEqual("(0.00000, 0.00000, 0.00000, 1.00000)", Quaternion.identity.ToString());
            Assert.AreEqual("1.00000\t2.00000\t3.00000\t4.00000\n0.00000\t1.00000\t0.00000\t0.00000\n0.00000\t0.00000\t1.00000\t0.00000\n0.00000\t0.00000\t0.00000\t1.00000\n",
                Rows(new float[] {1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).ToString());
        }
    }
}
