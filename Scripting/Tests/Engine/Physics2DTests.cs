using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // 2D physics as scripts reach it: the default scene, the step by hand, and rigid bodies moved
    // by the automatic step of the player loop.
    public class Physics2DTests
    {
        static Rigidbody2D Body(string name, RigidbodyType2D type)
        {
            Rigidbody2D body = new GameObject(name).AddComponent<Rigidbody2D>();
            body.bodyType = type;
            return body;
        }

        static void AreClose(float expected, float actual)
        {
            Assert.IsTrue(Math.Abs(expected - actual) < 1e-5f, "expected " + expected + ", got " + actual);
        }

        [Test]
        public void TheDefaultSceneIsTheFirstOne()
        {
            PhysicsScene2D scene = Physics2D.defaultPhysicsScene;
            Assert.AreEqual(0, scene.GetHashCode());
            Assert.IsTrue(scene.Equals(Physics2D.defaultPhysicsScene));
            Assert.IsTrue(scene.Equals((object)Physics2D.defaultPhysicsScene));
            Assert.IsFalse(scene.Equals(null));
            Assert.IsTrue(Physics2D.queriesHitTriggers);
        }

        [Test]
        public void SimulateIsRefusedWhileAutomaticSimulationRuns()
        {
            Assert.IsTrue(Physics2D.autoSimulation);
            Body("Falling", RigidbodyType2D.Dynamic);
            Assert.IsFalse(Physics2D.Simulate(0.02f));
            Assert.LogContains("Physics2D.Simulate(...) was called but auto simulation is active. You should disable auto simulation first before calling this function therefore the simulation was not run.");
        }

        [Test]
        public void MovePositionReachesItsTargetInTheNextFixedStep()
        {
            Rigidbody2D body = Body("Dragged", RigidbodyType2D.Kinematic);
            body.MovePosition(new Vector2(1.5f, -2.0f));
            AreClose(0.0f, body.position.x);
            Engine.StepFrames(3);
            AreClose(1.5f, body.position.x);
            AreClose(-2.0f, body.position.y);
            AreClose(1.5f, body.transform.position.x);
            Engine.StepFrames(3);
            AreClose(1.5f, body.position.x);
            Assert.LogIsEmpty();
        }

        [Test]
        public void VelocitiesMoveADynamicBody()
        {
            Rigidbody2D body = Body("Thrown", RigidbodyType2D.Dynamic);
            body.velocity = new Vector2(30.0f, 0.0f);
            body.angularVelocity = 90.0f;
            Engine.StepFrames(3);
            Assert.IsTrue(body.position.x > 0.5f, "moved right: " + body.position.x);
            Assert.IsTrue(body.transform.rotation.z > 0.0f, "turned");
        }

        [Test]
        public void StaticBodiesRefuseMotionWithAWarning()
        {
            Rigidbody2D body = Body("Wall", RigidbodyType2D.Static);
            body.velocity = new Vector2(1.0f, 0.0f);
            Assert.LogContains("Cannot use 'velocity' on a static body.");
            body.angularVelocity = 5.0f;
            Assert.LogContains("Cannot use 'angularVelocity' on a static body.");
            body.MovePosition(new Vector2(3.0f, 3.0f));
            Assert.LogContains("Cannot use 'MovePosition' on a static body.");
            Engine.StepFrames(2);
            AreClose(0.0f, body.position.x);
        }

        [Test]
        public void SimulatedOnTakesTheTransformsPose()
        {
            Rigidbody2D body = Body("Parked", RigidbodyType2D.Kinematic);
            body.simulated = false;
            body.transform.position = new Vector3(3.0f, 4.0f, 0.0f);
            AreClose(0.0f, body.position.x);
            body.simulated = true;
            AreClose(3.0f, body.position.x);
            AreClose(4.0f, body.position.y);
        }

        [Test]
        public void ADestroyedBodyThrows()
        {
            Rigidbody2D body = Body("Gone", RigidbodyType2D.Dynamic);
            Object.DestroyImmediate(body);
            Assert.Throws<NullReferenceException>(() => body.MovePosition(new Vector2(1.0f, 1.0f)));
            Assert.Throws<NullReferenceException>(() => { Vector2 unused = body.position; });
            Assert.Throws<NullReferenceException>(() => body.bodyType = RigidbodyType2D.Static);
        }
    }
}
