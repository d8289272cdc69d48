using KestuEngine;

public class SoundClip : SoundAsset
{
    public AudioClip clip;

    public override AudioClip Clip { get { return clip; } }
    public override bool HasClip { get { return clip != null; } }
}
