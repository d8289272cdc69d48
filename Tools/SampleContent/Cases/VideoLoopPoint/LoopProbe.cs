using KestuEngine;
using KestuEngine.Video;

// Tells what the player reports about the end of a movie that does not loop.
public class LoopProbe : MonoBehaviour
{
    VideoPlayer player;

    void Awake()
    {
        player = GetComponent<VideoPlayer>();
        player.errorReceived += (source, message) => Debug.Log("Short: error " + message);
        player.started += source => Debug.Log("Short: started");
        player.loopPointReached += source => Debug.Log("Short: loop point reached, playing " + source.isPlaying + ", frame " + source.frame);
    }

    void Update()
    {
        if (Time.frameCount == 40)
            Debug.Log("Short: frame 40, playing " + player.isPlaying + ", movie frame " + player.frame);
    }
}
