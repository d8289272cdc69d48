using System;
using Object = KestuEngine.Object;
using System.Reflection;
using KestuEngine;
using KestuTest;

// What the engine's clocks read inside its fixed steps.
public class FixedClockWatcher : MonoBehaviour
{
    public int fixedSteps;
    public int mismatches;

    void FixedUpdate()
    {
        fixedSteps++;
        if (Time.time != Time.fixedTime)
            mismatches++;
    }
}

public partial class GameTime
{
    const BindingFlags Private = BindingFlags.NonPublic | BindingFlags.Instance;

    // A game clock on a music clock whose time line reads 10 s while the held mixer stands at 4 s.
    static GameClock ClockAtTen(out MusicClock music)
    {
        GameHost.MixUntil(4.0);
        music = ScriptableObject.CreateInstance<MusicClock>();
        music.beatClock.Offset = 6.0;
        var holder = new GameObject("clock");
        holder.SetActive(false);
        GameClock clock = holder.AddComponent<GameClock>();
        clock.musicClock = music;
        holder.SetActive(true);
        return clock;
    }

    static double Near(double expected, double actual, double tolerance, string what)
    {
        Assert.IsTrue(Math.Abs(expected - actual) <= tolerance, what + ": expected " + expected.ToString("R") + " got " + actual.ToString("R"));
        return actual;
    }

    [Test]
    public void GameClockFollowsTheAudioClockAndExtrapolatesBetweenBlocks()
    {
        GameHost.Start();
        Engine.SetPhysics2DAutoSimulation(false);
        GameHost.LineUpFrameTime(4.75);
        MusicClock music;
        GameClock clock = ClockAtTen(out music);

        GameHost.Frame(5.0);
        Assert.AreEqual(10.0, GameClock.Time, "frame 1 re-synchronises");
        Assert.AreEqual(5.0, (double)typeof(GameClock).GetField("timeOffset", Private).GetValue(clock));
        Assert.AreEqual(0.0, GameClock.DeltaTime);
        Assert.AreEqual(10.0, GameClock.FixedTime);
        Assert.AreEqual((double)Time.fixedDeltaTime, clock.Step);
        Assert.IsFalse(clock.AutoSimulation);

        GameHost.Frame(5.015625);
        Assert.AreEqual(10.015625, GameClock.Time, "frame 2 extrapolates with the frame clock");
        Assert.AreEqual(0.015625, GameClock.DeltaTime);
        Assert.AreEqual(10.0, GameClock.FixedTime, "less than a step behind");

        Assert.IsTrue(GameHost.MixBlocks(1));
        GameHost.Frame(5.03125);
        Near(10.0 + 512.0 / 48000.0, GameClock.Time, 1e-12, "one block later the audio clock holds");
        Assert.IsTrue(GameClock.DeltaTime < 0.0, "and the time goes back");
        Assert.AreEqual(10.0, GameClock.FixedTime, "physics time never goes back");

        // From the player loop, manual steps catch physics up with the extrapolated time.
        var body = new GameObject("body").AddComponent<Rigidbody2D>();
        body.bodyType = RigidbodyType2D.Kinematic;
        var probe = new PhysicsProbe();
        GameHost.Frame(5.25);
        double lag = GameClock.Time - GameClock.FixedTime;
        Assert.IsTrue(lag >= 0.0 && lag < clock.Step, "caught up, lag " + lag);
        Assert.AreEqual((int)Math.Round((GameClock.FixedTime - 10.0) / clock.Step), probe.Steps);
        Assert.AreEqual(11, probe.Steps, "0.229 s behind at 0.02 s a step");
        Assert.LogIsEmpty();
        DestroyClock(clock, music);
    }

    [Test]
    public void GameClockWithoutAMusicClockRunsOnADefaultBeatClock()
    {
        GameHost.Start();
        Assert.IsTrue(GameHost.MixBlocks(3));
        double dsp = AudioSettings.dspTime;
        GameClock clock = new GameObject("clock").AddComponent<GameClock>();
        var beatClock = (BeatClock)typeof(GameClock).GetField("beatClock", Private).GetValue(clock);
        Assert.AreEqual(0.5, beatClock.BeatLength);
        Assert.AreEqual(2.0, beatClock.BarLength);
        Assert.AreEqual(0.0, beatClock.Offset);
        GameHost.Frame(0.5);
        Assert.AreEqual(dsp, GameClock.Time, "the audio clock without an offset");
        Object.DestroyImmediate(clock.gameObject);
    }

    [Test]
    public void GameClockWithTimeScaleZeroMovesInWholeMixerBlocks()
    {
        GameHost.Start();
        GameHost.LineUpFrameTime(1.0);
        GameClock clock = new GameObject("clock").AddComponent<GameClock>();
        GameHost.SetTimeScale(0f);
        Assert.IsTrue(GameHost.Lockstep(true));
        double start = AudioSettings.dspTime;
        float frozen = Time.time;
        double last = -1.0;
        int moves = 0;
        for (int frame = 1; frame <= 40; frame++)
        {
            GameHost.Frame(1.0 + frame / 60.0);
            Assert.AreEqual(frozen, Time.time, "the engine's frame time stands still");
            double blocks = GameClock.Time * 48000.0 / 512.0;
            Near(Math.Round(blocks), blocks, 1e-6, "whole blocks at frame " + frame);
            Assert.IsTrue(GameClock.Time <= AudioSettings.dspTime + 1e-9, "never ahead of the mixer");
            if (last >= 0.0 && GameClock.Time != last)
                moves++;
            last = GameClock.Time;
        }
        Assert.IsTrue(moves >= 10, "the audio clock paced the time, moves " + moves);
        double mixed = (AudioSettings.dspTime - start) * 48000.0;
        double reached = (40 / 60.0) * 48000.0;
        Assert.IsTrue(mixed <= reached + 1e-6 && mixed + 512.0 > reached, "whole blocks up to the frame clock: " + mixed);
        GameHost.SetTimeScale(1f);
        Object.DestroyImmediate(clock.gameObject);
    }

    [Test]
    public void GameClockMapsEngineFixedStepsWhenAutomaticSimulationRuns()
    {
        GameHost.Start();
        GameHost.LineUpFrameTime(1.0);
        Assert.IsTrue(Physics2D.autoSimulation);
        GameClock clock = new GameObject("clock").AddComponent<GameClock>();
        FixedClockWatcher watcher = clock.gameObject.AddComponent<FixedClockWatcher>();
        GameHost.Frame(1.25);
        Assert.IsTrue(clock.AutoSimulation);
        double previous = GameClock.Time;
        GameHost.Frame(1.5);
        Assert.AreEqual(previous, GameClock.FixedTime, "the fixed steps of this frame ran before its Update");
        Assert.AreEqual(clock.Step, GameClock.FixedDeltaTime);
        Assert.IsTrue(watcher.fixedSteps >= 12, "fixed steps " + watcher.fixedSteps);
        Assert.AreEqual(0, watcher.mismatches, "the frame clock reads the fixed clock during fixed steps");
        Object.DestroyImmediate(clock.gameObject);
    }

    static void DestroyClock(GameClock clock, MusicClock music)
    {
        Object.DestroyImmediate(clock.gameObject);
        Object.DestroyImmediate(music);
    }
}
