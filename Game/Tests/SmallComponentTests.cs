using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;
using Graphics = KestuTest.Graphics;

namespace SmallComponentChecks
{
    // Screen fitting against the camera's view, spinning, the screen's sleep and self-destruction.
    public class SmallComponents
    {
        SceneSweep sweep;

        void Begin(int width, int height)
        {
            GameHost.Start();
            sweep = new SceneSweep();
            DeviceHost.SetScreenSize(width, height);
            GameHost.NextFrame(0.02);
            GameHost.NextFrame(0.02);
        }

        void End()
        {
            DeviceHost.RestoreScreen();
            sweep.Sweep();
        }

        // An orthographic main camera of size 5 at the origin.
        static Camera MainCamera()
        {
            var cameraObject = new GameObject("MainCamera");
            cameraObject.tag = "MainCamera";
            Camera camera = cameraObject.AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            camera.orthographicSize = 5f;
            cameraObject.transform.position = new Vector3(0f, 0f, -10f);
            return camera;
        }

        // A sprite renderer showing a width x height unit picture at the origin.
        static SpriteRenderer Picture(string name, float width, float height)
        {
            var rect = new Rect(0, 0, width * 100f, height * 100f);
            var pivot = new Vector2(0.5f, 0.5f);
            var border = new Vector4(0, 0, 0, 0);
            var textureRect = rect;
            var uvTransform = new Vector4(100f, 0, 100f, 0);
            Sprite sprite = Graphics.NewSprite(null, ref rect, ref pivot, 100f, ref border, ref textureRect, ref uvTransform, 0);
            var renderer = new GameObject(name).AddComponent<SpriteRenderer>();
            renderer.sprite = sprite;
            return renderer;
        }

        static void Near(Vector3 expected, Vector3 actual, string what)
        {
            Assert.IsTrue(Math.Abs(expected.x - actual.x) <= 1e-4f && Math.Abs(expected.y - actual.y) <= 1e-4f &&
                Math.Abs(expected.z - actual.z) <= 1e-4f, what + ": expected " + expected + ", was " + actual);
        }

        [Test]
        public void AQuarterTurnedFitterOnALandscapePictureInAPortraitViewCoversItExactly()
        {
            // A 500 x 1000 view of size 5 is 5 x 10 units; the 4 x 1 picture stands turned.
            Begin(500, 1000);
            MainCamera();
            SpriteRenderer picture = Picture("backdrop", 4f, 1f);
            picture.transform.rotation = Quaternion.Euler(0f, 0f, 90f);
            var fitter = picture.gameObject.AddComponent<CameraFitter>();
            fitter.target = picture;
            fitter.quarterTurns = 1;
            GameHost.NextFrame(0.02);
            // Factors (5 x 0.5 / 0.5, 5 / 2) = (5, 2.5), swapped.
            Near(new Vector3(2.5f, 5f, 0f), picture.transform.localScale, "the factors swapped");
            Assert.IsTrue(Math.Abs(Quaternion.Dot(Quaternion.Euler(0f, 0f, 90f), picture.transform.rotation)) > 1f - 1e-6f, "turned a quarter");
            Near(new Vector3(2.5f, 5f, 0f), picture.bounds.extents, "the view covered exactly");
            End();
        }

        // On the 1000 x 500 view (20 x 10 units) a 4 x 1 picture: base factors (5, 10).
        [TestCase(false, 5f)]
        [TestCase(true, 10f)]
        public void TheUniformFitterFitsInsideOrCoversTheView(bool cover, float factor)
        {
            Begin(1000, 500);
            MainCamera();
            SpriteRenderer picture = Picture("backdrop", 4f, 1f);
            var fitter = picture.gameObject.AddComponent<UniformCameraFitter>();
            fitter.target = picture;
            fitter.cover = cover;
            GameHost.NextFrame(0.02);
            Near(new Vector3(factor, factor, 0f), picture.transform.localScale, "one factor");
            Vector3 extents = picture.bounds.extents;
            if (cover)
                Assert.IsTrue(extents.x >= 10f - 1e-4f && extents.y >= 5f - 1e-4f, "the view covered: " + extents);
            else
                Assert.IsTrue(extents.x <= 10f + 1e-4f && extents.y <= 5f + 1e-4f, "the whole picture in view: " + extents);
            End();
        }

        // Parent scale, then the size set on the 1000 x 500 view (20 x 10 units).
        [TestCase(1f, 20f, 10f)]
        [TestCase(2f, 10f, 5f)]
        public void TheSpriteFitSizesInTheSpritesOwnScale(float parentScale, float width, float height)
        {
            Begin(1000, 500);
            MainCamera();
            var parent = new GameObject("parent");
            parent.transform.localScale = new Vector3(parentScale, parentScale, 1f);
            SpriteRenderer picture = Picture("tiles", 1f, 1f);
            picture.transform.SetParent(parent.transform, false);
            var fit = picture.gameObject.AddComponent<SpriteScreenFit>();
            fit.target = picture;
            GameHost.NextFrame(0.02);
            Assert.AreEqual(new Vector2(width, height), picture.size);
            End();
        }

        [Test]
        public void APositiveSpinTurnsClockwiseAsTheCameraSeesIt()
        {
            Begin(1000, 500);
            var spinner = new GameObject("spinner").AddComponent<SpinRotator>();
            spinner.speed = 90f;
            GameHost.NextFrame(0.02);
            spinner.transform.rotation = Quaternion.identity;
            for (int i = 0; i < 4; i++)
                GameHost.NextFrame(0.25);
            // The camera looks along +z with y up: clockwise takes up to the right.
            Near(new Vector3(1f, 0f, 0f), spinner.transform.rotation * new Vector3(0f, 1f, 0f), "up turned to the right");
            End();
        }

        [Test]
        public void KeepingTheScreenOnSwitchesTheIdleTimerOffWhileEnabled()
        {
            Begin(1000, 500);
            var keeper = new GameObject("keeper").AddComponent<KeepScreenOn>();
            Assert.IsTrue(DeviceHost.IdleTimerDisabled(), "sleep timeout -1: never sleep");
            keeper.enabled = false;
            Assert.IsFalse(DeviceHost.IdleTimerDisabled(), "sleep timeout -2: the system decides");
            keeper.Keep();
            Assert.IsTrue(DeviceHost.IdleTimerDisabled());
            keeper.Release();
            Assert.IsFalse(DeviceHost.IdleTimerDisabled());
            End();
        }

        [TestCase(true)]
        [TestCase(false)]
        public void TheDestroyHelperDestroysItselfOrItsObjectAtOnce(bool componentOnly)
        {
            Begin(1000, 500);
            var gameObject = new GameObject("doomed");
            var helper = gameObject.AddComponent<DestroyImmediateHelper>();
            helper.componentOnly = componentOnly;
            helper.DestroyNow();
            Assert.IsTrue(helper == null, "the component is gone");
            Assert.AreEqual(componentOnly, gameObject != null, "the object stays only for the component alone");
            Assert.IsTrue(DestroyImmediateHelper.HasFlagBit(256) && !DestroyImmediateHelper.HasFlagBit(255));
            Assert.AreEqual(256, DestroyImmediateHelper.Flag());
            End();
        }

        [Test]
        public void TheVideoTriggerPlaysTheSegmentOnItsObject()
        {
            Begin(1000, 500);
            var holder = new GameObject("segment");
            holder.SetActive(false);
            KestuEngine.Video.VideoPlayer player = holder.AddComponent<KestuEngine.Video.VideoPlayer>();
            VideoHost.SetUrl(player, GameVideos.WriteClip(25, 40));
            var segment = holder.AddComponent<VideoFramePlayer>();
            segment.audioToSilence = holder.AddComponent<AudioSource>();
            var trigger = holder.AddComponent<VideoTrigger>();
            trigger.armed = true;
            holder.SetActive(true);
            GameHost.NextFrame(0.02);
            Assert.IsTrue(segment.audioToSilence.enabled, "nothing played on start");
            trigger.Ignore();
            Assert.IsTrue(segment.audioToSilence.enabled && trigger.armed, "the third entry point does nothing");
            trigger.Trigger();
            Assert.IsFalse(segment.audioToSilence.enabled, "the segment took over at once");
            trigger.Disarm();
            Assert.IsFalse(trigger.armed);

            Log.Drain();
            var alone = new GameObject("alone").AddComponent<VideoTrigger>();
            alone.Trigger();
            Assert.LogContains("VideoTrigger: alone has no VideoFramePlayer on its object; nothing plays.");
            End();
        }

        [Test]
        public void CueTriggersPlayOnTheirEntryPointOnlyWhileEnabled()
        {
            Begin(1000, 500);
            Assert.IsTrue(GameHost.MixBlocks(4));
            PlaySounds.Pool();
            GameHost.NextFrame(0.02);
            Log.Drain();
            var probe = new AudioProbe();
            var cue = new GameObject("cue").AddComponent<FixedSoundCue>();
            SoundClip sound = PlaySounds.Sound(480);
            cue.sound = sound;
            string clip = sound.clip.name;
            var trigger = new GameObject("trigger").AddComponent<CueTrigger>();
            trigger.cue = cue;
            // onFirst, the entry point called, the plays heard so far.
            object[][] steps = {
                new object[] {true, "first", 1}, new object[] {true, "second", 1},
                new object[] {false, "first", 1}, new object[] {false, "second", 2},
            };
            foreach (object[] step in steps)
            {
                trigger.onFirst = (bool)step[0];
                if ((string)step[1] == "first")
                    trigger.First();
                else
                    trigger.Second();
                GameHost.NextFrame(0.02);
                Assert.IsTrue(GameHost.MixBlocks(2));
                Assert.AreEqual((int)step[2], probe.StartsOf(clip).Length, "after " + step[1] + " with onFirst " + step[0]);
            }
            trigger.enabled = false;
            trigger.Second();
            GameHost.NextFrame(0.02);
            Assert.IsTrue(GameHost.MixBlocks(2));
            Assert.AreEqual(2, probe.StartsOf(clip).Length, "not while disabled");
            End();
        }
    }
}
