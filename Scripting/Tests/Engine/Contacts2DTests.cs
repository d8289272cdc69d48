using System;
using System.Collections.Generic;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Keeps what each OnCollisionEnter2D showed at the time of the call (a reused object changes
    // with the next call), and runs the test's hook inside the callback.
    public class CollisionRecorder : MonoBehaviour
    {
        public struct Seen
        {
            public Collision2D collision;
            public int contactCount;
            public Vector2 normal;
            public Vector2 relativeVelocity;
            public Collider2D collider;
            public Collider2D otherCollider;
            public int reusedLength;
            public int contactsLength;
        }

        public static List<string> Order = new List<string>();
        public List<Seen> enters = new List<Seen>();
        public Action<Collision2D> onEnter;

        void OnCollisionEnter2D(Collision2D collision)
        {
            Order.Add(name);
            var seen = new Seen();
            seen.collision = collision;
            seen.contactCount = collision.contactCount;
            seen.normal = collision.contactCount > 0 ? collision.GetContact(0).normal : Vector2.zero;
            seen.relativeVelocity = collision.relativeVelocity;
            seen.collider = collision.collider;
            seen.otherCollider = collision.otherCollider;
            seen.reusedLength = collision.m_ReusedContacts != null ? collision.m_ReusedContacts.Length : -1;
            seen.contactsLength = collision.m_LegacyContacts != null ? collision.m_LegacyContacts.Length : -1;
            enters.Add(seen);
            if (onEnter != null)
                onEnter(collision);
        }
    }

    // Contacts reaching scripts: two unit boxes overlapping by 0.1 along x, the left one a
    // kinematic body moving right at 2 units a second, the right one a resting dynamic body. The
    // world is stepped by hand.
    public partial class Contacts2D
    {
        static CollisionRecorder Side(string name, float x, RigidbodyType2D type)
        {
            var gameObject = new GameObject(name);
            gameObject.transform.position = new Vector3(x, 0f, 0f);
            Rigidbody2D body = gameObject.AddComponent<Rigidbody2D>();
            body.bodyType = type;
            gameObject.AddComponent<BoxCollider2D>();
            return gameObject.AddComponent<CollisionRecorder>();
        }

        // The dynamic side turns a little during the step, and which box gives the contact's
        // reference face depends on the order the broad phase pairs them in (bodies earlier
        // tests made and destroyed move that order), so directions are compared loosely.
        static void AreClose(Vector2 expected, Vector2 actual)
        {
            Assert.IsTrue(Math.Abs(expected.x - actual.x) < 1e-2f && Math.Abs(expected.y - actual.y) < 1e-2f,
                "expected " + expected + ", got (" + actual.x.ToString("F5") + ", " + actual.y.ToString("F5") + ")");
        }

        // Runs the step with automatic simulation off and the reuse setting given, both restored.
        static void StepOnce(bool reuse, Action<CollisionRecorder, CollisionRecorder> check, Action<Collision2D> onLeftEnter = null)
        {
            CollisionRecorder.Order.Clear();
            CollisionRecorder left = Side("Left", 0f, RigidbodyType2D.Kinematic);
            CollisionRecorder right = Side("Right", 0.9f, RigidbodyType2D.Dynamic);
            left.GetComponent<Rigidbody2D>().velocity = new Vector2(2f, 0f);
            left.onEnter = onLeftEnter;
            Engine.SetPhysics2DAutoSimulation(false);
            Engine.SetPhysics2DReuseCollisionCallbacks(reuse);
            try
            {
                Assert.IsTrue(Physics2D.Simulate(0.02f));
                check(left, right);
            }
            finally
            {
                Engine.SetPhysics2DAutoSimulation(true);
                Engine.SetPhysics2DReuseCollisionCallbacks(false);
            }
        }

        [Test]
        public void Collision2DShowsCountNormalAndRelativeVelocityFromEachSide()
        {
            StepOnce(false, (left, right) =>
            {
                Assert.AreEqual(1, left.enters.Count);
                Assert.AreEqual(1, right.enters.Count);
                CollisionRecorder.Seen l = left.enters[0];
                CollisionRecorder.Seen r = right.enters[0];
                Assert.AreEqual(2, l.contactCount);
                Assert.AreEqual(2, r.contactCount);
                // From the other collider towards the receiver's own.
                AreClose(new Vector2(-1f, 0f), l.normal);
                AreClose(new Vector2(1f, 0f), r.normal);
                // The other's velocity relative to the receiver's.
                AreClose(new Vector2(-2f, 0f), l.relativeVelocity);
                AreClose(new Vector2(2f, 0f), r.relativeVelocity);
                Assert.AreSame(right.GetComponent<BoxCollider2D>(), l.collider);
                Assert.AreSame(left.GetComponent<BoxCollider2D>(), l.otherCollider);
                Assert.AreSame(left.GetComponent<BoxCollider2D>(), r.collider);
                Assert.AreSame(right.GetComponent<Rigidbody2D>(), l.collision.rigidbody);
                Assert.AreSame(right.gameObject, l.collision.gameObject);
                Assert.LogIsEmpty();
            });
        }

        [Test]
        public void Collision2DReuseModeHandsEveryReceiverOneObject()
        {
            StepOnce(true, (left, right) =>
            {
                Assert.AreSame(left.enters[0].collision, right.enters[0].collision);
                Assert.AreEqual(128, left.enters[0].reusedLength, "the first array has room for 128 points");
                Assert.AreEqual(-1, left.enters[0].contactsLength);
                Assert.AreEqual(2, right.enters[0].collision.contacts.Length);
            });
            StepOnce(false, (left, right) =>
            {
                Assert.AreNotSame(left.enters[0].collision, right.enters[0].collision);
                Assert.AreEqual(-1, left.enters[0].reusedLength);
                Assert.AreEqual(2, left.enters[0].contactsLength);
            });
        }

        [Test]
        public void Collision2DDestroyImmediateInsideACallbackIsRefusedAndDeliveryGoesOn()
        {
            StepOnce(false, (left, right) =>
            {
                Assert.LogContains("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.");
                Assert.IsNotNull(right.GetComponent<BoxCollider2D>());
                Assert.AreEqual(1, right.enters.Count, "the other side is still told");
            }, collision => Object.DestroyImmediate(collision.collider));
        }

        [Test]
        public void Collision2DSimulateInsideACallbackIsRefused()
        {
            bool ran = true;
            StepOnce(false, (left, right) =>
            {
                Assert.IsFalse(ran);
                Assert.LogContains("2D Physics Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
                Assert.AreEqual(1, right.enters.Count);
            }, collision => ran = Physics2D.Simulate(0.02f));
        }
    }

    // Tells which trigger callbacks reached the ball, with the other collider's game object.
    public class TriggerRecorder : MonoBehaviour
    {
        public List<string> told = new List<string>();

        void OnTriggerEnter2D(Collider2D other) { told.Add("Enter " + other.gameObject.name); }
        void OnTriggerExit2D(Collider2D other) { told.Add("Exit " + other.gameObject.name); }
    }

    // The game's ball: a dynamic body with a trigger circle moved by MovePosition while the game
    // steps the world, past a kinematic target on layer 1 into a kill zone on layer 8 without a body.
    public partial class Contacts2D
    {
        static GameObject GameBallBox(string name, float x, int layer, bool kinematicBody)
        {
            var gameObject = new GameObject(name);
            gameObject.transform.position = new Vector3(x, 0f, 0f);
            if (kinematicBody)
                gameObject.AddComponent<Rigidbody2D>().bodyType = RigidbodyType2D.Kinematic;
            gameObject.AddComponent<BoxCollider2D>();
            Scene2D.SetLayer(gameObject, layer);
            return gameObject;
        }

        [Test]
        public void GameBallScriptIsToldInTheSimulateOfTheCrossing()
        {
            var ball = new GameObject("Ball");
            Rigidbody2D body = ball.AddComponent<Rigidbody2D>();
            Scene2D.AddTriggerCircle(ball, 0.25f);
            TriggerRecorder recorder = ball.AddComponent<TriggerRecorder>();
            GameBallBox("Target", 2f, 1, true);
            GameBallBox("Kill", 5f, 8, false);
            Engine.SetPhysics2DAutoSimulation(false);
            try
            {
                Assert.IsTrue(Physics2D.Simulate(0.02f));
                Assert.AreEqual(0, recorder.told.Count);
                body.MovePosition(new Vector2(1.6f, 0f));
                Assert.IsTrue(Physics2D.Simulate(0.02f));
                Assert.AreEqual("Enter Target", string.Join(",", recorder.told.ToArray()));
                recorder.told.Clear();
                body.MovePosition(new Vector2(5f, 0f));
                Assert.IsTrue(Physics2D.Simulate(0.02f));
                recorder.told.Sort();
                Assert.AreEqual("Enter Kill,Exit Target", string.Join(",", recorder.told.ToArray()));
                Assert.LogIsEmpty();
            }
            finally
            {
                Engine.SetPhysics2DAutoSimulation(true);
            }
        }
    }
}
