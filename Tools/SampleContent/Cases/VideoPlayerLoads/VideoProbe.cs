using KestuEngine;
using KestuEngine.Video;

// Prints what the scene's clip asset holds and what its video player reports to scripts.
public class VideoProbe : MonoBehaviour
{
    public VideoClip clip;
    VideoPlayer player;

    void Awake()
    {
        player = GetComponent<VideoPlayer>();
        player.errorReceived += (source, message) => Debug.Log("Intro player: error " + message);
        player.prepareCompleted += source => Debug.Log("Intro player: prepared");
        player.started += source => Debug.Log("Intro player: started");
    }

    void Start()
    {
        Debug.Log("Intro clip: " + clip.frameRate + " frames a second, " + clip.frameCount + " frames");
    }

    void Update()
    {
        if (Time.frameCount == 3)
            Debug.Log("Intro player: prepared " + player.isPrepared + ", frame " + player.frame + ", time " + player.time);
    }
}
