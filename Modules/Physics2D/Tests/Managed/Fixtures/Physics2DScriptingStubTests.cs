using System;
using KestuEngine;

namespace KestuTest
{
    // Run against a 2D module assembly without the hit record class.
    public class Physics2DScripting
    {
        [Test]
        public void HitArrayWithoutItsClassRaisesArgumentException()
        {
            var scene = new PhysicsScene2D();
            var origin = new Vector3(0f, 0f, -10f);
            var direction = new Vector3(0f, 0f, 1f);
            ArgumentException raised = Assert.Throws<ArgumentException>(
                () => Physics2D.GetRayIntersectionAll_Internal_Injected(ref scene, ref origin, ref direction, float.PositiveInfinity, -1));
            Assert.AreEqual("Cannot unmarshal. No scripting class type for element!", raised.Message);
        }
    }
}
