using KestuEngine;

// Logs what scripts see of the streamed texture it is given.
public class StreamedProbe : MonoBehaviour
{
    public Texture2D texture;

    void Start()
    {
        Debug.Log("Streamed isReadable " + texture.isReadable + " width " + texture.width + " height " + texture.height);
    }
}
