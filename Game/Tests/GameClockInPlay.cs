using System;
using System.Collections;
using KestuEngine;
using KestuTest;

// The game clock and the beat grid frame by frame, with the audio kit mixing in lockstep with the
// frame clock (game tests).
public class GameClockInPlay : MonoBehaviour
{
    const double Block = 512.0 / 48000.0;
    const double Frame = 1.0 / 60.0;

    [GameTest(FrameCap = 120)]
    public IEnumerator GameClockKeepsToTheMixerWhileFramesRun()
    {
        GameClock clock = new GameObject("clock").AddComponent<GameClock>();
        double start = AudioSettings.dspTime;
        yield return new WaitForDsp(1.0);
        double mixed = AudioSettings.dspTime - start;
        Assert.IsTrue(mixed >= 1.0 && mixed < 1.0 + Frame + Block, "a second of audio, at most a frame's blocks more: " + mixed + " from " + start);
        double samples = AudioSettings.dspTime * 48000.0;
        Assert.IsTrue(Math.Abs(Math.Round(samples / 512.0) * 512.0 - samples) < 1e-6, "the audio clock stands on a block: " + samples);
        Assert.IsTrue(Math.Abs(GameClock.Time - AudioSettings.dspTime) <= Block + Frame,
            "the game clock within a block and a frame of the mixer: " + (GameClock.Time - AudioSettings.dspTime));
        double before = GameClock.Time;
        yield return new WaitFrames(3);
        Assert.IsTrue(GameClock.Time > before, "frames move the game clock on");
        Destroy(clock.gameObject);
    }

    [GameTest(FrameCap = 180)]
    public IEnumerator AMarkerScheduledOnTheNextBeatSoundsOnItsSample()
    {
        new GameObject("clock").AddComponent<GameClock>();
        var beats = new BeatClock();
        var probe = new AudioProbe();
        AudioClip marker = GameAudio.NewMarkerClip(4800);
        Assert.IsNotNull(marker, "a marker clip");
        AudioSource source = gameObject.AddComponent<AudioSource>();
        source.clip = marker;
        yield return new WaitFrames(2);

        double beat = beats.NextBeat(beats.Now + 0.1);
        long sample = (long)Math.Round(beat * 48000.0);
        Assert.AreEqual(0L, sample % 24000, "a beat is 24000 samples at 120 bpm");
        source.PlayScheduled(beat);
        yield return new WaitUntilReached<double>(() => GameClock.Time, beat);
        Assert.IsTrue(GameClock.Time - beat < Block + Frame, "the game clock reached the beat within a block and a frame");
        yield return new WaitForDsp(0.05);

        Assert.AreEqual(new long[] {sample}, probe.StartsOf(marker.name), "the traced start");
        float[] around = probe.Mix(sample - 2, 5);
        Assert.AreEqual(new float[] {0f, 0f, 1f, 0f, 0f}, around, "the impulse on the beat's sample");
    }

    [GameTest(FrameCap = 90)]
    public IEnumerator ManualPhysicsStepsKeepUpWithTheGameClock()
    {
        Engine.SetPhysics2DAutoSimulation(false);
        var body = new GameObject("body").AddComponent<Rigidbody2D>();
        body.bodyType = RigidbodyType2D.Kinematic;
        GameClock clock = new GameObject("clock").AddComponent<GameClock>();
        yield return null;
        Assert.IsFalse(clock.AutoSimulation);
        var probe = new PhysicsProbe();
        double fixedStart = GameClock.FixedTime;
        yield return new WaitFrames(60);
        Assert.AreEqual((int)Math.Round((GameClock.FixedTime - fixedStart) / clock.Step), probe.Steps, "one world step per step of the clock");
        double lag = GameClock.Time - GameClock.FixedTime;
        Assert.IsTrue(lag >= 0.0 && lag < clock.Step, "physics less than a step behind: " + lag);
        Assert.IsTrue(probe.Steps >= 45, "about a second of steps: " + probe.Steps);
        Engine.SetPhysics2DAutoSimulation(true);
    }
}
