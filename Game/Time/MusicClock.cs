using KestuEngine;

// The game's clock asset: one BeatClock with the step, pulse and lead-in settings of play.
public class MusicClock : ScriptableObject
{
    public BeatClock beatClock = new BeatClock();
    public float stepsPerBeat = 1f;
    public float pulseBeats = 1f;
    public int leadInBeats = 16;

    public void RefreshTempo()
    {
        beatClock.Recalculate();
    }

    // The serialized tempo replaces the constructor's before anyone reads the lengths.
    void OnEnable()
    {
        RefreshTempo();
        beatClock.SampleRate = AudioSettings.outputSampleRate;
        AudioSettings.OnAudioConfigurationChanged += OnConfigurationChanged;
    }

    void OnDisable()
    {
        AudioSettings.OnAudioConfigurationChanged -= OnConfigurationChanged;
    }

    void OnConfigurationChanged(bool deviceWasChanged)
    {
        beatClock.OnAudioConfigurationChanged();
    }

    public double StepRate { get { return (double)stepsPerBeat / beatClock.BeatLength; } }
    public double StepLength { get { return beatClock.BeatLength / (double)stepsPerBeat; } }
    public double PulseLength { get { return beatClock.BeatLength * (double)pulseBeats; } }

    public double NextPulse(double t) { return beatClock.NextBeatDivision(t, (double)pulseBeats); }
    public double NextBeatLeadIn(double t) { return beatClock.NextBeatAfter(t, leadInBeats); }
    public double NearestHalfStep(double t) { return beatClock.NearestBeatDivision(t, (double)stepsPerBeat * 0.5); }
    public double NearestQuarterStep(double t) { return beatClock.NearestBeatDivision(t, (double)stepsPerBeat * 0.25); }
}
