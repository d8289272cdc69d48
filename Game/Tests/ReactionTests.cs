using System;
using System.Collections.Generic;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace ReactionChecks
{
    // Reaction animators: states named after the directions, each logging its entry, and the
    // reaction triggers.
    static class ReactionAnimators
    {
        public static readonly List<string> Entered = new List<string>();

        const string Description = @"{""name"": ""Reaction"", ""clips"": [""A""],
            ""parameters"": [{""name"": ""Turn"", ""type"": ""trigger""}, {""name"": ""Hold"", ""type"": ""trigger""},
                           {""name"": ""HitLeft"", ""type"": ""trigger""}, {""name"": ""HitOther"", ""type"": ""trigger""}],
            ""layers"": [{""name"": ""Base"", ""stateMachine"": {""defaultState"": ""Idle"", ""states"": [
              {""name"": ""Idle"", ""motion"": ""A""},
              {""name"": ""Up"", ""motion"": ""A"", ""behaviours"": [""TestEnteredUp""]},
              {""name"": ""Right"", ""motion"": ""A"", ""behaviours"": [""TestEnteredRight""]},
              {""name"": ""Down"", ""motion"": ""A"", ""behaviours"": [""TestEnteredDown""]},
              {""name"": ""Left"", ""motion"": ""A"", ""behaviours"": [""TestEnteredLeft""]}]}}]}";

        public static Animator On(GameObject gameObject)
        {
            Animator animator = gameObject.AddComponent<Animator>();
            animator.runtimeAnimatorController = GameAnimators.NewController(Description,
                "TestEnteredUp", "TestEnteredRight", "TestEnteredDown", "TestEnteredLeft");
            Entered.Clear();
            GameAnimators.TakeTriggerLog();
            return animator;
        }
    }

    static class Shots
    {
        public static void Near(Vector2 expected, Vector2 actual, float tolerance, string what)
        {
            Assert.IsTrue(Math.Abs(expected.x - actual.x) <= tolerance && Math.Abs(expected.y - actual.y) <= tolerance,
                what + ": expected " + expected.x + ", " + expected.y + " got " + actual.x + ", " + actual.y);
        }

        // A ball of the variant shot from the point at the time.
        public static global::Ball Shot(BallLab lab, int variant, Vector2 start, double time, Vector2 direction)
        {
            global::Ball ball = lab.pool.Spawn(variant, start);
            ball.Shoot(false, start, time, direction);
            return ball;
        }

        // The lab's fixed steps up to the time.
        public static void StepTo(BallLab lab, double time)
        {
            while (GameClock.FixedTime < time - 1e-9)
                lab.FixedStep();
        }
    }

    // Beat reactions: reflecting and catching faces, the catch carried along the curve over the
    // step after the contact, turning the flags.
    public class BeatReaction
    {
        // A diagonal reaction with flags 3 in cell (0, 0), met at an edge midpoint half a step
        // after the shot: the right face reflects, the left face catches a ball running up (and
        // shoots it back a step after the contact) and lets one running down pass.
        [TestCase(1.5f, 0f, -1f, 1f, 1f, 1f, 1f, 0.5f)]
        [TestCase(-0.5f, 0f, 1f, 1f, -1f, -1f, 0f, 0.5f)]
        [TestCase(-0.5f, 1f, 1f, -1f, 1f, -1f, -0.5f, 1f)]
        public void FacesReflectCatchOrLetPass(float x, float y, float dx, float dy, float outX, float outY, float originX, float originY)
        {
            var lab = new BallLab(10.0);
            lab.Clock240();
            global::DiagonalReaction reaction = BallLab.Target<global::DiagonalReaction>("reaction", 0.5f, 0.5f, 0.9f);
            global::Ball ball = Shots.Shot(lab, 1, new Vector2(x, y), 10.0, new Vector2(dx, dy));
            Shots.StepTo(lab, 10.5);
            Assert.AreEqual(new Vector2(outX, outY), ball.Direction, "running on");
            Assert.AreEqual(new Vector2(originX, originY), ball.origin, "the run's start");
            Assert.LogIsEmpty();
            lab.End();
            Assert.IsTrue(reaction == null, "swept");
        }

        // A contact predicted at 10.0 on a step of 0.25 s: caught at 10.125, carried out along the
        // curve to 10.1875 (the trail restarts in the step crossing it), back to 10.25, and shot
        // back from the contact point as from 10.25 at the first step at or after it.
        [Test]
        public void ACatchRunsOutAndBackOverTheStepAfterTheContact()
        {
            var lab = new BallLab(10.0);
            lab.Clock240();
            BallLab.Trails();
            GameObject holder = BallLab.Body("reaction", 0.5f, 0.5f, GameConstants.Layers[0], RigidbodyType2D.Static);
            var reaction = holder.AddComponent<global::DiagonalReaction>();
            reaction.catchCurve = new AnimationCurve(new Keyframe(0f, 0f, 2f, 2f), new Keyframe(1f, 0f, -2f, -2f));
            var contact = new Vector2(0f, 0.5f);
            global::Ball ball = Shots.Shot(lab, 1, new Vector2(-0.5f, 0f), 9.875, new Vector2(1f, 1f));
            BallLab.WriteRecord(ball, reaction, contact, 10.0);
            Assert.AreEqual(8, ball.hitRecords[0].side);
            Assert.AreEqual(1, ball.hitRecords[0].tangent);
            lab.FixedStep();
            Assert.AreEqual(10.125, ball.hitRecords[0].contactTime, "delayed by half a step");

            int restarts = 0;
            double restartedAt = -1.0;
            while (GameClock.FixedTime < 10.25 - 1e-9)
            {
                TrailEffect trail = ball.trail;
                lab.FixedStep();
                double c = GameClock.FixedTime;
                if (ball.trail != trail)
                {
                    restarts++;
                    restartedAt = c;
                }
                if (c < 10.125 || c >= 10.25)
                    continue;
                double h = (c - 10.125) / 0.125;
                Vector2 expected = contact + new Vector2(1f, 1f) * reaction.catchCurve.Evaluate((float)h);
                Shots.Near(expected, ball.body.position, 1e-5f, "carried at " + c);
            }
            Assert.AreEqual(1, restarts, "one trail restart");
            Assert.IsTrue(restartedAt - 0.02 < 10.1875 && restartedAt >= 10.1875, "in the step crossing 10.1875: " + restartedAt);

            // The step that reached 10.25 shot it back.
            Assert.AreEqual(new Vector2(-1f, -1f), ball.Direction, "shot back");
            Assert.AreEqual(contact, ball.origin);
            Assert.IsTrue(Math.Abs(GameClock.FixedTime - 10.25 - ball.launchLag) < 1e-12, "as from 10.25: " + ball.launchLag);
            Shots.Near(contact - new Vector2(4f, 4f) * (float)ball.launchLag, ball.body.position, 1e-5f, "on the way back");
            Assert.LogIsEmpty();
            lab.End();
        }

        [TestCase(3, 1, 6, 1)]
        [TestCase(9, 1, 3, 8)]
        [TestCase(6, -1, 3, 2)]
        [TestCase(3, 4, 3, 1)]
        public void TurningTheFlags(int flags, int turns, int turned, int variantBefore)
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            var holder = new GameObject("reaction");
            holder.SetActive(false);
            global::GridSnapper own = holder.AddComponent<global::GridSnapper>();
            var reaction = holder.AddComponent<global::DiagonalReaction>();
            reaction.direction = (Direction)flags;
            ReactionAnimators.On(holder);
            holder.SetActive(true);
            Assert.AreEqual(variantBefore, reaction.VariantIndex());
            Assert.AreSame(own, reaction.ownBehaviour, "its own behaviour found on wake");
            reaction.RotateMask(turns);
            Assert.AreEqual((Direction)turned, reaction.Mask);
            Assert.IsFalse(own.enabled, "its own behaviour is switched off");
            Assert.AreEqual(new[] {"set #" + GameConstants.ParameterHashes[5]}, GameAnimators.TakeTriggerLog(), "the turn trigger");
            cleanup.Sweep();
        }

        // The variant shown (as the selector's flag) and the animator state played are the
        // leading side and the horizontal flag; chaining plays the state for the mask.
        [TestCase(3, 1, "Right")]
        [TestCase(6, 2, "Right")]
        [TestCase(12, 4, "Left")]
        [TestCase(9, 8, "Left")]
        public void TheVariantAndTheStateFollowTheFlags(int flags, int variant, string state)
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            var holder = new GameObject("reaction");
            holder.SetActive(false);
            VariantSelector selector = holder.AddComponent<VariantSelector>();
            var reaction = holder.AddComponent<global::DiagonalReaction>();
            reaction.direction = (Direction)flags;
            ReactionAnimators.On(holder);
            holder.SetActive(true);
            Assert.AreEqual(variant, selector.selectedFlag, "shown on enable");
            GameHost.NextFrame(0.02);
            ReactionAnimators.Entered.Clear();
            reaction.Chain();
            GameHost.NextFrame(0.02);
            Assert.AreEqual(new[] {state}, ReactionAnimators.Entered.ToArray(), "the state played");
            Assert.AreEqual(Animator.StringToHash(state), reaction.StateHash());
            cleanup.Sweep();
        }
    }
}

// The reaction animator's state behaviours: each logs its state's entry.
public class TestEnteredUp : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { ReactionChecks.ReactionAnimators.Entered.Add("Up"); }
}

public class TestEnteredRight : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { ReactionChecks.ReactionAnimators.Entered.Add("Right"); }
}

public class TestEnteredDown : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { ReactionChecks.ReactionAnimators.Entered.Add("Down"); }
}

public class TestEnteredLeft : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { ReactionChecks.ReactionAnimators.Entered.Add("Left"); }
}
