using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace ReactionChecks
{
    // The variant catcher at (4.5, -2.0) on a clock of 120 bpm with two steps a beat (steps of
    // 0.25 s, bars of 2 s), met diagonally at (4.0, -1.5) by balls running down and right (their
    // records written as the ball writes them), telling the rising figure through the board cell
    // on its own object.
    public class VariantCatcher
    {
        const string Description = @"{""name"": ""Catcher"", ""clips"": [""A""],
            ""parameters"": [{""name"": ""Catch"", ""type"": ""trigger""}, {""name"": ""Active"", ""type"": ""bool""}],
            ""layers"": [{""name"": ""Base"", ""stateMachine"": {""defaultState"": ""Idle"", ""states"": [{""name"": ""Idle"", ""motion"": ""A""}]}}]}";

        static readonly Vector2 Contact = new Vector2(4f, -1.5f);

        sealed class Rig
        {
            public BallLab lab;
            public double pulse;
            public global::AnimatedActor figure;
            public global::VariantCatcher catcher;
            public global::SpriteLayerSwitcher cell;
            public VariantSelector selector;
            public SoundClip hit;
            public SoundClip change;
            public Animator animator;
        }

        static FixedSoundCue Cue(string name, SoundClip sound)
        {
            var cue = new GameObject(name).AddComponent<FixedSoundCue>();
            cue.sound = sound;
            return cue;
        }

        static Rig Make(bool withCell)
        {
            var rig = new Rig();
            rig.pulse = BallLab.PulseAhead();
            rig.lab = new BallLab(rig.pulse);
            rig.lab.clock.stepsPerBeat = 2f;
            PlaySounds.Pool();
            GameHost.NextFrame(0.02);
            Log.Drain();
            rig.figure = new GameObject("Figure").AddComponent<global::AnimatedActor>();
            GameObject holder = BallLab.Body("catcher", 4.5f, -2f, GameConstants.Layers[0], RigidbodyType2D.Static);
            holder.SetActive(false);
            if (withCell)
            {
                holder.AddComponent<SpriteRenderer>();
                rig.cell = holder.AddComponent<global::SpriteLayerSwitcher>();
            }
            rig.animator = holder.AddComponent<Animator>();
            rig.animator.runtimeAnimatorController = GameAnimators.NewController(Description);
            rig.catcher = holder.AddComponent<global::VariantCatcher>();
            rig.catcher.variant = 2;
            rig.hit = PlaySounds.Sound(480);
            rig.change = PlaySounds.Sound(481);
            rig.catcher.hitCue = Cue("hit", rig.hit);
            rig.catcher.switchCue = Cue("switch", rig.change);
            rig.catcher.particles = new GameObject("particles").AddComponent<ParticleSystem>();
            rig.selector = new GameObject("selector").AddComponent<VariantSelector>();
            rig.catcher.variantSelector = rig.selector;
            holder.SetActive(true);
            // The figure starts and resets before any catch.
            GameHost.NextFrame(0.02);
            GameAnimators.TakeTriggerLog();
            return rig;
        }

        static global::Ball Arrive(Rig rig, int variant, double contactTime)
        {
            global::Ball ball = rig.lab.pool.Spawn(variant, new Vector2(3.5f, -1f));
            ball.Shoot(false, new Vector2(3.5f, -1f), contactTime - 0.125, new Vector2(1f, -1f));
            BallLab.WriteRecord(ball, rig.catcher, Contact, contactTime);
            return ball;
        }

        static void FrameAt(double t)
        {
            BallLab.SetTime(t);
            GameHost.NextFrame(0.02);
        }

        // A catcher enabled before the figure wakes (a scene listing it first) joins the figure
        // when the figure wakes, once; one switched off before leaves it again.
        [Test]
        public void ACatcherEnabledBeforeTheFigureJoinsItWhenItWakes()
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            global::AnimatedActor.Instance = null;
            GameObject holder = BallLab.Body("catcher", 4.5f, -2f, GameConstants.Layers[0], RigidbodyType2D.Static);
            holder.SetActive(false);
            holder.AddComponent<SpriteRenderer>();
            global::SpriteLayerSwitcher cell = holder.AddComponent<global::SpriteLayerSwitcher>();
            global::VariantCatcher catcher = holder.AddComponent<global::VariantCatcher>();
            holder.SetActive(true);
            global::AnimatedActor figure = new GameObject("Figure").AddComponent<global::AnimatedActor>();
            Assert.AreEqual(1, figure.cells.Count, "joined when the figure woke");
            Assert.AreSame(cell, figure.CellAt(0));
            catcher.JoinFigure();
            Assert.AreEqual(1, figure.cells.Count, "once");
            catcher.enabled = false;
            Assert.AreEqual(0, figure.cells.Count, "left when switched off");
            Assert.LogIsEmpty();
            cleanup.Sweep();
        }

        [Test]
        public void ABallOfItsVariantIsCaughtHalfAStepLateAndHeldForABar()
        {
            Rig rig = Make(true);
            double p = rig.pulse;
            Assert.AreEqual(1, rig.figure.cells.Count, "registered with the figure");
            global::Ball ball = Arrive(rig, 2, p);
            rig.lab.FixedStep();
            Assert.AreEqual(p + 0.125, rig.catcher.catchTime, "the catch half a step after the contact");
            Assert.AreEqual(p + 2.125, rig.catcher.releaseTime, "a bar later");
            while (GameClock.FixedTime < p + 0.25 - 1e-9)
            {
                Assert.IsTrue(ball.enabled && ball.expiryTime > 0.0, "not yet swallowed at " + GameClock.FixedTime);
                rig.lab.FixedStep();
            }
            Assert.AreEqual(0.0, ball.expiryTime, "swallowed from 10.25 on");
            rig.lab.FixedStep();
            Assert.IsFalse(ball.enabled, "gone at its next step");

            FrameAt(p + 0.3);
            Assert.IsTrue(rig.animator.GetBool(GameConstants.ParameterHashes[3]), "holding");
            Assert.AreEqual(new[] {"set #" + GameConstants.ParameterHashes[0]}, GameAnimators.TakeTriggerLog(), "the catch trigger");
            Assert.IsTrue(rig.figure.hitCells.Contains(rig.cell), "the figure heard of the catch");
            Assert.AreEqual(p + 0.125, rig.figure.lastRiseTime, "at the catch time");
            Assert.AreEqual(-1.0, rig.catcher.catchTime);

            FrameAt(p + 2.1);
            Assert.IsTrue(rig.animator.GetBool(GameConstants.ParameterHashes[3]), "still holding");
            FrameAt(p + 2.125);
            Assert.IsFalse(rig.animator.GetBool(GameConstants.ParameterHashes[3]), "released a bar after the catch");
            Assert.AreEqual(0, rig.figure.hitCells.Count, "the figure heard of the release");
            Assert.AreEqual(-1.0, rig.catcher.releaseTime);

            var probe = new AudioProbe();
            BallLab.MixPast(p + 0.125);
            Assert.AreEqual(new long[] {BallLab.SampleAt(p + 0.125)}, probe.StartsOf(rig.hit.clip.name), "the hit cue at the catch");
            Assert.AreEqual(new long[0], probe.StartsOf(rig.change.clip.name));
            Assert.LogIsEmpty();
            rig.lab.End();
        }

        [Test]
        public void ABallOfAnotherVariantShowsItsVariantAndPasses()
        {
            Rig rig = Make(true);
            double p = rig.pulse;
            global::Ball ball = Arrive(rig, 1, p);
            rig.lab.FixedStep();
            Assert.AreEqual(1, rig.selector.selectedIndex, "the ball's variant shown");
            Assert.AreEqual(1, EffectState.Of(rig.catcher.particles).plays, "the particles started");
            Assert.AreEqual(-1.0, rig.catcher.catchTime, "no catch");
            while (GameClock.FixedTime < p + 0.25 - 1e-9)
                rig.lab.FixedStep();
            Assert.AreEqual(new Vector2(1f, -1f), ball.Direction, "straight on");
            Assert.AreEqual(new Vector2(3.5f, -1f), ball.origin, "not shot again");
            Assert.IsTrue(ball.hitRecords[ball.head].Consumed || ball.PendingHitCount == 0, "handled");
            Assert.IsTrue(ball.enabled && ball.expiryTime > 0.0, "alive");

            var probe = new AudioProbe();
            GameHost.NextFrame(0.02);
            Log.Drain();
            BallLab.MixPast(p + 0.125);
            Assert.AreEqual(new long[] {BallLab.SampleAt(p + 0.125)}, probe.StartsOf(rig.change.clip.name), "the switch cue");
            Assert.AreEqual(new long[0], probe.StartsOf(rig.hit.clip.name));
            Assert.LogIsEmpty();
            rig.lab.End();
        }

        // While holding, its own variant moves both times on; another variant changes nothing.
        [Test]
        public void ASecondCatchWhileHoldingMovesBothTimes()
        {
            Rig rig = Make(true);
            double p = rig.pulse;
            Arrive(rig, 2, p);
            rig.lab.FixedStep();
            FrameAt(p + 0.5);
            Assert.AreEqual(-1.0, rig.catcher.catchTime, "caught");
            Arrive(rig, 3, p + 1.0);
            rig.lab.FixedStep();
            Assert.AreEqual(p + 2.125, rig.catcher.releaseTime, "another variant leaves the hold");
            Assert.AreEqual(0, EffectState.Of(rig.catcher.particles).plays, "and starts nothing");
            Arrive(rig, 2, p + 1.0);
            rig.lab.FixedStep();
            Assert.AreEqual(p + 1.125, rig.catcher.catchTime);
            Assert.AreEqual(p + 3.125, rig.catcher.releaseTime);
            Log.Drain();
            rig.lab.End();
        }

        [Test]
        public void ACatcherWithoutACellSaysSoAndStaysUnknownToTheFigure()
        {
            Rig rig = Make(false);
            Assert.AreEqual(0, rig.figure.cells.Count);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual(string.Format(GameTexts.CatcherWithoutCell, "catcher"), entries[0].message);
            Object.DestroyImmediate(rig.catcher.gameObject);
            Assert.LogIsEmpty();
            rig.lab.End();
        }

        // Flipped exactly when the catcher stands off the whole x grid lines.
        [TestCase(4.5f, true)]
        [TestCase(4f, false)]
        [TestCase(-3f, false)]
        [TestCase(2.25f, true)]
        public void FlippedOffWholeColumns(float x, bool flipped)
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            var catcher = new GameObject("catcher").AddComponent<global::VariantCatcher>();
            catcher.transform.position = new Vector3(x, 0f, 0f);
            Assert.AreEqual(flipped, catcher.Flipped);
            Log.Drain();
            cleanup.Sweep();
        }
    }
}
