using System;
using KestuEngine;

namespace KestuTest
{
    // Contact filters repair their ranges before they reach the physics queries.
    public class ContactFilterTests
    {
        [TestCase(5f, 1f, 1f, 5f)]
        [TestCase(float.NaN, float.NaN, -3.4028235e+38f, 3.4028235e+38f)]
        [TestCase(float.PositiveInfinity, float.NegativeInfinity, -3.4028235e+38f, 3.4028235e+38f)]
        [TestCase(-2f, 7f, -2f, 7f)]
        public void DepthsBecomeAnOrderedFiniteRange(float min, float max, float expectedMin, float expectedMax)
        {
            var filter = new ContactFilter2D();
            filter.SetDepth(min, max);
            Assert.IsTrue(filter.useDepth);
            Assert.AreEqualBits(expectedMin, filter.minDepth);
            Assert.AreEqualBits(expectedMax, filter.maxDepth);
        }

        [TestCase(-10f, 720f, 0f, 359.9999f)]
        [TestCase(0f, float.NaN, 0f, 359.9999f)]
        [TestCase(float.NaN, 90f, 0f, 90f)]
        [TestCase(270f, 45f, 45f, 270f)]
        public void NormalAnglesStayWithinAlmostAFullTurn(float min, float max, float expectedMin, float expectedMax)
        {
            var filter = new ContactFilter2D { minNormalAngle = min, maxNormalAngle = max };
            filter.CheckConsistency();
            Assert.AreEqualBits(expectedMin, filter.minNormalAngle);
            Assert.AreEqualBits(expectedMax, filter.maxNormalAngle);
        }

        [Test]
        public void TheLegacyFilterUsesTheMaskTheDepthsAndTheTriggerSetting()
        {
            ContactFilter2D filter = ContactFilter2D.CreateLegacyFilter(-5, float.NegativeInfinity, float.PositiveInfinity);
            Assert.IsTrue(filter.useLayerMask && filter.useDepth);
            Assert.AreEqual(Physics2D.queriesHitTriggers, filter.useTriggers);
            Assert.IsFalse(filter.useOutsideDepth || filter.useNormalAngle || filter.useOutsideNormalAngle);
            Assert.AreEqual(-5, filter.layerMask.value);
            Assert.AreEqualBits(-3.4028235e+38f, filter.minDepth);
            Assert.AreEqualBits(3.4028235e+38f, filter.maxDepth);
            Assert.AreEqualBits(0f, filter.minNormalAngle);
            Assert.AreEqualBits(0f, filter.maxNormalAngle);
        }

        [Test]
        public void ScenesAreEqualByHandle()
        {
            PhysicsScene2D scene = Physics2D.defaultPhysicsScene;
            Assert.IsFalse(scene.Equals(null));
            Assert.IsTrue(scene.Equals((object)Physics2D.defaultPhysicsScene));
            Assert.AreEqual(scene.GetHashCode(), Physics2D.defaultPhysicsScene.GetHashCode());
        }
    }
}
