using KestuEngine;
using KestuEngine.Video;

// Prints, each frame, the engine frame, the movie's frame and its time, so that a run shows
// which movie frame each capture holds.
public class MovieFrames : MonoBehaviour
{
    VideoPlayer player;

    void Awake()
    {
        player = GetComponent<VideoPlayer>();
        player.errorReceived += (source, message) => Debug.Log("Intro: error " + message);
        player.prepareCompleted += source => Debug.Log("Intro: prepared");
        player.started += source => Debug.Log("Intro: started");
    }

    void LateUpdate()
    {
        Debug.Log("Intro: engine frame " + Time.frameCount + " at " + Time.time.ToString("F4") + ", movie frame " + player.frame + " at " + player.time.ToString("F4"));
    }
}
