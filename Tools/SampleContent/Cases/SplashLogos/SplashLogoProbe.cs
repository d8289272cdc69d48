using KestuEngine;

// Says when the first scene's behaviours start behind the splash screen's fade, in virtual time.
public class SplashLogoProbe : MonoBehaviour
{
    void Start()
    {
        Debug.Log("Scene behaviour started at " + Time.realtimeSinceStartup.ToString("F2") + " frame " + Time.frameCount);
    }
}
