using KestuEngine;
using KestuEngine.Video;

// Prints the engine frame and the movie's frame each frame, so that a run shows which movie
// frame each capture holds.
public class LinearMovieFrames : MonoBehaviour
{
    VideoPlayer player;

    void Awake()
    {
        player = GetComponent<VideoPlayer>();
        player.errorReceived += (source, message) => Debug.Log("Movie: error " + message);
        player.started += source => Debug.Log("Movie: started");
    }

    void LateUpdate()
    {
        Debug.Log("Movie: engine frame " + Time.frameCount + ", movie frame " + player.frame);
    }
}
