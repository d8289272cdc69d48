using KestuEngine;

// Tells what the clip its description names holds, and plays it.
public class ClipProbe : MonoBehaviour
{
    public AudioClip clip;

    void Start()
    {
        Debug.Log("Clip " + clip.name + ": " + clip.frequency + " Hz, " + clip.samples + " samples, " + clip.length + " s");
        AudioSource source = GetComponent<AudioSource>();
        source.clip = clip;
        source.Play();
        Debug.Log("Playing " + source.isPlaying);
    }
}
