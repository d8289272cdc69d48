using KestuEngine;

// The game's clips, clock asset and mixer as scripts see them, and a scheduled start on the audio
// clock through the music group.
public class AudioCheck : MonoBehaviour
{
    public AudioClip loop;
    public AudioClip stinger;
    public AudioClip home;
    public AudioSource speaker;
    public MusicClock clock;
    public KestuEngine.Audio.AudioMixer mixer;

    void Start()
    {
        Debug.Log(loop.name + ": samples " + loop.samples + ", frequency " + loop.frequency + ", length " + loop.length.ToString("R"));
        Debug.Log(stinger.name + ": samples " + stinger.samples + ", frequency " + stinger.frequency);
        Debug.Log(clock.name + ": " + JsonUtility.ToJson(clock) + ", pulse every " + clock.PulseLength + " s");
        float volume;
        Debug.Log("Speaker plays into " + speaker.outputAudioMixerGroup.name + ", MusicVolume " + (mixer.GetFloat("MusicVolume", out volume) ? volume.ToString("R") : "missing"));
        speaker.clip = home;
        speaker.PlayScheduled(2.0);
        Debug.Log("Scheduled " + home.name + " at 2.0 from " + AudioSettings.dspTime.ToString("R"));
    }
}
