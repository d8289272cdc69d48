using KestuEngine;
using KestuEngine.Video;

// Prints what each damaged clip's video player tells scripts, and whether it is still preparing.
public class DamageProbe : MonoBehaviour
{
    VideoPlayer player;

    void Awake()
    {
        player = GetComponent<VideoPlayer>();
        player.errorReceived += (source, message) => Debug.Log(name + ": error " + message);
        player.prepareCompleted += source => Debug.Log(name + ": prepared");
    }

    void Update()
    {
        if (Time.frameCount == 120)
            Debug.Log(name + ": after 120 frames prepared " + player.isPrepared + ", playing " + player.isPlaying);
    }
}
