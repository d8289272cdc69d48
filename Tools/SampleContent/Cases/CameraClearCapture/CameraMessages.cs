using KestuEngine;

// Logs the camera's messages as they reach its game object, with the frame they come in, and
// the static camera callbacks scripts subscribe to, after the message of the same step.
public class CameraMessages : MonoBehaviour
{
    int precullCount;

    void Awake()
    {
        Camera.onPreCull += c => Debug.Log("Camera callback onPreCull " + c.name + " " + precullCount);
        Camera.onPreRender += c => Debug.Log("Camera callback onPreRender " + c.name + " " + precullCount);
        Camera.onPostRender += c => Debug.Log("Camera callback onPostRender " + c.name + " " + precullCount);
    }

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
