using KestuEngine;
using KestuEngine.Audio;

// One of several sound assets, chosen by index; its own mixer group, when set, wins.
public class SoundSelector : SoundAsset
{
    public SoundAsset[] entries = new SoundAsset[0];
    public int selected;

    public override AudioClip Clip { get { return entries[selected].Clip; } }
    public override bool HasClip { get { return entries[selected].HasClip; } }

    public override AudioMixerGroup MixerGroup
    {
        get { return mixerGroup != null ? mixerGroup : entries[selected].MixerGroup; }
    }

    public int Select(int index)
    {
        int last = entries.Length - 1;
        selected = index < 0 ? 0 : index > last ? last : index;
        return selected;
    }

    public int SelectRandom()
    {
        selected = Random.Range(0, entries.Length);
        return selected;
    }
}
