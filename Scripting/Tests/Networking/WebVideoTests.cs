using System.Runtime.CompilerServices;
using KestuEngine;
using KestuEngine.Video;

namespace KestuTest
{
    // The managed test host's loopback server of WebM clips.
    public static class LoopbackClips
    {
        // Serves a clip of the frame count at "/clip.webm"; its "http://127.0.0.1:<port>" URL.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string Serve(int frames);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int RequestCount();

        // The frames of the movie the player's playback opened; -1 without a playback.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long FrameCount(VideoPlayer player);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Stop();
    }

    // A movie at a web address: the engine's web provider downloads it through the platform's URL
    // loading (a server on 127.0.0.1 here) inside the playback's open job, which reads its frames.
    // Showing them needs the decode shader, which this host has no content for: once opened the
    // playback reports that, as the engine's reader does for a local clip here.
    public class WebVideoTests
    {
        [Test]
        public void AClipOverHttpIsDownloadedAndOpenedWithAllItsFrames()
        {
            string url = LoopbackClips.Serve(50);
            Assert.IsTrue(url.StartsWith("http://127.0.0.1:"), url);
            GameObject holder = new GameObject("Web clip");
            VideoPlayer player = holder.AddComponent<VideoPlayer>();
            VideoHost.SetUrl(player, url);
            int prepared = 0;
            string error = null;
            long frames = -1;
            player.prepareCompleted += source => prepared++;
            player.errorReceived += (source, message) => error = message;
            player.Play();
            for (int frame = 0; frame < 5000 && prepared == 0 && error == null; ++frame)
            {
                Engine.StepFrames(1);
                frames = System.Math.Max(frames, LoopbackClips.FrameCount(player));
                System.Threading.Thread.Sleep(1);
            }
            Assert.AreEqual(1, LoopbackClips.RequestCount());
            Assert.AreEqual(50L, frames);
            Assert.AreEqual("VideoPlayer cannot play url : " + url + "\n\nResource not availble.", error);
            Assert.AreEqual(0, prepared);
            Assert.LogContains("Could not find material Hidden/VideoDecode");
            Log.Drain();
            Object.DestroyImmediate(holder);
            LoopbackClips.Stop();
        }
    }
}
