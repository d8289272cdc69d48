using KestuEngine;

// Base of the components that fit a renderer to the camera's view: on start it hands the view's
// aspect ratio and pixel height to the subclass.
public abstract class ScreenPixelInfo : MonoBehaviour
{
    public Camera camera;

    protected virtual void Start()
    {
        if (camera == null)
            camera = Camera.main;
        if (camera == null)
            return;
        int width = camera.pixelWidth;
        int height = camera.pixelHeight;
        if (width <= 0 || height <= 0)
        {
            Debug.LogWarningFormat(this, GameTexts.ViewWithoutPixels, name, width, height);
            return;
        }
        Fit((float)width / (float)height, height);
    }

    public abstract void Fit(float aspect, int pixelHeight);
}
