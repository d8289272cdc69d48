using KestuEngine;

// Plays a sound once each time the intro video passes the cue time; standing still on it plays
// nothing, and a jump back re-arms it.
public class VideoCueSound : MonoBehaviour
{
    public VideoIntro intro;
    public SoundAsset sound;
    public AudioSource source;
    public float cueTime;
    float lastTime = -1f;

    public bool IsReady
    {
        get { return intro != null && sound != null && source != null && source.enabled; }
    }

    public void ApplySound()
    {
        if (sound == null || source == null)
            return;
        source.outputAudioMixerGroup = sound.MixerGroup;
        source.volume = sound.Volume;
    }

    void Update()
    {
        if (!IsReady || !intro.IsFinished)
            return;
        float a = intro.ElapsedTime;
        float b = lastTime;
        if (a < b)
            b = lastTime = -1f;
        if (a != b && b < cueTime && cueTime <= a)
            source.PlayOneShot(sound.Clip);
        lastTime = a;
    }
}
