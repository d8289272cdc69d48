using KestuEngine;

// An ordered list of sounds that several cues share.
public class SoundSequence : ScriptableObject
{
    public SoundAsset[] sounds = new SoundAsset[0];
    public int cursor;

    public SoundAsset Next()
    {
        SoundAsset sound = sounds[cursor];
        cursor = (cursor + 1) % sounds.Length;
        return sound;
    }

    // The remainder keeps the sign of i: a negative index, like an empty list, raises the index
    // error.
    public SoundAsset Get(int i)
    {
        return sounds[sounds.Length == 0 ? 0 : i % sounds.Length];
    }

    public void ResetCursor()
    {
        cursor = 0;
    }
}
