using KestuEngine;

// The method a button's description names as its click listener.
public class TapCounter : MonoBehaviour
{
    int taps;

    public void Count()
    {
        ++taps;
        Debug.Log("Counted tap " + taps + " in frame " + Time.frameCount);
    }
}
