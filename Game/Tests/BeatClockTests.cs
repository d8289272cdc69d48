using KestuEngine;
using KestuTest;

public partial class GameTime
{
    [Test]
    public void BeatClockNewIsConsistentAndTempoChangesAreLazy()
    {
        var clock = new BeatClock();
        Assert.AreEqual(0.5, clock.BeatLength);
        Assert.AreEqual(2.0, clock.BarLength);
        clock.Bpm = 90f;
        Assert.AreEqual(90f, clock.Bpm);
        clock.BeatsPerBar = 3;
        Assert.AreEqual(60.0 / (double)90f, clock.BeatLength, "recomputed by the getter");
        Assert.AreEqual(180.0 / (double)90f, clock.BarLength);
        var forced = new BeatClock();
        forced.Bpm = 60f;
        forced.Refresh(true);
        Assert.AreEqual(1.0, forced.BeatLength);
    }

    [TestCase("NextBeat", 1.0, 0, 1.5)]
    [TestCase("NextBeat", 0.99, 0, 1.0)]
    [TestCase("NextBar", 2.0, 0, 4.0)]
    [TestCase("NextBar", 1.99, 0, 2.0)]
    [TestCase("NextBeatAfter", 1.3, 0, 1.0)]
    [TestCase("NextBeatAfter", 1.3, 3, 2.5)]
    [TestCase("NextBarAfter", 5.0, 2, 8.0)]
    [TestCase("NextBar", -0.3, 0, 0.0)]
    [TestCase("NextBeat", -0.6, 0, -0.5)]
    [TestCase("NextBeatDivision", 0.3, 0, 0.5)]
    [TestCase("NearestBeatDivision", 0.25, 0, 0.0)]
    [TestCase("NearestBeatDivision", 0.26, 0, 0.5)]
    [TestCase("NearestBeatDivision", -0.26, 0, -0.5)]
    public void BeatClockGrid(string query, double t, int n, double expected)
    {
        var clock = new BeatClock();
        double result;
        switch (query)
        {
            case "NextBeat": result = clock.NextBeat(t); break;
            case "NextBar": result = clock.NextBar(t); break;
            case "NextBeatAfter": result = clock.NextBeatAfter(t, n); break;
            case "NextBarAfter": result = clock.NextBarAfter(t, n); break;
            case "NextBeatDivision": result = clock.NextBeatDivision(t, 0.5); break;
            default: result = clock.NearestBeatDivision(t, 1.0); break;
        }
        Assert.AreEqual(expected, result, query + "(" + t + ")");
    }

    // Beats and bars by their index on the grid, worked out by hand: at 150 beats per minute a
    // beat is 0.4 s and 1.2 / 0.4 rounds to 2.9999999999999996, yet 1.2 is beat 3. Counting back
    // from a time at or after zero stops at time zero; negative times keep the floor.
    [TestCase(150.0, "NextBeat", 1.2, 0, 4)]
    [TestCase(150.0, "NextBeat", 1.19, 0, 3)]
    [TestCase(150.0, "NextBeatAfter", 1.2, 0, 3)]
    [TestCase(150.0, "NextBeatAfter", 1.2, 2, 5)]
    [TestCase(150.0, "NextBar", 4.8, 0, 4)]
    [TestCase(120.0, "NextBeatAfter", 0.0, -1, 0)]
    [TestCase(120.0, "NextBeatAfter", 1.3, -2, 0)]
    [TestCase(120.0, "NextBeatAfter", 1.3, -5, 0)]
    [TestCase(120.0, "NextBarAfter", 5.0, -1, 1)]
    [TestCase(120.0, "NextBeatAfter", -0.6, -1, -3)]
    public void BeatClockGridIndexAtTempo(double bpm, string query, double t, int n, int index)
    {
        var clock = new BeatClock();
        clock.Bpm = (float)bpm;
        double result = query == "NextBeat" ? clock.NextBeat(t)
            : query == "NextBar" ? clock.NextBar(t)
            : query == "NextBeatAfter" ? clock.NextBeatAfter(t, n)
            : clock.NextBarAfter(t, n);
        double spacing = query.StartsWith("NextBar") ? clock.BarLength : clock.BeatLength;
        Assert.AreEqual(index * spacing, result, query + "(" + t + ", " + n + ") at " + bpm);
    }

    // A beat time fed back gives the following beat, never the same one, at common tempos.
    [Test]
    public void BeatClockNextBeatOfABeatIsTheFollowingBeat()
    {
        foreach (float bpm in new[] {60f, 90f, 100f, 110f, 120f, 128f, 130f, 140f, 150f, 160f, 170f, 174f, 175f, 180f})
        {
            var clock = new BeatClock();
            clock.Bpm = bpm;
            double t = 0.0;
            for (int beat = 1; beat <= 2000; beat++)
            {
                double next = clock.NextBeat(t);
                if (next != beat * clock.BeatLength)
                    Assert.Fail("at " + bpm + " bpm NextBeat(" + t.ToString("R") + ") is " + next.ToString("R") + ", not beat " + beat);
                t = next;
            }
            Assert.AreEqual(4.0 * clock.BeatLength, clock.NextBeat(3.0 * clock.BeatLength), "a beat computed by the caller");
        }
    }

    // Counts whose sample product leaves 32 bits saturate with a warning; a 32-bit overflow of the
    // rate times the count alone no longer wraps.
    [TestCase("bars", 48000, 50000, int.MaxValue, true)]
    [TestCase("bars", 48000, -50000, int.MinValue, true)]
    [TestCase("beats", 48000, 50000, 1200000000, false)]
    [TestCase("bars", 48000, 22369, 2147424000, false)]
    [TestCase("beats", 44100, 3, 66150, false)]
    public void BeatClockSampleCountsSaturate(string unit, int rate, int count, int expected, bool warned)
    {
        var clock = new BeatClock();
        int samples = unit == "bars" ? clock.BarsToSamples(rate, count) : clock.BeatsToSamples(rate, count);
        Assert.AreEqual(expected, samples, count + " " + unit + " at " + rate);
        if (warned)
            Assert.LogContains(string.Format(GameTexts.SampleCountOutOfRange, count, unit, rate, expected));
        else
            Assert.LogIsEmpty();
    }

    [Test]
    public void BeatClockDivisionsSamplesAndSteps()
    {
        var clock = new BeatClock();
        Assert.AreEqual(3.0, clock.NextBarDivision(2.7, 0.5));
        Assert.AreEqual(3.5, clock.BarDivisionAt(2, 2.7, 0.25));
        Assert.AreEqual(1.25, clock.BeatDivisionAt(1, 1.1, 0.5));
        Assert.AreEqual(10.0, BeatClock.GridPoint(3, 3.0, 2.5));
        Assert.AreEqual(192000, clock.BarsToSamples(48000, 2));
        Assert.AreEqual(24000, clock.BeatsToSamples(48000, 1));
        Assert.AreEqual(22050, clock.BeatsToSamples(44100, 1));

        MusicClock music = ScriptableObject.CreateInstance<MusicClock>();
        Assert.AreEqual(0.5, music.StepLength);
        Assert.AreEqual(0.75, music.NearestHalfStep(0.65), "half a step on a 0.25 s grid");
        music.stepsPerBeat = 2f;
        music.pulseBeats = 2f;
        Assert.AreEqual(0.25, music.StepLength);
        Assert.AreEqual(4.0, music.StepRate);
        Assert.AreEqual(1.0, music.PulseLength);
        Assert.AreEqual(1.0, music.NearestHalfStep(0.8), "the half step snaps on a whole-beat grid");
        Assert.AreEqual(0.5, music.NearestQuarterStep(0.6));
        Assert.AreEqual(2.0, music.NextPulse(1.0));
        Assert.AreEqual(8.5, music.NextBeatLeadIn(0.7));
        Object.DestroyImmediate(music);
    }

    [Test]
    public void BeatClockRateChangeShiftsTheTimeBase()
    {
        GameHost.Start();
        ResetOutputRate(44100);
        // 10 s mixed at 48000 since the last change, read at 44100.
        var clock = new BeatClock();
        clock.SampleRate = 48000;
        double shifted = 0.0;
        int raised = 0;
        clock.TimeShifted += s => { shifted = s; raised++; };
        SetLastConfiguration(clock, AudioSettings.dspTime - 10.0);
        clock.OnAudioConfigurationChanged();
        Assert.AreEqual(44100, clock.SampleRate);
        Assert.IsTrue(System.Math.Abs(clock.Offset + 0.8125) < 1e-12, "offset " + clock.Offset);
        Assert.AreEqual(1, raised);
        Assert.AreEqual(-clock.Offset, shifted);
        Assert.AreEqual(clock.DspTime + clock.Offset, clock.Now);
        Assert.AreEqual(1.0, clock.ToDspTime(1.0 + clock.Offset));
    }

    [Test]
    public void BeatClockWithoutAKnownRateKeepsItsOffset()
    {
        GameHost.Start();
        Assert.IsTrue(GameHost.MixBlocks(10));
        var clock = new BeatClock();
        clock.OnAudioConfigurationChanged();
        Assert.AreEqual(0.0, clock.Offset);
        Assert.AreEqual(48000, clock.SampleRate);
        clock.OnAudioConfigurationChanged();
        Assert.AreEqual(0.0, clock.Offset, "same rate, no shift");
    }

    [Test]
    public void BeatClockMusicClockFollowsARealOutputReset()
    {
        GameHost.Start();
        MusicClock music = ScriptableObject.CreateInstance<MusicClock>();
        BeatClock clock = music.beatClock;
        Assert.AreEqual(48000, clock.SampleRate, "taken when the asset was enabled");
        GameHost.MixUntil(4.0);
        ResetOutputRate(44100);
        Assert.AreEqual(44100, clock.SampleRate, "the change reached the asset's clock");
        // The formula on the reading the kit gives after the change (the mixer is held).
        double elapsed = AudioSettings.dspTime;
        double expected = elapsed / 48000.0 * 44100.0 - elapsed;
        Assert.IsTrue(System.Math.Abs(clock.Offset - expected) < 1e-12, "offset " + clock.Offset + " expected " + expected);
        Object.DestroyImmediate(music);
        ResetOutputRate(22050);
        Assert.AreEqual(expected, clock.Offset, "a disabled asset hears no more changes");
    }

    // A real output reset, delivered by the next frame's audio update.
    static void ResetOutputRate(int rate)
    {
        AudioConfiguration configuration = AudioSettings.GetConfiguration();
        configuration.sampleRate = rate;
        Assert.IsTrue(AudioSettings.Reset(configuration));
        GameHost.Frame(GameHost.FrameClock() + 0.01);
        Assert.AreEqual(rate, AudioSettings.outputSampleRate);
    }

    static void SetLastConfiguration(BeatClock clock, double dspTime)
    {
        typeof(BeatClock).GetField("lastConfigurationDspTime", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
            .SetValue(clock, dspTime);
    }
}
