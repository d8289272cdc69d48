using KestuEngine;

// Tells the counter which camera is rendering.
public class CameraName : MonoBehaviour
{
    void OnPreRender()
    {
        RenderObjectCounter.renderingCamera = name;
    }
}
