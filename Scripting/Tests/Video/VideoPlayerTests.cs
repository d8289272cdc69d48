using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.Video;

namespace KestuTest
{
    // Listens to a video player on its game object from Awake on.
    public class VideoEventLog : MonoBehaviour
    {
        public static List<string> heard = new List<string>();
        public static bool throwOnError;

        void Awake()
        {
            VideoPlayer player = GetComponent<VideoPlayer>();
            player.errorReceived += (source, message) =>
            {
                heard.Add((source == player ? "" : "another player: ") + "error " + message);
                if (throwOnError)
                    throw new InvalidOperationException("handler failed");
            };
            player.prepareCompleted += source => heard.Add("prepared");
            player.started += source => heard.Add("started");
            player.seekCompleted += source => heard.Add("seek completed");
        }
    }

    // The player's internal calls and its callbacks to scripts, through the player loop's video
    // update. No video is decoded in this build: every source ends in the error callback.
    public class VideoPlayerTests
    {
        const string kUrl = "file:///nonexistent/intro.webm";

        public VideoPlayerTests()
        {
            VideoEventLog.heard.Clear();
            VideoEventLog.throwOnError = false;
        }

        static VideoPlayer NewListenedPlayer(string url)
        {
            GameObject gameObject = new GameObject("Intro");
            VideoPlayer player = gameObject.AddComponent<VideoPlayer>();
            VideoHost.SetUrl(player, url);
            gameObject.AddComponent<VideoEventLog>();
            return player;
        }

        [Test]
        public void AnUnplayableUrlIsReportedOnceInTheNextFrame()
        {
            VideoPlayer player = NewListenedPlayer(kUrl);
            player.Play();
            Assert.AreEqual(0, VideoEventLog.heard.Count);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"error VideoPlayer cannot play url : " + kUrl}, VideoEventLog.heard.ToArray());
            Assert.IsFalse(player.isPrepared);
            Assert.IsFalse(player.isPlaying);
            Assert.AreEqual(-1L, player.frame);
            Assert.AreEqual(0.0, player.time);
            Engine.StepFrames(2);
            Assert.AreEqual(1, VideoEventLog.heard.Count);
            Assert.LogIsEmpty();
            KestuEngine.Object.DestroyImmediate(player.gameObject);
        }

        // A handler that throws is logged against the player; the next callback still runs.
        [Test]
        public void AFailingHandlerIsLoggedAndTheQueueGoesOn()
        {
            VideoPlayer player = NewListenedPlayer(kUrl);
            VideoEventLog.throwOnError = true;
            player.Play();
            player.Play();
            Engine.StepFrames(1);
            Assert.AreEqual(2, VideoEventLog.heard.Count);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(2, entries.Length);
            foreach (LogEntry entry in entries)
            {
                Assert.IsTrue(entry.message.Contains("handler failed"), entry.message);
                Assert.AreEqual(Engine.InstanceIDOf(player), entry.instanceID);
            }
            KestuEngine.Object.DestroyImmediate(player.gameObject);
        }

        // Seeks without a playback wait for one; a time that is no number is refused.
        [Test]
        public void SeeksWithoutAPlaybackChangeNothingYet()
        {
            VideoPlayer player = NewListenedPlayer(kUrl);
            player.time = 2.5;
            player.frame = 10;
            Assert.AreEqual(0.0, player.time);
            Assert.AreEqual(-1L, player.frame);
            player.time = double.NaN;
            Assert.LogContains("VideoPlayer.time: cannot seek to a time that is not a finite number.");
            Engine.StepFrames(1);
            Assert.AreEqual(0, VideoEventLog.heard.Count);
            KestuEngine.Object.DestroyImmediate(player.gameObject);
        }

        [Test]
        public void ADestroyedPlayerRaisesOnEveryCall()
        {
            VideoPlayer player = new GameObject("Gone").AddComponent<VideoPlayer>();
            KestuEngine.Object.DestroyImmediate(player.gameObject);
            Assert.Throws<NullReferenceException>(() => player.Play());
            Assert.Throws<NullReferenceException>(() => player.Pause());
            Assert.Throws<NullReferenceException>(() => { bool prepared = player.isPrepared; });
            Assert.Throws<NullReferenceException>(() => { bool playing = player.isPlaying; });
            Assert.Throws<NullReferenceException>(() => { double time = player.time; });
            Assert.Throws<NullReferenceException>(() => player.time = 1.0);
            Assert.Throws<NullReferenceException>(() => { long frame = player.frame; });
            Assert.Throws<NullReferenceException>(() => player.frame = 1);
        }
    }

    // The test host's settings of video players that scripts cannot make.
    static class VideoHost
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void SetUrl(VideoPlayer player, string url);
    }
}
