using KestuEngine;

// A sound and an effect attached to an object, played at once or at a time of the game clock
// through the scene's sound pool and effect table.
public abstract class SoundCue : MonoBehaviour
{
    public ParticleSystem effectPrefab;

    public abstract SoundAsset Sound { get; }

    public bool HasEffect { get { return effectPrefab != null; } }

    public bool CanPlay
    {
        get
        {
            if (!isActiveAndEnabled)
                return false;
            SoundAsset sound = Sound;
            return sound != null && sound.HasClip;
        }
    }

    public void Play()
    {
        PlayWithVolume(1f);
    }

    public void PlayWithVolume(float volume)
    {
        if (!CanPlay)
            return;
        SoundPool.Instance.Play(Sound, volume);
        if (HasEffect)
            KeyedObjectTable.Instance.PlayNow(transform);
    }

    public void PlayAt(double time)
    {
        if (!CanPlay)
            return;
        SoundPool.Instance.PlayAt(Sound, time, 1f);
        if (HasEffect)
            KeyedObjectTable.Instance.Schedule(transform, time);
    }

    protected virtual void OnEnable()
    {
        if (HasEffect)
            KeyedObjectTable.Instance.Register(transform, effectPrefab);
    }

    protected virtual void OnDisable()
    {
        if (HasEffect)
            KeyedObjectTable.Instance.Unregister(transform);
    }
}
