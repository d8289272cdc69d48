using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace MoverChecks
{
    // Decorations moved by frame time, the audio clock or 2D bodies, and the camera set-up.
    public class Movers
    {
        SceneSweep sweep;

        // The host started, two frames run so that frame deltas are measured, and what the test
        // makes swept away at its end.
        void Begin()
        {
            GameHost.Start();
            sweep = new SceneSweep();
            GameHost.NextFrame(0.02);
            GameHost.NextFrame(0.02);
        }

        void End()
        {
            sweep.Sweep();
        }

        static void Near(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            Assert.IsTrue(Math.Abs(expected.x - actual.x) <= tolerance && Math.Abs(expected.y - actual.y) <= tolerance &&
                Math.Abs(expected.z - actual.z) <= tolerance, what + ": expected " + expected + ", was " + actual);
        }

        static void Frames(int count, double length)
        {
            for (int i = 0; i < count; i++)
                GameHost.NextFrame(length);
        }

        static Camera MainCamera(float size)
        {
            var cameraObject = new GameObject("MainCamera");
            cameraObject.tag = "MainCamera";
            Camera camera = cameraObject.AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            camera.orthographicSize = size;
            cameraObject.transform.position = new Vector3(0f, 0f, -10f);
            return camera;
        }

        [Test]
        public void ACircularOrbitAtNinetyDegreesASecondIsAQuarterRoundAfterOneSecond()
        {
            Begin();
            var mover = new GameObject("orbit").AddComponent<OrbitMover>();
            mover.transform.position = new Vector3(2f, -1f, 0f);
            mover.circular = true;
            mover.speed = 90f;
            GameHost.NextFrame(0.02);
            Assert.AreEqual(new Vector2(2f, -1f), mover.centre, "the centre is where it started");
            mover.angle = 0f;
            Frames(4, 0.25);
            Near(new Vector3(2f, 0f, 0f), mover.transform.position, 1e-5f, "centre + (0, 1)");
            End();
        }

        [Test]
        public void AnOrbitOrShuttleThatIsNotFiniteStaysWithOneWarning()
        {
            Begin();
            Log.Drain();
            var orbit = new GameObject("orbit").AddComponent<OrbitMover>();
            orbit.transform.position = new Vector3(2f, -1f, 0f);
            orbit.circular = true;
            orbit.speed = float.NaN;
            var shuttle = new GameObject("shuttle").AddComponent<OrbitMover>();
            shuttle.speed = float.PositiveInfinity;
            Frames(3, 0.25);
            Assert.AreEqual(new Vector3(2f, -1f, 0f), orbit.transform.position);
            Assert.AreEqual(Vector3.zero, shuttle.transform.position);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(2, entries.Length, "one warning each");
            Assert.AreEqual("orbit: a move by or to (NaN, NaN) is not finite; it is skipped.", entries[0].message);
            End();
        }

        [Test]
        public void AnOrbitOnTheAudioClockMovesByTheMixedTimeOnly()
        {
            Begin();
            Assert.IsTrue(GameHost.Lockstep(false), "the mixer held: frames alone mix nothing");
            var mover = new GameObject("orbit").AddComponent<OrbitMover>();
            mover.circular = true;
            mover.useAudioClock = true;
            mover.speed = 22.5f;
            GameHost.NextFrame(0.02);
            Frames(3, 0.25);
            Near(new Vector3(1f, 0f, 0f), mover.transform.position, 1e-6f, "frames alone do not move it");
            // 375 blocks of 512 samples: four seconds at the host's 48 kHz, a quarter round.
            double before = AudioSettings.dspTime;
            Assert.IsTrue(GameHost.MixBlocks(375));
            double mixed = AudioSettings.dspTime - before;
            GameHost.NextFrame(0.02);
            double radians = 22.5 * mixed * Math.PI / 180.0;
            Near(new Vector3((float)Math.Cos(radians), (float)Math.Sin(radians), 0f), mover.transform.position, 1e-5f,
                "turned by the mixed " + mixed + " s");
            if (AudioSettings.outputSampleRate == GameHost.Rate)
                Near(new Vector3(0f, 1f, 0f), mover.transform.position, 1e-5f, "a quarter round in four mixed seconds");
            End();
        }

        // The shuttle turns on the first step that finds it beyond x = 3, never at 3 itself: by
        // frame time without a body (0.5 a frame from 2.5), by the fixed step with a body held
        // still at x.
        [TestCase(false, 0f)]
        [TestCase(true, 3f)]
        [TestCase(true, 3.0001f)]
        public void ShuttlesTurnBeyondThreeOnly(bool withBody, float x)
        {
            Begin();
            if (!withBody)
            {
                var mover = new GameObject("shuttle").AddComponent<OrbitMover>();
                mover.transform.position = new Vector3(2.5f, 0f, 0f);
                GameHost.NextFrame(0.02);
                mover.transform.position = new Vector3(2.5f, 0f, 0f);
                float[] expected = {3.0f, 3.5f, 3.0f, 2.5f};
                for (int i = 0; i < expected.Length; i++)
                {
                    GameHost.NextFrame(0.125);
                    Assert.AreEqual(expected[i], mover.transform.position.x, "x after frame " + (i + 1));
                }
                Assert.AreEqual(-1f, mover.travel);
                End();
                return;
            }
            Engine.SetPhysics2DAutoSimulation(false);
            try
            {
                var shuttleObject = new GameObject("shuttle");
                shuttleObject.transform.position = new Vector3(x, 0f, 0f);
                var body = shuttleObject.AddComponent<Rigidbody2D>();
                body.bodyType = RigidbodyType2D.Kinematic;
                var shuttle = shuttleObject.AddComponent<VelocityShuttle>();
                Frames(3, 0.1);
                Assert.AreEqual(x, body.position.x, "held still");
                Assert.AreEqual(x > 3f ? -1f : 1f, shuttle.travel);
            }
            finally
            {
                Engine.SetPhysics2DAutoSimulation(true);
                End();
            }
        }

        // Screen width x height, size before, size after the fit.
        [TestCase(800, 600, 5f, 5f * 1.7777778f / 1.3333334f)]
        [TestCase(1000, 500, 5f, 5f)]
        public void TheSizerWidensNarrowScreensToTheMinimumAspect(int width, int height, float size, float fitted)
        {
            Begin();
            DeviceHost.SetScreenSize(width, height);
            try
            {
                Camera camera = MainCamera(size);
                camera.gameObject.AddComponent<OrthographicSizer>();
                Frames(3, 0.02);
                Assert.IsTrue(Math.Abs(fitted - camera.orthographicSize) < 1e-5f, "fitted once, on start: " + camera.orthographicSize);
            }
            finally
            {
                DeviceHost.RestoreScreen();
                End();
            }
        }

        [Test]
        public void TheTouchFollowerFollowsOnlyTheFingerOfItsIndex()
        {
            Begin();
            Camera camera = MainCamera(5f);
            var first = new GameObject("first").AddComponent<TouchDragFollower>();
            first.transform.position = new Vector3(7f, 7f, 2f);
            var second = new GameObject("second").AddComponent<TouchDragFollower>();
            second.touchIndex = 1;
            second.transform.position = new Vector3(7f, 7f, 2f);
            Touches.Begin();
            try
            {
                Touches.Finger(0, 0, 100f, 100f);
                Touches.Frame();
                GameHost.NextFrame(0.02);
                Assert.AreEqual(1, Input.touchCount);
                Vector2 screen = Input.GetTouch(0).position;
                Vector3 world = camera.ScreenToWorldPoint(new Vector3(screen.x, screen.y, 0f));
                Assert.AreEqual(new Vector3(world.x, world.y, 2f), first.transform.position, "under finger 0, its depth kept");
                Assert.AreEqual(new Vector3(7f, 7f, 2f), second.transform.position, "no second finger, no move");
                Touches.Finger(0, 3, 100f, 100f);
                Touches.Frame();
            }
            finally
            {
                Touches.End();
                End();
            }
        }

        [Test]
        public void CameraSetUpTakesTheScreensRefreshRateAndSwitchesTheBackground()
        {
            Begin();
            int before = Application.targetFrameRate;
            try
            {
                Application.targetFrameRate = 5;
                Camera camera = MainCamera(5f);
                var setup = camera.gameObject.AddComponent<CameraSetup>();
                int refresh = Screen.currentResolution.refreshRate;
                Assert.IsTrue(refresh > 0 && refresh != 5, "a refresh rate to see: " + refresh);
                Assert.AreEqual(refresh, Application.targetFrameRate, "applied on awake");
                setup.SetSolidBackground(false);
                Assert.AreEqual(3, (int)camera.clearFlags, "depth only");
                setup.SetSolidBackground(true);
                Assert.AreEqual(2, (int)camera.clearFlags, "solid colour");
            }
            finally
            {
                Application.targetFrameRate = before;
                End();
            }
        }

        [Test]
        public void TheScreenLogAppendsLinesToItsLabelAndClearsIt()
        {
            Begin();
            var logObject = new GameObject("log", typeof(RectTransform));
            KestuEngine.UI.Text label = logObject.AddComponent<KestuEngine.UI.Text>();
            label.text = "start\n";
            ScreenLog log = logObject.AddComponent<ScreenLog>();
            Assert.AreSame(log, ScreenLog.Instance, "the instance from its awakening");
            ScreenLog.Instance.Append("one");
            ScreenLog.Instance.Append("two");
            Assert.AreEqual("start\none\ntwo\n", label.text);
            log.Clear();
            Assert.AreEqual("", label.text);
            End();
            Assert.IsNull(ScreenLog.Instance, "gone with its object");
        }

        [Test]
        public void FollowersTrackBlocksTheirOffsetsAndStayUpright()
        {
            Begin();
            var leader = new GameObject("leader");
            leader.transform.position = new Vector3(1f, 2f, 0f);
            leader.transform.rotation = Quaternion.Euler(0f, 0f, 90f);
            var follower = new GameObject("follower").AddComponent<OffsetFollower>();
            follower.followTarget = leader.transform;
            follower.offset = new Vector2(1f, 0f);
            follower.transform.position = new Vector3(0f, 0f, 4f);
            var upright = new GameObject("upright");
            upright.transform.SetParent(leader.transform, false);
            upright.AddComponent<RotationReset>();

            // A horizontal track from (0, 0) to (4, 0): the sprite sits at (2, 0), a quarter
            // turned, one unit longer than the track.
            var parent = new GameObject("block parent");
            var block = new GameObject("block");
            block.SetActive(false);
            block.transform.SetParent(parent.transform, false);
            var mover = block.AddComponent<ParentedMover>();
            mover.Horizontal = true;
            for (int i = 0; i < 2; i++)
            {
                var anchor = new GameObject("anchor " + i).AddComponent<SlideAnchor>();
                anchor.transform.SetParent(parent.transform, false);
                anchor.transform.position = new Vector3(4f * i, 0f, 0f);
            }
            var track = new GameObject("track").AddComponent<SpriteSizeSync>();
            var sprite = track.gameObject.AddComponent<SpriteRenderer>();
            sprite.size = new Vector2(0.5f, 1f);
            track.link = mover;

            GameHost.NextFrame(0.02);
            Near(new Vector3(1f, 3f, 4f), follower.transform.position, 1e-5f, "the leader's (1, 0) turned a quarter, its own z kept");
            Assert.IsTrue(Math.Abs(Quaternion.Dot(Quaternion.identity, upright.transform.rotation)) > 1f - 1e-6f, "upright under the turned leader");
            Near(new Vector3(2f, 0f, 0f), track.transform.position, 1e-6f, "the track's midpoint");
            Assert.IsTrue(Math.Abs(Quaternion.Dot(Directions.ToRotation(Direction.Right), track.transform.localRotation)) > 1f - 1e-6f, "a quarter turned");
            Assert.AreEqual(new Vector2(0.5f, 5f), sprite.size);
            Assert.AreEqual(4f, track.length);
            End();
        }
    }
}
