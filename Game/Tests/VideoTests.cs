using System.Collections.Generic;
using System.Runtime.CompilerServices;
using KestuEngine;
using KestuEngine.Video;
using KestuTest;

namespace KestuTest
{
    // Small VP8 clips in WebM files of the process (64 x 48).
    public static class GameVideos
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string WriteClip(int frames, int frameMs);
    }

    // The managed test host's way to give a player a URL.
    public static class VideoHost
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetUrl(VideoPlayer player, string url);
    }
}

namespace ScreenChecks
{
// The video intro and the cue sound on the frame clock, which real time follows; the video player
// is the engine's, given a real VP8 clip (five seconds at 25 frames a second).
public class Video
{
    const double FrameLength = 1.0 / 30.0;

    static void Frame()
    {
        GameHost.NextFrame(FrameLength);
    }

    // Frames until the condition holds (the clip opens on a background job).
    static void FramesUntil(System.Func<bool> condition, string what)
    {
        for (int i = 0; i < 3000 && !condition(); i++)
        {
            Frame();
            System.Threading.Thread.Sleep(1);
        }
        Assert.IsTrue(condition(), what);
    }

    static GameObject Holder(string name, bool withPlayer)
    {
        GameHost.Start();
        var holder = new GameObject(name);
        holder.SetActive(false);
        if (withPlayer)
        {
            VideoPlayer player = holder.AddComponent<VideoPlayer>();
            VideoHost.SetUrl(player, GameVideos.WriteClip(125, 40));
        }
        return holder;
    }

    // A video that is never started is never released: the intro waits for good (and a level
    // transition waiting for it stays busy).
    [Test]
    public void AVideoThatNeverStartsKeepsTheIntroWaiting()
    {
        GameObject holder = Holder("Intro", true);
        VideoIntro intro = holder.AddComponent<VideoIntro>();
        holder.SetActive(true);
        int ran = 0;
        intro.RunWhenFinished(() => ran++);
        for (int i = 0; i < 300; i++)
            Frame();
        Assert.IsFalse(intro.IsFinished);
        Assert.AreEqual(0, ran);
        Assert.AreEqual(0f, intro.ElapsedTime);
        Object.DestroyImmediate(holder);
    }

    [Test]
    public void WithoutAPlayerTheIntroEndsAtOnceAndItsTimeIsRealTime()
    {
        GameObject holder = Holder("Intro", false);
        VideoIntro intro = holder.AddComponent<VideoIntro>();
        var heard = new List<string>();
        intro.onFinished.AddListener(() => heard.Add("onFinished"));
        holder.SetActive(true);
        Assert.AreSame(intro, VideoIntro.Instance);
        intro.RunWhenFinished(() => heard.Add("waiting action"));
        Assert.LogContains("VideoIntro: Intro has not ended yet; the action runs when it does.");
        Assert.AreEqual(0f, intro.ElapsedTime, "0 before the end");
        Frame();
        Assert.IsTrue(intro.IsFinished);
        float end = Time.realtimeSinceStartup;
        Assert.AreEqual(new List<string> {"waiting action", "onFinished"}, heard, "in order of addition: the action came before Start added onFinished");
        Assert.LogContains("VideoIntro: Intro ended; running 2 waiting actions.");
        int late = 0;
        intro.RunWhenFinished(() => late++);
        Assert.AreEqual(1, late, "after the end: at once");
        Assert.LogContains("VideoIntro: Intro has ended; the action runs at once.");
        Frame();
        Assert.AreEqual(1, late, "exactly once");
        Assert.AreEqual(2, heard.Count, "nothing ran twice");
        Frame();
        Frame();
        Assert.AreEqual(Time.realtimeSinceStartup - end, intro.ElapsedTime, "the real time since the end");
        Object.DestroyImmediate(holder);
        Assert.IsTrue(VideoIntro.Instance == null, "cleared when it goes away");
    }

    delegate void OtherHandler();

    [Test]
    public void FinishedHandlersOfAnotherTypeAreRefusedAndRemovedOnesDoNotRun()
    {
        GameObject holder = Holder("Intro", false);
        VideoIntro intro = holder.AddComponent<VideoIntro>();
        Assert.Throws<System.InvalidCastException>(() => intro.AddFinished(new OtherHandler(() => {})));
        int ran = 0;
        IntroFinishedHandler handler = () => ran++;
        intro.AddFinished(handler);
        intro.AddFinished(handler);
        intro.RemoveFinished(handler);
        holder.SetActive(true);
        Frame();
        Assert.AreEqual(1, ran, "one of the two additions removed");
        Object.DestroyImmediate(holder);
    }

    [Test]
    public void ClampFramesRaisesTheEndToTheStart()
    {
        GameObject holder = Holder("Segment", false);
        VideoFramePlayer segment = holder.AddComponent<VideoFramePlayer>();
        segment.startFrame = 30;
        segment.endFrame = 10;
        segment.ClampFrames();
        Assert.AreEqual(30L, segment.endFrame);
        segment.endFrame = 40;
        segment.ClampFrames();
        Assert.AreEqual(40L, segment.endFrame, "a later end is kept");
        Object.DestroyImmediate(holder);
    }

    // The intro without a video: its time is real time since the end, which stands still while
    // frames repeat the same clock reading.
    [Test]
    public void TheCueSoundPlaysOnceWhenPassedEvenAfterStandingOnIt()
    {
        GameObject holder = Holder("Intro", false);
        VideoIntro intro = holder.AddComponent<VideoIntro>();
        holder.SetActive(true);
        SoundClip sound = PlaySounds.Sound(4800);
        var cue = new GameObject("Cue").AddComponent<VideoCueSound>();
        cue.intro = intro;
        cue.sound = sound;
        cue.source = cue.gameObject.AddComponent<AudioSource>();
        cue.cueTime = 0.5f;
        var probe = new AudioProbe();
        Frame();
        Assert.IsTrue(intro.IsFinished);
        double end = GameHost.FrameClock();
        int[] plays = new int[4];
        double[] clocks = {end + 0.25, end + 0.5, end + 0.5, end + 0.75};
        for (int i = 0; i < clocks.Length; i++)
        {
            GameHost.Frame(clocks[i]);
            GameHost.MixBlocks(2);
            plays[i] = probe.StartsOf(sound.clip.name).Length;
        }
        Assert.AreEqual(new[] {0, 1, 1, 1}, plays, "once on reaching 0.5 s, not while standing on it nor when leaving it");
        Object.DestroyImmediate(holder);
    }
}
}
