using System;
using KestuEngine;

// A pooled audio source that starts one sound on the DSP clock.
public class SoundPlayer : PooledItem<SoundPlayer>
{
    [NonSerialized] public AudioSource source;
    [NonSerialized] public ScheduleKey key;
    [NonSerialized] public double endTime;

    void Awake()
    {
        source = GetComponent<AudioSource>();
        source.playOnAwake = false;
        ResetSource();
    }

    public void PlayAt(SoundAsset asset, ScheduleKey key, float volume)
    {
        this.key = key;
        double t = key.time;
        double now = AudioSettings.dspTime;
        double start = Math.Max(now, t);
        AudioClip clip = asset.Clip;
        endTime = start + AudioTimeUtil.ClipLength(clip);
        source.clip = clip;
        source.outputAudioMixerGroup = asset.MixerGroup;
        source.volume = asset.Volume * volume;
        if (now < t)
            source.PlayScheduled(start);
        else
            source.Play();
    }

    public void ResetSource()
    {
        source.Stop();
        source.clip = null;
        source.loop = false;
    }

    public bool IsPlaying { get { return source.isPlaying; } }
    public bool IsVirtual { get { return source.isVirtual; } }
}
