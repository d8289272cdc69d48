using KestuEngine;
using KestuEngine.Video;

// Turns the wall's video player off (which stops its movie) in the update of engine frame 6.
public class VideoStopper : MonoBehaviour
{
    void Update()
    {
        VideoPlayer player = GetComponent<VideoPlayer>();
        if (Time.frameCount == 6)
        {
            player.enabled = false;
            Debug.Log("Wall: player off, playing " + player.isPlaying);
        }
    }
}
