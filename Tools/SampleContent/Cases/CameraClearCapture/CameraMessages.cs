using KestuEngine;

// Logs the camera's messages as they reach its game object, with the frame they come in.
public class CameraMessages : MonoBehaviour
{
    int precullCount;

    void OnPreCull()
    {
        precullCount++;
        Debug.Log("Camera message OnPreCull " + precullCount);
    }

    void OnPreRender()
    {
        Debug.Log("Camera message OnPreRender " + precullCount);
    }

    void OnPostRender()
    {
        Debug.Log("Camera message OnPostRender " + precullCount);
    }
}
