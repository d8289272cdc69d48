using KestuEngine;
using KestuEngine.Video;

// Prints, each frame, the engine frame, the movie's frame and its time, so that a run shows
// which movie frame each capture holds.
public class VideoFrames : MonoBehaviour
{
    VideoPlayer player;

    void Awake()
    {
        player = GetComponent<VideoPlayer>();
        player.errorReceived += (source, message) => Debug.Log("Flats: error " + message);
        player.started += source => Debug.Log("Flats: started");
    }

    void LateUpdate()
    {
        Debug.Log("Flats: engine frame " + Time.frameCount + " at " + Time.time.ToString("F4") + ", movie frame " + player.frame + " at " + player.time.ToString("F4"));
    }
}
