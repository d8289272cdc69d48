using System.Collections.Generic;
using KestuEngine;

// The switched-on launchers of the scene and the pulse they fire on. The pulse's sound and the
// members' launch effects are scheduled one pulse ahead on the audio clock, so they sound on the
// next pulse; a fixed step late after a pulse fires it once and skips to the next one ahead.
public class LauncherRegistry : MonoBehaviour
{
    public static LauncherRegistry Instance { get; set; }

    public MusicClock clock;
    public SoundAsset pulseSound;
    public ParticleSystem launchEffect;
    readonly HashSet<BallLauncher> members = new HashSet<BallLauncher>();
    [System.NonSerialized] public double nextPulse = -1.0;

    public int MemberCount { get { return members.Count; } }

    void Start()
    {
        Instance = this;
        nextPulse = clock.NextPulse(GameClock.FixedTime);
    }

    void FixedUpdate()
    {
        double t = GameClock.FixedTime;
        if (t < nextPulse)
            return;
        double old = nextPulse;
        nextPulse = clock.NextPulse(t);
        Pulse(old);
    }

    public void Pulse(double t)
    {
        if (members.Count == 0)
            return;
        KeyedObjectTable table = KeyedObjectTable.Instance;
        foreach (BallLauncher member in members)
        {
            member.Fire(t);
            if (table != null && launchEffect != null)
                table.Schedule(member.transform, nextPulse);
        }
        PlayPulseSound();
    }

    public void SetRegistered(BallLauncher launcher, bool on)
    {
        KeyedObjectTable table = KeyedObjectTable.Instance;
        if (on)
        {
            bool added = members.Add(launcher);
            if (table != null && launchEffect != null)
            {
                table.Register(launcher.transform, launchEffect);
                table.Schedule(launcher.transform, nextPulse);
            }
            // The first member makes the pulse audible from the next pulse on.
            if (added && members.Count == 1)
                PlayPulseSound();
        }
        else
        {
            members.Remove(launcher);
            if (table != null)
                table.Unregister(launcher.transform);
        }
    }

    void PlayPulseSound()
    {
        SoundPool pool = SoundPool.Instance;
        if (pool != null && pulseSound != null)
            pool.PlayAt(pulseSound, nextPulse, 1f);
    }
}
