using KestuEngine;

// Reports, in its first frame, the durations of the four systems stored in older versions, as
// the player loaded them.
public class MainSettingsProbe : MonoBehaviour
{
    public ParticleSystem seeded;
    public ParticleSystem world;
    public ParticleSystem bursts;
    public ParticleSystem falling;
    bool m_Done;

    void Update()
    {
        if (m_Done)
            return;
        m_Done = true;
        Debug.Log("durations " + seeded.main.duration + " " + world.main.duration + " " + bursts.main.duration + " " + falling.main.duration);
        Debug.Log("playing " + seeded.isPlaying + " " + world.isPlaying + " " + bursts.isPlaying + " " + falling.isPlaying);
    }
}
