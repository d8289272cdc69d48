using KestuEngine;

// Says when the first scene's behaviours start (behind the splash screen's fade).
public class SplashProbe : MonoBehaviour
{
    void Start()
    {
        Debug.Log("Scene behaviour started");
    }
}
