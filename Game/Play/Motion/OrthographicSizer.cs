using KestuEngine;

// Widens an orthographic camera on screens narrower than the minimum aspect, so that the width
// the content was laid out for stays in view.
public class OrthographicSizer : MonoBehaviour
{
    public float minAspect = 16f / 9f;
    public Camera targetCamera;

    void Start()
    {
        Fit();
    }

    public void Fit()
    {
        if (targetCamera == null)
            targetCamera = GetComponent<Camera>();
        if (targetCamera == null || targetCamera.pixelHeight <= 0)
            return;
        // Once: the size it sets is the base of the next fit.
        float aspect = (float)targetCamera.pixelWidth / (float)targetCamera.pixelHeight;
        if (minAspect > aspect)
            targetCamera.orthographicSize = targetCamera.orthographicSize * minAspect / aspect;
    }
}
