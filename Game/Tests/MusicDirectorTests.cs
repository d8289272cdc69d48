using System.Collections.Generic;
using KestuEngine;
using KestuTest;

namespace GameMusicTests
{
// The director's grid at 120 bpm on a game clock set by hand, one engine frame per step (the
// fixture takes the director's name for its suite).
public class MusicDirector
{
    readonly List<string> events = new List<string>();

    global::MusicDirector Make(bool bars, int divisions, double start)
    {
        GameHost.Start();
        GameClock.Time = start;
        var clock = ScriptableObject.CreateInstance<MusicClock>();
        var holder = new GameObject("Director");
        holder.SetActive(false);
        global::MusicDirector director = holder.AddComponent<global::MusicDirector>();
        director.musicClock = clock;
        director.useFirstGrid = bars;
        director.divisions = divisions;
        holder.SetActive(true);
        director.PointReached += t => events.Add("point " + t);
        return director;
    }

    void FrameAt(double t)
    {
        GameClock.Time = t;
        GameHost.Frame(GameHost.FrameClock() + 1.0 / 60.0);
    }

    [TestCase(10.26, 10.5, 0.04f)]
    [TestCase(10.8, 11.0, 0.73333f)]
    public void RaisesOnePointAFrameAndThePhase(double third, double next, float phase)
    {
        global::MusicDirector director = Make(false, 2, 10.0);
        var phases = new List<float>();
        director.PhaseChanged += p => phases.Add(p);
        FrameAt(10.0);
        Assert.AreEqual(10.0, director.LastPoint);
        Assert.AreEqual(10.25, director.NextPoint);
        FrameAt(10.1);
        Assert.AreEqual(0, events.Count, "no point before 10.25");
        FrameAt(third);
        Assert.AreEqual(new List<string> {"point 10.25"}, events, "one point only");
        Assert.AreEqual(10.25, director.LastPoint);
        Assert.AreEqual(next, director.NextPoint);
        float last = phases[phases.Count - 1];
        Assert.IsTrue(System.Math.Abs(last - phase) < 1e-4f, "the phase " + last);
        Assert.AreEqual(3, phases.Count, "a phase every frame");
    }

    // The phase is computed only in frames where PhaseChanged has a subscriber.
    [Test]
    public void WithoutPhaseSubscribersNoPhaseIsComputed()
    {
        global::MusicDirector director = Make(false, 2, 10.0);
        long before = Calls.Count("MusicDirector:Phase");
        Assert.IsTrue(before >= 0, "the host counts the phase");
        for (int frame = 1; frame <= 40; frame++)
            FrameAt(10.0 + frame / 60.0);
        Assert.AreEqual(before, Calls.Count("MusicDirector:Phase"), "no phase over 40 frames without a subscriber");
        Assert.AreEqual(new List<string> {"point 10.25", "point 10.5"}, events, "the grid ran");
        GridPhaseHandler handler = p => { };
        director.PhaseChanged += handler;
        for (int frame = 41; frame <= 50; frame++)
            FrameAt(10.0 + frame / 60.0);
        Assert.AreEqual(before + 10, Calls.Count("MusicDirector:Phase"), "one phase a frame with a subscriber");
        director.PhaseChanged -= handler;
        FrameAt(10.0 + 51 / 60.0);
        Assert.AreEqual(before + 10, Calls.Count("MusicDirector:Phase"), "none once it left");
    }

    [Test]
    public void OnTheBarGridOfFourDivisionsReachesEveryBeat()
    {
        global::MusicDirector director = Make(true, 4, 0.1);
        for (int frame = 1; frame <= 130; frame++)
            FrameAt(0.1 + frame / 60.0);
        var expected = new List<string>();
        for (int beat = 1; beat <= 4; beat++)
            expected.Add("point " + (beat * 0.5));
        Assert.AreEqual(expected, events, "a point on each beat passed");
        Assert.AreEqual(2.0, director.LastPoint);
        Assert.AreEqual(2.5, director.NextPoint);
    }
}
}
