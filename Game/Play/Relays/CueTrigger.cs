using KestuEngine;

// Two entry points for scene events that play a sound cue: the first plays it when onFirst is
// set, the second when it is clear, and only while the component is active and enabled.
public class CueTrigger : MonoBehaviour
{
    public bool onFirst;
    public SoundCue cue;

    public void First()
    {
        if (isActiveAndEnabled && onFirst)
            Play();
    }

    public void Second()
    {
        if (isActiveAndEnabled && !onFirst)
            Play();
    }

    void Play()
    {
        if (cue != null)
            cue.Play();
    }
}
