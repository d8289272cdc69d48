using KestuEngine;

// An audio clip with the volume its source plays it at.
public class MusicClip : ScriptableObject
{
    public AudioClip clip;
    public float volume = 1f;
}
