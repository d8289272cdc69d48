using KestuEngine;

// The camera's sorting of transparent sprites, and the frame rate the device's screen shows.
public class CameraSetup : MonoBehaviour
{
    public int sortMode;
    public Vector3 sortAxis;
    Camera cachedCamera;

    Camera Camera
    {
        get
        {
            if (cachedCamera == null)
                cachedCamera = GetComponent<Camera>();
            return cachedCamera;
        }
    }

    void Awake()
    {
        Apply();
    }

    void Start()
    {
        Apply();
    }

    public void Apply()
    {
        Camera camera = Camera;
        if (camera != null)
        {
            camera.transparencySortMode = (TransparencySortMode)sortMode;
            camera.transparencySortAxis = sortAxis;
        }
        Application.targetFrameRate = Screen.currentResolution.refreshRate;
    }

    public void SetSolidBackground(bool solid)
    {
        Camera.clearFlags = solid ? CameraClearFlags.SolidColor : CameraClearFlags.Depth;
    }
}
