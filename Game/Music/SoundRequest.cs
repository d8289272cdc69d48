using KestuEngine;

// What the sound pool hands its base when it takes a player.
public struct SoundRequest : IPoolParameters
{
    public SoundAsset asset;
    public ScheduleKey key;
    public float volume;

    public SoundRequest(SoundAsset asset, ScheduleKey key, float volume)
    {
        this.asset = asset;
        this.key = key;
        this.volume = volume;
    }

    public Vector2 Position { get { return Vector2.zero; } }
    public Transform Parent { get { return null; } }
}
