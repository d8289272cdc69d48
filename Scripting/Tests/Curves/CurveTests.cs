using System;
using KestuEngine;

namespace KestuTest
{
    // Curves built in code and evaluated by the engine's native curve.
    public class CurveTests
    {
        static float[] Slopes(Keyframe key)
        {
            return new[] {key.inTangent, key.outTangent};
        }

        [Test]
        public void ALinearCurveHasTwoKeysWithTheSlopeBetweenThem()
        {
            AnimationCurve curve = AnimationCurve.Linear(0, 0, 2, 4);
            Keyframe[] keys = curve.keys;
            Assert.AreEqual(2, keys.Length);
            Assert.AreEqual(new[] {0f, 2f}, Slopes(keys[0]));
            Assert.AreEqual(new[] {2f, 0f}, Slopes(keys[1]));
            Assert.AreEqual(2f, curve.Evaluate(1));
        }

        [Test]
        public void EqualTimesGiveOneKeyWithTheStartValue()
        {
            foreach (AnimationCurve curve in new[] {AnimationCurve.Linear(1, 3, 1, 9), AnimationCurve.EaseInOut(1, 3, 1, 9)})
            {
                Keyframe[] keys = curve.keys;
                Assert.AreEqual(1, keys.Length);
                Assert.AreEqual(new[] {1f, 3f, 0f, 0f}, new[] {keys[0].time, keys[0].value, keys[0].inTangent, keys[0].outTangent});
            }
        }

        // A NaN time never equals the other: the two-key path, whose NaN key the native curve
        // drops.
        [Test]
        public void ANaNTimeTakesTheTwoKeyPathAndItsKeyIsDropped()
        {
            float[] times = {float.NaN, 1f};
            foreach (AnimationCurve curve in new[] {AnimationCurve.Linear(times[0], 0, times[1], 1), AnimationCurve.EaseInOut(times[0], 0, times[1], 1)})
            {
                Keyframe[] keys = curve.keys;
                Assert.AreEqual(1, keys.Length);
                Assert.AreEqual(new[] {1f, 1f}, new[] {keys[0].time, keys[0].value});
            }
        }

        [Test]
        public void AConstantCurveHasTwoFlatKeysOfItsValue()
        {
            Keyframe[] keys = AnimationCurve.Constant(0, 1, 5).keys;
            Assert.AreEqual(2, keys.Length);
            foreach (Keyframe key in keys)
                Assert.AreEqual(new[] {5f, 0f, 0f}, new[] {key.value, key.inTangent, key.outTangent});
        }

        [Test]
        public void AnEaseInOutCurveIsFlatAtBothEnds()
        {
            AnimationCurve curve = AnimationCurve.EaseInOut(0, 1, 2, 3);
            Keyframe[] keys = curve.keys;
            Assert.AreEqual(2, keys.Length);
            Assert.AreEqual(new[] {0f, 0f}, Slopes(keys[0]));
            Assert.AreEqual(new[] {0f, 0f}, Slopes(keys[1]));
            Assert.AreEqual(2f, curve.Evaluate(1));
        }

        [Test]
        public void CurvesWithTheSameKeysAreEqualAndNoneEqualsNull()
        {
            AnimationCurve a = AnimationCurve.Linear(0, 0, 2, 4);
            AnimationCurve b = AnimationCurve.Linear(0, 0, 2, 4);
            Assert.IsTrue(a.Equals(b));
            Assert.IsTrue(a.Equals((object)b));
            Assert.IsFalse(a.Equals(AnimationCurve.Linear(0, 0, 2, 5)));
            Assert.IsFalse(a.Equals((AnimationCurve)null));
            Assert.IsFalse(a.Equals((object)null));
            Assert.IsFalse(a.Equals("curve"));
            Assert.AreEqual(a.m_Ptr.GetHashCode(), a.GetHashCode());
        }

        [Test]
        public void AKeyHasNoWeightsAndIsTwentyEightBytes()
        {
            Keyframe key = new Keyframe(1, 2, 3, 4);
            Assert.AreEqual(new[] {1f, 2f, 3f, 4f}, new[] {key.time, key.value, key.inTangent, key.outTangent});
            Assert.AreEqual(28, KeyframeSize());
            Assert.AreEqual(new float[] {0f, 0f}, Weights(key));
        }

        static unsafe int KeyframeSize()
        {
            return sizeof(Keyframe);
        }

        // The weights, read at their byte offsets (20 and 24).
        static unsafe float[] Weights(Keyframe key)
        {
            byte* bytes = (byte*)&key;
            return new[] {*(float*)(bytes + 20), *(float*)(bytes + 24)};
        }

        sealed class Pointer : TrackedReference
        {
            public Pointer(long address)
            {
                m_Ptr = new IntPtr(address);
            }
        }

        [Test]
        public void ADeadTrackedReferenceEqualsNull()
        {
            Pointer dead = new Pointer(0);
            Pointer live = new Pointer(0x1234);
            Assert.IsTrue(dead == null);
            Assert.IsTrue(null == dead);
            Assert.IsTrue(dead.Equals(null));
            Assert.IsFalse(live == null);
            Assert.IsTrue(live == new Pointer(0x1234));
            Assert.IsFalse(live == dead);
            Assert.IsTrue(live.Equals(new Pointer(0x1234)));
            Assert.IsFalse(live.Equals("x"));
            Assert.AreEqual(0x5678, new Pointer(0x700005678).GetHashCode());
        }
    }
}
