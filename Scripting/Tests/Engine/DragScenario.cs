using System;
using KestuEngine;

namespace KestuTest
{
    // The game's drag: with automatic 2D simulation off, a behaviour moves its body to the touch
    // (100 screen pixels a unit) and steps the world itself once per frame.
    public class Dragger : MonoBehaviour
    {
        public const float PixelsPerUnit = 100f;
        public Rigidbody2D body;
        public int steps;
        public bool lastStepRan;

        void Update()
        {
            if (Physics2D.autoSimulation || Input.touchCount == 0)
                return;
            Vector2 touch = Input.GetTouch(0).position;
            body.MovePosition(new Vector2(touch.x / PixelsPerUnit, touch.y / PixelsPerUnit));
            lastStepRan = Physics2D.Simulate(0.02f);
            steps++;
        }
    }

    public class DragScenario
    {
        static void AreClose(float expected, float actual)
        {
            Assert.IsTrue(Math.Abs(expected - actual) < 1e-5f, "expected " + expected + ", got " + actual);
        }

        [Test]
        public void OneStepTakesTheBodyToTheTouch()
        {
            var gameObject = new GameObject("Piece");
            var dragger = gameObject.AddComponent<Dragger>();
            dragger.body = gameObject.AddComponent<Rigidbody2D>();
            dragger.body.bodyType = RigidbodyType2D.Kinematic;
            gameObject.AddComponent<BoxCollider2D>();
            Engine.SetPhysics2DAutoSimulation(false);
            try
            {
                Engine.PublishTouch(0, 150f, -220f);
                Engine.StepFrames(1);
                Assert.AreEqual(1, dragger.steps);
                Assert.IsTrue(dragger.lastStepRan);
                AreClose(1.5f, dragger.body.position.x);
                AreClose(-2.2f, dragger.body.position.y);
                Assert.AreSame(dragger.body.gameObject.GetComponent<BoxCollider2D>(), Physics2D.OverlapPoint(new Vector2(1.5f, -2.2f), Physics2D.DefaultRaycastLayers));

                Engine.PublishTouch(0, -40f, 10f);
                Engine.StepFrames(1);
                AreClose(-0.4f, dragger.body.position.x);
                AreClose(0.1f, dragger.body.position.y);
                Assert.LogIsEmpty();
            }
            finally
            {
                Engine.PublishTouch(-1, 0f, 0f);
                Engine.SetPhysics2DAutoSimulation(true);
            }
        }
    }
}
