public class FixedSoundCue : SoundCue
{
    public SoundAsset sound;

    public override SoundAsset Sound { get { return sound; } }
}
