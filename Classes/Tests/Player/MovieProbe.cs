using KestuEngine;

// Asks for a full-screen movie in its first frame and notes the engine's pause around it: the
// frames it saw and the real time when the pause began and ended.
public class MovieProbe : MonoBehaviour
{
    int frames;

    void Start()
    {
        Debug.Log("Movie: asked " + Handheld.PlayFullScreenMovie("intro.mov", Color.black, FullScreenMovieControlMode.Hidden));
        Debug.Log("Movie: a second one meanwhile " + Handheld.PlayFullScreenMovie("intro.mov"));
    }

    void Update()
    {
        frames++;
        if (frames == 3)
            Debug.Log("Movie: frame 3 at " + Time.realtimeSinceStartup.ToString("F3"));
    }

    void OnApplicationPause(bool paused)
    {
        Debug.Log("Movie: paused " + paused + " after " + frames + " frames at " + Time.realtimeSinceStartup.ToString("F3"));
    }
}
