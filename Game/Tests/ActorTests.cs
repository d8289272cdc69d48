using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using KestuTest;
using Object = KestuEngine.Object;

namespace ActorChecks
{
    // Actors dragged by fingers of the platform kit through the engine's touch table, the event
    // system's input module and a 2D raycaster over an orthographic camera (50 pixels a unit on
    // the host's 1000 x 500 screen), and balls bouncing off them.
    public class Actor
    {
        const int Began = 0, Moved = 1, Ended = 3;

        // Screen pixel = origin + scale * view point, per axis.
        Vector2 viewOrigin;
        Vector2 viewScale;
        global::SpriteLayerSwitcher prefab;
        SceneSweep sweep;

        // The world point as a point of the platform's view.
        Vector2 ViewPoint(float x, float y)
        {
            float px = 500f + x * 50f;
            float py = 250f + y * 50f;
            return new Vector2((px - viewOrigin.x) / viewScale.x, (py - viewOrigin.y) / viewScale.y);
        }

        void Finger(int finger, int phase, float x, float y)
        {
            Vector2 p = ViewPoint(x, y);
            Touches.Finger(finger, phase, p.x, p.y);
            Frames(3);
        }

        static void Frames(int count)
        {
            for (int i = 0; i < count; i++)
            {
                Touches.Frame();
                GameHost.NextFrame(1.0 / 60.0);
            }
        }

        public static Vector2 Probe(float x, float y)
        {
            Touches.Finger(0, Began, x, y);
            Touches.Frame();
            Vector2 position = Input.GetTouch(0).position;
            Touches.Finger(0, Ended, x, y);
            Touches.Frame();
            Touches.Frame();
            return position;
        }

        // The camera, the event system and the cell prefab; the view's scale is read from one
        // probing touch before any module listens.
        void Scene()
        {
            GameHost.Start();
            sweep = new SceneSweep();
            BallLab.ContentCollisions(true);
            Touches.Begin();
            Vector2 first = Probe(100f, 100f);
            Vector2 second = Probe(200f, 200f);
            viewScale = (second - first) / 100f;
            viewOrigin = first - viewScale * 100f;

            var cameraObject = new GameObject("Camera");
            Camera camera = cameraObject.AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            camera.orthographicSize = 5f;
            cameraObject.transform.position = new Vector3(0f, 0f, -10f);
            cameraObject.AddComponent<Physics2DRaycaster>();
            var systemObject = new GameObject("EventSystem");
            systemObject.AddComponent<EventSystem>();
            systemObject.AddComponent<StandaloneInputModule>();
            prefab = BallLab.Cell("CellPrefab", 50.5f, 50.5f);
        }

        void End(params global::Actor[] actors)
        {
            foreach (global::Actor actor in actors)
            {
                if (global::Actor.IsHeld(actor))
                    actor.SetHeld(false);
            }
            Touches.End();
            BallLab.ContentCollisions(false);
            sweep.Sweep();
        }

        static void AssertResting(global::Actor actor, global::SpriteLayerSwitcher cell)
        {
            Assert.IsFalse(global::Actor.IsHeld(actor), actor.name + " let go");
            Assert.AreEqual(cell.transform.position, actor.transform.position, actor.name + " on its cell's centre");
            Assert.AreSame(cell, actor.Slot, actor.name + "'s slot");
            Assert.AreSame(actor, cell.overrideActor, "the cell's actor");
            Assert.AreEqual(GameConstants.Layers[2], actor.gameObject.layer);
            Assert.AreEqual(RigidbodyType2D.Static, BallLab.BodyType(actor.body));
            Assert.IsTrue(actor.collider.enabled, "balls meet it again");
            Assert.AreEqual(GameConstants.SortingLayers[0], actor.spriteRenderer.sortingLayerID);
        }

        static SoundCue Cue(string name)
        {
            var cue = new GameObject(name).AddComponent<FixedSoundCue>();
            cue.sound = PlaySounds.Sound(480);
            return cue;
        }

        static bool Previews(global::SpriteLayerSwitcher cell, int variant)
        {
            Sprite shown = cell.spriteRenderer.sprite;
            return shown != null && shown.name == "variant " + variant;
        }

        static bool ShowsItsOwnSprite(global::SpriteLayerSwitcher cell)
        {
            Sprite shown = cell.spriteRenderer.sprite;
            return shown != null && shown == cell.defaultSprite && shown.name == "cell";
        }

        [Test]
        public void DragMovesTheHeldActorIntoTheCellItIsDroppedOn()
        {
            Scene();
            global::SpriteLayerSwitcher x = BallLab.Cell("X", 1.5f, 0.5f);
            global::SpriteLayerSwitcher y = BallLab.Cell("Y", 2.5f, 0.5f);
            global::Actor a = BallLab.NewActor("A", -0.5f, -0.5f, 1, prefab);
            global::Actor b = BallLab.NewActor("B", -1.5f, 1.5f, 2, prefab);
            PlaySounds.Pool();
            a.pickUpCue = Cue("pick");
            a.dropCue = Cue("drop");
            try
            {
                Frames(2);
                Log.Drain();
                global::SpriteLayerSwitcher home = a.Slot;
                Assert.IsTrue(home != prefab && home.overrideActor == a, "A stands on a cell of its own");
                var probe = new AudioProbe();
                long pickAt = BallLab.SampleAt(AudioSettings.dspTime);

                Finger(0, Began, -0.5f, -0.5f);
                Assert.IsTrue(global::Actor.IsHeld(a), "picked up");
                Assert.AreEqual(GameConstants.Layers[3], a.gameObject.layer);
                Assert.AreEqual(RigidbodyType2D.Kinematic, BallLab.BodyType(a.body));
                Assert.IsFalse(a.collider.enabled, "balls pass it");
                Assert.AreEqual(GameConstants.SortingLayers[3], a.spriteRenderer.sortingLayerID);

                // A second finger on B while A is held picks nothing up.
                Finger(1, Began, -1.5f, 1.5f);
                Assert.IsFalse(global::Actor.IsHeld(b));
                Assert.IsTrue(global::Actor.IsHeld(a));
                Finger(1, Ended, -1.5f, 1.5f);
                Assert.IsTrue(global::Actor.IsHeld(a), "the other finger does not drop it");

                Finger(0, Moved, 1.5f, 0.5f);
                Assert.AreSame(x, a.candidateZone, "over X");
                Assert.IsTrue(Previews(x, 1), "X previews A's variant");
                Finger(0, Moved, 2.5f, 0.5f);
                Assert.AreSame(y, a.candidateZone);
                Assert.IsTrue(Previews(y, 1));
                Assert.IsTrue(ShowsItsOwnSprite(x), "X shows its own sprite again");
                Finger(0, Moved, 1.5f, 0.5f);
                Assert.IsTrue(Previews(x, 1), "and previews again when A comes back");
                Assert.IsTrue(ShowsItsOwnSprite(y));
                Assert.IsTrue(GameHost.MixBlocks(10));
                long dropAt = BallLab.SampleAt(AudioSettings.dspTime);
                Finger(0, Ended, 1.5f, 0.5f);
                AssertResting(a, x);
                Assert.IsTrue(GameHost.MixBlocks(10));
                Assert.AreEqual(new[] {pickAt}, probe.StartsOf(((SoundClip)((FixedSoundCue)a.pickUpCue).sound).clip.name), "picked up at the current block");
                Assert.AreEqual(new[] {dropAt}, probe.StartsOf(((SoundClip)((FixedSoundCue)a.dropCue).sound).clip.name), "dropped at the current block");
                Assert.IsTrue(dropAt > pickAt, "the drop's block is a later one");
                Assert.IsTrue(home.overrideActor == null, "A's old cell is free");
                AssertResting(b, b.Slot);
                Assert.LogIsEmpty();
            }
            finally
            {
                End(a, b);
            }
        }

        [Test]
        public void DragOntoAnotherActorsCellSwapsTheTwo()
        {
            Scene();
            global::Actor a = BallLab.NewActor("A", -0.5f, -0.5f, 1, prefab);
            global::Actor b = BallLab.NewActor("B", -1.5f, 1.5f, 2, prefab);
            try
            {
                Frames(2);
                global::SpriteLayerSwitcher homeA = a.Slot;
                global::SpriteLayerSwitcher homeB = b.Slot;
                Finger(0, Began, -0.5f, -0.5f);
                Finger(0, Moved, -1.5f, 1.5f);
                Assert.AreSame(homeB, a.candidateZone);
                Assert.IsTrue(Previews(homeA, 2), "A's own cell previews the swap: B's variant");
                Finger(0, Ended, -1.5f, 1.5f);
                AssertResting(a, homeB);
                AssertResting(b, homeA);
                Assert.LogIsEmpty();
            }
            finally
            {
                End(a, b);
            }
        }

        [Test]
        public void DragDroppedOverNoCellGoesHomeAndClearsItsBalls()
        {
            Scene();
            var lab = new BallLab(10.0);
            Engine.SetPhysics2DAutoSimulation(true);
            global::Actor a = BallLab.NewActor("A", -0.5f, -0.5f, 1, prefab);
            try
            {
                Frames(2);
                global::SpriteLayerSwitcher home = a.Slot;
                Finger(0, Began, -0.5f, -0.5f);
                // Inside A's cell but clear of its circle; a second ball elsewhere.
                global::Ball inCell = lab.pool.Spawn(1, new Vector2(-0.1f, -0.1f));
                global::Ball elsewhere = lab.pool.Spawn(1, new Vector2(3.5f, 3.5f));
                Finger(0, Moved, 3.5f, -3.5f);
                Finger(0, Ended, 3.5f, -3.5f);
                AssertResting(a, home);
                Assert.IsTrue(inCell.expiryTime == 0.0 || !inCell.enabled, "the ball in the cell is expired");
                Assert.AreEqual(18.0, elsewhere.expiryTime, "the other lives on");
                Assert.LogIsEmpty();
            }
            finally
            {
                End(a);
                lab.End();
            }
        }

        // Of two cells at the same distance the one added first is the candidate.
        [TestCase(false)]
        [TestCase(true)]
        public void DragTheFirstOfEqualZonesIsTheCandidate(bool reversed)
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            global::SpriteLayerSwitcher cellPrefab = BallLab.Cell("CellPrefab", 50.5f, 50.5f);
            global::SpriteLayerSwitcher left = BallLab.Cell("left", -1f, 0f);
            global::SpriteLayerSwitcher right = BallLab.Cell("right", 1f, 0f);
            global::Actor a = BallLab.NewActor("A", 0f, 0f, 1, cellPrefab);
            a.slot = cellPrefab;
            a.AddZone(reversed ? right : left);
            a.AddZone(reversed ? left : right);
            a.RefreshZone();
            Assert.AreSame(reversed ? right : left, a.candidateZone);
            cleanup.Sweep();
        }
            static ParticleSystem ChildSystem(global::Actor actor, string name, float x, float y)
        {
            var holder = new GameObject(name);
            holder.transform.SetParent(actor.transform, false);
            holder.transform.localPosition = new Vector3(x, y, 0f);
            return holder.AddComponent<ParticleSystem>();
        }

        // The particles the burst system and then the spark system hold: (position, velocity) each.
        // withVelocity counts those given a velocity in the board's plane: a particle emitted
        // without one moves along its emitter's z axis at the start speed only.
        static List<Vector3[]> Emissions(global::Actor actor, out int withVelocity)
        {
            List<Vector3[]> emissions = EffectState.Particles(actor.particles.burstSystem);
            emissions.AddRange(EffectState.Particles(actor.particles.sparkSystem));
            withVelocity = 0;
            foreach (Vector3[] emission in emissions)
                if (emission[1].x != 0f || emission[1].y != 0f)
                    withVelocity++;
            return emissions;
        }

        // A variant-2 ball meets the actor's lower face: an actor of another variant gives it its
        // own and throws one burst particle at the face and seven sparks fanned within 45 degrees
        // of straight down at speeds in [1, 2].
        [TestCase(3, 3, 8, 1u)]
        [TestCase(3, 3, 8, 99u)]
        [TestCase(0, 2, 0, 1u)]
        [TestCase(2, 2, 0, 1u)]
        public void VariantsABallTakesAnotherActorsVariantAndThrowsSparks(int actorVariant, int variantAfter, int emitted, uint seed)
        {
            var lab = new BallLab(10.0);
            global::Actor actor = BallLab.NewActor("A", 0.5f, 0.5f, actorVariant, BallLab.Cell("CellPrefab", 50.5f, 50.5f));
            actor.particles.burstSystem = ChildSystem(actor, "burst", 0f, 0.4f);
            actor.particles.sparkSystem = ChildSystem(actor, "sparks", 0f, 0f);
            Engine.SetRandomState(seed, 2u, 3u, 4u);
            global::Ball ball = lab.pool.Spawn(2, new Vector2(0.5f, 0f));
            lab.FixedStep();
            lab.FixedStep();
            Assert.AreEqual(new Vector2(1f, -1f), ball.Direction, "bounced off the lower face");
            Assert.AreEqual(variantAfter, ball.Variant);
            int withVelocity;
            List<Vector3[]> emissions = Emissions(actor, out withVelocity);
            Assert.AreEqual(emitted, emissions.Count, "particles emitted");
            if (emitted > 0)
            {
                Assert.AreEqual(7, withVelocity, "the sparks carry a velocity, the burst none");
                var sparks = new HashSet<string>();
                foreach (Vector3[] emission in emissions)
                {
                    // The burst offset turned by the lower face's 180 degrees, for every particle.
                    Assert.IsTrue((emission[0] - new Vector3(0.5f, 0.1f, 0f)).magnitude < 1e-4f, "at the face: " + emission[0]);
                    if (emission == emissions[0])
                        continue;
                    Vector3 v = emission[1];
                    float speed = v.magnitude;
                    Assert.IsTrue(speed >= 1f - 1e-4f && speed <= 2f + 1e-4f, "a speed in [1, 2]: " + speed);
                    float fromOutward = (float)(Math.Acos(Math.Max(-1.0, Math.Min(1.0, -v.y / speed))) * 180.0 / Math.PI);
                    Assert.IsTrue(fromOutward <= 45f + 1e-2f, "within 45 degrees of straight down: " + fromOutward);
                    sparks.Add(v.ToString());
                }
                Assert.IsTrue(sparks.Count > 1, "the sparks spread");
            }
            Assert.LogIsEmpty();
            lab.End();
        }

        const string PhaseController = @"{""name"": ""Actor"", ""clips"": [""A""],
            ""parameters"": [{""name"": ""Catch"", ""type"": ""trigger""}, {""name"": ""Held"", ""type"": ""bool""}, {""name"": ""BeatPhase"", ""type"": ""float""}],
            ""layers"": [{""name"": ""Base"", ""stateMachine"": {""defaultState"": ""Idle"", ""states"": [{""name"": ""Idle"", ""motion"": ""A""}]}}]}";

        [Test]
        public void VariantsTheAnimatorFollowsTheDirectorsPhaseEveryFrame()
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            GameClock.Time = 10.0;
            var holder = new GameObject("Director");
            holder.SetActive(false);
            global::MusicDirector director = holder.AddComponent<global::MusicDirector>();
            director.musicClock = ScriptableObject.CreateInstance<MusicClock>();
            director.useFirstGrid = false;
            director.divisions = 2;
            holder.SetActive(true);
            float phase = -1f;
            director.PhaseChanged += p => phase = p;
            global::Actor actor = BallLab.NewActor("A", 0f, 0f, 1, BallLab.Cell("CellPrefab", 50.5f, 50.5f));
            actor.animator = actor.gameObject.AddComponent<Animator>();
            actor.animator.runtimeAnimatorController = GameAnimators.NewController(PhaseController);
            GameHost.NextFrame(1.0 / 60.0);
            foreach (double t in new[] {10.05, 10.1, 10.2})
            {
                GameClock.Time = t;
                GameHost.NextFrame(1.0 / 60.0);
                Assert.IsTrue(phase > 0f && phase < 1f, "a phase at " + t);
                Assert.AreEqual(phase, actor.animator.GetFloat("BeatPhase"), "the actor's animator at " + t);
            }
            Object.DestroyImmediate(actor.gameObject);
            GameClock.Time = 10.3;
            GameHost.NextFrame(1.0 / 60.0);
            Assert.LogIsEmpty();
            cleanup.Sweep();
        }
}
}