using KestuEngine;

// The game's clips and clock asset as scripts see them, and a scheduled start on the audio clock.
public class AudioCheck : MonoBehaviour
{
    public AudioClip loop;
    public AudioClip stinger;
    public AudioClip home;
    public AudioSource speaker;
    public MusicClock clock;

    void Start()
    {
        Debug.Log(loop.name + ": samples " + loop.samples + ", frequency " + loop.frequency + ", length " + loop.length.ToString("R"));
        Debug.Log(stinger.name + ": samples " + stinger.samples + ", frequency " + stinger.frequency);
        Debug.Log(clock.name + ": " + JsonUtility.ToJson(clock) + ", pulse every " + clock.PulseLength + " s");
        speaker.clip = home;
        speaker.PlayScheduled(2.0);
        Debug.Log("Scheduled " + home.name + " at 2.0 from " + AudioSettings.dspTime.ToString("R"));
    }
}
