using KestuEngine;

// Reads its renderer's world bounds once the renderer is up to date.
public class BoundsProbe : MonoBehaviour
{
    void Start()
    {
        Bounds bounds = GetComponent<Renderer>().bounds;
        Debug.Log("Bounds: " + bounds + " size " + bounds.size.x.ToString("0.0") + ", " + bounds.size.y.ToString("0.0"));
    }
}
