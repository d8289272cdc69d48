using KestuEngine;

// A fresh pick from the clips on every read, by default never the same clip twice in a row.
public class RandomTable : SoundAsset
{
    public bool avoidRepeat = true;
    public bool keepPick;
    public AudioClip[] clips = new AudioClip[0];
    public int lastIndex = int.MaxValue;

    public override AudioClip Clip { get { return PickClip(); } }
    // Draws nothing, so a check before a play leaves the play its own pick.
    public override bool HasClip { get { return clips.Length != 0; } }

    public AudioClip PickClip()
    {
        int count = clips.Length;
        if (count == 0)
            return null;
        int index;
        if (keepPick && lastIndex != int.MaxValue)
        {
            index = lastIndex;
        }
        else if (avoidRepeat && count >= 2)
        {
            int r = Random.Range(0, count - 1);
            index = r >= lastIndex ? r + 1 : r;
        }
        else
        {
            index = Random.Range(0, count);
        }
        lastIndex = index;
        return clips[index];
    }
}
