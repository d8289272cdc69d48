using System;
using System.Collections.Generic;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace ReactionChecks
{
    // The rising figure: three stages of up to three pulsing children, levels 1 unit apart,
    // moves that arrive in the next frame, a landing clip set per stage count.
    public class AnimatedActor
    {
        const string Description = @"{""name"": ""Figure"", ""clips"": [""A""],
            ""parameters"": [{""name"": ""Rise"", ""type"": ""trigger""}, {""name"": ""TopHit"", ""type"": ""trigger""}, {""name"": ""Active"", ""type"": ""bool""}],
            ""layers"": [{""name"": ""Base"", ""stateMachine"": {""defaultState"": ""Idle"", ""states"": [{""name"": ""Idle"", ""motion"": ""A""}]}}]}";

        sealed class Rig
        {
            public global::AnimatedActor figure;
            public Animator animator;
            public KeyedObjectTable table;
            public AudioClip[,] landings = new AudioClip[3, 3];
            public SoundClip rise;
            public SoundClip fall;
            public SceneSweep sweep;
        }

        static Rig Make()
        {
            GameHost.Start();
            var rig = new Rig();
            rig.sweep = new SceneSweep();
            rig.table = new GameObject("effects").AddComponent<KeyedObjectTable>();
            PlaySounds.Pool();
            var holder = new GameObject("Figure");
            holder.SetActive(false);
            global::AnimatedActor figure = holder.AddComponent<global::AnimatedActor>();
            rig.figure = figure;
            rig.animator = holder.AddComponent<Animator>();
            rig.animator.runtimeAnimatorController = GameAnimators.NewController(Description);
            figure.levelHeights = new[] {0f, 1f, 2f, 3f};
            figure.speed = 1000f;
            figure.loopSource = holder.AddComponent<AudioSource>();
            figure.oneShotSource = holder.AddComponent<AudioSource>();
            rig.rise = PlaySounds.Sound(490);
            rig.fall = PlaySounds.Sound(491);
            figure.riseSound = holder.AddComponent<FixedSoundCue>();
            ((FixedSoundCue)figure.riseSound).sound = rig.rise;
            var fallHolder = new GameObject("fall");
            fallHolder.transform.SetParent(holder.transform, false);
            figure.fallSound = fallHolder.AddComponent<FixedSoundCue>();
            ((FixedSoundCue)figure.fallSound).sound = rig.fall;
            figure.effectAnchor = new GameObject("anchor").transform;
            figure.topEffect = new GameObject("top").AddComponent<ParticleSystem>();
            for (int s = 0; s < 3; s++)
            {
                var stage = new GameObject("stage " + (s + 1));
                stage.transform.SetParent(holder.transform, false);
                for (int c = 0; c <= s; c++)
                {
                    var child = new GameObject("pulse " + c);
                    child.transform.SetParent(stage.transform, false);
                    child.AddComponent<VariantSelector>();
                    child.AddComponent<ScalePulse>();
                }
                figure.stageObjects[s] = stage;
                figure.landingClips[s] = new ClipSet();
                for (int l = 0; l < 3; l++)
                {
                    rig.landings[s, l] = PlaySounds.Clip(500 + s * 3 + l);
                    figure.landingClips[s].clips[l] = rig.landings[s, l];
                }
            }
            holder.SetActive(true);
            return rig;
        }

        static global::SpriteLayerSwitcher Cell(string name, float x, float y)
        {
            return BallLab.Cell(name, x, y);
        }

        static void Frames(int n)
        {
            for (int i = 0; i < n; i++)
                GameHost.NextFrame(0.02);
        }

        // One stage, one cell: each later hit lifts the figure a level up to 3 with a rise
        // trigger, and each landing plays the clip of its level from the first clip set.
        [Test]
        public void RepeatedHitsRiseOneLevelEachUpToTheTop()
        {
            Rig rig = Make();
            global::SpriteLayerSwitcher cell = Cell("cell", 0f, 1f);
            rig.figure.RegisterCell(cell);
            Frames(1);
            Assert.AreEqual(0, rig.figure.Level, "reset to the base");
            Assert.AreEqual(1, rig.figure.StageCount);
            GameAnimators.TakeTriggerLog();
            var probe = new AudioProbe();
            string rise = "set #" + GameConstants.ParameterHashes[11];
            for (int k = 1; k <= 4; k++)
            {
                rig.figure.OnCellHit(cell, 10.0 + k);
                Assert.AreEqual(Math.Min(k, 3), rig.figure.Level, "after hit " + k);
                Frames(2);
                Assert.AreEqual(rig.figure.baseHeight + Math.Min(k, 3), rig.figure.transform.position.y, "arrived after hit " + k);
                string[] triggers = GameAnimators.TakeTriggerLog();
                if (k <= 3)
                    Assert.AreEqual(new[] {rise}, triggers, "hit " + k);
            }
            Assert.IsTrue(rig.animator.GetBool(GameConstants.ParameterHashes[3]), "on top");
            Assert.IsTrue(rig.figure.IsAtTop);

            // Not later than the last rise: the cell pulses, the level stays.
            double last = rig.figure.lastRiseTime;
            Assert.AreEqual(13.0, last);
            ScalePulse pulse = rig.figure.stageObjects[0].transform.GetChild(0).GetComponent<ScalePulse>();
            Frames(40);
            Assert.IsTrue(pulse.curve == null, "the last pulse is over");
            rig.figure.OnCellHit(cell, 12.5);
            Assert.IsTrue(pulse.curve == rig.figure.hitPulse, "pulsed");
            Assert.AreEqual(3, rig.figure.Level);
            Assert.AreEqual(13.0, rig.figure.lastRiseTime);
            Assert.AreEqual(new[] {"set #" + GameConstants.ParameterHashes[12]}, GameAnimators.TakeTriggerLog(), "the top hit");

            GameClock.Time = 10.0;
            rig.figure.ScheduleTopEffect(15.0);
            Assert.AreEqual(1, rig.table.QueuedCount, "the top effect queued");

            GameHost.MixBlocks(8);
            for (int l = 0; l < 3; l++)
                Assert.AreEqual(1, probe.StartsOf(rig.landings[0, l].name).Length, "landing clip " + l);
            for (int l = 0; l < 3; l++)
                Assert.AreEqual(0, probe.StartsOf(rig.landings[1, l].name).Length, "second set unused " + l);
            Log.Drain();
            rig.sweep.Sweep();
        }

        // Two stages: the first hit cell counts double; releasing all cells drops the figure to
        // the base in one move on the fall loop.
        [Test]
        public void ReleasingAllCellsFallsToTheBaseInOneMove()
        {
            Rig rig = Make();
            global::SpriteLayerSwitcher a = Cell("a", -1f, 1f);
            global::SpriteLayerSwitcher b = Cell("b", 1f, 1f);
            rig.figure.RegisterCell(a);
            rig.figure.RegisterCell(b);
            Frames(1);
            Assert.AreEqual(2, rig.figure.StageCount);
            rig.figure.OnCellHit(a, 11.0);
            Assert.AreEqual(1, rig.figure.Level, "one level a move");
            Assert.AreEqual(2, rig.figure.targetLevel);
            Frames(2);
            rig.figure.OnCellHit(b, 12.0);
            Assert.AreEqual(2, rig.figure.Level);
            Frames(2);
            rig.figure.OnCellReleased(a);
            Assert.AreEqual(2, rig.figure.Level, "one cell still hit");
            rig.figure.OnCellReleased(b);
            Assert.AreEqual(0, rig.figure.Level, "straight down");
            Assert.IsFalse(rig.figure.rising);
            Assert.AreEqual(new Vector3(0f, rig.figure.baseHeight, 0f), rig.figure.moveTo);
            Assert.AreSame(rig.fall.clip, rig.figure.loopSource.clip, "the fall loop");
            Frames(2);
            Assert.AreEqual(rig.figure.baseHeight, rig.figure.transform.position.y);
            Log.Drain();
            rig.sweep.Sweep();
        }

        // Clockwise from up around the centre; a second cell on one bearing follows the first.
        [Test]
        public void CellsRegisterClockwiseAndEqualBearingsKeepTheirOrder()
        {
            Rig rig = Make();
            rig.figure.center = new Vector2(0f, -1f);
            global::SpriteLayerSwitcher right = Cell("right", 2f, -1f);
            global::SpriteLayerSwitcher up = Cell("up", 0f, 1f);
            global::SpriteLayerSwitcher upLeft = Cell("upLeft", -2f, 1f);
            global::SpriteLayerSwitcher upAgain = Cell("upAgain", 0f, 3f);
            foreach (global::SpriteLayerSwitcher cell in new[] {right, up, upLeft, upAgain})
                rig.figure.RegisterCell(cell);
            var order = new List<string>();
            for (int i = 0; i < rig.figure.cells.Count; i++)
                order.Add(rig.figure.CellAt(i).name);
            Assert.AreEqual(new[] {"upLeft", "up", "upAgain", "right"}, order.ToArray());
            rig.figure.UnregisterCell(up);
            Assert.AreEqual(3, rig.figure.cells.Count);
            Assert.AreSame(upAgain, rig.figure.CellAt(1));
            Log.Drain();
            rig.sweep.Sweep();
        }

        // A reset shows the stage of as many cells as are registered, its children pulsing with
        // their cells' occupant counts.
        [Test]
        public void TheResetShowsOneStagePerRegisteredCell()
        {
            Rig rig = Make();
            global::SpriteLayerSwitcher a = Cell("a", -1f, 1f);
            global::SpriteLayerSwitcher b = Cell("b", 1f, 1f);
            a.SetOccupants(2);
            b.SetOccupants(3);
            rig.figure.RegisterCell(a);
            rig.figure.RegisterCell(b);
            Frames(1);
            rig.figure.OnCellHit(a, 11.0);
            Frames(2);
            rig.figure.PlaceAtBase();
            Frames(1);
            Assert.AreEqual(2, rig.figure.StageCount);
            Assert.IsFalse(rig.figure.stageObjects[0].activeSelf);
            Assert.IsTrue(rig.figure.stageObjects[1].activeSelf);
            Assert.IsFalse(rig.figure.stageObjects[2].activeSelf);
            Assert.AreEqual(0, rig.figure.hitCells.Count);
            Assert.AreEqual(0, rig.figure.Level);
            Transform stage = rig.figure.stageObjects[1].transform;
            Assert.AreEqual(2, stage.GetChild(0).GetComponent<ScalePulse>().variant);
            Assert.AreEqual(3, stage.GetChild(1).GetComponent<ScalePulse>().variant);
            Assert.AreSame(stage.GetChild(1).GetComponent<ScalePulse>(), rig.figure.pulses[b]);
            Assert.IsFalse(rig.animator.GetBool(GameConstants.ParameterHashes[3]));
            Log.Drain();
            rig.sweep.Sweep();
        }
    }
}
