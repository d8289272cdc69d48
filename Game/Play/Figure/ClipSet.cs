using System;
using KestuEngine;

// Three clips, one per level of the rising figure.
[Serializable]
public class ClipSet
{
    public AudioClip[] clips = new AudioClip[3];

    public AudioClip Get(int i)
    {
        return clips[i];
    }
}
