using KestuEngine;

// Samples the texture it is given at three points and logs the colours as the engine prints them.
public class PixelProbe : MonoBehaviour
{
    public Texture2D texture;

    void Start()
    {
        Debug.Log("Readable " + texture.width + " " + texture.height + " " + texture.isReadable);
        Debug.Log("At (0.125, 0.125): " + texture.GetPixelBilinear(0.125f, 0.125f));
        Debug.Log("At (0.5, 0.125): " + texture.GetPixelBilinear(0.5f, 0.125f));
        Debug.Log("At (0.375, 0.125): " + texture.GetPixelBilinear(0.375f, 0.125f));
    }
}
