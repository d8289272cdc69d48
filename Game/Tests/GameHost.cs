using System.Runtime.InteropServices;
using KestuEngine;
using KestuTest;

// The engine as the game's tests steer it (the natives are exported by the test host).
public static class GameHost
{
    public const int Rate = 48000;
    public const int Block = 512;

    [DllImport("__Internal", EntryPoint = "KestuGameHostStart")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool StartNative();

    [DllImport("__Internal", EntryPoint = "KestuGameHostFrame")]
    public static extern void Frame(double frameClock);

    [DllImport("__Internal", EntryPoint = "KestuGameHostFrameClock")]
    public static extern double FrameClock();

    [DllImport("__Internal", EntryPoint = "KestuGameHostMixBlocks")]
    [return: MarshalAs(UnmanagedType.I1)]
    public static extern bool MixBlocks(int blocks);

    [DllImport("__Internal", EntryPoint = "KestuGameHostLockstep")]
    [return: MarshalAs(UnmanagedType.I1)]
    public static extern bool Lockstep([MarshalAs(UnmanagedType.I1)] bool on);

    [DllImport("__Internal", EntryPoint = "KestuGameHostSetTimeScale")]
    public static extern void SetTimeScale(float scale);

    [DllImport("__Internal", EntryPoint = "KestuGameHostSetFixedStep")]
    public static extern void SetFixedStep(float step);

    [DllImport("__Internal", EntryPoint = "KestuGameHostWorldSteps")]
    public static extern ulong WorldSteps();

    public static void Start()
    {
        Assert.IsTrue(StartNative(), "the game host started");
    }

    // Mixes whole blocks until the audio clock reads the given time (a whole number of blocks).
    public static void MixUntil(double seconds)
    {
        int blocks = (int)System.Math.Round((seconds - AudioSettings.dspTime) * Rate / Block);
        Assert.IsTrue(blocks >= 0 && MixBlocks(blocks), "mixed up to " + seconds);
        Assert.AreEqual(seconds, AudioSettings.dspTime);
    }

    // Frames of the given length until the frame clock reads at least the given time.
    public static void FramesUntil(double frameClock, double frameLength)
    {
        double now = FrameClock();
        while (now < frameClock)
        {
            now = System.Math.Min(now + frameLength, frameClock);
            Frame(now);
        }
    }

    // The engine's frame time exactly at t: the first frames after the time reset (one that does
    // not measure and one nominal step of 0.02 s) line the frame clock up with the engine's.
    public static void LineUpFrameTime(double t)
    {
        Frame(0.0);
        Frame((double)0.02f);
        FramesUntil(t, 0.25);
        Assert.AreEqual((float)t, Time.time, "the engine's frame time");
    }
}

// The 2D world stepped by hand, counted.
public sealed class PhysicsProbe
{
    readonly ulong start = GameHost.WorldSteps();

    public int Steps { get { return (int)(GameHost.WorldSteps() - start); } }
}
