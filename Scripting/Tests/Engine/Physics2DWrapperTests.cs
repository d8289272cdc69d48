using System;
using System.Reflection;
using KestuEngine;

namespace KestuTest
{
    // The 2D hit records as queries hand them to scripts.
    public class Physics2DWrapperTests
    {
        [Test]
        public void AnEmptyHitIsAllZeroWithNoCollider()
        {
            var hit = new RaycastHit2D();
            Assert.AreEqual(Vector2.zero, hit.point);
            Assert.AreEqual(Vector2.zero, hit.normal);
            Assert.AreEqualBits(0f, hit.distance);
            Assert.IsTrue((object)hit.collider == null);
        }

        [Test]
        public void AStaleColliderIDGivesNoCollider()
        {
            object boxed = new RaycastHit2D();
            typeof(RaycastHit2D).GetField("m_Collider", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, 0x7ffffff0);
            Assert.IsTrue((object)((RaycastHit2D)boxed).collider == null);
        }
    }
}
