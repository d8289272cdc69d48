using System;
using KestuEngine;

// Reports a jump of a clock's time base, in seconds (positive: readings moved forward).
public delegate void TimeShiftHandler(double shift);

// The tempo and the audio clock of the game: beat and bar lengths, grid queries on the clock's
// time line and sample counts. The time line is the audio output's clock plus Offset.
[Serializable]
public class BeatClock
{
    [SerializeField] float bpm;
    [SerializeField] int beatsPerBar;
    double beatLength;
    double barLength;
    bool dirty;

    public event TimeShiftHandler TimeShifted;

    public double Offset { get; set; }
    public int SampleRate { get; set; }

    double lastConfigurationDspTime;

    public BeatClock()
    {
        bpm = 120f;
        beatsPerBar = 4;
        Recalculate();
    }

    public float Bpm
    {
        get { return bpm; }
        set { bpm = value; dirty = true; }
    }

    public int BeatsPerBar
    {
        get { return beatsPerBar; }
        set { beatsPerBar = value; dirty = true; }
    }

    public double BeatLength
    {
        get { Refresh(false); return beatLength; }
    }

    public double BarLength
    {
        get { Refresh(false); return barLength; }
    }

    public void Refresh(bool force)
    {
        if (dirty || force)
            Recalculate();
    }

    public void Recalculate()
    {
        beatLength = 60.0 / (double)bpm;
        barLength = (double)unchecked((uint)(beatsPerBar * 60)) / (double)bpm;
        dirty = false;
    }

    public double Now { get { return AudioSettings.dspTime + Offset; } }

    public double DspTime { get { return AudioSettings.dspTime; } }

    public double ToDspTime(double t)
    {
        return t - Offset;
    }

    public void RefreshSampleRate()
    {
        SampleRate = AudioSettings.outputSampleRate;
    }

    // Keeps the time line continuous across a change of the output rate: the samples mixed
    // since the last change are counted again at the new rate.
    public void OnAudioConfigurationChanged()
    {
        int oldRate = SampleRate;
        SampleRate = AudioSettings.outputSampleRate;
        double elapsed = AudioSettings.dspTime - lastConfigurationDspTime;
        lastConfigurationDspTime = AudioSettings.dspTime;
        // Without a known old rate there is nothing to convert; dividing by it would poison Offset.
        if (oldRate <= 0)
            return;
        double shift = elapsed / (double)oldRate * (double)SampleRate - elapsed;
        Offset += shift;
        TimeShiftHandler handler = TimeShifted;
        if (handler != null)
            handler(-shift);
    }

    public int BarsToSamples(int sampleRate, int bars)
    {
        return ToSamples(sampleRate, bars, BarLength, "bars");
    }

    public int BeatsToSamples(int sampleRate, int beats)
    {
        return ToSamples(sampleRate, beats, BeatLength, "beats");
    }

    // The nearest sample (halves upward) of a count of lengths. The product is taken in 64-bit
    // floats, where it is exact for every count whose 32-bit product would not overflow; a count
    // beyond the 32-bit range saturates with a warning instead of wrapping to a start position
    // far in the past.
    static int ToSamples(int sampleRate, int count, double length, string unit)
    {
        double samples = (double)sampleRate * (double)count * length + 0.5;
        if (samples > -2147483649.0 && samples < 2147483648.0)
            return (int)samples;
        int saturated = double.IsNaN(samples) ? 0 : samples > 0.0 ? int.MaxValue : int.MinValue;
        Debug.LogWarning(string.Format(GameTexts.SampleCountOutOfRange, count, unit, sampleRate, saturated));
        return saturated;
    }

    public double NextBeat(double t) { return GridPoint(1, t, BeatLength); }
    public double NextBar(double t) { return GridPoint(1, t, BarLength); }
    public double NextBeatAfter(double t, int n) { return GridPoint(n, t, BeatLength); }
    public double NextBarAfter(double t, int n) { return GridPoint(n, t, BarLength); }
    public double NextBeatDivision(double t, double unit) { return GridPoint(1, t, BeatLength * unit); }
    public double NextBarDivision(double t, double unit) { return GridPoint(1, t, BarLength * unit); }
    public double BeatDivisionAt(int n, double t, double unit) { return GridPoint(n, t, BeatLength * unit); }
    public double BarDivisionAt(int n, double t, double unit) { return GridPoint(n, t, BarLength * unit); }

    // A tie goes to the earlier point.
    public double NearestBeatDivision(double t, double unit)
    {
        double before = BeatDivisionAt(0, t, unit);
        double after = BeatDivisionAt(1, t, unit);
        return t - before > after - t ? after : before;
    }

    // A time closer than this share of a spacing below a grid point counts as on that point:
    // t / spacing rounds (1.2 / 0.4 is 2.9999999999999996), and a beat time must not fall back
    // onto the beat before it. At the game's tempos this is far below one sample.
    const double OnGridTolerance = 1e-6;

    // The point n steps after the one at or before t. Times before zero use the floor too, so an
    // early negative time still lands on the grid instead of far in the future. Counting back
    // (n < 0) from a time at or after zero stops at time zero: the time line has no grid points
    // before it. A point asked for after t (n > 0) is strictly later than t.
    public static double GridPoint(int n, double t, double spacing)
    {
        double q = t / spacing;
        double index = Math.Floor(q);
        if (q - index > 1.0 - OnGridTolerance)
            index += 1.0;
        index += n;
        if (index < 0.0 && t >= 0.0)
            index = 0.0;
        double point = index * spacing;
        // Only where t / spacing has lost the tolerance's digits, billions of spacings from zero.
        if (n > 0 && point <= t)
            point = (index + 1.0) * spacing;
        return point;
    }
}
