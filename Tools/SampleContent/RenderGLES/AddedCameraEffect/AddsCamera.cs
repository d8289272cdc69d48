using KestuEngine;

// Gives its game object a camera clearing to (0.25, 0.5, 0.75) when it starts; the effect beside
// it was enabled before the camera existed.
public class AddsCamera : MonoBehaviour
{
    void Start()
    {
        Camera camera = gameObject.AddComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 1f);
    }
}
