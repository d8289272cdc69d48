using System;
using System.Collections.Generic;
using KestuEngine;

// The game's one pool of sound players: sounds start sample-accurately on the DSP clock, at most
// one player per asset and DSP time, and a player goes back once its clip has ended.
public class SoundPool : TimedReturnPool<SoundPool, SoundPlayer, SoundRequest>
{
    public const string ConfigurationFormat = "Audio output: {0} Hz, speaker mode {1}, DSP buffer {2}, {3} real voices, {4} virtual voices";

    public MusicClock musicClock;
    public int sampleRate;
    public int dspBufferSize;
    readonly Dictionary<ScheduleKey, SoundPlayer> scheduled = new Dictionary<ScheduleKey, SoundPlayer>();
    [NonSerialized] SoundRequest pending;

    void Start()
    {
        ApplyAudioConfiguration();
    }

    BeatClock Clock { get { return musicClock.beatClock; } }

    public void Play(SoundAsset asset, float volume)
    {
        PlayAtDspTime(asset, Clock.DspTime, volume);
    }

    public void PlayAt(SoundAsset asset, double gameTime, float volume)
    {
        PlayAtDspTime(asset, Clock.ToDspTime(gameTime), volume);
    }

    public void PlayAtDspTime(SoundAsset asset, double dspTime, float volume)
    {
        var key = new ScheduleKey(dspTime, asset.GetHashCode());
        if (scheduled.ContainsKey(key))
            return;
        pending = new SoundRequest(asset, key, volume);
        SoundPlayer player = Get(pending);
        scheduled.Add(key, player);
    }

    public int ScheduledCount { get { return scheduled.Count; } }

    protected override double CurrentTime()
    {
        return Clock.DspTime;
    }

    protected override double ItemEndTime(SoundPlayer player)
    {
        return player.endTime;
    }

    protected override void ActivateItem(SoundPlayer player, SoundRequest request)
    {
        player.PlayAt(request.asset, request.key, request.volume);
        Release(player);
    }

    protected override bool IsItemDone(SoundPlayer player)
    {
        if (player.IsPlaying && !player.IsVirtual)
            return false;
        player.ResetSource();
        scheduled.Remove(player.key);
        return true;
    }

    public override bool ForgetItem(SoundPlayer player)
    {
        bool wasFree = base.ForgetItem(player);
        scheduled.Remove(player.key);
        return wasFree;
    }

    public void ApplyAudioConfiguration()
    {
        AudioConfiguration configuration = AudioSettings.GetConfiguration();
        if (dspBufferSize > 0 || sampleRate >= 1)
        {
            AudioConfiguration changed = configuration;
            if (dspBufferSize > 0)
                changed.dspBufferSize = dspBufferSize;
            if (sampleRate >= 1)
                changed.sampleRate = sampleRate;
            AudioSettings.Reset(changed);
        }
        configuration = AudioSettings.GetConfiguration();
        Debug.LogFormat(ConfigurationFormat, configuration.sampleRate, configuration.speakerMode, configuration.dspBufferSize,
            configuration.numRealVoices, configuration.numVirtualVoices);
    }
}
