using System;
using System.Reflection;
using KestuEngine;

namespace KestuTest
{
    // The 2D hit records and the queries as scripts reach them, over real colliders in the
    // default scene's world. A box is 1 x 1 around its game object's position; its depth is z.
    public class Physics2DWrapperTests
    {
        static BoxCollider2D Box(string name, float x, float y, float z = 0f)
        {
            var gameObject = new GameObject(name);
            gameObject.transform.position = new Vector3(x, y, z);
            return gameObject.AddComponent<BoxCollider2D>();
        }

        static void AreClose(float expected, float actual)
        {
            Assert.IsTrue(Math.Abs(expected - actual) < 0.02f, "expected " + expected + ", got " + actual);
        }

        [Test]
        public void AnEmptyHitIsAllZeroWithNoCollider()
        {
            var hit = new RaycastHit2D();
            Assert.AreEqual(Vector2.zero, hit.point);
            Assert.AreEqual(Vector2.zero, hit.normal);
            Assert.AreEqualBits(0f, hit.distance);
            Assert.IsTrue((object)hit.collider == null);
        }

        static T WithCollider<T>(int instanceID)
        {
            object boxed = default(T);
            typeof(T).GetField("m_Collider", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, instanceID);
            return (T)boxed;
        }

        [Test]
        public void AStaleColliderIDGivesNoCollider()
        {
            Assert.IsTrue((object)WithCollider<RaycastHit2D>(0x7ffffff0).collider == null);
        }

        // Hit records name only colliders of their own kind.
        [Test]
        public void AnIDOfAnotherClassGivesNoCollider()
        {
            BoxCollider2D box = Box("Box", 0f, 0f);
            Assert.AreSame(box, WithCollider<RaycastHit2D>(Engine.InstanceIDOf(box)).collider);
            Assert.IsTrue((object)WithCollider<RaycastHit2D>(Engine.InstanceIDOf(box.transform)).collider == null);
            Assert.IsTrue((object)WithCollider<RaycastHit>(Engine.InstanceIDOf(box)).collider == null);
            Assert.IsTrue((object)WithCollider<RaycastHit>(0).collider == null);
        }

        [Test]
        public void ARayThatMeetsNothingGivesAnAllZeroHit()
        {
            Box("Elsewhere", 0f, 10f);
            RaycastHit2D hit = Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f));
            foreach (FieldInfo field in typeof(RaycastHit2D).GetFields(BindingFlags.NonPublic | BindingFlags.Instance))
            {
                object value = field.GetValue(hit);
                Assert.IsTrue(value.Equals(Activator.CreateInstance(field.FieldType)), field.Name + " is " + value);
            }
            Assert.IsTrue((object)hit.collider == null);
        }

        [Test]
        public void TheNearestHitNamesItsColliderAndSurface()
        {
            Box("Far", 6f, 0f);
            BoxCollider2D near = Box("Near", 3f, 0f);
            RaycastHit2D hit = Physics2D.Raycast(Vector2.zero, new Vector2(2f, 0f));
            Assert.AreSame(near, hit.collider);
            AreClose(2.5f, hit.point.x);
            AreClose(2.5f, hit.distance);
            Assert.AreEqual(new Vector2(-1f, 0f), hit.normal);
            Assert.IsTrue((object)Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f), 2f).collider == null, "beyond the distance");
        }

        [Test]
        public void AResultsArrayTakesTheNearestHitsUpToItsLength()
        {
            for (int i = 5; i >= 1; --i)
                Box("Box" + i, 2f * i, 0f);
            var results = new RaycastHit2D[2];
            var filter = new ContactFilter2D();
            Assert.AreEqual(2, Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f), filter, results));
            Assert.AreEqual("Box1", results[0].collider.name);
            Assert.AreEqual("Box2", results[1].collider.name);
            Assert.AreEqual(5, Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f), filter, new RaycastHit2D[8]));
            Assert.AreEqual(0, Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f), filter, null));
            Assert.AreEqual(0, Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f), filter, new RaycastHit2D[0]));
        }

        [Test]
        public void ResultArrayQueriesAllocateNothing()
        {
            Box("Target", 2f, 0f, 1f);
            var results = new RaycastHit2D[4];
            var filter = new ContactFilter2D();
            var ray = new Ray(new Vector3(2f, 0f, -10f), new Vector3(0f, 0f, 1f));
            Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f), filter, results);
            Physics2D.GetRayIntersectionNonAlloc(ray, results);
            long before = Alloc.Count();
            int hits = Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f), filter, results) + Physics2D.GetRayIntersectionNonAlloc(ray, results);
            long allocated = Alloc.Count() - before;
            Assert.AreEqual(0L, allocated, "managed allocations");
            Assert.AreEqual(2, hits);
        }

        [Test]
        public void TheDefaultLayersLeaveOutIgnoreRaycast()
        {
            Assert.AreEqual(-5, Physics2D.DefaultRaycastLayers);
            Box("Ignored", 2f, 0f).gameObject.layer = 2;
            Assert.IsTrue((object)Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f)).collider == null);
            Assert.AreEqual("Ignored", Physics2D.Raycast(Vector2.zero, new Vector2(1f, 0f), 5f, ~0).collider.name);
            Assert.IsTrue(Physics2D.OverlapPoint(new Vector2(2f, 0f), Physics2D.DefaultRaycastLayers) == null);
        }

        [Test]
        public void OverlapsListTheLowestDepthFirst()
        {
            BoxCollider2D back = Box("Back", 0f, 0f, 5f);
            BoxCollider2D front = Box("Front", 0.2f, 0f, -1f);
            Assert.AreSame(front, Physics2D.OverlapPoint(new Vector2(0.1f, 0f), Physics2D.DefaultRaycastLayers));
            Collider2D[] found = Physics2D.OverlapBoxAll(new Vector2(0.1f, 0f), Vector2.zero, 0f, Physics2D.DefaultRaycastLayers);
            Assert.AreEqual(2, found.Length);
            Assert.AreSame(front, found[0]);
            Assert.AreSame(back, found[1]);
            Assert.AreEqual(1, Physics2D.OverlapBoxAll(new Vector2(-0.8f, 0f), new Vector2(0.5f, 0.5f), 45f, Physics2D.DefaultRaycastLayers).Length);
            Collider2D[] none = Physics2D.OverlapBoxAll(new Vector2(9f, 9f), Vector2.one, 0f, Physics2D.DefaultRaycastLayers);
            Assert.IsNotNull(none);
            Assert.AreEqual(0, none.Length);
            Assert.IsTrue(Physics2D.OverlapPoint(new Vector2(9f, 9f), Physics2D.DefaultRaycastLayers) == null);
        }

        [TestCase(-10f, 1f, "Near", "Far")]
        [TestCase(10f, -1f, "Far", "Near")]
        public void ARayIntersectionListsTheDepthsInTheOrderItReachesThem(float startZ, float directionZ, string first, string second)
        {
            Box("Near", 0f, 0f, 0f);
            Box("Far", 0f, 0f, 5f);
            RaycastHit2D[] hits = Physics2D.GetRayIntersectionAll(new Ray(new Vector3(0.1f, 0.1f, startZ), new Vector3(0f, 0f, directionZ)));
            Assert.AreEqual(2, hits.Length);
            Assert.AreEqual(first, hits[0].collider.name);
            Assert.AreEqual(second, hits[1].collider.name);
            AreClose(0.1f, hits[0].point.x);
            AreClose(Math.Abs(startZ - (first == "Near" ? 0f : 5f)), hits[0].distance);
        }

        [Test]
        public void ARayIntersectionThatKeepsItsDepthFindsNothing()
        {
            Box("OnTheLine", 3f, 0f, 0f);
            RaycastHit2D[] hits = Physics2D.GetRayIntersectionAll(new Ray(Vector3.zero, new Vector3(1f, 0f, 0f)));
            Assert.IsNotNull(hits);
            Assert.AreEqual(0, hits.Length);
            Assert.AreEqual(0, Physics2D.GetRayIntersectionNonAlloc(new Ray(Vector3.zero, new Vector3(1f, 0f, 0f)), new RaycastHit2D[2]));
        }

        [Test]
        public void AnUnknownSceneAnswersWithNoResults()
        {
            Box("Present", 2f, 0f);
            object boxed = new PhysicsScene2D();
            typeof(PhysicsScene2D).GetField("m_Handle", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, 12345);
            var scene = (PhysicsScene2D)boxed;
            Assert.IsTrue((object)scene.Raycast(Vector2.zero, new Vector2(1f, 0f), 10f).collider == null);
            Assert.AreEqual(0, scene.Raycast(Vector2.zero, new Vector2(1f, 0f), 10f, new ContactFilter2D(), new RaycastHit2D[2]));
            Assert.IsTrue(scene.OverlapPoint(new Vector2(2f, 0f), new ContactFilter2D()) == null);
            Assert.AreEqual("(12345)", scene.ToString());
            Assert.AreEqual("Present", Physics2D.defaultPhysicsScene.Raycast(Vector2.zero, new Vector2(1f, 0f), 10f).collider.name);
        }
    }
}
