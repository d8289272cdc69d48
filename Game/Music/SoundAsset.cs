using KestuEngine;
using KestuEngine.Audio;

// A playable sound: which clip, routed where, how loud.
public abstract class SoundAsset : ScriptableObject
{
    public AudioMixerGroup mixerGroup;
    public float volume = 1f;

    public abstract AudioClip Clip { get; }
    public virtual AudioMixerGroup MixerGroup { get { return mixerGroup; } }
    public virtual float Volume { get { return volume; } }
    // Whether Clip gives a clip, asked without reading it: a read may draw a fresh pick.
    public abstract bool HasClip { get; }
}
