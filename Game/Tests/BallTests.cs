using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace BallChecks
{
    // Balls: their run on the grid, the ring of hit records and its guards, and contacts met in
    // the ball laboratory's 2D world.
    public class Ball
    {
        static void Near(Vector2 expected, Vector2 actual, float tolerance, string what)
        {
            Assert.IsTrue(Math.Abs(expected.x - actual.x) <= tolerance && Math.Abs(expected.y - actual.y) <= tolerance,
                what + ": expected " + expected.x + ", " + expected.y + " got " + actual.x + ", " + actual.y);
        }

        static void Write(global::Ball ball, global::BallTarget target, Vector2 point, double time)
        {
            BallLab.WriteRecord(ball, target, point, time);
        }

        [TestCase(0f, -3f, 1f, -1f)]
        [TestCase(0f, 0f, 1f, 1f)]
        [TestCase(-0.25f, 7f, -1f, 1f)]
        [TestCase(float.NaN, -0.5f, 1f, -1f)]
        public void KinematicsSetDirectionGivesUnitSignsAndTheStepVelocity(float x, float y, float dx, float dy)
        {
            var lab = new BallLab(10.0);
            global::Ball ball = lab.pool.Spawn(1, Vector2.zero);
            ball.SetDirection(x, y);
            Assert.AreEqual(new Vector2(dx, dy), ball.Direction);
            Assert.IsTrue(Physics2D.Simulate((float)BallLab.Step));
            Near(new Vector2(dx * 0.04f, dy * 0.04f), ball.body.position, 1e-6f, "one cell per step of 0.5 s");
            lab.End();
        }

        [Test]
        public void KinematicsAShotIsPlacedWhereItsRunHasBroughtIt()
        {
            var lab = new BallLab(10.0);
            global::Ball ball = lab.pool.Spawn(1, Vector2.zero);
            Assert.AreEqual(2.0, ball.stepRate);
            Assert.AreEqual(18.0, ball.expiryTime, "sixteen beats after the beat at or before the launch");
            ball.Shoot(false, Vector2.zero, 9.75, new Vector2(1f, 1f));
            Assert.AreEqual(0.25, ball.launchLag);
            Assert.IsTrue(Physics2D.Simulate((float)BallLab.Step));
            Assert.AreEqual(new Vector2(0.5f, 0.5f), ball.body.position);
            lab.End();
        }

        [Test]
        public void KinematicsTheRingCountsWrapsAndRemovesIntoTheOldestSlot()
        {
            var lab = new BallLab(10.0);
            global::Ball ball = lab.pool.Spawn(1, Vector2.zero);
            ball.head = 3;
            ball.tail = 1;
            Assert.AreEqual(3, ball.PendingHitCount, "records 3, 4 and 0");
            ball.head = 2;
            ball.tail = 0;
            for (int i = 2; i < 5; i++)
            {
                ball.hitRecords[i].owner = ball;
                ball.hitRecords[i].contactTime = i;
            }
            ball.RemoveHitRecord(4);
            Assert.AreEqual(3, ball.head);
            Assert.AreEqual(2.0, ball.hitRecords[4].contactTime, "record 2 moved into slot 4");
            Assert.AreEqual(3.0, ball.hitRecords[3].contactTime);
            Assert.AreEqual(0.0, ball.hitRecords[2].contactTime);
            Assert.IsTrue(ball.hitRecords[2].owner == null, "the removed record is cleared");
            Assert.AreEqual(2, ball.PendingHitCount);

            // A despawn empties the ring whatever was pending.
            ball.Despawn();
            Assert.AreEqual(0, ball.head);
            Assert.AreEqual(0, ball.tail);
            for (int i = 0; i < global::Ball.RingSize; i++)
            {
                Assert.IsTrue(ball.hitRecords[i].owner == null && !ball.hitRecords[i].Consumed && ball.hitRecords[i].contactTime == 0.0, "record " + i);
            }
            Assert.IsFalse(ball.enabled);
            Assert.IsTrue(ball.clock == null);
            Assert.AreEqual(1, lab.FreeBalls, "back in the pool");
            lab.End();
        }

        [Test]
        public void KinematicsVariantZeroKeepsTheVariantAndAppliesItAgain()
        {
            var lab = new BallLab(10.0);
            global::Ball ball = lab.pool.Spawn(1, Vector2.zero);
            VariantSelector selector = ball.gameObject.AddComponent<VariantSelector>();
            ball.variantSelector = selector;
            ball.SetVariant(0);
            Assert.AreEqual(1, ball.Variant);
            Assert.IsTrue(selector.indexApplied);
            Assert.AreEqual(1, selector.selectedIndex);
            ball.SetVariant(3);
            Assert.AreEqual(3, selector.selectedIndex);
            lab.End();
        }

        [Test]
        public void KinematicsABounceOffAnUpperFaceRunsOnFromTheContact()
        {
            var lab = new BallLab(10.0);
            global::Ball ball = lab.pool.Spawn(1, new Vector2(0.4f, 1.9f));
            ball.SetDirection(1f, -1f);
            global::BallTarget target = BallLab.Target<global::BallTarget>("target", 0.5f, 1.5f, 0.9f);
            Write(ball, target, new Vector2(0.5f, 2f), 10.0);
            Assert.AreEqual(1, ball.hitRecords[0].side, "the upper face");
            Assert.AreEqual(2, ball.hitRecords[0].tangent);
            Assert.IsFalse(target.React(ball.hitRecords[0]), "handled");
            Assert.AreEqual(new Vector2(1f, 1f), ball.Direction);
            Assert.AreEqual(new Vector2(0.5f, 2f), ball.origin);
            Assert.AreEqual(0.0, ball.launchLag);
            lab.End();
        }

        [Test]
        public void KinematicsARespawnedBallContinuesTheRunAndTheOldOneEnds()
        {
            var lab = new BallLab(10.0);
            global::Ball ball = lab.pool.Spawn(3, Vector2.zero);
            ball.SetDirection(-1f, 1f);
            global::Ball fresh = ball.Respawn(new Vector2(2f, 0.5f), 9.5);
            Assert.IsTrue(fresh != ball, "another ball");
            Assert.AreEqual(3, fresh.Variant);
            Assert.AreEqual(new Vector2(-1f, 1f), fresh.Direction);
            Assert.AreEqual(new Vector2(2f, 0.5f), fresh.origin);
            Assert.AreEqual(0.5, fresh.launchLag);
            Assert.AreEqual(0.0, ball.expiryTime, "the old ball despawns at its next step");
            lab.FixedStep();
            Assert.IsFalse(ball.enabled);
            Assert.IsTrue(fresh.enabled);
            Assert.AreEqual(new Vector2(1f, 1.5f), fresh.body.position, "half a second along its run");
            Assert.LogIsEmpty();
            lab.End();
        }

        [Test]
        public void GuardsAFifthSimultaneousContactIsRefusedOnceAndTheFourAreServed()
        {
            var lab = new BallLab(10.0);
            var targets = new ProbeTarget[5];
            for (int i = 0; i < targets.Length; i++)
                targets[i] = BallLab.Target<ProbeTarget>("target" + i, 0.5f, 0.5f, 0.9f);
            global::Ball ball = lab.pool.Spawn(1, new Vector2(0.5f, 0f));
            lab.FixedStep();
            Assert.AreEqual(4, ball.PendingHitCount);
            int refused = -1;
            for (int i = 0; i < targets.Length; i++)
            {
                bool recorded = false;
                for (int r = 0; r < 4; r++)
                    recorded |= ball.hitRecords[r].target == targets[i];
                if (!recorded)
                    refused = i;
            }
            Assert.IsTrue(refused >= 0, "one target has no record");
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length, "one warning");
            Assert.AreEqual(string.Format(GameTexts.HitRingFull, ball.name, targets[refused].name), entries[0].message);

            // The oldest bounces the ball down; the others then no longer face it and are
            // consumed unasked.
            var oldest = (ProbeTarget)ball.hitRecords[0].target;
            BallLab.SetTime(GameClock.FixedTime + BallLab.Step);
            ball.ProcessHitRecords();
            for (int i = 0; i < targets.Length; i++)
                Assert.AreEqual(targets[i] == oldest ? 2 : 0, targets[i].calls.Count, "calls of " + targets[i].name);
            for (int r = 0; r < 4; r++)
                Assert.IsTrue(ball.hitRecords[r].Consumed, "record " + r + " served");
            Assert.AreEqual(new Vector2(1f, -1f), ball.Direction);
            Assert.LogIsEmpty();
            lab.End();
        }

        [Test]
        public void GuardsATriggerWithoutATargetIsIgnoredWithOneWarning()
        {
            var lab = new BallLab(10.0);
            BallLab.StaticTrigger("stray", 0.5f, 0.5f, GameConstants.Layers[0], 0.9f);
            // Apart, so that the balls do not meet each other (content keeps balls from balls).
            global::Ball first = lab.pool.Spawn(1, new Vector2(0.2f, 0.5f));
            global::Ball second = lab.pool.Spawn(1, new Vector2(0.8f, 0.5f));
            lab.FixedStep();
            lab.FixedStep();
            Assert.AreEqual(0, first.PendingHitCount);
            Assert.AreEqual(0, second.PendingHitCount);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length, "one warning for the collider, whichever ball met it");
            Assert.AreEqual(string.Format(GameTexts.TriggerWithoutTarget, "stray", 0), entries[0].message);
            lab.End();
        }

        [Test]
        public void GuardsTwoFacingTargetsDueAtOnceEndTheStepsWalk()
        {
            var lab = new BallLab(10.0);
            global::Ball ball = lab.pool.Spawn(1, new Vector2(0f, 0.5f));
            ball.SetDirection(1f, 1f);
            global::BallTarget right = BallLab.Target<global::BallTarget>("right", 0.5f, 0.5f, 0.9f);
            global::BallTarget left = BallLab.Target<global::BallTarget>("left", -0.5f, 0.5f, 0.9f);
            Write(ball, right, new Vector2(0f, 0.5f), 10.0);
            Write(ball, left, new Vector2(0f, 0.5f), 10.0);
            ball.ProcessHitRecords();
            ball.ProcessHitRecords();
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length, "one warning in the ball's life");
            Assert.AreEqual(string.Format(GameTexts.HitWalkBounded, ball.name, global::Ball.MaxWalkRestarts), entries[0].message);
            lab.End();
        }

        // A run from a time or point that is no number is refused with an error; the ball keeps
        // the run it had.
        [TestCase(double.NaN, 0f)]
        [TestCase(double.PositiveInfinity, 0f)]
        [TestCase(9.75, float.NaN)]
        public void GuardsARunThatIsNoNumberIsRefused(double startTime, float startX)
        {
            var lab = new BallLab(10.0);
            global::Ball ball = lab.pool.Spawn(1, Vector2.zero);
            ball.Shoot(false, Vector2.zero, 9.75, new Vector2(1f, 1f));
            var start = new Vector2(startX, 0f);
            ball.Shoot(false, start, startTime, new Vector2(-1f, -1f));
            Assert.LogContains(string.Format(GameTexts.RunRefused, ball.name, start, startTime, new Vector2(-1f, -1f)));
            Assert.AreEqual(new Vector2(1f, 1f), ball.Direction);
            Assert.AreEqual(0.25, ball.launchLag);
            Assert.IsTrue(Physics2D.Simulate((float)BallLab.Step));
            Assert.AreEqual(new Vector2(0.5f, 0.5f), ball.body.position);
            lab.End();
        }

        [Test]
        public void ContactsABallMeetsAnActorOnTheGridAndBouncesWithoutDrift()
        {
            double pulse = BallLab.PulseAhead();
            var lab = new BallLab(pulse);
            global::SoundPool sounds = PlaySounds.Pool();
            GameHost.NextFrame(0.02);
            Log.Drain();
            var cue = new GameObject("hit").AddComponent<FixedSoundCue>();
            SoundClip hit = PlaySounds.Sound(480);
            cue.sound = hit;
            GameObject actorObject = BallLab.Body("actor", 2.5f, 0.5f, GameConstants.Layers[2], RigidbodyType2D.Static);
            BallLab.Trigger(actorObject, 0.9f, 0.9f);
            actorObject.AddComponent<SpriteRenderer>();
            var actor = actorObject.AddComponent<global::Actor>();
            actor.hitCue = cue;
            actor.slot = BallLab.Cell("cell", 50.5f, 50.5f);

            var start = new Vector2(0.5f, -2f);
            global::Ball ball = lab.pool.Spawn(2, start);
            ball.Shoot(true, start, pulse, new Vector2(1f, 1f));
            lab.StepUntil(() => ball.PendingHitCount == 1, 60);
            HitRecord record = ball.hitRecords[ball.head];
            Assert.AreEqual(new Vector2(2.5f, 0f), record.contactPosition);
            Assert.AreEqual(4, record.side, "the lower face");
            Assert.AreEqual(2, record.tangent, "running right");
            Assert.AreEqual(pulse + 1.0, record.contactTime);
            Assert.IsTrue(record.target == actor && record.owner == ball);

            lab.StepUntil(() => ball.Direction.y < 0f, 10);
            Assert.IsTrue(GameClock.FixedTime >= pulse + 1.0, "not before the contact time");
            Assert.AreEqual(new Vector2(2.5f, 0f), ball.origin);
            Assert.AreEqual(new Vector2(1f, -1f), ball.Direction);
            Assert.AreEqual(2, ball.Variant, "an actor of variant 0 leaves the ball's");
            for (int i = 0; i < 64; i++)
            {
                lab.FixedStep();
                float run = (float)(2.0 * (GameClock.FixedTime - (pulse + 1.0)));
                Near(new Vector2(2.5f + run, -run), ball.body.position, 1e-4f, "step " + i);
            }
            Assert.AreEqual(0, ball.PendingHitCount, "the record went when the ball left the actor");

            var probe = new AudioProbe();
            GameHost.NextFrame(0.02);
            Log.Drain();
            BallLab.MixPast(pulse + 1.0);
            Assert.AreEqual(new long[] {BallLab.SampleAt(pulse + 1.0)}, probe.StartsOf(hit.clip.name), "the hit sounds at the contact");
            Assert.AreSame(sounds, global::SoundPool.Instance);
            Assert.LogIsEmpty();
            lab.End();
        }

        [Test]
        public void ContactsTheKillLayerDespawnsAtTheNextFixedStep()
        {
            var lab = new BallLab(10.0);
            BallLab.StaticTrigger("kill", 0.5f, 0.5f, GameConstants.Layers[8], 0.9f);
            global::Ball ball = lab.pool.Spawn(1, new Vector2(0.5f, 0f));
            lab.FixedStep();
            Assert.AreEqual(0.0, ball.expiryTime, "marked in the trigger message");
            Assert.IsTrue(ball.enabled, "still live after the step it entered in");
            Assert.AreEqual(0, lab.FreeBalls);
            lab.FixedStep();
            Assert.IsFalse(ball.enabled);
            Assert.AreEqual(1, lab.FreeBalls);
            Assert.LogIsEmpty();
            lab.End();
        }

        // Two targets entered in one step, both due at 10.0: the second waits until the first is
        // done; the first, no longer reacting when its time comes, is consumed unasked.
        [TestCase(true)]
        [TestCase(false)]
        public void ContactsTheSecondTargetWaitsForTheFirst(bool firstStillReacts)
        {
            var lab = new BallLab(9.9);
            ProbeTarget first = BallLab.Target<ProbeTarget>("first", 0.75f, 0.25f, 0.9f);
            ProbeTarget second = BallLab.Target<ProbeTarget>("second", 0.75f, 0.25f, 0.9f);
            global::Ball ball = lab.pool.Spawn(1, new Vector2(0.5f, 0f));
            lab.FixedStep();
            Assert.AreEqual(2, ball.PendingHitCount);
            Assert.AreEqual(10.0, ball.hitRecords[0].contactTime);
            // Whichever was entered first stands above the ball and bounces it down; the other
            // stands to its right, faces the ball either way and takes the hit without steering.
            ProbeTarget early = (ProbeTarget)ball.hitRecords[0].target;
            ProbeTarget late = early == first ? second : first;
            early.transform.position = new Vector3(0.5f, 0.5f, 0f);
            late.transform.position = new Vector3(1f, 0f, 0f);
            late.bounces = false;
            lab.FixedStep();
            Assert.AreEqual(new[] {"approach 10"}, early.calls.ToArray());
            Assert.AreEqual(0, late.calls.Count, "waits while the first is current");
            early.accepts = firstStillReacts;
            lab.StepUntil(() => GameClock.FixedTime >= 10.0, 10);
            lab.FixedStep();
            Assert.AreEqual(firstStillReacts ? new[] {"approach 10", "hit 10"} : new[] {"approach 10"}, early.calls.ToArray());
            Assert.AreEqual(new[] {"approach 10", "hit 10"}, late.calls.ToArray());
            Assert.LogIsEmpty();
            lab.End();
        }
    }
}
