using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace TitleChecks
{
    // The title's passes on scaled game time, frames of a quarter second from game time 4.
    public class AnimatedTitle
    {
        SceneSweep sweep;
        Transform logo;
        TextMesh label;

        global::AnimatedTitle Title(string[] lines)
        {
            GameHost.Start();
            sweep = new SceneSweep();
            GameHost.LineUpFrameTime(4.0);
            logo = new GameObject("Logo").transform;
            logo.position = new Vector3(9f, 9f, 9f);
            label = new GameObject("Label").AddComponent<TextMesh>();
            label.transform.position = new Vector3(8f, 8f, 8f);
            var title = new GameObject("Title").AddComponent<global::AnimatedTitle>();
            title.transform.position = new Vector3(1f, 0f, 3f);
            title.finalTarget = logo;
            title.label = label;
            title.music = title.gameObject.AddComponent<AudioSource>();
            title.music.clip = PlaySounds.Clip(4800);
            title.heightRange = new Vector2(2f, 6f);
            title.lines = lines;
            return title;
        }

        void End()
        {
            GameHost.SetTimeScale(1f);
            sweep.Sweep();
        }

        // Frames of a quarter second until the game time reads t.
        static void Until(float t)
        {
            while (Time.time < t)
                GameHost.NextFrame(0.25);
            Assert.AreEqual(t, Time.time, "the game time");
        }

        static void Near(Vector3 expected, Vector3 actual, string what)
        {
            Assert.IsTrue(Math.Abs(expected.x - actual.x) <= 1e-5f && Math.Abs(expected.y - actual.y) <= 1e-5f &&
                Math.Abs(expected.z - actual.z) <= 1e-5f, what + ": expected " + expected + ", was " + actual);
        }

        [Test]
        public void WithTheDefaultsTheFirstPassWaitsASecondAndLastsFiveWhileTheMusicStartsASecondLater()
        {
            global::AnimatedTitle title = Title(new[] {"ONE", "TWO"});
            var probe = new AudioProbe();
            long played = BallLab.SampleAt(AudioSettings.dspTime);
            GameHost.NextFrame(0.25);
            Assert.AreEqual(4.25f, title.passStart - 1f, "played on start at 4.25");
            Until(5f);
            Near(new Vector3(9f, 9f, 9f), logo.position, "nothing moved during the first second");
            GameHost.NextFrame(0.25);
            Near(new Vector3(1f, 2f, 3f), logo.position, "at the start of its path a second after the play");
            GameHost.NextFrame(0.25);
            // A quarter second into five: u = 0.05 of the way from 2 to 6.
            Near(new Vector3(1f, 2.2f, 3f), logo.position, "the title on its way");
            Until(10.25f);
            Near(new Vector3(1f, 6f, 3f), logo.position, "at the top after five seconds");
            Assert.AreSame(logo, title.current, "still the first pass at exactly five seconds");
            GameHost.NextFrame(0.25);
            Assert.AreSame(label.transform, title.current, "the label's pass after it");
            Assert.AreEqual(0, title.lineIndex);
            BallLab.MixPast(played / 48000.0 + 1.0);
            Assert.AreEqual(new long[] {played + 48000}, probe.StartsOf(title.music.clip.name), "a second after the play, to the sample");
            End();
        }

        [Test]
        public void WithoutLinesTheSecondPassIsTheFinalOneWhichStopsHalfWayAndKeepsSwaying()
        {
            global::AnimatedTitle title = Title(new string[0]);
            title.passDuration = 2f;
            title.swayCurve = AnimationCurve.Linear(0f, 0f, 10f, 10f);
            GameHost.NextFrame(0.25);
            Until(7.5f);
            Assert.AreSame(logo, title.current, "the final target again");
            Assert.IsTrue(title.isFinal, "the second pass is the final one");
            Assert.AreEqual(7.5f, title.passStart, "from the frame that ended the first");
            Until(8.5f);
            Near(new Vector3(1.1f, 4f, 3f), logo.position, "half way up after half the pass");
            Until(10f);
            Near(new Vector3(1.25f, 4f, 3f), logo.position, "held at the midpoint, still swaying");
            Assert.AreSame(logo, title.current, "the final pass never ends");
            End();
        }

        [Test]
        public void ATimeScaleOfZeroFreezesTheTitle()
        {
            global::AnimatedTitle title = Title(new[] {"ONE"});
            title.tiltCurve = AnimationCurve.Linear(0f, 0f, 10f, 10f);
            GameHost.NextFrame(0.25);
            Until(6.25f);
            Vector3 position = logo.position;
            Quaternion rotation = logo.rotation;
            Assert.IsTrue(position.y > 2f && position.y < 6f, "half way through the pass");
            GameHost.SetTimeScale(0f);
            for (int i = 0; i < 8; i++)
                GameHost.NextFrame(0.25);
            Assert.AreEqual(position, logo.position, "frozen");
            Assert.AreEqual(rotation, logo.rotation);
            GameHost.SetTimeScale(1f);
            GameHost.NextFrame(0.25);
            Assert.IsTrue(logo.position.y > position.y, "moving again");
            End();
        }
    }
}
