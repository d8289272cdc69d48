using System.Collections.Generic;
using KestuEngine;

namespace KestuTest
{
    // Tells which collision callbacks reached its game object, with the other side's name.
    public class CollisionJournal : MonoBehaviour
    {
        public List<string> told = new List<string>();

        void OnCollisionEnter2D(Collision2D collision) { told.Add("Enter " + collision.collider.name); }
        void OnCollisionExit2D(Collision2D collision) { told.Add("Exit " + collision.collider.name); }
    }

    // A collider that loses its shapes in a rebuild takes its contacts with it, without callbacks.
    public class Collider2DRebuild
    {
        [Test]
        public void GroundScaledToZeroEndsTheRestingContactWithoutExit()
        {
            var ground = new GameObject("Ground");
            ground.transform.localScale = new Vector3(10f, 1f, 1f);
            ground.AddComponent<BoxCollider2D>();
            var box = new GameObject("Box");
            box.transform.position = new Vector3(0f, 1.01f, 0f);
            box.AddComponent<Rigidbody2D>();
            box.AddComponent<BoxCollider2D>();
            CollisionJournal journal = box.AddComponent<CollisionJournal>();
            Engine.SetPhysics2DAutoSimulation(false);
            try
            {
                for (int i = 0; i < 5; i++)
                    Assert.IsTrue(Physics2D.Simulate(0.02f));
                Assert.AreEqual("Enter Ground", string.Join(",", journal.told.ToArray()));
                ground.transform.localScale = Vector3.zero;
                for (int i = 0; i < 3; i++)
                    Assert.IsTrue(Physics2D.Simulate(0.02f));
                Assert.AreEqual("Enter Ground", string.Join(",", journal.told.ToArray()), "no Exit for the shapes that went");
                Assert.IsTrue(box.transform.position.y < 1.0f, "the box falls through");
            }
            finally
            {
                Engine.SetPhysics2DAutoSimulation(true);
                Object.DestroyImmediate(box);
                Object.DestroyImmediate(ground);
            }
        }
    }
}
