using KestuEngine;

// An animator whose one state plays a clip asset of the build: a float curve on this behaviour's
// level (0 to 1 over a second), an object-reference curve on its note (a clip asset from 0.5 s), an
// event at 0.5 s, and a rotation curve, stored compressed, turning the object a quarter about z
// over the second.
public class ClipCheck : MonoBehaviour
{
    public float level;
    public AudioClip note;
    int frame;
    float previous = -1f;
    bool rising = true;

    public void Reached(string data)
    {
        Debug.Log("Event Reached " + data + " in frame " + frame + ", level " + level.ToString("F3") + ", note " + (note != null ? note.name : "none"));
    }

    void LateUpdate()
    {
        ++frame;
        if (level < previous || (level == previous && level < 1f))
            rising = false;
        previous = level;
        if (frame == 40)
            Debug.Log("After 40 frames: level " + level.ToString("R") + ", rising every frame " + rising + ", note " + (note != null ? note.name : "none") +
                ", turned " + (2.0 * System.Math.Atan2(transform.rotation.z, transform.rotation.w) * 180.0 / System.Math.PI).ToString("F0"));
    }
}
