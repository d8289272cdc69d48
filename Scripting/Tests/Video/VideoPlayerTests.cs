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
    // update. Ogg Theora is never decoded here: such a source ends in the error callback at once;
    // a WebM source is first opened by the engine's own reader on a background job.
    public class VideoPlayerTests
    {
        const string kUrl = "file:///nonexistent/intro.ogv";
        const string kWebMUrl = "file:///nonexistent/intro.webm";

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

        // The open job reads the movie through the WebM reader: a file that is not there fails its
        // header, and the player reports the playback's status once the open has completed.
        [Test]
        public void AWebMUrlThatCannotBeReadIsReportedAfterItsOpen()
        {
            VideoPlayer player = NewListenedPlayer(kWebMUrl);
            player.Play();
            for (int frame = 0; frame < 2000 && VideoEventLog.heard.Count == 0; ++frame)
            {
                Engine.StepFrames(1);
                System.Threading.Thread.Sleep(1);
            }
            Assert.AreEqual(new[] {"error VideoPlayer cannot play url : " + kWebMUrl + "\n\nCannot read file."}, VideoEventLog.heard.ToArray());
            Assert.LogContains("Error: Unable to read movie header for " + kWebMUrl + "\n\nmkvparser::EBMLHeader::Parse() failed");
            Assert.IsFalse(player.isPrepared);
            Assert.IsFalse(player.isPlaying);
            Engine.StepFrames(2);
            Assert.AreEqual(1, VideoEventLog.heard.Count);
            Log.Drain();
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
